#include "search/articleanalysis.h"

#include <QTimer>
#include <QUrl>

#include "app/filehelpers.h"
#include "download/filenaming.h"
#include "platform/fetchpolicy.h"

QString DecodeFrameEntities(const QString& text) {
    QString result = text;
    result.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    result.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    result.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    result.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);
    result.replace(QLatin1String("&nbsp;"), QLatin1String(" "), Qt::CaseInsensitive);
    return result;
}

QString FindPdfFrameSource(const QString& page) {
    const qsizetype frame = page.indexOf(QLatin1String("<iframe id=\"pdfDocument\""), 0, Qt::CaseInsensitive);
    if (frame < 0) return {};
    const QLatin1String srcMark("src=\"");
    const qsizetype src = page.indexOf(srcMark, frame + 20, Qt::CaseInsensitive);
    if (src < 0) return {};
    const qsizetype start = src + srcMark.size();
    const qsizetype end = page.indexOf(QLatin1Char('"'), start);
    if (end < 0) return {};
    return DecodeFrameEntities(page.mid(start, end - start).trimmed());
}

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

std::optional<ArticleDownload> DownloadFromArticlePage(const QString& page, const AnalysisItem& item,
                                                       const AnalysisNaming& naming) {
    const QString address = ResolvePdfAddress(FindPdfFrameSource(page), item.key);
    if (address.isEmpty()) return std::nullopt;

    const QString title = StripLineBreaks(item.title).trimmed();
    const QString urlName = FileNameFromUrl(address, true);
    QString name = SanitizeFileName(naming.useUrlFileName ? urlName : title);
    // A name that cleans away to nothing would leave a file called ".pdf":
    // the other naming mode stands in for it.
    if (name.isEmpty()) name = SanitizeFileName(naming.useUrlFileName ? title : urlName);

    ArticleDownload download;
    download.key = address;
    download.name = name;
    download.type = item.type;
    download.folder = item.folder.isEmpty() ? naming.saveFolder : item.folder;
    download.tag = item.key;
    return download;
}

bool PassesRunFilter(AnalysisRunKind kind, const QString& status, bool selected) {
    switch (kind) {
        case AnalysisRunKind::Unanalysed:
            return status.isEmpty();
        case AnalysisRunKind::Failed:
            return status == kStatusFailed;
        case AnalysisRunKind::Selected:
            return selected;
        case AnalysisRunKind::All:
            return true;
    }
    return false;
}

AnalysisRun::AnalysisRun(AnalysisListModel* list, QNetworkAccessManager* network, AnalysisRunKind kind,
                         Hooks hooks, QObject* parent)
    : QObject(parent), m_list(list), m_network(network), m_kind(kind), m_hooks(std::move(hooks)) {}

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
    const AnalysisItem item = m_list->Item(row);
    FetchPageText(
        m_network, item.key, QStringLiteral("utf-8"), item.tag, this,
        [this, item, done = std::move(done)](const QString& page) {
            const AnalysisNaming naming = m_hooks.naming ? m_hooks.naming() : AnalysisNaming{};
            const std::optional<ArticleDownload> download = DownloadFromArticlePage(page, item, naming);
            if (download && m_hooks.addDownload) m_hooks.addDownload(*download);
            // The row may have moved while the page was fetched: find it by key.
            if (m_list) {
                const int current = m_list->RowOfKey(item.key);
                if (current >= 0) m_list->SetStatus(current, download ? kStatusSucceeded : kStatusFailed);
            }
            if (done) done();
        },
        m_fetchLimitMs);
}
