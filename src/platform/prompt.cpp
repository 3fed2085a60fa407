#include "platform/prompt.h"

namespace {

class SilentPrompter : public Prompter {
public:
    bool Message(const QString&, MessageLook) override { return false; }
    QString Input(const QString&, const QString&, const QString&) override { return {}; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QString OpenFileName(const QString&) override { return {}; }
    QString SaveFileName(const QString&, const QString&) override { return {}; }
};

std::unique_ptr<Prompter>& Slot() {
    static std::unique_ptr<Prompter> prompter = std::make_unique<SilentPrompter>();
    return prompter;
}

}  // namespace

Prompter& Prompt() {
    return *Slot();
}

void InstallPrompter(std::unique_ptr<Prompter> prompter) {
    Slot() = prompter ? std::move(prompter) : std::make_unique<SilentPrompter>();
}

void ShowError(const QString& text) {
    Prompt().Message(text, MessageLook::Error);
}
void ShowInformation(const QString& text) {
    Prompt().Message(text, MessageLook::Information);
}
bool AskYesNo(const QString& text) {
    return Prompt().Message(text, MessageLook::Question);
}
