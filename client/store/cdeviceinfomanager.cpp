/*
 * Keeps the device and group lists in memory and, for a local account, mirrors them in an SQLite
 * file; a cloud account has the memory tables alone. An edit is made under the device mutex, where
 * a copy and the store's generation are taken, and the row is written after the mutex is released.
 * m_storedRows remembers values last read or written, which lets an unchanged save skip the write.
 * m_openLock is taken before the table mutexes, so DatabaseReady must not be called while one of
 * them is held. Reopen empties the tables; LoadAllDevices and LoadAllGroups fill them.
 */
#include "cdeviceinfomanager.h"

#include <QSqlQuery>
#include <QVariant>

#include <cctype>
#include <cstring>
#include <vector>

#include "appfolder.h"
#include "cdevicelistbackup.h"
#include "ciphers.h"
#include "cwritelogthread.h"
#include "fixedtext.h"

namespace {

// RecordFromRow reads these columns by position, from ID at 0 to AlarmInputChan at 15, so a column
// moved or inserted here shifts what it reads.
const QString kCreateDevices = QStringLiteral(
    "CREATE TABLE Devices (ID INTEGER PRIMARY KEY AUTOINCREMENT,GroupID INTEGER NOT NULL,Name VARCHAR(64) NOT "
    "NULL,Address VARCHAR(32),Port INTEGER NOT NULL,CloudID VARCHAR(64),MAC VARCHAR(32),UserName VARCHAR(64) NOT "
    "NULL,Password VARCHAR(64),AnalogChan INTEGER,DigitalChan INTEGER,AlarmChan INTEGER,DeviceType "
    "INTEGER,LoginType INTEGER NOT NULL,Vendor INTEGER,AlarmInputChan INTEGER)");
const QString kCreateGroups =
    QStringLiteral("CREATE TABLE Groups (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(64) NOT NULL)");

// Lives under id 0 and in memory only; AUTOINCREMENT ids start at 1, so a group added to the file
// does not take its place.
const char kDefaultGroup[] = "Default Group";

// Enough for the cipher text of the longest password a record can hold.
constexpr std::size_t kCipherBuffer = 256;
static_assert(CipherTextDigits(sizeof(Kalvo_DeviceInfo::Password) - 1) < kCipherBuffer);

void Log(const QString& line)
{
    CWriteLogThread::GetInstance()->AppendLog(line);
}

void TerminateTexts(Kalvo_DeviceInfo& info)
{
    // Password is not cut here: the callers refuse one that has no terminator before they get this
    // far.
    fixedtext::Terminate(info.Name);
    fixedtext::Terminate(info.Address);
    fixedtext::Terminate(info.UserName);
    fixedtext::Terminate(info.MAC);
    fixedtext::Terminate(info.CloudID);
}

// A password must leave room for its terminator; cutting it would store a
// different password than the one the operator typed.
bool PasswordFits(const Kalvo_DeviceInfo& info)
{
    return strnlen(info.Password, sizeof info.Password) < sizeof info.Password;
}

// passwordRead: whether the stored cipher text gave the password.
Kalvo_DeviceInfo* RecordFromRow(const QSqlQuery& q, bool* passwordRead)
{
    auto* info = new Kalvo_DeviceInfo;
    info->ID = q.value(0).toInt();
    info->GroupID = q.value(1).toInt();
    fixedtext::PutCut(info->Name, sizeof info->Name, q.value(2).toString().toLocal8Bit());
    // Written as Latin-1, so read back as Latin-1: the bytes come back unchanged.
    fixedtext::PutCut(info->Address, sizeof info->Address, q.value(3).toString().toLatin1());
    info->Port = q.value(4).toInt();
    fixedtext::PutCut(info->CloudID, sizeof info->CloudID, q.value(5).toString().toLatin1());
    fixedtext::PutCut(info->MAC, sizeof info->MAC, q.value(6).toString().toLatin1());
    fixedtext::PutCut(info->UserName, sizeof info->UserName, q.value(7).toString().toLocal8Bit());
    // The whole cipher text: a password of 32 bytes or more has more than 64 digits.
    const QByteArray cipher = q.value(8).toString().toLatin1();
    *passwordRead = DecipherDevicePassword(cipher.constData(), info->Password, sizeof info->Password);
    // After a failed read the field is cleared, so the record carries an empty password rather
    // than leftover bytes.
    if (!*passwordRead)
        std::memset(info->Password, 0, sizeof info->Password);
    info->AnalogChan = q.value(9).toInt();
    info->DigitalChan = q.value(10).toInt();
    info->AlarmChan = q.value(11).toInt();
    info->DeviceType = q.value(12).toInt();
    info->LoginType = q.value(13).toInt();
    info->Vendor = q.value(14).toInt();
    info->AlarmInputChan = q.value(15).toInt();
    return info;
}

// The values the device session layer owns: an edit from a copy taken earlier must
// not bring back a stale login state.
void KeepSessionState(const Kalvo_DeviceInfo& stored, Kalvo_DeviceInfo& incoming)
{
    incoming.LoginResult = stored.LoginResult;
    incoming.LoginHandle = stored.LoginHandle;
    incoming.UpgradeHandle = stored.UpgradeHandle;
    // RefCount counts the pointers to the stored object. Taken from an older copy, it could free
    // the record under a holder or keep it for ever.
    incoming.RefCount = stored.RefCount;
    incoming.Removed = stored.Removed;
    // While logged in, the device type is the one the device reported.
    if (stored.LoginHandle > 0)
        incoming.DeviceType = stored.DeviceType;
}

// The fields a row of Devices holds, in the statements' order, the password in clear.
QVariantList RowValues(const Kalvo_DeviceInfo& info)
{
    // WriteDeviceRow compares this list with the remembered one and swaps the password for its
    // cipher text only in the values it sends.
    return {
        info.GroupID,
        fixedtext::Local(info.Name, sizeof info.Name),
        fixedtext::Latin(info.Address, sizeof info.Address),
        info.Port,
        fixedtext::Latin(info.CloudID, sizeof info.CloudID),
        fixedtext::Latin(info.MAC, sizeof info.MAC),
        fixedtext::Local(info.UserName, sizeof info.UserName),
        QByteArray(info.Password, int(strnlen(info.Password, sizeof info.Password))),
        info.AnalogChan,
        info.DigitalChan,
        info.AlarmChan,
        info.DeviceType,
        info.LoginType,
        info.Vendor,
        info.AlarmInputChan,
    };
}
// The password's index in that list, which starts with GroupID at 0 and has no ID; a field added
// before it must move this number.
constexpr int kPasswordValue = 7;

template <typename Map>
int32_t FreeId(const Map& table)
{
    // Starts one past the count and steps over ids in use: ids 1, 2 and 4 give a start of 4 and a
    // result of 5, while 1 and 3 give 4 and leave 2 unused. An empty table gives 1. The table's
    // mutex must be held until the new entry is in.
    int64_t id = int64_t(table.size()) + 1;
    while (table.count(int32_t(id)))
        ++id;
    return int32_t(id);
}

}  // namespace

