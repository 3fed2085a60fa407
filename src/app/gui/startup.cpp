/*
 * Prepares process-wide GUI state around the life of the application object and, at the end,
 * deletes the top-level windows after marking them through windowhub.
 */
#include "app/gui/startup.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include "app/gui/windowhub.h"

void InitProgramResources() { Q_INIT_RESOURCE(resources); }

void PrepareBrowserEngineEnvironment() {
    // Chromium refuses to start as root without its sandbox switched off.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void RegisterProgramWindows() {}

void CloseAllWindows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Every window is marked before the first is deleted, so a destructor that looks up another
    // window by name does not find one about to go.
    for (QWidget* window : windows) MarkWindowUnloaded(window);
    for (QWidget* window : windows) delete window;
}
