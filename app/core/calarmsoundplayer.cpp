/*
 * Plays each requested file through one reused effect object, created on first use.
 */
#include "calarmsoundplayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

CAlarmSoundPlayer::CAlarmSoundPlayer(QObject* parent)
    : QObject(parent)
{
}

void CAlarmSoundPlayer::play(const QString& file)
{
    // An empty or missing path leaves the current sound playing.
    if (!QFileInfo(file).isFile())
        return;
    if (!m_effect)
        m_effect = new QSoundEffect(this);
    m_effect->stop();
    m_effect->setSource(QUrl::fromLocalFile(file));
    m_effect->setLoopCount(1);
    m_effect->play();
}
