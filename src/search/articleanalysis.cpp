#include "search/articleanalysis.h"

#include <QTimer>
#include <QUrl>

#include "app/filehelpers.h"
#include "app/filenaming.h"
#include "platform/clock.h"
#include "platform/fetchpolicy.h"
#include "platform/hostaccess.h"
#include "search/readingpage.h"

QString ResolvePdfAddress(const QString& source, const QString& articleAddress) {
    if (source.isEmpty()) return {};
    const QUrl written(source);
    if (!written.isValid()) return {};
    QString address = source;
    if (written.scheme().isEmpty()) {
        const QUrl base(articleAddress.trimmed());
        if (!fetchpolicy::IsFetchable(base)) return {};
        const QUrl resolved = base.resolved(written);
        if (!fetchpolicy::IsFetchable(resolved)) return {};
        address = resolved.toString();
    } else if (!fetchpolicy::IsFetchable(written)) {
        return {};
    }
    address.replace(QLatin1Char('|'), QLatin1String("%7C"));
    return address;
}

ArticleMetadata ArticleMetadataFromPage(const QString& page, const AnalysisItem& item,
                                        const QString& pageAddress) {
    ArticleMetadata said = ReadCitationMetadata(page);
    said.pdfUrl = ResolvePdfAddress(said.pdfUrl, pageAddress.isEmpty() ? item.key : pageAddress);
    ArticleMetadata metadata = MergedMetadata(said, item.metadata);
    if (metadata.title.isEmpty()) metadata.title = StripLineBreaks(item.title).simplified();
    if (metadata.doi.isEmpty()) metadata.doi = DoiInArticleAddress(item.key);
    return metadata;
}

std::optional<ArticleDownload> DownloadFromArticlePage(const QString& page, const AnalysisItem& item,
                                                       const AnalysisNaming& naming,
                                                       const QString& pageAddress) {
    const QString address =
        ResolvePdfAddress(PdfSourceOfReadingPage(page), pageAddress.isEmpty() ? item.key : pageAddress);
    if (address.isEmpty()) return std::nullopt;

    ArticleDownload download;
    download.metadata = ArticleMetadataFromPage(page, item, pageAddress);

    const QString title = StripLineBreaks(item.title).trimmed();
    const QString urlName = FileNameFromUrl(address, true);
    const bool byAddress = naming.mode == FileNamingMode::AddressFileName;
    QString name;
    if (naming.mode == FileNamingMode::Template)
        name = SanitizeFileName(ExpandNameTemplate(naming.nameTemplate, download.metadata));
    if (name.trimmed().isEmpty()) name = SanitizeFileName(byAddress ? urlName : title);
    // A name that cleans away to nothing would leave a file called ".pdf":
    // the other naming mode stands in for it, and a visible fallback for both.
    if (name.trimmed().isEmpty()) name = CleanFileName(byAddress ? title : urlName);

    download.key = address;
    download.name = name;
    download.type = item.type;
    download.folder = item.folder.isEmpty() ? naming.saveFolder : item.folder;
    download.tag = item.key;
    return download;
}

QString RefusalStatus(SiteRefusal refusal) {
    const QString reason = RefusalReason(refusal);
    return reason.isEmpty() ? kStatusFailed : kStatusFailed + QStringLiteral("：") + reason;
}

bool IsFailedStatus(const QString& status) {
    return status == kStatusFailed || status.startsWith(kStatusFailed + QStringLiteral("："));
}

bool PassesRunFilter(AnalysisRunKind kind, const QString& status, bool selected) {
    switch (kind) {
        case AnalysisRunKind::Unanalysed:
            return status.isEmpty();
        case AnalysisRunKind::Failed:
            return IsFailedStatus(status);
        case AnalysisRunKind::Selected:
            return selected;
        case AnalysisRunKind::All:
            return true;
    }
    return false;
}

