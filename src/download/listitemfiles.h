#pragma once
// Naming and type correction applied to items of the download list: what the
// scheduler, the transfers and the window's Tools menu call with an item id.
#include "download/downloadlistmodel.h"
#include "app/filenaming.h"
#include "download/filetypecommands.h"
#include "download/filetypedetect.h"

// The columns of a download item that name its file: the save folder (with or
// without a trailing separator), the base name and the type (extension without
// its dot, may be empty).
struct NamingInput {
    QString folder;
    QString name;
    QString type;
};

// The answer of NeedsDownload. When the item is not to be downloaded it becomes
// Done, its size and downloaded columns take sizeText and its status column
// takes statusText ("已存在，跳过").
struct DownloadDecision {
    bool needed = true;
    QString sizeText;
    QString statusText;
};

// Whether the item needs downloading: not when the policy is skip and its file
// already exists.
DownloadDecision NeedsDownload(const NamingInput& item, SameNameAction policy);

NamingInput NamingInputOf(const DownloadItem& item);
ItemFileFields FileFieldsOf(const DownloadItem& item);

// NeedsDownload for a list item. When it returns false the item has become
// Done, its size and downloaded columns hold the existing file's length and
// its status column "已存在，跳过". A missing item needs no download.
bool NeedsDownload(DownloadListModel& list, DownloadItemId id, SameNameAction policy);

// CorrectFileType for a list item: on true its name and type columns name the
// renamed file.
bool CorrectFileType(DownloadListModel& list, DownloadItemId id);

// InsertBaseHref for a list item (its flag column, type and first address).
bool InsertBaseHref(const DownloadListModel& list, DownloadItemId id);

// The download list as the Tools-menu file checks see it, row by row.
class DownloadListFiles : public ItemFileList {
public:
    explicit DownloadListFiles(DownloadListModel& list) : m_list(list) {}
    int ItemCount() const override;
    ItemFileFields Fields(int row) const override;
    void SetNameAndType(int row, const QString& name, const QString& type) override;
    void SetStatusText(int row, const QString& text) override;

private:
    DownloadListModel& m_list;
};
