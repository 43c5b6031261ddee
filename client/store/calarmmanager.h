#pragma once

#include <QMutex>
#include <QObject>

#include <functional>

#include "alarmchannelsettings.h"
#include "csqlitestore.h"

// alarmSetting.db of the account's data folder: seven Alarm rows (one per alarm kind)
// per device channel. The settings themselves live in the alarm-settings table; this
// store turns its records into rows and fills it at login.
class CAlarmManager : public QObject
{
public:
    static CAlarmManager* GetInstance();

    // Opens alarmSetting.db in the current data folder (the application folder while it
    // is empty); the account changed. A file that cannot be opened is kept as it is and
    // reported through the user callback (7, 0).
    bool Reopen(const QString& folder);

    // The table's key of a channel: device id x 100 + channel, in 32-bit arithmetic.
    static int32_t Key(int32_t devId, int32_t channel);

    // Inserts the seven rows of a channel. False for a null record or when any row
    // failed; a sound file that is not UTF-8 fails its row.
    bool AddAlarmSettings(const AlarmChannelSettings* settings);
    // Writes the seven entries into the channel's existing rows.
    bool UpdateAlarmSettings(const AlarmChannelSettings* settings);

    // Gives the alarm-settings table's record under key, creating it with its defaults
    // and the channel's DevID and Channel; null skips the row.
    using RecordFor = std::function<AlarmChannelSettings*(int32_t key, int32_t devId, int32_t channel)>;
    // Reads every Alarm row; when the select ran, holds tableLock (when given) while it
    // sets the entries of each row's record. False, and nothing changed, when it failed.
    bool LoadAllAlarmSettings(QMutex* tableLock, const RecordFor& recordFor);

private:
    CAlarmManager();

    bool CheckSoundFile(const AlarmChannelSettings& settings, int kind) const;

    CSqliteStore m_db;
};