// The item in hand: what it was when the run reached it and how its
// requests went.
struct AnalysisRun::ItemJob {
    AnalysisItem item;
    QUrl url;
    int requests = 0;
    SiteRefusal lastRefusal = SiteRefusal::None;
    std::function<void()> done;
};

AnalysisRun::AnalysisRun(AnalysisListModel* list, QNetworkAccessManager* network, AnalysisRunKind kind,
                         Hooks hooks, QObject* parent)
    : QObject(parent),
      m_list(list),
      m_network(network),
      m_kind(kind),
      m_hooks(std::move(hooks)),
      m_ownAccess(std::make_unique<HostAccess>(SystemClock())),
      m_access(m_ownAccess.get()) {}

AnalysisRun::~AnalysisRun() = default;

void AnalysisRun::SetHostAccess(HostAccess* access) {
    m_access = access ? access : m_ownAccess.get();
}

void AnalysisRun::Start() {
    if (m_running) return;
    m_running = true;
    m_stopRequested = false;
    m_next = 0;
    m_total = m_list ? m_list->Count() : 0;
    Walk();
}

void AnalysisRun::Walk() {
    while (m_list && m_next < m_total && m_next < m_list->Count()) {
        const int row = m_next++;
        const bool selected =
            m_kind == AnalysisRunKind::Selected && m_hooks.isSelected && m_hooks.isSelected(row);
        if (PassesRunFilter(m_kind, m_list->Item(row).status, selected)) {
            m_list->SetStatus(row, kStatusAnalysing);
            AnalyseItem(row, [this] { YieldThenContinue(); });
            return;
        }
        // Items the selection run passes over still give way and test the
        // stop flag; the status runs skip theirs without either.
        if (m_kind == AnalysisRunKind::Selected) {
            YieldThenContinue();
            return;
        }
    }
    Finish();
}

void AnalysisRun::YieldThenContinue() {
    QTimer::singleShot(0, this, [this] {
        if (StopRequested()) {
            Finish();
        } else {
            Walk();
        }
    });
}

bool AnalysisRun::StopRequested() const {
    return m_stopRequested || (m_hooks.stopRequested && m_hooks.stopRequested());
}

void AnalysisRun::Finish() {
    if (!m_running) return;
    m_running = false;
    m_stopRequested = true;
    Q_EMIT Finished();
}

void AnalysisRun::AnalyseItem(int row, std::function<void()> done) {
    if (!m_list || row < 0 || row >= m_list->Count()) {
        if (done) QTimer::singleShot(0, this, std::move(done));
        return;
    }
    auto job = std::make_shared<ItemJob>();
    job->item = m_list->Item(row);
    job->url = QUrl(job->item.key.trimmed());
    job->done = std::move(done);
    Attempt(job);
}

void AnalysisRun::Attempt(const std::shared_ptr<ItemJob>& job) {
    HostAccess& access = *m_access;
    // While a bot check pauses the host, asking again only provokes it.
    if (access.PauseKind(job->url) == HostPauseKind::BotCheck && !access.BrowserPassedCheck(job->url))
        return EndItem(job, RefusalStatus(SiteRefusal::Challenge));
    const qint64 pause = access.RemainingPauseMs(job->url);
    if (pause > 0) {
        if (pause > m_patience.longestWaitMs) return EndItem(job, RefusalStatus(SiteRefusal::RateLimited));
        if (StopRequested()) {
            const SiteRefusal reason =
                job->lastRefusal == SiteRefusal::None ? SiteRefusal::RateLimited : job->lastRefusal;
            return EndItem(job, RefusalStatus(reason));
        }
        ShowStatus(*job, kStatusWaiting);
        // Woken now and then to see the stop flags; the pause itself ends by
        // the clock.
        QTimer::singleShot(int(qMin<qint64>(pause, m_patience.stopPollMs)), this,
                           [this, job] { Attempt(job); });
        return;
    }
    ShowStatus(*job, kStatusAnalysing);
    if (m_hooks.loadInBrowser && access.PreferBrowser(job->url)) return LoadThroughBrowser(job);
    ++job->requests;
    FetchPage(
        m_network, job->item.key, QStringLiteral("utf-8"), job->item.tag, this,
        [this, job](const PageAnswer& answer) { OnAnswer(job, answer); }, m_fetchLimitMs);
}

