#pragma once
// What a browser page showed of a document: its text as the browser holds it,
// its title, and where it ended after redirections. Plain data.
#include <QString>
#include <QUrl>

struct BrowserPageText {
    QString html;  // the document as the browser holds it; "" when it did not load
    QString title;
    QUrl url{};  // the address the document ended at, after redirections
};
