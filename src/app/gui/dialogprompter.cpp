/*
 * Puts the program's questions to the user through modal Qt dialogs, so a call returns only once
 * the dialog is closed. Each dialog is owned by the window active at that moment. Cancelling a
 * text, folder or file dialog gives an empty string, and filters pass through ToQtFileFilter
 * before a file dialog gets them.
 */
#include "app/gui/dialogprompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "app/appinfo.h"

namespace {
// Null when no window of the program is active; the dialogs then open without a parent.
QWidget* ActiveOwner() {
    return QApplication::activeWindow();
}
}  // namespace

bool DialogPrompter::Message(const QString& text, MessageLook look) {
    QMessageBox box(ActiveOwner());
    box.setWindowTitle(appinfo::Title());
    box.setText(text);
    switch (look) {
        case MessageLook::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageLook::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageLook::Question:
            box.setIcon(QMessageBox::Question);
            // Question differs from YesNo only by its icon; the buttons and the default are
            // shared.
            [[fallthrough]];
        case MessageLook::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case MessageLook::Plain:
            break;
    }
    // A box without a Yes button gives false however it is closed, so the result carries an answer
    // only for Question and YesNo.
    return box.exec() == QMessageBox::Yes;
}

QString DialogPrompter::Input(const QString& prompt, const QString& title, const QString& defaultText) {
    bool ok = false;
    const QString caption = title.isEmpty() ? appinfo::Title() : title;
    const QString answer =
        QInputDialog::getText(ActiveOwner(), caption, prompt, QLineEdit::Normal, defaultText, &ok);
    // An accepted but empty text looks the same as Cancel to a caller that tests isEmpty.
    return ok ? answer : QString();
}

QString DialogPrompter::ChooseFolder(const QString& prompt, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(ActiveOwner(), prompt, startFolder, QFileDialog::ShowDirsOnly);
}

QString ToQtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // "Text|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)"; a last part without a partner is
    // dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

QString DialogPrompter::OpenFileName(const QString& filter) {
    return QFileDialog::getOpenFileName(ActiveOwner(), QString(), QString(), ToQtFileFilter(filter));
}

QString DialogPrompter::SaveFileName(const QString& filter, const QString& defaultExtension) {
    QFileDialog dialog(ActiveOwner(), QString(), QString(), ToQtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds this only to a name typed without an extension.
    dialog.setDefaultSuffix(defaultExtension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}
