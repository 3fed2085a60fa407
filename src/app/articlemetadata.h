#pragma once
// What is known of one article besides its PDF: the bibliographic record that
// a citation or an archive of downloads is made from. Plain data, shared by
// the search room (the analysis list: what a result entry showed, then what
// the reading page said) and the download room (the download item keeps the
// record of the article it downloads), and written into the list journal.
//
// Texts are kept as the page gave them, blanks simplified; nothing is shown in
// the lists' columns. An empty text (or an empty author list) means "not
// known".
#include <QString>
#include <QStringList>

struct ArticleMetadata {
    QString title;
    QStringList authors;      // in the order the page names them, each as written ("José Müller")
    QString publicationDate;  // as given: "2021/03/12", "12 March 2021", "2021"
    QString journal;          // the journal's (or the book's) title
    QString volume;
    QString issue;
    QString firstPage;
    QString lastPage;
    QString doi;        // the bare DOI ("10.1002/abc.123"), see BareDoi
    QString publisher;  // the publisher's name
    QString pdfUrl;     // where the reading page says the PDF is: an http or https address

    // Nothing known at all.
    bool IsEmpty() const;
    // The year of publicationDate: its first group of exactly four digits
    // (1000 to 2999); 0 when it holds none.
    int Year() const;

    friend bool operator==(const ArticleMetadata& a, const ArticleMetadata& b);
    friend bool operator!=(const ArticleMetadata& a, const ArticleMetadata& b) { return !(a == b); }
};

// The record of an analysed article: what the reading page says, each gap
// filled from what the result entry showed. A field counts as said when it is
// not empty; the author list is taken whole from one side, never mixed.
ArticleMetadata MergedMetadata(const ArticleMetadata& readingPage, const ArticleMetadata& resultEntry);

// The bare DOI a text names: "10.", a registrant code of digits (dots
// allowed), "/" and a suffix without blanks, after an optional "doi:" or a
// resolver address ("https://doi.org/", "http://dx.doi.org/"); blanks around
// it ignored. "" when the text is no DOI. Letter case is kept.
QString BareDoi(const QString& text);

// The DOI in an article address of the publisher's routes (".../doi/<DOI>",
// ".../doi/pdf/<DOI>", "/epdf/", "/pdfdirect/", "/abs/", "/full/"), percent
// escapes decoded; "" when the address names none.
QString DoiInArticleAddress(const QString& address);
