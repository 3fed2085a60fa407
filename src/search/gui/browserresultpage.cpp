#include "search/gui/browserresultpage.h"

#include <QVariant>

#include "browser/gui/browserview.h"
#include "search/domsnapshot.h"

bool BrowserResultPage::IsBusy() const {
    return m_view.IsBusy();
}

void BrowserResultPage::TakeSnapshot(std::function<void(const PageSnapshot&)> done) {
    m_view.RunIsolatedScript(SnapshotScript(), [done = std::move(done)](const QVariant& result) {
        done(result.isValid() ? SnapshotFromJson(result.toString()) : PageSnapshot());
    });
}

void BrowserResultPage::ClickPageLink(const PageLinkLocation& link, std::function<void(bool)> done) {
    m_view.RunIsolatedScript(ClickLinkScript(link),
                             [done = std::move(done)](const QVariant& result) { done(result.toBool()); });
}
