/*
 * Keeps each local account twice, as a Users row with an enciphered password and as a record in
 * memory with the clear one. Opening the file empties the table of records and, in a new file,
 * creates the Users table with its administrator; a separate load then fills the records. Writers
 * change the row first and the record only after that statement succeeded, holding m_writeLock
 * over both. Lookups that copy hold the table's own mutex instead, and a method that needs both
 * locks takes m_writeLock first.
 */
#include "cuserinfomanager.h"

#include <QDebug>
#include <QDir>
#include <QSqlQuery>
#include <QStringList>

#include <cstring>
#include <limits>
#include <memory>

#include "appfolder.h"
#include "cinisettings.h"
#include "ciphers.h"
#include "cwritelogthread.h"
#include "fixedtext.h"
#include "userdatafolder.h"
#include "tracelog.h"

namespace {

// LoadAllUsers reads these columns by position, 0 for ID to 4 for Right, so their order is part of
// the format. UNIQUE on Name settles a race with another writer of the file after the checks in
// AddUser and EditUser have passed.
const QString kCreateUsers = QStringLiteral(
    "CREATE TABLE Users (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(64) NOT NULL UNIQUE,"
    "Password VARCHAR(64),Type INTEGER NOT NULL,Right INTEGER NOT NULL)");
const QString kInsertUser = QStringLiteral("INSERT INTO Users (Name,Password,Type,Right) VALUES (?,?,?,?)");

// The width of the Name and Password fields with their terminator, so 63 bytes is the longest
// text.
constexpr std::size_t kFieldWidth = 64;
// The select in CreateUsersTable spells this value out as Type=0; the two must stay equal.
constexpr int32_t kAdminType = 0;
constexpr char kAdminName[] = "admin";
constexpr int32_t kOrdinaryType = 1;
constexpr int32_t kAllRights = 65535;

void Log(const QString& line)
{
    CWriteLogThread::GetInstance()->AppendLog(line);
}

// The installation's initial administrator password; "admin" when it sets none.
QByteArray InitialAdminPassword()
{
    const CIniSettings settings(torvik::InApplicationFolder(QStringLiteral("config.ini")));
    // Only a missing key gives "admin"; a key with an empty text passes on as empty and
    // UsableInitialPassword refuses it. A list such as ab and cd is joined to ab,cd again.
    const QVariant value = settings.Value(QStringLiteral("Install/InitialAdminPassword"));
    if (!value.isValid())
        return QByteArrayLiteral("admin");
    // The INI format reads an unquoted value with commas as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toUtf8();
    return value.toString().toUtf8();
}

// The way out for an administrator that no password opens, named where it is told.
QString Remedy()
{
    return QStringLiteral("A non-empty InitialAdminPassword under [Install] in %1")
        .arg(QDir::toNativeSeparators(torvik::InApplicationFolder(QStringLiteral("config.ini"))));
}

// Passwords must come back whole: the field holds 63 bytes and the terminator.
bool AcceptablePassword(const char* password)
{
    // A field without a terminator counts as 64 and is refused, and nothing beyond the field is
    // read.
    return strnlen(password, kFieldWidth) < kFieldWidth;
}

// An empty one would open nothing: no account logs in with an empty password.
bool UsableInitialPassword(const QByteArray& password)
{
    // The length test stops at the first zero byte: 70 bytes with a zero at position 10 would
    // count as 10 and pass, so the whole array is searched for one as well.
    return !password.isEmpty() && AcceptablePassword(password.constData()) && !password.contains('\0');
}

// The type is a parameter of its own because an edit keeps the type already held, whatever from
// says. Zeroing the record first leaves no stray bytes behind the texts.
std::unique_ptr<Kalvo_UserInfo> MakeRecord(int32_t id, const Kalvo_UserInfo& from, int32_t type)
{
    auto record = std::make_unique<Kalvo_UserInfo>();
    std::memset(record.get(), 0, sizeof(Kalvo_UserInfo));
    record->ID = id;
    fixedtext::PutWhole(record->Name, kFieldWidth, fixedtext::Bytes(from.Name, kFieldWidth));
    fixedtext::PutWhole(record->Password, kFieldWidth, fixedtext::Bytes(from.Password, kFieldWidth));
    record->AccountType = 0;
    record->Type = type;
    record->Right = from.Right;
    return record;
}

}  // namespace

CUserInfoManager* CUserInfoManager::GetInstance()
{
    // Concurrent first calls wait for the one construction. The object is held by pointer and not
    // deleted, so no destructor runs at exit.
    static CUserInfoManager* const instance = new CUserInfoManager;
    return instance;
}

