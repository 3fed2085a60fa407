#include "browser/gui/hiddenpageload.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

#include "platform/fetchpolicy.h"
#include "platform/siterefusal.h"
#include "browser/gui/browserprofile.h"
#include "browser/gui/quietpage.h"

HiddenPageLoad::HiddenPageLoad(QObject* parent) : QObject(parent) {
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &HiddenPageLoad::End);
}

HiddenPageLoad::~HiddenPageLoad() {
    delete m_page;
}

void HiddenPageLoad::Start(const QString& address, int limitMs) {
    if (m_running) return;
    m_running = true;
    const QUrl url(address.trimmed());
    if (!fetchpolicy::IsFetchable(url)) {
        QTimer::singleShot(0, this, &HiddenPageLoad::End);
        return;
    }
    m_page = new QuietPage(SharedBrowserProfile());
    connect(m_page, &QWebEnginePage::loadFinished, this, &HiddenPageLoad::OnLoadFinished);
    m_limit.start(qMax(0, limitMs));
    m_page->load(url);
}

void HiddenPageLoad::OnLoadFinished(bool) {
    if (!m_running || !m_page) return;
    const QString title = m_page->title();
    // A bot check's page: its script passes it and loads the real page.
    if (IsChallengeTitle(title)) {
        m_last = BrowserPageText{QString(), title};
        return;
    }
    QPointer<HiddenPageLoad> self(this);
    m_page->toHtml([self, title, url = m_page->url()](const QString& html) {
        if (!self || !self->m_running) return;
        self->m_last = BrowserPageText{html, title, url};
        self->End();
    });
}

void HiddenPageLoad::End() {
    if (!m_running) return;
    m_running = false;
    m_limit.stop();
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    const BrowserPageText page = m_last;
    QMetaObject::invokeMethod(
        this, [this, page] { Q_EMIT Finished(page); }, Qt::QueuedConnection);
}

void LoadInHiddenPage(const QString& address, int limitMs, QObject* context,
                      std::function<void(const BrowserPageText&)> done) {
    auto* load = new HiddenPageLoad(context);
    QObject::connect(load, &HiddenPageLoad::Finished, load,
                     [load, done = std::move(done)](const BrowserPageText& page) {
                         load->deleteLater();
                         if (done) done(page);
                     });
    load->Start(address, limitMs);
}
