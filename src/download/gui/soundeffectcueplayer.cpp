#include "download/gui/soundeffectcueplayer.h"

#include <QSoundEffect>
#include <QUrl>

SoundEffectCuePlayer::SoundEffectCuePlayer(QObject* parent) : QObject(parent) {}

void SoundEffectCuePlayer::PlayFile(const QString& path) {
    QSoundEffect*& effect = m_effects[path];
    if (!effect) {
        effect = new QSoundEffect(this);
        // A local-file URL: blanks and other characters in the path need no short form.
        effect->setSource(QUrl::fromLocalFile(path));
    }
    // Asked while still loading, the effect plays as soon as the data is ready.
    effect->play();
}