void Kalvo_DeviceInfo::Release()
{
    CDeviceInfoManager::GetInstance()->ReleaseRecord(this);
}

CDeviceInfoManager* CDeviceInfoManager::GetInstance()
{
    static CDeviceInfoManager* const instance = new CDeviceInfoManager;
    return instance;
}

CDeviceInfoManager::CDeviceInfoManager()
{
    Reopen(torvik::ApplicationFolder(), false);
}

void CDeviceInfoManager::Reopen(const QString& folder, bool cloud)
{
    QString error;
    {
        QMutexLocker openLock(&m_openLock);
        m_folder = folder;
        // The tables go first: once the store has moved, no old record may be paired with the new
        // file's generation. Only a cloud account gets the default group here; a local one gets it
        // from LoadAllGroups.
        ClearDevices();
        ResetGroups(cloud);
        m_databaseUsable = false;
        m_withoutDatabase = cloud;
        if (cloud)
            return;
        m_databaseUsable = OpenDatabase(&error);
        if (m_databaseUsable.load())
            return;
    }
    // Outside the lock: the user callback may call the store again.
    Log(QStringLiteral("database devices open failed, last error = %1").arg(error));
    CSqliteStore::FireOpenFailure(error);
}

// m_openLock must be held. The check handed to Open returns an empty text for a good file or else
// the reason to refuse it, and the tables are created only after Open has succeeded.
bool CDeviceInfoManager::OpenDatabase(QString* error)
{
    // A damaged file can still have a readable schema; find it now, before
    // anything is written to it.
    const auto quickCheck = [this]() -> QString {
        QString check;
        // quick_check(1) stops at the first problem and gives one row, either ok or a description.
        // No row at all leaves check empty, which also counts as damage.
        const auto r = m_db.Exec(QStringLiteral("PRAGMA quick_check(1)"), {}, [&](const QSqlQuery& q) {
            if (check.isEmpty())
                check = q.value(0).toString();
        });
        if (!r.ok)
            return r.error.isEmpty() ? QStringLiteral("quick check failed") : r.error;
        if (check != QLatin1String("ok"))
            return QStringLiteral("database disk image is malformed: %1").arg(check);
        return QString();
    };
    if (!m_db.Open(m_folder, {}, quickCheck)) {
        *error = m_db.LastOpenError();
        return false;
    }
    CreateTables();
    return true;
}

