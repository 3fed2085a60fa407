#include "download/downloadarchive.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "platform/datafolder.h"
#include "platform/safefile.h"

namespace {

const QString kFormat = QStringLiteral("quillmere-download-archive");
constexpr int kVersion = 1;
// An archive larger than this is not read (a million rows stay far below).
constexpr qint64 kMaxArchiveBytes = 512LL * 1024 * 1024;

// A plain file at the path (a folder or a dangling link is no file).
bool PlainFileAt(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

QString ReadableFile(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

// Sets the file aside under a name of its own; "" when it could not be moved.
QString SetAside(const QString& path) {
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int number = 2; safefile::EntryExists(aside) && number < 1000; ++number)
        aside = base + QStringLiteral("-%1").arg(number);
    if (safefile::EntryExists(aside) || !safefile::Move(path, aside)) return {};
    return aside;
}

}  // namespace

// --- keys --------------------------------------------------------------------------------

QString NormalisedArticleAddress(const QString& address) {
    QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    url = url.adjusted(QUrl::NormalizePathSegments | QUrl::StripTrailingSlash | QUrl::RemoveFragment);
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
    const int port = url.port();
    if (port != -1 && !(scheme == QLatin1String("http") && port == 80) &&
        !(scheme == QLatin1String("https") && port == 443))
        host += QLatin1Char(':') + QString::number(port);
    QString normalised = host + url.path(QUrl::FullyDecoded);
    if (url.hasQuery()) normalised += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
    return normalised;
}

QString ArchiveKey(const ArticleMetadata& metadata, const QString& articleAddress,
                   const QString& fileAddress) {
    QString doi = BareDoi(metadata.doi);
    if (doi.isEmpty()) doi = DoiInArticleAddress(articleAddress);
    if (doi.isEmpty()) doi = DoiInArticleAddress(fileAddress);
    if (!doi.isEmpty()) return QStringLiteral("doi:") + doi.toLower();
    QString address = NormalisedArticleAddress(articleAddress);
    if (address.isEmpty()) address = NormalisedArticleAddress(fileAddress);
    return address.isEmpty() ? QString() : QStringLiteral("url:") + address;
}

QString ArchiveKeyOf(const DownloadItem& item) {
    return ArchiveKey(item.metadata, item.tag, ChooseAddress(item.key));
}

std::optional<ArchiveRow> FinishedPdfRow(const DownloadItem& item, const QDateTime& now) {
    if (!ItemOwnsItsFile(item) || item.Type().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString path = ItemFilePath(item);
    if (!PlainFileAt(path)) return std::nullopt;
    ArchiveRow row;
    row.article = ArchiveKeyOf(item);
    if (row.article.isEmpty()) return std::nullopt;
    row.path = ReadableFile(path);
    row.size = QFileInfo(path).size();
    row.finished = now.toUTC();
    return row;
}

// --- the file ------------------------------------------------------------------------------

QByteArray EncodeDownloadArchive(const std::vector<ArchiveRow>& rows) {
    QJsonArray list;
    for (const ArchiveRow& row : rows)
        list.append(
            QJsonObject{{QStringLiteral("article"), row.article},
                        {QStringLiteral("path"), row.path},
                        {QStringLiteral("size"), double(row.size)},
                        {QStringLiteral("finished"), row.finished.toUTC().toString(Qt::ISODateWithMs)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), kFormat},
                                     {QStringLiteral("version"), kVersion},
                                     {QStringLiteral("rows"), list}})
        .toJson(QJsonDocument::Indented);
}

std::optional<std::vector<ArchiveRow>> DecodeDownloadArchive(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat ||
        root.value(QStringLiteral("version")).toInt() != kVersion ||
        !root.value(QStringLiteral("rows")).isArray())
        return std::nullopt;
    std::vector<ArchiveRow> rows;
    for (const QJsonValue& value : root.value(QStringLiteral("rows")).toArray()) {
        if (!value.isObject()) return std::nullopt;
        const QJsonObject object = value.toObject();
        ArchiveRow row;
        row.article = object.value(QStringLiteral("article")).toString();
        row.path = object.value(QStringLiteral("path")).toString();
        row.size = qint64(object.value(QStringLiteral("size")).toDouble());
        row.finished =
            QDateTime::fromString(object.value(QStringLiteral("finished")).toString(), Qt::ISODateWithMs)
                .toUTC();
        // A row that names no article or no file is of no use; the rest stand.
        if (row.article.isEmpty() || row.path.isEmpty()) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString DownloadArchiveFile() {
    return ProgramDataFolder() + QStringLiteral("/DownloadArchive.json");
}

// --- the archive -------------------------------------------------------------------------------

DownloadArchive::DownloadArchive(const QString& path) : m_path(path) {
    if (!safefile::EntryExists(path)) return;
    std::optional<std::vector<ArchiveRow>> rows;
    QFile file(path);
    if (QFileInfo(path).isFile() && file.size() <= kMaxArchiveBytes && file.open(QIODevice::ReadOnly))
        rows = DecodeDownloadArchive(file.readAll());
    file.close();
    if (rows) {
        m_rows = std::move(*rows);
        Index();
        return;
    }
    m_setAside = SetAside(path);
}

void DownloadArchive::Index() {
    m_byArticle.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) m_byArticle[m_rows[i].article].push_back(i);
}

std::vector<ArchiveRow> DownloadArchive::RowsOf(const QString& article) const {
    std::vector<ArchiveRow> rows;
    const auto found = m_byArticle.constFind(article);
    if (found == m_byArticle.constEnd()) return rows;
    for (const size_t i : *found) rows.push_back(m_rows[i]);
    return rows;
}

QString DownloadArchive::ExistingFileOf(const QString& article) const {
    if (article.isEmpty()) return {};
    const auto found = m_byArticle.constFind(article);
    if (found == m_byArticle.constEnd()) return {};
    for (auto i = found->crbegin(); i != found->crend(); ++i)
        if (PlainFileAt(m_rows[*i].path)) return m_rows[*i].path;
    return {};
}

bool DownloadArchive::Record(const ArchiveRow& row, QString* failure) {
    std::vector<size_t>& indexes = m_byArticle[row.article];
    bool replaced = false;
    for (auto at = indexes.begin(); at != indexes.end(); ++at) {
        if (m_rows[*at].path != row.path) continue;
        // The same file again: the old row goes, the new one is the newest.
        m_rows.erase(m_rows.begin() + qsizetype(*at));
        replaced = true;
        break;
    }
    m_rows.push_back(row);
    if (replaced)
        Index();
    else
        indexes.push_back(m_rows.size() - 1);
    return Write(failure);
}

bool DownloadArchive::Clear(QString* failure) {
    m_rows.clear();
    m_byArticle.clear();
    return Write(failure);
}

bool DownloadArchive::Write(QString* failure) {
    return safefile::WriteWhole(m_path, EncodeDownloadArchive(m_rows), std::nullopt, failure);
}

// --- the scheduler's step --------------------------------------------------------------------

bool SkipArchivedItem(DownloadListModel& list, DownloadItemId id, const DownloadArchive& archive) {
    const DownloadItem* item = list.Find(id);
    if (!item || archive.Count() == 0) return false;
    const QString path = archive.ExistingFileOf(ArchiveKeyOf(*item));
    if (path.isEmpty()) return false;
    const QString size = QString::number(QFileInfo(path).size());
    list.Modify(id, [&](DownloadItem& changed) {
        changed.state = ItemState::Done;
        changed.Text(DownloadColumn::Size) = size;
        changed.Text(DownloadColumn::Downloaded) = size;
        changed.Text(DownloadColumn::Percent) = ItemText::ArchivedSkipped();
        changed.reason = path;
    });
    return true;
}
