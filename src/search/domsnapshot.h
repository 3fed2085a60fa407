#pragma once
// A plain picture of what the harvester may read of a result page: the page's
// address, the DIV blocks that any harvest rule could care about with their
// links, list entries and inner HTML, and the document's "next" links. It is
// taken in the browser by a small script (SnapshotScript) and decoded here, so
// the rules in harvestrules.h run on plain data and are testable without a
// browser.
//
// The script narrows the page down: only DIVs whose class attribute mentions
// "citation" or "pagination" or is the word "access", only links that mention
// "next", and the entries of today's result lists (elements of class
// "issue-item" or "item__body") with only those of their links that a rule
// of today's entries may take, and of those links' addresses only the ones
// that may name a PDF. What it keeps is always more than the rules take:
// exact class comparisons and every other rule are made in C++ on the
// snapshot. Texts that recur on every entry (class attributes, tag names,
// link titles, the chains of elements around links) travel once in tables of
// the script's answer and are put back in place by the decoder.
#include <QString>
#include <QVector>

// An element between an entry and one of its links that tells what the link
// is: a heading, or an element whose class mentions "item__body",
// "issue-item__title", "hlFld-Title" or "meta__authors".
struct DomAncestor {
    QString tagName;    // upper case, as the DOM gives it ("H2")
    QString className;  // the whole class attribute
};

struct DomLink {
    // innerText, as the browser renders it; in an entry (DomEntry), the text
    // content with its blanks folded into single spaces and trimmed.
    QString text;
    // The address as the document resolves it; "" without one, and in an
    // entry (DomEntry) also when it cannot name a PDF.
    QString href;
    QString title;      // the title attribute
    QString className;  // the whole class attribute
    // Initialised here so that a link written as {text, href, title, class}
    // leaves them empty without a warning.
    QString rel{};                     // the rel attribute (next links only)
    QString ariaLabel{};               // the aria-label attribute (next links only)
    int anchorIndex = -1;              // position among all A elements of the document (next links only)
    QVector<DomAncestor> ancestors{};  // outermost first (links of entries only)
};

// An element inside an entry whose class mentions "access": today's
// open-access and free-access marks.
struct DomMark {
    QString className;
    QString text;  // text content, blanks folded, at most 100 characters
};

// An element inside an entry whose class mentions "epubDate": the date the
// entry shows.
struct DomText {
    QString tagName;    // upper case ("P")
    QString className;  // the whole class attribute
    QString text;       // text content, blanks folded, at most 200 characters
};

// An INPUT element inside an entry.
struct DomInput {
    QString type;   // the type attribute as written
    QString name;   // the name attribute
    QString value;  // the value attribute, at most 200 characters
};

// One of today's result entries: an element of class "issue-item" or
// "item__body". A body entry is read with the list entry that holds it (class
// "search__item") when that holds no other entry; the lists below are then
// the holder's.
struct DomEntry {
    QString className;       // the entry element's own class attribute
    int outerEntry = -1;     // the nearest entry it sits in, or -1
    // The A elements inside that a rule of today's entries may take, in
    // document order: those in a heading or in an element whose class
    // mentions "issue-item__title", "hlFld-Title" or "meta__authors", those
    // whose class mentions "issue-item__title", and those whose address may
    // name a PDF.
    QVector<DomLink> links;
    QVector<DomMark> marks;
    QVector<DomText> dates{};
    QVector<DomInput> inputs{};
};

// One LI of a pagination block: its class and the first link inside it.
struct DomListEntry {
    QString className;
    bool hasLink = false;
    DomLink firstLink;
};

struct DomDiv {
    int index = -1;                     // position among all DIVs of the document
    QString className;                  // the whole class attribute
    bool inResultList = false;          // inside the element with id "searchResultsList"
    QString innerHtml;                  // filled for blocks that may be access blocks
    QVector<DomLink> links;             // every A inside, in document order (citation blocks)
    QVector<DomListEntry> listEntries;  // every LI inside (pagination blocks)
};

struct PageSnapshot {
    bool hasDocument = false;  // false when nothing could be read
    QString url;               // the document's address: the referer of harvested items
    bool hasResultList = false;
    QVector<DomDiv> divs;        // in document order
    QVector<DomLink> nextLinks;  // A elements whose title, class, rel or aria-label mentions "next", in order
    QVector<DomEntry> entries;   // in document order
};

// The script run in the page; it evaluates to the snapshot as a JSON text.
const QString& SnapshotScript();

// Decodes the script's result. Anything that is not a snapshot gives an empty
// one (hasDocument false); missing fields read as empty.
PageSnapshot SnapshotFromJson(const QString& json);

// Where a next-page link sits: enough to find the element again when it is
// clicked, and its address to make sure it is still the same one. Either the
// first link of LI number entryIndex of DIV number divIndex, or (anchorIndex
// set) A number anchorIndex of the document.
struct PageLinkLocation {
    int divIndex = -1;
    int entryIndex = -1;
    QString href;
    int anchorIndex = -1;
};

// A script that clicks that link when it is still the same link; evaluates to
// true when it clicked.
QString ClickLinkScript(const PageLinkLocation& location);