CUserInfoManager::CUserInfoManager()
{
    // This only opens the file; lookups find nobody until LoadAllUsers has run.
    Reopen();
}

bool CUserInfoManager::IsAcceptableName(const char* name)
{
    if (!name)
        return false;
    // The bounded length keeps a name without a terminator from being read past 64 bytes.
    const std::size_t n = strnlen(name, kFieldWidth);
    if (n == 0 || n >= kFieldWidth)
        return false;
    // The bytes are tested before the conversion is relied on, since fromUtf8 puts a replacement
    // character for invalid bytes and two different names could end as one folder name.
    const QByteArray bytes(name, qsizetype(n));
    // The name becomes the account's data folder name.
    return fixedtext::IsUtf8(bytes) && torvik::IsSafeFolderName(QString::fromUtf8(bytes));
}

bool CUserInfoManager::Reopen()
{
    // The error is carried out of the locked block because the callback may call back into this
    // store, and m_writeLock is not recursive.
    QString error;
    {
        QMutexLocker write(&m_writeLock);
        // The records go even when the open then fails, so none of the earlier file's accounts
        // stay usable.
        m_users.Reset();
        // Cleared before CreateUsersTable, which may set it again for the file now being opened.
        m_adminNotAdded.store(false);
        if (m_db.Open(torvik::InApplicationFolder(QStringLiteral("data/users")), {})) {
            // The outcome does not change the result: true means that the file is open, not that
            // it has an administrator.
            CreateUsersTable();
            return true;
        }
        error = m_db.LastOpenError();
        Log(QStringLiteral("users.db: cannot open %1: %2").arg(m_db.FilePath(), error));
    }
    CSqliteStore::FireOpenFailure(error);
    return false;
}

void CUserInfoManager::CreateUsersTable()
{
    // The table and its administrator come in one transaction: a file whose
    // administrator could not be added gets a new attempt at the next start.
    QString createError;
    // Tells a failed CREATE from a failure after it, so that the trace at the end speaks only of
    // the former.
    bool created = false;
    m_db.Transaction([&] {
        // There is no IF NOT EXISTS: in a file that already has the table this fails, the
        // transaction ends here and the existing accounts stay as they are. Only a new file gets
        // further.
        const CSqliteStore::Result create = m_db.Exec(kCreateUsers);
        if (!create.ok) {
            createError = create.error;
            return false;
        }
        created = true;
        bool hasAdmin = false;
        if (!m_db.Run(QStringLiteral("SELECT * FROM Users WHERE Type=0"), {},
                      [&](const QSqlQuery&) { hasAdmin = true; }))
            return false;
        if (hasAdmin)
            return true;
        const QByteArray password = InitialAdminPassword();
        if (!UsableInitialPassword(password)) {
            // The flag outlives the rollback and is how AdministratorLockedOut knows about "admin"
            // without a record. Returning false undoes the CREATE too, which is what makes the
            // next start try again.
            m_adminNotAdded.store(true);
            Log(QStringLiteral("users.db: the initial administrator password is not usable (1 to 63 "
                               "bytes, no zero byte); no administrator added. %1 adds the administrator admin "
                               "with it at the next start")
                    .arg(Remedy()));
            return false;
        }
        // Much wider than the password field, as the cipher text of a long password passes 64
        // digits. The column's VARCHAR(64) does not cut it, because SQLite does not enforce
        // declared lengths.
        char cipher[256] = {};
        if (!EncipherUserPassword(password.constData(), cipher)) {
            Log(QStringLiteral("users.db: the user-password key is unavailable; no administrator added"));
            return false;
        }
        if (!m_db.Run(kInsertUser, {QString::fromLatin1(kAdminName), QString::fromLatin1(cipher), kAdminType, kAllRights})) {
            Log(QStringLiteral("users.db: the administrator could not be added"));
            return false;
        }
        return true;
    });
    // Only a trace, because every opening of an existing file ends up here.
    if (!created)
        qCDebug(lcKalvoTrace).noquote() << "users.db: table Users not created:" << createError;
}

int64_t CUserInfoManager::RowIdByName(const QString& name)
{
    // Stays 0 when no row matches; real ids start at 1. Callers test for more than 0, so a failed
    // select counts as "not taken" and the UNIQUE constraint decides. SQLite compares the names
    // with case, so Anna and anna are two users.
    int64_t id = 0;
    if (!m_db.Run(QStringLiteral("SELECT ID FROM Users WHERE Name=?"), {name},
                  [&](const QSqlQuery& q) { id = q.value(0).toLongLong(); }))
        return -1;
    return id;
}

