#pragma once

#include <QObject>
#include <QString>

class QSoundEffect;

// Plays an alarm sound file once. GUI thread.
class IAlarmSoundPlayer
{
public:
    virtual ~IAlarmSoundPlayer() = default;
    virtual void play(const QString& file) = 0;
};

// The program's player: one sound at a time; a new alarm cuts the one playing.
// Without a sound device nothing is heard and nothing fails.
class CAlarmSoundPlayer : public QObject, public IAlarmSoundPlayer
{
    Q_OBJECT
public:
    explicit CAlarmSoundPlayer(QObject* parent = nullptr);
    void play(const QString& file) override;

private:
    QSoundEffect* m_effect = nullptr;
};
