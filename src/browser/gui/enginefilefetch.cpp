#include "browser/gui/enginefilefetch.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "browser/gui/browserprofile.h"
#include "browser/gui/quietpage.h"
#include "platform/fetchpolicy.h"
#include "platform/siterefusal.h"

namespace {

const QString kStagedName = QStringLiteral("body");
// After a load that ended without a page, the file to save comes at once, or not at all.
constexpr int kNoFileGraceMs = 1500;

}  // namespace

EngineFileFetch::EngineFileFetch(const QString& address, int stallLimitMs, QObject* parent)
    : QObject(parent), m_address(address.trimmed()), m_stallLimitMs(stallLimitMs) {
    m_noFile.setSingleShot(true);
    m_noFile.setInterval(kNoFileGraceMs);
    connect(&m_noFile, &QTimer::timeout, this, [this] {
        if (!m_download) Fail(Failure::PageShown);
    });
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] { Fail(Failure::TimedOut); });
}

EngineFileFetch::~EngineFileFetch() {
    StopEngine();
}

void EngineFileFetch::Start() {
    if (m_running) return;
    m_running = true;
    const QUrl url(m_address);
    m_staging =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillmere-download-XXXXXX"));
    if (!fetchpolicy::IsFetchable(url) || !m_staging->isValid()) {
        QTimer::singleShot(0, this, [this] { Fail(Failure::NotFetchable); });
        return;
    }
    m_page = new QuietPage(SharedBrowserProfile());
    connect(SharedBrowserProfile(), &QWebEngineProfile::downloadRequested, this,
            &EngineFileFetch::OnDownloadRequested);
    connect(m_page, &QWebEnginePage::loadFinished, this, &EngineFileFetch::OnLoadFinished);
    m_stall.start(m_stallLimitMs);
    // A navigation, as the browser makes when the user opens the address.
    m_page->load(url);
}

void EngineFileFetch::Stop() {
    m_running = false;
    StopEngine();
}

void EngineFileFetch::OnDownloadRequested(QWebEngineDownloadRequest* download) {
    if (!m_running || !m_page || download->page() != m_page || m_download) return;
    m_download = download;
    m_noFile.stop();
    download->setDownloadDirectory(m_staging->path());
    download->setDownloadFileName(kStagedName);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, &EngineFileFetch::OnProgress);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, &EngineFileFetch::OnProgress);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            &EngineFileFetch::OnDownloadFinished);
    download->accept();
    m_stall.start(m_stallLimitMs);
}

void EngineFileFetch::OnLoadFinished(bool ok) {
    if (!m_running || m_download || !m_page) return;
    // A bot check's page: its script passes it and loads the file.
    if (IsChallengeTitle(m_page->title())) return;
    // A page the browser shows is no file. A navigation that turns into a
    // download ends without a page (ok is false) and the download follows at
    // once; an error page ends the same way, and no download follows.
    if (ok)
        Fail(Failure::PageShown);
    else
        m_noFile.start();
}

void EngineFileFetch::OnProgress() {
    if (!m_running || !m_download) return;
    m_stall.start(m_stallLimitMs);
    const qint64 total = m_download->totalBytes();
    Q_EMIT progress(m_download->receivedBytes(), total > 0 ? total : -1);
}

void EngineFileFetch::OnDownloadFinished() {
    if (!m_running || !m_download || !m_download->isFinished()) return;
    if (m_download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        Fail(Failure::EngineError, m_download->interruptReasonString());
        return;
    }
    const QString staged = QDir(m_download->downloadDirectory()).filePath(m_download->downloadFileName());
    const qint64 length = m_download->receivedBytes();
    m_running = false;
    m_stall.stop();
    Q_EMIT saved(staged, QFileInfo(staged).size() == length ? length : -1);
}

void EngineFileFetch::Fail(Failure failure, const QString& detail) {
    if (!m_running) return;
    m_running = false;
    StopEngine();
    Q_EMIT failed(failure, detail);
}

void EngineFileFetch::StopEngine() {
    m_stall.stop();
    m_noFile.stop();
    // Only a started fetch has a page and listens to the profile (which is
    // not to be made again here, at the program's end say).
    if (m_page)
        disconnect(SharedBrowserProfile(), &QWebEngineProfile::downloadRequested, this,
                   &EngineFileFetch::OnDownloadRequested);
    if (m_download) {
        disconnect(m_download, nullptr, this, nullptr);
        if (!m_download->isFinished()) m_download->cancel();
        m_download = nullptr;
    }
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->deleteLater();
        m_page = nullptr;
    }
    // The staged file goes with its folder.
    m_staging.reset();
}
