#pragma once
// The three audible cues of the download manager. Each cue is a WAV file in the
// program's data folder, named by its id ("102.wav"), written from the
// built-in data the first time it is needed and then played without waiting.
// Callers test the "声音提示" box before they ask for a cue.
#include <QString>

enum class Cue : int {
    Page = 101,     // a transfer ended with a web page
    Finish = 102,   // the list became finished, or the five-error stop fired
    Failure = 103,  // a transfer ended Failed
};

// Plays a sound file; returns at once. The window's implementation uses the
// system's audio output; tests record what was asked for.
class CuePlayer {
public:
    virtual ~CuePlayer() = default;
    virtual void PlayFile(const QString& path) = 0;
};

// The built-in data of a cue (resource ":/sounds/<id>.wav").
QString BuiltInCueResource(Cue cue);

// The cue's file in the folder, written from the built-in data when no file of
// that name exists yet (an existing file is kept as it is). "" when the file
// is missing and cannot be written: the cue then stays silent.
QString EnsureCueFile(Cue cue, const QString& folder);

// EnsureCueFile in the program's data folder, then play. False when there was
// nothing to play.
bool PlayCueSound(Cue cue, CuePlayer& player);
bool PlayCueSound(Cue cue, CuePlayer& player, const QString& folder);
