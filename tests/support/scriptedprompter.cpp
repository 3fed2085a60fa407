/*
 * Answers prompts from queues without opening a dialog, so no test waits for a user. Calls other
 * than OpenFileName first record what they were asked; then the oldest queued answer is used up,
 * or a fallback is returned when none is left.
 */
#include "support/scriptedprompter.h"

namespace {
template <typename T>
T Take(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
}
}  // namespace

bool ScriptedPrompter::Message(const QString& text, MessageLook look) {
    messages.push_back({text, look});
    // Other looks return false without using up an answer, so tests queue answers for questions
    // only.
    return look == MessageLook::Question || look == MessageLook::YesNo ? Take(yesNoAnswers, false) : false;
}

QString ScriptedPrompter::Input(const QString& prompt, const QString& title, const QString&) {
    inputPrompts << prompt;
    inputTitles << title;
    return Take(inputAnswers, QString());
}

QString ScriptedPrompter::ChooseFolder(const QString&, const QString& startFolder) {
    folderStarts << startFolder;
    return Take(folderAnswers, QString());
}

QString ScriptedPrompter::OpenFileName(const QString&) {
    // Shares its queue with SaveFileName, so file answers must be queued in the order both dialogs
    // will appear.
    return Take(fileAnswers, QString());
}
QString ScriptedPrompter::SaveFileName(const QString& filter, const QString& defaultExtension) {
    saveDialogs << filter + QLatin1Char(';') + defaultExtension;
    return Take(fileAnswers, QString());
}

QStringList ScriptedPrompter::MessageTexts() const {
    QStringList texts;
    for (const auto& message : messages) texts << message.text;
    return texts;
}

ScriptedPrompter& Prompts() {
    // The cast is not checked at run time, so the installed prompter must be a ScriptedPrompter,
    // as it is after OnTestStart.
    return static_cast<ScriptedPrompter&>(Prompt());
}