bool CUserInfoManager::LoadAllUsers()
{
    QMutexLocker write(&m_writeLock);
    // Filled apart from the live table, so a select that fails halfway leaves the held records
    // alone.
    CRecordTable<Kalvo_UserInfo>::Map rows;
    const bool ok = m_db.Run(QStringLiteral("SELECT * FROM Users"), {}, [&](const QSqlQuery& q) {
        bool idOk = false;
        const qint64 id = q.value(0).toLongLong(&idOk);
        // The record's ID has 32 bits: a row with id 2147483648 would turn negative in the cast.
        // Such a row is left out and the load goes on.
        if (!idOk || id <= 0 || id > std::numeric_limits<int32_t>::max())
            return;
        auto record = std::make_unique<Kalvo_UserInfo>();
        std::memset(record.get(), 0, sizeof(Kalvo_UserInfo));
        record->ID = int32_t(id);
        // Always terminated: the name becomes a folder name.
        fixedtext::PutWhole(record->Name, kFieldWidth,
                            fixedtext::CutAtCharacter(q.value(1).toString().toUtf8(), kFieldWidth - 1));
        // The whole cipher text: passwords of 32 to 63 bytes have more than 64 digits.
        const QByteArray cipher = q.value(2).toString().toLatin1();
        // A text that cannot be deciphered does not drop the account. It is loaded with an empty
        // password, wiped in case part of one was written.
        if (!DecipherUserPassword(cipher.constData(), record->Password, kFieldWidth))
            std::memset(record->Password, 0, kFieldWidth);
        record->Type = q.value(3).toInt();
        // No account logs in with an empty password; an administrator without a usable one
        // would lock the users page for good, so the installation's initial one opens it.
        if (record->Type == kAdminType && !record->Password[0]) {
            // The substitute goes into the record only. The row keeps its old cipher text, so the
            // same test is made at the next load until an edit stores a password.
            const QByteArray initial = InitialAdminPassword();
            if (UsableInitialPassword(initial)) {
                fixedtext::PutWhole(record->Password, kFieldWidth, initial);
                Log(QStringLiteral("users.db: administrator %1 has no usable password; the installation's "
                                   "initial administrator password opens it")
                        .arg(QString::fromUtf8(record->Name)));
            } else {
                Log(QStringLiteral("users.db: administrator %1 has no usable password and no login opens it: "
                                   "the installation's initial administrator password is empty or not usable "
                                   "(1 to 63 bytes). %2 opens the administrator with it at the next start")
                        .arg(QString::fromUtf8(record->Name), Remedy()));
            }
        }
        record->Right = q.value(4).toInt();
        record->AccountType = 0;
        rows[int32_t(id)] = std::move(record);
    });
    if (!ok)
        return false;
    m_users.Replace(std::move(rows));
    return true;
}

Kalvo_UserInfo* CUserInfoManager::FindUserByName(const char* name)
{
    if (!name)
        return nullptr;
    // The table is keyed by id, so a name has to be searched for among the records.
    return m_users.FindIf(
        [name](const Kalvo_UserInfo& u) { return fixedtext::Equals(u.Name, kFieldWidth, name); });
}

bool CUserInfoManager::AdministratorLockedOut(const char* name)
{
    if (!name)
        return false;
    // Held from the lookup to the last read of the record, so no edit can change it in between.
    QMutexLocker lock(&m_users.Mutex());
    // A held record answers for itself; the flag counts only when no record has the name. An
    // "admin" added later with a password is therefore not reported as locked out.
    if (const Kalvo_UserInfo* user = FindUserByName(name))
        return user->Type == kAdminType && !user->Password[0];
    return m_adminNotAdded.load() && std::strcmp(name, kAdminName) == 0;
}

Kalvo_UserInfo* CUserInfoManager::GetFirstUser()
{
    return m_users.First();
}

Kalvo_UserInfo* CUserInfoManager::GetNextUser()
{
    return m_users.Next();
}

bool CUserInfoManager::FindUserByName(const char* name, Kalvo_UserInfo* out)
{
    // One lock spans the search and the copy; between two separate locks the record could be
    // removed.
    QMutexLocker lock(&m_users.Mutex());
    return m_users.CopyOut(FindUserByName(name), out);
}

bool CUserInfoManager::GetFirstUser(Kalvo_UserInfo* out)
{
    QMutexLocker lock(&m_users.Mutex());
    return m_users.CopyOut(m_users.First(), out);
}

