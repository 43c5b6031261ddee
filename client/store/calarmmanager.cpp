/*
 * Stores the alarm settings of device channels in an SQLite table, one row per alarm kind, and
 * reads them back into records owned by the caller. Adding and updating walk the entries of one
 * record and write each as its own statement, after checking that its sound file path is UTF-8.
 * Loading collects the rows first and then copies them into the records that a callback supplies.
 * Reopen points the store at another folder and loads nothing itself.
 */
#include "calarmmanager.h"

#include <QSqlQuery>

#include <vector>

#include "appfolder.h"
#include "cwritelogthread.h"
#include "fixedtext.h"

namespace {
const QStringList& CreateStatements()
{
    // LoadAllAlarmSettings reads the columns by position, ID being 0 and MaxWnd 7, so their order
    // here must match it.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE Alarm (ID INTEGER PRIMARY KEY AUTOINCREMENT,DevID INTEGER NOT NULL,Channel "
                       "INTEGER NOT NULL,Type INTEGER NOT NULL,Enable INTEGER NOT NULL,Sound INTEGER NOT NULL,SoundFile "
                       "VARCHAR(256) NOT NULL,MaxWnd INTEGER NOT NULL)"),
    };
    return statements;
}

struct AlarmRow
{
    int32_t devId = 0;
    int32_t channel = 0;
    int32_t type = 0;
    bool enable = false;
    bool sound = false;
    bool maxWnd = false;
    std::string soundFile;
};

QByteArray SoundFileBytes(const AlarmChannelSettings::Entry& entry)
{
    return QByteArray(entry.SoundFile.data(), qsizetype(entry.SoundFile.size()));
}
}  // namespace

CAlarmManager* CAlarmManager::GetInstance()
{
    static CAlarmManager* store = new CAlarmManager;
    return store;
}

CAlarmManager::CAlarmManager()
    : m_db(QStringLiteral("alarmSetting"))
{
    Reopen(torvik::ApplicationFolder());
}

bool CAlarmManager::Reopen(const QString& folder)
{
    if (m_db.Open(folder, CreateStatements()))
        return true;
    const QString error = m_db.LastOpenError();
    CWriteLogThread::GetInstance()->AppendLog(
        QStringLiteral("database alarmSetting open failed, last error = %1").arg(error));
    CSqliteStore::FireOpenFailure(error);
    return false;
}

// Device 12 channel 3 gives 1203. Device 1 channel 105 and device 2 channel 5 both give 205, so
// the load hands the callback both numbers along with the key.
int32_t CAlarmManager::Key(int32_t devId, int32_t channel)
{
    // Wraps like the 32-bit arithmetic the keys were made with, without overflow.
    return int32_t(uint32_t(devId) * 100u + uint32_t(channel));
}

bool CAlarmManager::CheckSoundFile(const AlarmChannelSettings& settings, int kind) const
{
    if (fixedtext::IsUtf8(SoundFileBytes(settings.Entries[kind])))
        return true;
    // Stored as text it would read back as another path.
    CWriteLogThread::GetInstance()->AppendLog(QStringLiteral("alarm settings of device %1 channel %2 kind %3 not "
                                                             "stored, the sound file path is not UTF-8")
                                                  .arg(settings.DevID)
                                                  .arg(settings.Channel)
                                                  .arg(kind));
    return false;
}

bool CAlarmManager::AddAlarmSettings(const AlarmChannelSettings* settings)
{
    if (!settings)
        return false;
    bool all = true;
    for (int k = 0; k < AlarmChannelSettings::kKinds; ++k) {
        const AlarmChannelSettings::Entry& e = settings->Entries[k];
        // A refused entry is skipped and the rest are still written, so false can mean that some
        // rows went in.
        if (!CheckSoundFile(*settings, k)) {
            all = false;
            continue;
        }
        // &= has no short circuit: the statement runs even after an earlier one failed. The kind
        // stored is k, not the entry's Type.
        all &= m_db.Run(QStringLiteral("INSERT INTO Alarm (DevID,Channel,Type,Enable,Sound,SoundFile,MaxWnd) VALUES "
                                       "(?,?,?,?,?,?,?)"),
                        {settings->DevID, settings->Channel, k, int(e.Enable), int(e.Sound),
                         QString::fromUtf8(SoundFileBytes(e)), int(e.MaxWnd)});
    }
    return all;
}

bool CAlarmManager::UpdateAlarmSettings(const AlarmChannelSettings* settings)
{
    if (!settings)
        return false;
    bool all = true;
    for (int k = 0; k < AlarmChannelSettings::kKinds; ++k) {
        const AlarmChannelSettings::Entry& e = settings->Entries[k];
        if (!CheckSoundFile(*settings, k)) {
            all = false;
            continue;
        }
        // An UPDATE creates no row; a channel needs AddAlarmSettings first.
        all &= m_db.Run(QStringLiteral("UPDATE Alarm SET Enable = ?, Sound = ?, SoundFile = ?, MaxWnd = ? WHERE "
                                       "DevID = ? AND Channel = ? AND Type = ?"),
                        {int(e.Enable), int(e.Sound), QString::fromUtf8(SoundFileBytes(e)), int(e.MaxWnd),
                         settings->DevID, settings->Channel, k});
    }
    return all;
}

bool CAlarmManager::LoadAllAlarmSettings(QMutex* tableLock, const RecordFor& recordFor)
{
    // Collected apart so that the table lock is not held while the query runs, and a failed query
    // leaves the records alone.
    std::vector<AlarmRow> rows;
    if (!m_db.Run(QStringLiteral("SELECT * FROM Alarm"), {}, [&](const QSqlQuery& q) {
            AlarmRow r;
            r.devId = q.value(1).toInt();
            r.channel = q.value(2).toInt();
            r.type = q.value(3).toInt();
            r.enable = q.value(4).toLongLong() != 0;
            r.sound = q.value(5).toLongLong() != 0;
            r.soundFile = q.value(6).toString().toLocal8Bit().toStdString();
            r.maxWnd = q.value(7).toLongLong() != 0;
            rows.push_back(std::move(r));
        }))
        return false;
    if (!recordFor)
        return true;
    if (tableLock)
        tableLock->lock();
    // Rows for the same channel and kind are not merged: the later one overwrites the earlier.
    for (const AlarmRow& r : rows) {
        AlarmChannelSettings* record = recordFor(Key(r.devId, r.channel), r.devId, r.channel);
        // The type comes from the file and is used as an index into Entries, which has 0 to 6.
        if (!record || r.type < 0 || r.type >= AlarmChannelSettings::kKinds)
            continue;
        AlarmChannelSettings::Entry& e = record->Entries[r.type];
        e.Enable = r.enable;
        e.Sound = r.sound;
        e.SoundFile = r.soundFile;
        e.MaxWnd = r.maxWnd;
    }
    if (tableLock)
        tableLock->unlock();
    return true;
}
