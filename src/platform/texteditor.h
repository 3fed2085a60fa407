#pragma once
// The desktop's plain-text editor, for "用记事本打开文件": Notepad on Windows,
// elsewhere the first program of a short list of known graphical editors
// found by name on the search path. It is started with the file as its one
// argument, never through a shell, so nothing in a file name can become part
// of a command. Terminal editors ($EDITOR, $VISUAL) are not used: started
// without a terminal they would show nothing.
#include <QString>
#include <QStringList>

// The editors looked for, in order of preference.
QStringList PlainTextEditorNames();

// The full path of the first editor of the list found on the search path, or
// "" when there is none.
QString FindPlainTextEditor();

// Starts the editor on the file (made absolute, so that it can never be taken
// for an option) without waiting for it. False when no editor was found or it
// could not be started.
bool OpenInPlainTextEditor(const QString& filePath);
