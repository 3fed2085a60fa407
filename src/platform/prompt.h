#pragma once
// One small layer for every modal question and message, so that logic in the
// core can ask the user something and tests can answer in advance.
#include <QString>
#include <memory>

// Question: question icon with Yes and No; YesNo: Yes and No without an icon.
enum class MessageLook { Error, Information, Question, Plain, YesNo };

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a message; for the two Yes/No looks returns true for Yes.
    virtual bool Message(const QString& text, MessageLook look) = 0;
    // Input box; empty text when cancelled.
    virtual QString Input(const QString& prompt, const QString& title, const QString& defaultText) = 0;
    // Folder chooser starting at startFolder; empty when cancelled.
    virtual QString ChooseFolder(const QString& prompt, const QString& startFolder) = 0;
    // Open and save file dialogs with a filter such as "*.txt|*.txt"; empty when cancelled.
    virtual QString OpenFileName(const QString& filter) = 0;
    virtual QString SaveFileName(const QString& filter, const QString& defaultExtension) = 0;
};

// The process-wide prompter. The GUI installs one that shows real dialogs; until
// then messages are dropped and questions answer No.
Prompter& Prompt();
void InstallPrompter(std::unique_ptr<Prompter> prompter);

// Convenience wrappers.
void ShowError(const QString& text);
void ShowInformation(const QString& text);
bool AskYesNo(const QString& text);
