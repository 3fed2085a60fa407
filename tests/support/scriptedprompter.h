#pragma once
// A prompter that answers from queues filled by the test in advance and
// records every message it was asked to show.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "platform/prompt.h"

struct ShownMessage {
    QString text;
    MessageLook look;
};

class ScriptedPrompter : public Prompter {
public:
    bool Message(const QString& text, MessageLook look) override;
    QString Input(const QString& prompt, const QString& title, const QString& defaultText) override;
    QString ChooseFolder(const QString& prompt, const QString& startFolder) override;
    QString OpenFileName(const QString& filter) override;
    QString SaveFileName(const QString& filter, const QString& defaultExtension) override;

    std::deque<bool> yesNoAnswers;     // questions answer No when empty
    std::deque<QString> inputAnswers;  // input boxes answer "" (cancel) when empty
    std::deque<QString> folderAnswers;
    std::deque<QString> fileAnswers;

    std::vector<ShownMessage> messages;
    QStringList inputPrompts;
    QStringList inputTitles;
    QStringList saveDialogs;   // "filter;default extension" of each save-file dialog
    QStringList folderStarts;  // the start folder of each folder chooser

    QStringList MessageTexts() const;
};

// The prompter installed for the running test (reset before each test).
ScriptedPrompter& Prompts();
