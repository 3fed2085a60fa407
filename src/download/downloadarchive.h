#pragma once
// The download archive: which articles were downloaded before, and where
// their PDFs went, so that a later run need not fetch them again.
//
// One row per finished PDF: the article (its DOI, or without one its
// normalised address), the file's path, size and the time it was finished.
// An article downloaded twice (into two folders) has two rows; a row for the
// same article and path replaces the older one.
//
// The archive is a small file in the program's data folder
// (DownloadArchive.json), written whole at every change: the new content
// goes into a file beside it and takes its place in one step, so a program
// killed at any moment leaves either the old or the new archive, each
// complete, and a row once recorded is on disk before Record returns. A file
// that cannot be read is set aside as "DownloadArchive.json.damaged-<date>-
// <time>" and the archive starts empty.
//
// The program makes one archive at its start and hands it to the download
// session, which records every finished PDF and, with "跳过以前下载过的文章",
// lets the scheduler pass over archived articles (SkipArchivedItem). The
// options dialog empties it. Not thread-safe; everything runs on the
// user-interface thread.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "app/articlemetadata.h"
#include "download/downloadlistmodel.h"

struct ArchiveRow {
    // "doi:" and the DOI in lower case, or "url:" and the normalised address
    // (ArchiveKey).
    QString article;
    QString path;  // the file's full path
    qint64 size = 0;
    QDateTime finished;  // UTC

    friend bool operator==(const ArchiveRow& a, const ArchiveRow& b) {
        return a.article == b.article && a.path == b.path && a.size == b.size && a.finished == b.finished;
    }
};

// An address as the archive compares it: without its scheme (http and https
// name the same article), host in lower case without "www.", no default
// port, no fragment, no trailing "/", percent escapes in one form. "" for
// a text that is no web address.
QString NormalisedArticleAddress(const QString& address);

// The archive's name for an article: its DOI when the metadata has one, else
// the DOI the article's address or the file's address names (the
// publisher's "/doi/..." routes), else the article's normalised address,
// else the file's; "" when none of these is known.
QString ArchiveKey(const ArticleMetadata& metadata, const QString& articleAddress,
                   const QString& fileAddress);
// ArchiveKey of a download item (its metadata, the page it came from, its
// first address).
QString ArchiveKeyOf(const DownloadItem& item);

// The row a finished item makes: a Done item whose file it wrote itself
// (ItemOwnsItsFile), of type pdf, whose file is there; nullopt for any other.
std::optional<ArchiveRow> FinishedPdfRow(const DownloadItem& item, const QDateTime& now);

class DownloadArchive {
public:
    // Reads the archive at path (missing: empty; unreadable: set aside).
    explicit DownloadArchive(const QString& path);

    QString Path() const { return m_path; }
    // Where an unreadable archive was set aside at the start, else "".
    QString SetAsidePath() const { return m_setAside; }

    int Count() const { return int(m_rows.size()); }
    const std::vector<ArchiveRow>& Rows() const { return m_rows; }
    // The article's rows, oldest first.
    std::vector<ArchiveRow> RowsOf(const QString& article) const;
    // The newest of the article's archived files that is still there (a
    // plain file at its path); "" when none is.
    QString ExistingFileOf(const QString& article) const;

    // Adds the row (replacing the row of the same article and path) and
    // writes the archive. A failure keeps the row in memory, leaves the old
    // file as it was and returns false with the system's description.
    bool Record(const ArchiveRow& row, QString* failure = nullptr);
    // Empties the archive and writes it.
    bool Clear(QString* failure = nullptr);

private:
    bool Write(QString* failure);
    void Index();

    QString m_path;
    QString m_setAside;
    std::vector<ArchiveRow> m_rows;
    QHash<QString, std::vector<size_t>> m_byArticle;
};

// The archive's place in the program's data folder.
QString DownloadArchiveFile();

// The archive's file: format name, version and rows (JSON, UTF-8).
QByteArray EncodeDownloadArchive(const std::vector<ArchiveRow>& rows);
// nullopt when the bytes are no archive of a version this program reads.
std::optional<std::vector<ArchiveRow>> DecodeDownloadArchive(const QByteArray& bytes);

// The scheduler's step for an item it is about to choose: when the archive
// names the item's article and one of its files is still there, the item
// becomes Done without a transfer, its size and downloaded columns that
// file's length, its status column "以前已下载，跳过" and its reason the
// file's path; returns true then. Otherwise nothing changes.
bool SkipArchivedItem(DownloadListModel& list, DownloadItemId id, const DownloadArchive& archive);
