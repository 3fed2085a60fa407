#pragma once
// A plain picture of what the harvester may read of a result page: the page's
// address, the DIV blocks that any harvest rule could care about with their
// links, list entries and inner HTML, and the document's "next" links. It is
// taken in the browser by a small script (SnapshotScript) and decoded here, so
// the rules in harvestrules.h run on plain data and are testable without a
// browser.
//
// The script narrows the page down (only DIVs whose class attribute mentions
// "access", "citation" or "pagination", and only links that mention "next"),
// but it never decides: exact class comparisons and every other rule are made
// in C++ on the snapshot.
#include <QByteArray>
#include <QString>
#include <QVector>

struct DomLink {
    QString text;       // innerText, as the browser renders it
    QString href;       // the address as the document resolves it; "" without one
    QString title;      // the title attribute
    QString className;  // the whole class attribute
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
    QVector<DomLink> nextLinks;  // A elements whose title or class mentions "next", in order
};

// The script run in the page; it evaluates to the snapshot as a JSON text.
const QString& SnapshotScript();

// Decodes the script's result. Anything that is not a snapshot gives an empty
// one (hasDocument false); missing fields read as empty.
PageSnapshot SnapshotFromJson(const QByteArray& json);

// Where a link of a pagination block sits: enough to find the element again
// when it is clicked, and its address to make sure it is still the same one.
struct PageLinkLocation {
    int divIndex = -1;
    int entryIndex = -1;
    QString href;
};

// A script that clicks the first link of that LI when it is still the same
// link; evaluates to true when it clicked.
QString ClickLinkScript(const PageLinkLocation& location);
