#pragma once
// Loading a page in a benchmark's browser and waiting for it, with the
// event loop running (eventwait.h).
#include <QObject>
#include <QString>

#include "browser/gui/browserview.h"
#include "eventwait.h"

// Loads the address as a new document; true when it has loaded within the
// time limit and without an error.
inline bool LoadPage(BrowserView& view, const QString& url, int timeoutMs = 120000) {
    bool loaded = false;
    bool ok = false;
    const auto connection =
        QObject::connect(&view, &BrowserView::DocumentComplete, [&](const QString&, bool success) {
            loaded = true;
            ok = success;
        });
    view.Navigate(url);
    WaitFor([&] { return loaded; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}
