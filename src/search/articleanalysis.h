#pragma once
// Article analysis: from an article's reading page to a download item. The
// page holds the PDF viewer frame <iframe id="pdfDocument" src="...">; its
// source address is the real PDF address (today's pages name it otherwise).
// The page's citation meta tags, with the gaps filled from what the result
// entry showed, become the article's metadata, which the analysis item keeps
// and the download item carries. What is read of the page, and how, is in
// readingpage.h; this file only calls it.
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "app/articlemetadata.h"
#include "app/nametemplate.h"
#include "browser/browserpagetext.h"
#include "platform/siterefusal.h"
#include "search/analysislist.h"
#include "search/pagefetcher.h"

class HostAccess;

// The status of an item whose site refused the analysis: "失败：" and the
// reason ("失败：需人机验证", "失败：请求过频", "失败：拒绝访问").
QString RefusalStatus(SiteRefusal refusal);
// The status of the item in hand while its site asked us to wait.
inline const QString kStatusWaiting = QStringLiteral("限速等待");
// Whether a status marks a failed analysis: "失败", alone or with a reason.
bool IsFailedStatus(const QString& status);

// The download address a frame source names: a relative address is resolved
// against the article page's address. Only http and https addresses qualify
// (a page must not make the program read local files or run anything); "" for
// any other. A "|" is written as %7C, since "|" separates candidate addresses
// in a download item's key.
QString ResolvePdfAddress(const QString& source, const QString& articleAddress);

// The download item an analysed article becomes.
struct ArticleDownload {
    QString key;                 // the PDF address
    QString name;                // the file's base name, cleaned
    QString type;                // the analysis item's type ("pdf")
    QString folder;              // the item's folder, or the save folder
    QString tag;                 // the article page's address
    ArticleMetadata metadata{};  // as ArticleMetadataFromPage gives it
};

// The metadata of the article whose reading page reads `page`: what its
// citation meta tags say (ReadCitationMetadata), each gap filled from what
// the analysis item already holds (what its result entry showed), the title
// last from the item's own title and the DOI from its address. The PDF
// address the tags name is resolved against pageAddress ("": the item's key)
// and kept only when it is a web address.
ArticleMetadata ArticleMetadataFromPage(const QString& page, const AnalysisItem& item,
                                        const QString& pageAddress = QString());

// What the naming of an analysed item depends on at the moment it is analysed.
struct AnalysisNaming {
    FileNamingMode mode = FileNamingMode::Title;
    QString saveFolder;    // for items harvested without a folder
    QString nameTemplate;  // the template of FileNamingMode::Template
};

// The download item for an analysis item whose reading page reads `page`, or
// nullopt when the page gives no usable PDF address (the item fails). The
// name follows the naming mode; a template that leaves a field unknown for
// the article, or that cleans to nothing, names it after the title. A
// relative frame address is resolved against pageAddress, the address the
// page came from after redirections ("": the item's key).
std::optional<ArticleDownload> DownloadFromArticlePage(const QString& page, const AnalysisItem& item,
                                                       const AnalysisNaming& naming,
                                                       const QString& pageAddress = QString());

// The four runs of the analysis menu.
enum class AnalysisRunKind {
    Unanalysed,  // 分析未分析项: items whose status is empty
    Failed,      // 分析失败项: items whose status is "失败" (with or without a reason)
    Selected,    // 分析选中项: selected items, whatever their status
    All,         // 分析全部: every item
};

bool PassesRunFilter(AnalysisRunKind kind, const QString& status, bool selected);

// How long the analysis gives way to a site that refuses it.
struct RefusalPatience {
    int rateLimitedAttempts = 6;    // requests for one item while its site rate-limits us
    qint64 longestWaitMs = 300000;  // a site that asks for a longer pause fails the item at once
    int stopPollMs = 100;           // how often a wait looks at the stop flags
};

// One analysis run over the analysis list: the items passing the run's filter,
// one after the other, each fetched, analysed and handed to the download list.
// A PDF address in the local network (this machine, private or link-local
// addresses, or a name leading there) on a page that came from the internet
// is refused: the item fails, and no request is ever sent there for it.
// It never blocks: between items and during each fetch the event loop runs,
// so a stop request, the browser and the download window stay usable. A stop
// is noticed after the item in hand (a fetch in progress is not interrupted;
// a wait for a paused site is).
//
// Sites that refuse us: the run respects each host's pause (HostAccess).
// Under a rate limit the item waits ("限速等待") and is asked again, a few
// times at most; a bot check or a denial ends the item at once with its
// reason, and while a bot check pauses the host its other items end so too,
// without asking. When the search window's browser has passed the bot check
// that our plain requests keep meeting, the article page is read through a
// hidden browser page instead (Hooks::loadInBrowser).
// Destroying the run abandons it at once.
class AnalysisRun : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether a row is selected in the list view, asked when the walk reaches it.
        std::function<bool(int row)> isSelected;
        // Naming values at the moment an item is analysed.
        std::function<AnalysisNaming()> naming;
        // Appends a Waiting download item unless its key is already listed.
        std::function<void(const ArticleDownload&)> addDownload;
        // A stop request from outside (the window's analysis stop flag),
        // tested between items like Stop().
        std::function<bool()> stopRequested;
        // Loads the address in a hidden page of the browser profile and calls
        // done once with what it showed. Unset: there is no browser road.
        std::function<void(const QString& address, std::function<void(const BrowserPageText&)> done)>
            loadInBrowser;
    };

    AnalysisRun(AnalysisListModel* list, QNetworkAccessManager* network, AnalysisRunKind kind, Hooks hooks,
                QObject* parent = nullptr);
    ~AnalysisRun() override;

    void SetFetchLimitMs(int ms) { m_fetchLimitMs = ms; }
    // The record of hosts' pauses and bot checks; without one the run keeps
    // its own. Not owned.
    void SetHostAccess(HostAccess* access);
    void SetPatience(const RefusalPatience& patience) { m_patience = patience; }

    // Walks the items present now (rows 0 to Count()-1), in list order.
    void Start();
    // Asks the run to end after the item in hand.
    void Stop() { m_stopRequested = true; }
    bool IsRunning() const { return m_running; }

    // AnalyseItem: analyses the item at that row and writes its status
    // "成功" or "失败"; done runs afterwards (not when the run is destroyed).
    void AnalyseItem(int row, std::function<void()> done);

Q_SIGNALS:
    void Finished();

private:
    struct ItemJob;

    void Walk();
    void YieldThenContinue();
    bool StopRequested() const;
    void Finish();

    void Attempt(const std::shared_ptr<ItemJob>& job);
    void OnAnswer(const std::shared_ptr<ItemJob>& job, const PageAnswer& answer);
    void LoadThroughBrowser(const std::shared_ptr<ItemJob>& job);
    void Conclude(const std::shared_ptr<ItemJob>& job, const QString& page, const QUrl& pageUrl);
    void EndItem(const std::shared_ptr<ItemJob>& job, const QString& status);
    void ShowStatus(const ItemJob& job, const QString& status);
    void KeepMetadata(const ItemJob& job, const ArticleMetadata& metadata);

    QPointer<AnalysisListModel> m_list;
    QPointer<QNetworkAccessManager> m_network;
    AnalysisRunKind m_kind;
    Hooks m_hooks;
    std::unique_ptr<HostAccess> m_ownAccess;
    HostAccess* m_access;
    RefusalPatience m_patience;
    int m_fetchLimitMs = kPageFetchLimitMs;
    int m_next = 0;
    int m_total = 0;
    bool m_running = false;
    bool m_stopRequested = false;
};
