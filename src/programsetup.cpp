#include "programsetup.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "app/gui/windowhub.h"
#include "app/windownames.h"
#include "download/gui/filedownloadwindow.h"
#include "search/gui/enginedownload.h"
#include "search/gui/searchwindow.h"

namespace {

// Sites that let only a real browser through get the browser engine's own
// download (the download room does not know the browser).
FileDownloadWindow* WithBrowserDownloads(FileDownloadWindow* window) {
    window->Session().SetEngineTransferFactory(&MakeEngineDownload);
    return window;
}

}  // namespace

void InitProgramResources() {
    Q_INIT_RESOURCE(resources);
}

void PrepareBrowserEngineEnvironment() {
    // Chromium refuses to start as root without its sandbox switched off.
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void RegisterProgramWindows() {
    RegisterWindowFactory(windownames::kSearch, [] { return new SearchWindow(&OpenDownloadSession); });
    RegisterWindowFactory(windownames::kDownload, [] { return WithBrowserDownloads(new FileDownloadWindow); });
}

DownloadSession* OpenDownloadSession() {
    return &WithBrowserDownloads(LoadDownloadWindow())->Session();
}

void CloseAllWindows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) MarkWindowUnloaded(window);
    // Menus and combo-box pop-ups are top-level widgets too, but their owner
    // deletes them: only windows without a parent are deleted here.
    QList<QPointer<QWidget>> owners;
    for (QWidget* window : windows)
        if (!window->parentWidget()) owners << window;
    for (const QPointer<QWidget>& window : owners) delete window.data();
}