void AnalysisRun::OnAnswer(const std::shared_ptr<ItemJob>& job, const PageAnswer& answer) {
    HostAccess& access = *m_access;
    const SiteRefusal refusal = answer.verdict.refusal;
    if (refusal == SiteRefusal::None) {
        if (answer.httpStatus != 0) access.NoteOrdinaryAnswer(job->url);
        return Conclude(job, answer.text, answer.finalUrl);
    }
    job->lastRefusal = refusal;
    access.NoteRefusal(job->url, answer.verdict);
    switch (refusal) {
        case SiteRefusal::RateLimited:
            if (job->requests >= m_patience.rateLimitedAttempts) return EndItem(job, RefusalStatus(refusal));
            return Attempt(job);
        case SiteRefusal::Challenge:
            if (m_hooks.loadInBrowser && access.PreferBrowser(job->url)) return LoadThroughBrowser(job);
            return EndItem(job, RefusalStatus(refusal));
        case SiteRefusal::AccessDenied:
        case SiteRefusal::None:
            break;
    }
    EndItem(job, RefusalStatus(refusal));
}

void AnalysisRun::LoadThroughBrowser(const std::shared_ptr<ItemJob>& job) {
    QPointer<AnalysisRun> self(this);
    m_hooks.loadInBrowser(job->item.key, [self, job](const BrowserPageText& page) {
        if (!self) return;
        self->m_access->NoteBrowserPage(job->url, page.title);
        if (IsChallengeTitle(page.title)) return self->EndItem(job, RefusalStatus(SiteRefusal::Challenge));
        self->Conclude(job, page.html, page.url);
    });
}

void AnalysisRun::Conclude(const std::shared_ptr<ItemJob>& job, const QString& page, const QUrl& pageUrl) {
    const AnalysisNaming naming = m_hooks.naming ? m_hooks.naming() : AnalysisNaming{};
    const std::optional<ArticleDownload> download =
        DownloadFromArticlePage(page, job->item, naming, pageUrl.toString());
    // What the page says of the article stays with the analysis item, also
    // when it names no PDF.
    KeepMetadata(
        *job, download ? download->metadata : ArticleMetadataFromPage(page, job->item, pageUrl.toString()));
    if (!download) return EndItem(job, kStatusFailed);
    // A page from the internet does not send the program into the user's own
    // machine or network.
    fetchpolicy::CheckAllowedFrom(pageUrl.isEmpty() ? job->url : pageUrl, QUrl(download->key), this,
                                  [this, job, download](bool allowed) {
                                      if (allowed && m_hooks.addDownload) m_hooks.addDownload(*download);
                                      EndItem(job, allowed ? kStatusSucceeded : kStatusFailed);
                                  });
}

void AnalysisRun::KeepMetadata(const ItemJob& job, const ArticleMetadata& metadata) {
    if (!m_list) return;
    const int row = m_list->RowOfKey(job.item.key);
    if (row >= 0) m_list->SetMetadata(row, metadata);
}

void AnalysisRun::ShowStatus(const ItemJob& job, const QString& status) {
    // The row may have moved while the page was fetched: found by key.
    if (!m_list) return;
    const int row = m_list->RowOfKey(job.item.key);
    if (row >= 0 && m_list->Item(row).status != status) m_list->SetStatus(row, status);
}

void AnalysisRun::EndItem(const std::shared_ptr<ItemJob>& job, const QString& status) {
    ShowStatus(*job, status);
    if (job->done) {
        auto done = std::move(job->done);
        job->done = nullptr;
        done();
    }
}
