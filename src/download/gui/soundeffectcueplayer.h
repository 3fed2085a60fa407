#pragma once
// Plays cue files through the system's audio output without waiting. With no
// audio device the effect stays silent; nothing is reported.
#include <QHash>
#include <QObject>

#include "download/cuesounds.h"

class QSoundEffect;

class SoundEffectCuePlayer : public QObject, public CuePlayer {
    Q_OBJECT
public:
    explicit SoundEffectCuePlayer(QObject* parent = nullptr);

    void PlayFile(const QString& path) override;

    // The effect that plays a file, once it has been asked for.
    QSoundEffect* EffectFor(const QString& path) const { return m_effects.value(path); }

private:
    // One effect per file, kept so that its data is decoded only once.
    QHash<QString, QSoundEffect*> m_effects;
};