bool CUserInfoManager::GetNextUser(Kalvo_UserInfo* out)
{
    // The pointer form moves the same cursor, so two walks at the same time take records from each
    // other.
    QMutexLocker lock(&m_users.Mutex());
    return m_users.CopyOut(m_users.Next(), out);
}

int32_t CUserInfoManager::AddUser(const Kalvo_UserInfo* user)
{
    if (!user || !IsAcceptableName(user->Name) || !AcceptablePassword(user->Password))
        return KALVO_ERR_PARAM;
    char cipher[256] = {};
    // Enciphering comes before the lock and before any statement, so a failure here leaves file
    // and table untouched.
    if (!EncipherUserPassword(user->Password, cipher))
        return KALVO_FAILED;
    // Reads up to the terminator, which IsAcceptableName has found within the field.
    const QString name = QString::fromUtf8(user->Name);

    QMutexLocker write(&m_writeLock);
    if (RowIdByName(name) > 0)
        return KALVO_ERR_USER_EXISTS;
    const CSqliteStore::Result insert =
        m_db.Exec(kInsertUser, {name, QString::fromLatin1(cipher), user->Type, user->Right});
    if (!insert.ok) {
        // Another writer of the file may have taken the name meanwhile (UNIQUE).
        return RowIdByName(name) > 0 ? KALVO_ERR_USER_EXISTS : KALVO_FAILED;
    }
    bool idOk = false;
    const qint64 id = insert.lastInsertId.toLongLong(&idOk);
    if (!idOk || id <= 0 || id > std::numeric_limits<int32_t>::max())
        return KALVO_FAILED;
    // The record is keyed by the id the database gave the row, so it matches what a later load
    // builds.
    m_users.Put(int32_t(id), MakeRecord(int32_t(id), *user, user->Type));
    return int32_t(id);
}

int32_t CUserInfoManager::EditUser(int32_t id, const Kalvo_UserInfo* user)
{
    if (!user || !IsAcceptableName(user->Name) || !AcceptablePassword(user->Password))
        return -1;
    char cipher[256] = {};
    if (!EncipherUserPassword(user->Password, cipher))
        return -1;
    const QString name = QString::fromUtf8(user->Name);

    QMutexLocker write(&m_writeLock);
    const int64_t holder = RowIdByName(name);
    // A user may keep the name: if row 5 holds anna, an edit of 5 passes and an edit of 7 to anna
    // gets -2.
    if (holder > 0 && holder != id)
        return -2;
    // Type is left out, so an edit can neither make nor unmake an administrator.
    const CSqliteStore::Result update =
        m_db.Exec(QStringLiteral("UPDATE Users SET Name=?,Password=?,Right=? WHERE ID=?"),
                  {name, QString::fromLatin1(cipher), user->Right, id});
    if (!update.ok) {
        // Judged by the table, not by the wording of the driver's error.
        const int64_t now = RowIdByName(name);
        return now > 0 && now != id ? -2 : -1;
    }
    // An UPDATE that matches no row still succeeds. SQLite counts matched rows, so saving
    // unchanged values gives 1 here, not 0.
    if (update.rowsAffected == 0)
        return -1;  // no such row: nothing to mirror in memory

    // Keeps the held record in place between the lookup and the assignment.
    QMutexLocker lock(&m_users.Mutex());
    if (Kalvo_UserInfo* held = m_users.Get(id)) {
        // The record is overwritten where it stands, so pointers handed out earlier stay valid and
        // show the new values.
        auto fresh = MakeRecord(id, *user, held->Type);
        fresh->AccountType = held->AccountType;
        *held = *fresh;
        return 1;
    }
    // Reached when the row exists but was not loaded, for example after Reopen and before
    // LoadAllUsers. The row's real Type is not read here; the next load brings it.
    m_users.Put(id, MakeRecord(id, *user, kOrdinaryType));
    return 0;
}

bool CUserInfoManager::RemoveUser(const char* name)
{
    if (!name)
        return false;
    const QByteArray bytes(name);
    if (!fixedtext::IsUtf8(bytes))
        return false;  // no stored name has these bytes; the text would match another one

    QMutexLocker write(&m_writeLock);
    // A delete that matches no row also succeeds, so true does not prove that the user existed.
    if (!m_db.Run(QStringLiteral("DELETE FROM Users WHERE Name=?"), {QString::fromUtf8(bytes)}))
        return false;
    // The record is freed when this method returns; pointers to it from the lookups end with it.
    std::unique_ptr<Kalvo_UserInfo> gone = m_users.TakeFirstIf(
        [name](const Kalvo_UserInfo& u) { return fixedtext::Equals(u.Name, kFieldWidth, name); });
    return true;
}
