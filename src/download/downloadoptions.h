#pragma once
// The download options: how the download session transfers and what it does by
// itself. They are the session's own state; the download window sets them as
// its controls change (and from the program's settings as it loads), and the
// session reports every change with optionsChanged, so that nobody reads a
// control while the transfers run.
#include <QString>

#include "app/filenaming.h"

// How items are transferred: one at a time over one connection, or several in
// parallel. The numbers are the ones the settings store and the window shows.
enum class DownloadMethod { Single = 1, Parallel = 2 };

// The method a stored or shown number stands for: 1 and 2 are themselves, any
// other number is the default, the parallel method.
DownloadMethod DownloadMethodFromNumber(int number);
inline int DownloadMethodNumber(DownloadMethod method) {
    return static_cast<int>(method);
}

// What automatic re-download puts back into the queue (the order of the
// window's drop-down list).
enum class RedownloadChoice { Failed = 0, WebPages = 1, FailedAndWebPages = 2 };

// The proxy part of the settings, as the options dialog stores it.
struct ProxyChoice {
    bool enabled = false;
    QString address;  // host name or address
    QString port;     // decimal text

    bool operator==(const ProxyChoice& other) const {
        return enabled == other.enabled && address == other.address && port == other.port;
    }
};

struct DownloadOptions {
    DownloadMethod method = DownloadMethod::Parallel;
    // Parallel transfers of the parallel method, 1 to 6.
    int connectionCount = 3;
    // Seconds between the end of one transfer and the next start, 0 to 600.
    int intervalSeconds = 0;
    // What happens when an item's file is there already.
    SameNameAction sameNamePolicy = SameNameAction::Rename;
    // "自动重新下载：" and what it re-queues.
    bool autoRedownload = false;
    RedownloadChoice redownloadChoice = RedownloadChoice::Failed;
    // "当有待下载项时，自动启动下载".
    bool autoStart = false;
    // "有5个以上下载出错或者网页文件，就停止下载".
    bool stopAfterFiveErrors = false;
    // "声音提示".
    bool soundCues = false;
    // "自动定位到下载项": every item a transfer starts is scrolled into view.
    bool autoLocate = false;
    // The size limit of the settings: bodies above this many megabytes are skipped.
    double maxFileSizeMB = 10;
    // The proxy of the settings (the single-connection method only).
    ProxyChoice proxy;
    // "跳过以前下载过的文章" of the settings: articles the download archive
    // names are not downloaded again while one of their files is there.
    bool skipDownloadedBefore = false;

    bool operator==(const DownloadOptions& other) const;
    bool operator!=(const DownloadOptions& other) const { return !(*this == other); }
};
