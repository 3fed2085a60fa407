/*
 * Hands folders, files and addresses over to the desktop: its folder chooser, browser, file
 * manager and default applications. The two calls that take a file test first that it exists; one
 * reports a missing file by its result, the other by a message.
 */
#include "app/gui/shellhelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "app/filehelpers.h"
#include "platform/prompt.h"

QString BrowseForFolder(QWidget*, const QString& startPath, const QString& prompt, bool) {
    const QString chosen = Prompt().ChooseFolder(prompt, BrowseStartFolder(startPath));
    // Cancelling gives back startPath, so a caller cannot tell it from choosing the same folder
    // again.
    const QString result = chosen.isEmpty() ? startPath : QDir::toNativeSeparators(chosen);
    return WithTrailingSeparator(result);
}

void OpenInBrowser(const QString& address, bool) {
    // fromUserInput also accepts an address without a scheme and completes it, with http for a
    // plain host name.
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

bool OpenFolderAndSelect(const QString& filePath) {
    const QString path = filePath.trimmed();
    if (!FileExists(path)) return false;
    const QUrl fileUrl = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // The desktop's file manager interface selects the item; without it, open the folder.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The interface expects URIs, not paths, hence the absolute file URL made above.
    call << QStringList{fileUrl.toString()} << QString();
    // Blocks the caller for at most 3000 ms. A timeout or a missing service comes back as an error
    // message, and the folder is opened instead, without a selection.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void OpenWithDefaultApp(const QString& filePath, QWidget*) {
    if (!FileExists(filePath)) {
        ShowError(QStringLiteral("文件不存在！"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()));
}
