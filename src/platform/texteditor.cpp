#include "platform/texteditor.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QStringList PlainTextEditorNames() {
#ifdef Q_OS_WIN
    return {QStringLiteral("notepad.exe")};
#else
    return {QStringLiteral("gnome-text-editor"),
            QStringLiteral("gedit"),
            QStringLiteral("kwrite"),
            QStringLiteral("kate"),
            QStringLiteral("mousepad"),
            QStringLiteral("pluma"),
            QStringLiteral("xed"),
            QStringLiteral("featherpad"),
            QStringLiteral("leafpad"),
            QStringLiteral("geany")};
#endif
}

QString FindPlainTextEditor() {
    for (const QString& name : PlainTextEditorNames()) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    return QString();
}

bool OpenInPlainTextEditor(const QString& filePath) {
    const QString editor = FindPlainTextEditor();
    if (editor.isEmpty() || filePath.isEmpty()) return false;
    return QProcess::startDetached(editor, {QFileInfo(filePath).absoluteFilePath()});
}
