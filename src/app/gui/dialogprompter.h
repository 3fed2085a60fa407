#pragma once
#include "platform/prompt.h"

// The prompter that shows real dialogs: message boxes with the application
// title as caption, the input box, and the platform's file and folder choosers.
class DialogPrompter : public Prompter {
public:
    bool Message(const QString& text, MessageLook look) override;
    QString Input(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString ChooseFolder(const QString& prompt, const QString& startFolder) override;
    QString OpenFileName(const QString& filter) override;
    QString SaveFileName(const QString& filter, const QString& defaultExtension) override;
};

// "*.txt|*.txt" (description|pattern pairs) as a Qt file-dialog filter.
QString ToQtFileFilter(const QString& filter);