void CDeviceInfoManager::CreateTables()
{
    // Tables that exist already make these fail; that is expected.
    m_db.Run(kCreateDevices);
    m_db.Run(kCreateGroups);
}

// Retries an open that failed earlier, so a file that becomes readable is picked up at the next
// use. The retry reports no error; Reopen does that.
bool CDeviceInfoManager::DatabaseReady()
{
    if (m_databaseUsable.load())
        return true;
    QMutexLocker openLock(&m_openLock);
    if (m_withoutDatabase.load())
        return false;
    if (!m_databaseUsable.load()) {
        QString error;
        m_databaseUsable = OpenDatabase(&error);
    }
    return m_databaseUsable.load();
}

// Gives up the table's own reference; m_deviceMutex must be held and the caller must drop or
// replace the map entry. With one AcquireDevice outstanding the count goes from 2 to 1 and the
// record lives on, marked Removed, until ReleaseRecord brings it to 0.
void CDeviceInfoManager::DropFromTable(Kalvo_DeviceInfo* record)
{
    record->Removed = 1;
    if (--record->RefCount <= 0)
        delete record;
}

void CDeviceInfoManager::ClearDevices()
{
    QMutexLocker lock(&m_deviceMutex);
    for (auto& [id, record] : m_devices)
        DropFromTable(record);
    m_devices.clear();
    // Past every 32-bit id, so a walk in progress ends at its next step.
    m_deviceCursor = INT64_MAX;
}

// Groups have no reference count: pointers from GetGroupByID, FindGroupByName, GetFirstGroup and
// GetNextGroup are dead after this.
void CDeviceInfoManager::ResetGroups(bool withDefault)
{
    QMutexLocker lock(&m_groupMutex);
    for (auto& [id, group] : m_groups)
        delete group;
    m_groups.clear();
    m_groupCursor = INT64_MAX;
    if (withDefault) {
        auto* group = new Kalvo_DeviceGroupInfo{};
        fixedtext::PutCut(group->Name, sizeof group->Name, kDefaultGroup);
        m_groups[0] = group;
    }
}

void CDeviceInfoManager::ReleaseRecord(Kalvo_DeviceInfo* record)
{
    if (!record)
        return;
    QMutexLocker lock(&m_deviceMutex);
    // Removed is tested as well, so a record still in the table stays even if its count reaches 0.
    if (--record->RefCount <= 0 && record->Removed)
        delete record;
}

bool CDeviceInfoManager::LoadAllDevices()
{
    std::vector<Kalvo_DeviceInfo*> rows;
    int reportedSize = -1;
    bool ok = DatabaseReady();
    if (ok) {
        // No write falls between the rows read and what the saves compare with.
        QMutexLocker rowsLock(&m_rowsLock);
        const int generation = m_db.Generation();
        std::map<int32_t, QVariantList> read;
        ok = m_db.Run(QStringLiteral("SELECT * FROM Devices"), {}, [&](const QSqlQuery& q) {
            reportedSize = q.size();
            bool passwordRead = false;
            rows.push_back(RecordFromRow(q, &passwordRead));
            // A password that could not be read is written anew at the first save.
            if (passwordRead)
                read.emplace(rows.back()->ID, RowValues(*rows.back()));
        });
        // The remembered rows are replaced only if the store stayed on one file during the read
        // and no later file has been recorded since; otherwise they could make a save skip a
        // needed write.
        if (ok && m_db.Generation() == generation && generation >= m_storedGeneration) {
            m_storedRows.swap(read);
            m_storedGeneration = generation;
        }
    }
    if (!ok) {
        for (Kalvo_DeviceInfo* r : rows)
            delete r;
        Log(QStringLiteral("read all devices from db failed, select* from devices error"));
        return false;
    }
    Log(QStringLiteral("real all devices from db, query size = %1").arg(reportedSize));
    // Swapped in one locked step: no caller sees a half-loaded table.
    QMutexLocker lock(&m_deviceMutex);
    for (auto& [id, record] : m_devices)
        DropFromTable(record);
    m_devices.clear();
    for (Kalvo_DeviceInfo* r : rows) {
        if (!m_devices.emplace(r->ID, r).second)
            delete r;
    }
    return true;
}

