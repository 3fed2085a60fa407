#pragma once
// The download options as the window's tool bar, its menus and the program's
// settings give them at this moment. The download session reads them on every
// tick through its view; nothing here is stored except what the window writes
// when it closes.
#include <QString>

// The proxy part of the settings, as the options dialog stores it.
struct ProxyChoice {
    bool enabled = false;
    QString address;  // host name or address
    QString port;     // decimal text
};

struct DownloadOptions {
    // AppSettings().DownloadMethod: 1 = single connection, 2 = parallel transfers.
    int method = 2;
    // Combo1: parallel transfers of method 2, 1 to 6.
    int connectionCount = 3;
    // Combo2: seconds between the end of one transfer and the next start, 0 to 600.
    int intervalSeconds = 0;
    // Trimmed caption of the selected same-name option: "跳过", "覆盖" or "重命名".
    QString sameNamePolicy;
    // Check3 "自动重新下载：" and its choice Combo4 (0 出错项, 1 文件类型为HTM和HTML项,
    // 2 出错项和文件类型为HTM和HTML项).
    bool autoRedownload = false;
    int redownloadChoice = 0;
    // Check4 "当有待下载项时，自动启动下载".
    bool autoStart = false;
    // Check5 "有5个以上下载出错或者网页文件，就停止下载".
    bool stopAfterFiveErrors = false;
    // Check6 "声音提示".
    bool soundCues = false;
    // menu自动定位到下载项: scroll every item a transfer starts into view.
    bool autoLocate = false;
    // MaxFileSizeMB of the settings: bodies above this many megabytes are skipped.
    double maxFileSizeMB = 10;
    // The proxy of the settings (method 1 only).
    ProxyChoice proxy;
};