bool CDeviceInfoManager::LoadAllGroups()
{
    std::vector<Kalvo_DeviceGroupInfo*> rows;
    const bool ok = DatabaseReady()
        && m_db.Run(QStringLiteral("SELECT * FROM Groups"), {}, [&](const QSqlQuery& q) {
               auto* group = new Kalvo_DeviceGroupInfo{};
               group->ID = q.value(0).toInt();
               fixedtext::PutCut(group->Name, sizeof group->Name, q.value(1).toString().toLocal8Bit());
               rows.push_back(group);
           });
    if (!ok) {
        for (Kalvo_DeviceGroupInfo* g : rows)
            delete g;
        Log(QStringLiteral("read all groups from db failed, select* from groups err"));
        return false;
    }
    // ResetGroups locks this mutex again, so it has to be recursive. The default group goes in
    // first and keeps id 0.
    QMutexLocker lock(&m_groupMutex);
    ResetGroups(true);
    for (Kalvo_DeviceGroupInfo* g : rows) {
        if (!m_groups.emplace(g->ID, g).second)
            delete g;
    }
    return true;
}

// Writes one row to the file of the given generation and remembers its values. newId is set on a
// successful insert only and may be null for an update.
bool CDeviceInfoManager::WriteDeviceRow(const Kalvo_DeviceInfo& info, bool insert, int32_t* newId, int generation)
{
    const QVariantList row = RowValues(info);
    // Held over the write, so the remembered row is the one the file got last.
    QMutexLocker rowsLock(&m_rowsLock);
    // A newer generation means another file, whose rows are unknown, so the remembered ones are
    // dropped.
    if (generation != m_storedGeneration) {
        if (generation < m_storedGeneration)
            return false;  // prepared before the store moved to another file
        m_storedRows.clear();
        m_storedGeneration = generation;
    }
    if (!insert) {
        // Saving the same values twice in a row sends one UPDATE; the second call ends here with
        // true.
        const auto stored = m_storedRows.find(info.ID);
        if (stored != m_storedRows.end() && stored->second == row)
            return true;
    }
    char cipher[kCipherBuffer] = {};
    if (!EncipherDevicePassword(info.Password, cipher)) {
        Log(QStringLiteral("database write device failed, the password cannot be enciphered"));
        return false;
    }
    QVariantList values = row;
    values[kPasswordValue] = fixedtext::Latin(cipher, sizeof cipher);
    if (insert) {
        const auto r = m_db.ExecOn(
            generation,
            QStringLiteral("INSERT INTO Devices (GroupID,Name,Address,Port,CloudID,MAC,UserName,Password,AnalogChan,"
                           "DigitalChan,AlarmChan,DeviceType,LoginType,Vendor,AlarmInputChan) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            values);
        bool idOk = false;
        const qlonglong id = r.lastInsertId.toLongLong(&idOk);
        if (!r.ok || !idOk || id <= 0 || id > INT32_MAX)
            return false;
        *newId = int32_t(id);
        m_storedRows[*newId] = row;
        return true;
    }
    // ID goes last because it fills the final placeholder, the one in WHERE.
    values << info.ID;
    const auto r = m_db.ExecOn(generation,
                               QStringLiteral("UPDATE Devices SET GroupID=?,Name=?,Address=?,Port=?,CloudID=?,MAC=?,"
                                              "UserName=?,Password=?,AnalogChan=?,DigitalChan=?,AlarmChan=?,"
                                              "DeviceType=?,LoginType=?,Vendor=?,AlarmInputChan=? WHERE ID=?"),
                               values);
    // A row that is not there (removed meanwhile) is not remembered either.
    if (r.ok && r.rowsAffected > 0)
        m_storedRows[info.ID] = row;
    else
        m_storedRows.erase(info.ID);
    // True also when no row had this ID; only a failed statement gives false.
    return r.ok;
}

bool CDeviceInfoManager::AddDevice(Kalvo_DeviceInfo* info)
{
    if (!info)
        return false;
    const bool cloud = m_withoutDatabase.load();
    Log(QStringLiteral("database insert device, type = %1").arg(cloud ? 1 : 0));
    if (!PasswordFits(*info)) {
        Log(QStringLiteral("database insert device refused, the password has 64 bytes or more"));
        return false;
    }
    // The caller's struct gets the new ID and nothing else; the terminated texts and the fresh
    // reference count are in the copy.
    Kalvo_DeviceInfo record = *info;
    TerminateTexts(record);
    record.Removed = 0;
    record.RefCount = 1;

    if (cloud) {
        QMutexLocker lock(&m_deviceMutex);
        record.ID = FreeId(m_devices);
        info->ID = record.ID;
        m_devices[record.ID] = new Kalvo_DeviceInfo(record);
        return true;
    }

    int32_t id = 0;
    // The row is written before the table changes, so a failed insert leaves no trace in memory.
    // DatabaseReady has to run first, as a retried open moves the store to a new generation.
    const bool inserted = DatabaseReady() && WriteDeviceRow(record, true, &id, m_db.Generation());
    Log(QStringLiteral("account local: database insert device, result = ") + (inserted ? "1" : "0"));
    if (!inserted)
        return false;
    record.ID = id;
    info->ID = id;
    QMutexLocker lock(&m_deviceMutex);
    auto [it, fresh] = m_devices.emplace(id, nullptr);
    if (!fresh)
        DropFromTable(it->second);  // a stale record of a row imported under this id
    it->second = new Kalvo_DeviceInfo(record);
    return true;
}

// info may be the table's own record, already changed by the caller, or a copy. A copy is merged
// into the record and the result is written back to it, so the caller sees the session values that
// were kept. The table keeps the edit even when the file write fails and false is returned.
bool CDeviceInfoManager::EditDevice(Kalvo_DeviceInfo* info)
{
    if (!info)
        return false;
    if (!PasswordFits(*info)) {
        Log(QStringLiteral("database update device refused, the password has 64 bytes or more"));
        return false;
    }
    Kalvo_DeviceInfo snapshot;
    int generation = 0;
    {
        QMutexLocker lock(&m_deviceMutex);
        auto it = m_devices.find(info->ID);
        // A record the table let go of (removed, or left behind by a switch of account)
        // names no device here, even where a later device took its id.
        if (it == m_devices.end() || (it->second != info && info->Removed))
            return false;
        Kalvo_DeviceInfo* stored = it->second;
        if (stored != info) {
            Kalvo_DeviceInfo incoming = *info;
            TerminateTexts(incoming);
            KeepSessionState(*stored, incoming);
            *stored = incoming;
            *info = incoming;
        }
        snapshot = *stored;
        // The table is emptied before the store moves to another file: a record found
        // here belongs to the file of this generation.
        generation = m_db.Generation();
    }
    if (m_withoutDatabase.load())
        return true;
    return DatabaseReady() && WriteDeviceRow(snapshot, false, nullptr, generation);
}

bool CDeviceInfoManager::RemoveDevice(int32_t id)
{
    return RemoveDeviceIf(id, false);
}

bool CDeviceInfoManager::RemoveDeviceWithoutLogin(int32_t id)
{
    return RemoveDeviceIf(id, true);
}

// An id missing from the table is no error: its row is deleted all the same and the result is
// true. False means only that a device with a login handle was left in place.
bool CDeviceInfoManager::RemoveDeviceIf(int32_t id, bool onlyWithoutLogin)
{
    // Before the generation is read: a retried open moves the store to a new one.
    const bool database = !m_withoutDatabase.load() && DatabaseReady();
    int generation = 0;
    {
        QMutexLocker lock(&m_deviceMutex);
        auto it = m_devices.find(id);
        if (it != m_devices.end()) {
            if (onlyWithoutLogin && it->second->LoginHandle != 0)
                return false;
            DropFromTable(it->second);
            m_devices.erase(it);
        }
        generation = m_db.Generation();
    }
    if (database) {
        // The remembered values and the row itself go under one lock; a save that comes later
        // finds no row to update and remembers nothing.
        QMutexLocker rowsLock(&m_rowsLock);
        m_storedRows.erase(id);
        // Not the row of that id in another account's file.
        m_db.ExecOn(generation, QStringLiteral("DELETE FROM Devices WHERE ID=?"), {id});
    }
    return true;
}

bool CDeviceInfoManager::AddGroup(Kalvo_DeviceGroupInfo* info)
{
    if (!info)
        return false;
    Kalvo_DeviceGroupInfo record{};
    fixedtext::PutCut(record.Name, sizeof record.Name, fixedtext::Bytes(info->Name, sizeof info->Name));

    if (m_withoutDatabase.load()) {
        QMutexLocker lock(&m_groupMutex);
        record.ID = FreeId(m_groups);
        info->ID = record.ID;
        m_groups[record.ID] = new Kalvo_DeviceGroupInfo(record);
        return true;
    }

    if (!DatabaseReady())
        return false;
    const auto r = m_db.Exec(QStringLiteral("INSERT INTO Groups (Name) VALUES (?)"),
                             {fixedtext::Local(record.Name, sizeof record.Name)});
    bool idOk = false;
    const qlonglong id = r.lastInsertId.toLongLong(&idOk);
    if (!r.ok || !idOk || id <= 0 || id > INT32_MAX)
        return false;
    record.ID = int32_t(id);
    info->ID = record.ID;
    QMutexLocker lock(&m_groupMutex);
    auto [it, fresh] = m_groups.emplace(record.ID, nullptr);
    if (!fresh)
        delete it->second;
    it->second = new Kalvo_DeviceGroupInfo(record);
    return true;
}

// Unlike RemoveDevice, an unknown id gives false. Devices keep the GroupID of the removed group.
bool CDeviceInfoManager::RemoveGroup(int32_t id)
{
    {
        QMutexLocker lock(&m_groupMutex);
        auto it = m_groups.find(id);
        if (it == m_groups.end())
            return false;
        delete it->second;
        m_groups.erase(it);
    }
    if (!m_withoutDatabase.load() && DatabaseReady())
        m_db.Run(QStringLiteral("DELETE FROM Groups WHERE ID=?"), {id});
    return true;
}

bool CDeviceInfoManager::HasDevice(int32_t id)
{
    QMutexLocker lock(&m_deviceMutex);
    return m_devices.count(id) != 0;
}

// Gives the table's own object, which dies with RemoveGroup or a reload; CopyGroup fills one that
// the caller keeps.
Kalvo_DeviceGroupInfo* CDeviceInfoManager::GetGroupByID(int32_t id)
{
    QMutexLocker lock(&m_groupMutex);
    auto it = m_groups.find(id);
    return it == m_groups.end() ? nullptr : it->second;
}

int CDeviceInfoManager::GetDeviceCount()
{
    QMutexLocker lock(&m_deviceMutex);
    return int(m_devices.size());
}

int CDeviceInfoManager::GetGroupCount()
{
    QMutexLocker lock(&m_groupMutex);
    return int(m_groups.size());
}

// Ascending, and only a snapshot: a device may be gone when its id is used, so callers must expect
// the lookup to fail.
std::vector<int32_t> CDeviceInfoManager::DeviceIds()
{
    QMutexLocker lock(&m_deviceMutex);
    std::vector<int32_t> ids;
    ids.reserve(m_devices.size());
    for (const auto& entry : m_devices)
        ids.push_back(entry.first);
    return ids;
}

// match runs with m_deviceMutex held, in ascending order of id, and the first hit wins; it should
// only read the record and return.
std::optional<int32_t> CDeviceInfoManager::FindDevice(const std::function<bool(const Kalvo_DeviceInfo&)>& match)
{
    QMutexLocker lock(&m_deviceMutex);
    for (const auto& [id, d] : m_devices) {
        if (match(*d))
            return id;
    }
    return std::nullopt;
}

std::optional<int32_t> CDeviceInfoManager::FindDeviceByName(const QString& name)
{
    return FindDevice([&](const Kalvo_DeviceInfo& d) {
        return QString::fromLocal8Bit(fixedtext::Bytes(d.Name, sizeof d.Name)) == name;
    });
}

std::optional<int32_t> CDeviceInfoManager::FindDeviceByAddress(const QString& address)
{
    return FindDevice([&](const Kalvo_DeviceInfo& d) {
        return QString::fromLocal8Bit(fixedtext::Bytes(d.Address, sizeof d.Address)) == address;
    });
}

std::optional<int32_t> CDeviceInfoManager::FindDeviceByCloudID(const QString& cloudId)
{
    return FindDevice([&](const Kalvo_DeviceInfo& d) {
        return QString::fromLatin1(fixedtext::Bytes(d.CloudID, sizeof d.CloudID)) == cloudId;
    });
}

std::optional<int32_t> CDeviceInfoManager::FindDeviceByIDString(const QString& idString)
{
    if (idString.size() > 35)
        return std::nullopt;
    // "A1_B2 x" gives cloud id A1 and MAC B2: the first underscore splits the text and the MAC
    // ends at the first white space, while the cloud id may contain some.
    const QByteArray text = idString.toLocal8Bit();
    const qsizetype underscore = text.indexOf('_');
    if (underscore < 0)
        return std::nullopt;
    const QByteArray cloudId = text.left(underscore);
    QByteArray mac = text.mid(underscore + 1);
    for (qsizetype i = 0; i < mac.size(); ++i) {
        if (std::isspace(uchar(mac[i]))) {
            mac.truncate(i);
            break;
        }
    }
    // Each part has a 32-byte buffer of its own.
    if (cloudId.isEmpty() || mac.isEmpty() || cloudId.size() >= 32 || mac.size() >= 32)
        return std::nullopt;
    return FindDevice([&](const Kalvo_DeviceInfo& d) {
        return fixedtext::Equals(d.CloudID, sizeof d.CloudID, cloudId) && fixedtext::Equals(d.MAC, sizeof d.MAC, mac);
    });
}

std::optional<int32_t> CDeviceInfoManager::FindDeviceByLoginHandle(int32_t handle, int32_t vendor)
{
    return FindDevice([=](const Kalvo_DeviceInfo& d) { return d.LoginHandle == handle && d.Vendor == vendor; });
}

std::optional<int32_t> CDeviceInfoManager::FindDeviceByUpgradeHandle(int32_t handle)
{
    return FindDevice([handle](const Kalvo_DeviceInfo& d) { return d.UpgradeHandle == handle; });
}

Kalvo_DeviceGroupInfo* CDeviceInfoManager::FindGroupByName(const QString& name)
{
    QMutexLocker lock(&m_groupMutex);
    Kalvo_DeviceGroupInfo* found = nullptr;
    // There is no early exit, so of several groups with one name the highest id is returned, where
    // FindDevice returns the lowest.
    for (auto& [id, g] : m_groups) {
        if (QString::fromLocal8Bit(fixedtext::Bytes(g->Name, sizeof g->Name)) == name)
            found = g;
    }
    return found;
}

bool CDeviceInfoManager::GetFirstDevice(Kalvo_DeviceInfo* out)
{
    QMutexLocker lock(&m_deviceMutex);
    Log(QStringLiteral("Get first device info, device count = %1").arg(m_devices.size()));
    // The smallest cursor makes GetNextDevice start at the lowest id. It takes the mutex again,
    // which therefore has to be recursive, and holding it here keeps another caller from moving
    // the shared cursor in between.
    m_deviceCursor = INT64_MIN;
    return GetNextDevice(out);
}

bool CDeviceInfoManager::GetNextDevice(Kalvo_DeviceInfo* out)
{
    QMutexLocker lock(&m_deviceMutex);
    if (m_deviceCursor > INT32_MAX)
        return false;
    // With ids 3 and 7 the first call gives 3 and sets the cursor to 4, the next finds 7 and sets
    // it to 8, and the third ends the walk. Searching by id instead of keeping an iterator lets
    // devices come and go between calls.
    auto it = m_devices.lower_bound(int32_t(qMax<int64_t>(m_deviceCursor, INT32_MIN)));
    if (it == m_devices.end()) {
        m_deviceCursor = INT64_MAX;
        return false;
    }
    // In 64 bits the id INT32_MAX plus one does not overflow and ends the walk at the check above.
    m_deviceCursor = int64_t(it->first) + 1;
    if (out)
        *out = *it->second;
    return true;
}

Kalvo_DeviceGroupInfo* CDeviceInfoManager::GetFirstGroup()
{
    QMutexLocker lock(&m_groupMutex);
    m_groupCursor = INT64_MIN;
    return GetNextGroup();
}

Kalvo_DeviceGroupInfo* CDeviceInfoManager::GetNextGroup()
{
    QMutexLocker lock(&m_groupMutex);
    // Same walk as GetNextDevice, with a cursor of its own, but it returns the table's object and
    // not a copy.
    if (m_groupCursor > INT32_MAX)
        return nullptr;
    auto it = m_groups.lower_bound(int32_t(qMax<int64_t>(m_groupCursor, INT32_MIN)));
    if (it == m_groups.end()) {
        m_groupCursor = INT64_MAX;
        return nullptr;
    }
    m_groupCursor = int64_t(it->first) + 1;
    return it->second;
}

// Each success must be matched by one Release. The pointer stays valid after the device is
// removed, and Removed then tells the holder.
Kalvo_DeviceInfo* CDeviceInfoManager::AcquireDevice(int32_t id)
{
    QMutexLocker lock(&m_deviceMutex);
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return nullptr;
    ++it->second->RefCount;
    return it->second;
}

bool CDeviceInfoManager::CopyDevice(int32_t id, Kalvo_DeviceInfo* out)
{
    if (!out)
        return false;
    QMutexLocker lock(&m_deviceMutex);
    auto it = m_devices.find(id);
    if (it == m_devices.end())
        return false;
    *out = *it->second;
    return true;
}

// Changes the table only; SaveDevice writes the row. change runs under m_deviceMutex and must not
// call anything that can open the file, because Reopen takes m_openLock first and the table mutex
// second.
bool CDeviceInfoManager::UpdateDevice(int32_t id, const std::function<void(Kalvo_DeviceInfo&)>& change)
{
    QMutexLocker lock(&m_deviceMutex);
    auto it = m_devices.find(id);
    if (it == m_devices.end() || !change)
        return false;
    change(*it->second);
    return true;
}

bool CDeviceInfoManager::SaveDevice(int32_t id)
{
    Kalvo_DeviceInfo snapshot;
    int generation = 0;
    {
        QMutexLocker lock(&m_deviceMutex);
        auto it = m_devices.find(id);
        if (it == m_devices.end())
            return false;
        snapshot = *it->second;
        generation = m_db.Generation();  // as in EditDevice
    }
    if (m_withoutDatabase.load())
        return true;
    return DatabaseReady() && WriteDeviceRow(snapshot, false, nullptr, generation);
}

// For a pointer held through AcquireDevice: it works even when the table has let go of the record,
// where UpdateDevice finds no such id.
void CDeviceInfoManager::UpdateRecord(Kalvo_DeviceInfo* record, const std::function<void(Kalvo_DeviceInfo&)>& change)
{
    if (!record || !change)
        return;
    QMutexLocker lock(&m_deviceMutex);
    change(*record);
}

bool CDeviceInfoManager::CopyGroup(int32_t id, Kalvo_DeviceGroupInfo* out)
{
    if (!out)
        return false;
    QMutexLocker lock(&m_groupMutex);
    auto it = m_groups.find(id);
    if (it == m_groups.end())
        return false;
    *out = *it->second;
    return true;
}

int CDeviceInfoManager::ExportDevicesDB(const QString& folder)
{
    // No database (a cloud account, or a file that cannot be read): an empty
    // backup would pass for a good one, so nothing is written.
    if (m_withoutDatabase.load() || !DatabaseReady())
        return -1;
    return CDeviceListBackup::Export(m_db, folder);
}

// The memory tables are not touched here; imported rows appear after LoadAllDevices and
// LoadAllGroups.
int CDeviceInfoManager::ImportDevicesDB(const QString& folder)
{
    if (m_withoutDatabase.load() || !DatabaseReady())
        return -1;
    return CDeviceListBackup::Import(m_db, folder);
}
