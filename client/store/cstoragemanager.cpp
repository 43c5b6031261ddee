/*
 * Stores closed recordings and window record plans in SQLite, answers searches over the recordings
 * and frees disk space by deleting the ones stored first. Statements on the file table run under
 * m_fileLock, while the plan statements rely on the store's own lock. Rows are turned into structs
 * by column position, so the CREATE statements and the readers must agree. Recycling goes through
 * the public list and delete-row methods, which take m_fileLock themselves, so it must not hold
 * that lock around them. Plans are only passed through: a load copies them into a table owned by
 * the caller.
 */
#include "cstoragemanager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtDebug>

#include <vector>

#include "appfolder.h"
#include "cwritelogthread.h"
#include "pathhelpers.h"
#include "fixedtext.h"
#include "tracelog.h"


namespace {
// Upper bound on the rows one recycling pass looks at, which also bounds the files it can delete.
constexpr int kRecycleBatch = 10;

// Run at every open. On a file that already has the tables these statements fail and are ignored,
// so editing a column here changes new files only.
const QStringList& CreateStatements()
{
    // The column order is part of the contract: EntryFromRow and LoadAllPlans read SELECT *
    // results by position, so a column inserted in the middle shifts everything they read after
    // it.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY AUTOINCREMENT,Wnd INTEGER NOT NULL,DevID INTEGER NOT "
                       "NULL, Channel INTEGER NOT NULL, Date INTEGER NOT NULL,StartTime INTEGER NOT NULL, EndTime "
                       "INTEGER NOT NULL, Type INTEGER NOT NULL, FileSize INTEGER NOT NULL, FileDriver VARCHAR(256) "
                       "NOT NULL,FilePath VARCHAR(256) NOT NULL,Provider INTEGER NOT NULL)")
            .arg(QStringLiteral("ManualRecord")),
        QStringLiteral("CREATE TABLE Plan (Wnd INTEGER PRIMARY KEY AUTOINCREMENT,Enable INTEGER NOT NULL,DaysOfWeek "
                       "INTEGER NOT NULL, Begin INTEGER NOT NULL, End INTEGER NOT NULL, bDaysWeek INTEGER NOT NULL, "
                       "bMon INTEGER NOT NULL, bTue INTEGER NOT NULL, bWedn INTEGER NOT NULL, bThur INTEGER NOT NULL, "
                       "bFri INTEGER NOT NULL, bSat INTEGER NOT NULL, bSun INTEGER NOT NULL)"),
    };
    return statements;
}

// Expects a full ManualRecord row. Positions 0 (ID), 4 (Date) and 9 (FileDriver) are skipped: the
// struct is filled without them, and they serve only ordering and filtering in SQL.
LocalRecordFileInfo EntryFromRow(const QSqlQuery& q)
{
    LocalRecordFileInfo e;
    e.Wnd = q.value(1).toInt();
    e.DevID = q.value(2).toInt();
    e.Channel = uint8_t(q.value(3).toInt());
    e.StartTime = q.value(5).toInt();
    e.EndTime = q.value(6).toInt();
    e.Type = uint8_t(q.value(7).toInt());
    e.FileSize = q.value(8).toInt();
    fixedtext::PutCut(e.FilePath, sizeof e.FilePath, q.value(10).toString().toLocal8Bit());
    e.Provider = q.value(11).toInt();
    return e;
}

// The columns are NOT NULL: an empty text must bind as '', never as NULL.
QString NotNull(const QString& text)
{
    // A string built with length zero is empty but not null, and Qt binds only a null QString as
    // SQL NULL.
    return text.isNull() ? QString(0, QChar()) : text;
}

QString EntryPath(const LocalRecordFileInfo& e)
{
    return QString::fromLocal8Bit(fixedtext::Bytes(e.FilePath, sizeof e.FilePath));
}

// A drive given as a folder (a mount point) rather than a drive letter.
QString DriveFolder(const QByteArray& drive)
{
    const QString text = QString::fromLocal8Bit(drive);
    if (!text.startsWith(QLatin1Char('/')))
        return QString();
    return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

// Decides whether recycling may delete a file. Both sides are made canonical first, so a symbolic
// link or ".." in the stored path cannot make a file elsewhere look as if it were on the drive.
// Drives given as letters are skipped, so a list without folders always answers false.
bool InsideDriveFolder(const QString& file, const QList<QByteArray>& drives)
{
    // Qt returns an empty canonical path for a file that does not exist, which is answered as not
    // inside.
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    if (canonicalFile.isEmpty())
        return false;
    for (const QByteArray& drive : drives) {
        const QString folder = DriveFolder(drive);
        if (folder.isEmpty())
            continue;
        // The canonical form drops the closing slash that DriveFolder added, so it is put back for
        // the prefix test.
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        if (!canonicalFolder.isEmpty() && canonicalFile.startsWith(canonicalFolder + QLatin1Char('/')))
            return true;
    }
    return false;
}
}  // namespace

// Created on first use, which C++ makes safe between threads, and never deleted, so no destructor
// closes it at program end.
CStorageManager* CStorageManager::GetInstance()
{
    static CStorageManager* store = new CStorageManager;
    return store;
}

// Opens the database in the application folder at once; a later Reopen moves the store to another
// folder.
CStorageManager::CStorageManager()
    : m_db(QStringLiteral("storage"))
{
    Reopen(torvik::ApplicationFolder());
}

bool CStorageManager::Reopen(const QString& folder)
{
    if (m_db.Open(folder, CreateStatements()))
        return true;
    const QString error = m_db.LastOpenError();
    CWriteLogThread::GetInstance()->AppendLog(QStringLiteral("database storage open failed, last error = %1").arg(error));
    CSqliteStore::FireOpenFailure(error);
    return false;
}

// Nothing checks for a path already stored, and the table has no unique constraint on it: adding
// the same file twice gives two rows.
bool CStorageManager::AddRecordFile(const LocalRecordFileInfo* entry)
{
    if (!entry)
        return false;
    const QByteArray pathBytes = fixedtext::Bytes(entry->FilePath, sizeof entry->FilePath);
    if (!fixedtext::IsUtf8(pathBytes)) {
        // The bytes are logged as hex because they cannot be decoded as text.
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("record file not stored, its path is not UTF-8: %1").arg(QString::fromLatin1(pathBytes.toHex())));
        return false;
    }
    const QString path = NotNull(QString::fromUtf8(pathBytes));

    QMutexLocker lock(&m_fileLock);
    // Under the lock: the C library's time-zone set-up is not seen as locked by the
    // race detector.
    const QDate day = QDateTime::fromSecsSinceEpoch(entry->StartTime).date();
    // Packs the local calendar day into one sortable number: 5 March 2024 becomes 20240000 + 300 +
    // 5 = 20240305.
    const int date = day.year() * 10000 + day.month() * 100 + day.day();
    // The values follow the column list by position. Only the low eight bits of the window number
    // are stored, so 259 is kept as 3.
    const auto r = m_db.Exec(
        QStringLiteral("INSERT INTO ManualRecord (Wnd,DevID,Channel,Date,StartTime,EndTime,Type,FileSize,FileDriver,"
                       "FilePath,Provider) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
        {entry->Wnd & 0xFF, entry->DevID, int(entry->Channel), date, entry->StartTime, entry->EndTime, int(entry->Type),
         entry->FileSize, NotNull(TextBeforeColon(path)), path, entry->Provider});
    if (!r.ok)
        qCWarning(lcKalvoTrace).noquote() << "storage: insert of a record file failed:" << r.error;
    return r.ok;
}

// Two intervals overlap when each starts no later than the other ends. A recording from 100 to 200
// matches a search of 200 to 300, since 100 <= 300 and 200 >= 200. A failed select returns 0 with
// out empty.
int CStorageManager::QueryRecordFiles(int32_t devId, int32_t channel, int64_t start, int64_t end,
                                      QList<LocalRecordFileInfo>& out, int32_t type)
{
    out.clear();
    QString sql = QStringLiteral("SELECT * FROM ManualRecord WHERE DevID = ? AND Channel = ? AND StartTime <= ? AND "
                                 "EndTime >= ?");
    // The end of the range is bound first, because it is compared with StartTime.
    QVariantList values{devId, channel, qint64(end), qint64(start)};
    if (type != 0) {
        sql += QStringLiteral(" AND Type = ?");
        values << type;
    }
    QMutexLocker lock(&m_fileLock);
    // Rows are collected apart from out, so a select that fails partway does not leave some of
    // them with the caller.
    QList<LocalRecordFileInfo> found;
    if (!m_db.Run(sql, values, [&](const QSqlQuery& q) { found.append(EntryFromRow(q)); }))
        return 0;
    for (const LocalRecordFileInfo& e : found) {
        if (e.Type == 2 || QFileInfo::exists(EntryPath(e)))
            out.append(e);
    }
    return int(out.size());
}

// The start must match exactly, and a row whose end is not after its start is passed over. The
// output pointers may be null and are written only when a row was found.
bool CStorageManager::GetManualRecordTimes(int32_t devId, int32_t channel, int64_t start, int64_t* outStart,
                                           int64_t* outEnd)
{
    bool found = false;
    int64_t first = 0;
    int64_t last = 0;
    QMutexLocker lock(&m_fileLock);
    m_db.Run(QStringLiteral("SELECT StartTime, EndTime FROM ManualRecord WHERE DevID = ? AND Channel = ? AND "
                            "StartTime = ? AND EndTime > ?"),
             {devId, channel, qint64(start), qint64(start)}, [&](const QSqlQuery& q) {
                 // Several rows can share a start; the first one delivered wins, and the query
                 // sets no order among them.
                 if (found)
                     return;
                 found = true;
                 first = q.value(0).toInt();
                 last = q.value(1).toInt();
             });
    if (found) {
        if (outStart)
            *outStart = first;
        if (outEnd)
            *outEnd = last;
    }
    return found;
}

// Oldest means stored first: the order is by ID, which grows with every insert, not by StartTime.
// Empty drive names are skipped, and if no condition remains the rows of all drives qualify.
bool CStorageManager::ListOldestRecordFiles(QList<LocalRecordFileInfo>& out, const QList<QByteArray>& drives)
{
    out.clear();
    QString sql = QStringLiteral("SELECT * FROM ManualRecord");
    QVariantList values;
    QStringList conditions;
    for (const QByteArray& drive : drives) {
        const QString text = QString::fromLocal8Bit(drive);
        if (text.isEmpty())
            continue;
        conditions << QStringLiteral("FileDriver = ?");
        values << text.left(1);
        const QString folder = DriveFolder(drive);
        if (!folder.isEmpty()) {
            // Comparing a prefix instead of using LIKE keeps "%" and "_" in a folder name from
            // acting as wildcards. For "/mnt/rec/" the first 9 characters of FilePath must equal
            // it; the folder is bound twice, once for the length and once for the comparison.
            conditions << QStringLiteral("substr(FilePath, 1, length(?)) = ?");
            values << folder << folder;
        }
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
    sql += QStringLiteral(" ORDER BY ID LIMIT %1").arg(kRecycleBatch);

    QMutexLocker lock(&m_fileLock);
    return m_db.Run(sql, values, [&](const QSqlQuery& q) { out.append(EntryFromRow(q)); });
}

int CStorageManager::DeleteOldestRecordFiles(const QList<QByteArray>& drives)
{
    QList<LocalRecordFileInfo> oldest;
    ListOldestRecordFiles(oldest, drives);
    int removed = 0;
    // The file goes before its row. If the program stops in between, the row names a missing file
    // and a later pass clears it; the other order would leave a file on disk that no row names.
    for (const LocalRecordFileInfo& e : oldest) {
        const QString path = EntryPath(e);
        bool gone = !QFileInfo::exists(path);
        if (!gone) {
            if (InsideDriveFolder(path, drives)) {
                gone = QFile::remove(path);
            } else {
                // Only rows of our own recordings are trusted to name a file we may delete.
                CWriteLogThread::GetInstance()->AppendLog(
                    QStringLiteral("record file outside the record drives not deleted: %1").arg(path));
            }
        }
        // A file that could not be removed keeps its row, so a later pass can try it again.
        if (gone && DeleteRecordFileRow(path))
            ++removed;
    }
    return removed;
}

// Removes every row with this path. True means the statement ran, even if no row matched.
bool CStorageManager::DeleteRecordFileRow(const QString& path)
{
    QMutexLocker lock(&m_fileLock);
    return m_db.Run(QStringLiteral("DELETE FROM ManualRecord WHERE FilePath = ?"), {path});
}

// The window number is the primary key and is given explicitly, so adding a second plan for the
// same window fails and returns false.
bool CStorageManager::AddPlan(const LocalRecordPlan* plan)
{
    if (!plan)
        return false;
    return m_db.Run(QStringLiteral("INSERT INTO Plan (Wnd,Enable,DaysOfWeek,Begin,End,bDaysWeek,bMon,bTue,bWedn,"
                                   "bThur,bFri,bSat,bSun) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {plan->window, plan->enable ? 1 : 0, int(plan->DaysOfWeek), plan->start, plan->end,
                     plan->bDaysWeek ? 1 : 0, plan->bMon ? 1 : 0, plan->bTue ? 1 : 0, plan->bWedn ? 1 : 0,
                     plan->bThur ? 1 : 0, plan->bFri ? 1 : 0, plan->bSat ? 1 : 0, plan->bSun ? 1 : 0});
}

bool CStorageManager::UpdatePlan(const LocalRecordPlan* plan)
{
    if (!plan)
        return false;
    // The window is bound last, for the WHERE clause. Updating no row is still a successful
    // statement, so true does not prove that the window has a row.
    return m_db.Run(QStringLiteral("UPDATE Plan SET Enable = ?, DaysOfWeek = ?, Begin = ?, End = ?, "
                                            "bDaysWeek = ?, bMon = ?, bTue = ?, bWedn = ?, bThur = ?, bFri = ?, "
                                            "bSat = ?, bSun = ? WHERE Wnd = ?"),
                             {plan->enable ? 1 : 0, int(plan->DaysOfWeek), plan->start, plan->end,
                              plan->bDaysWeek ? 1 : 0, plan->bMon ? 1 : 0, plan->bTue ? 1 : 0, plan->bWedn ? 1 : 0,
                              plan->bThur ? 1 : 0, plan->bFri ? 1 : 0, plan->bSat ? 1 : 0, plan->bSun ? 1 : 0,
                              plan->window});
}

bool CStorageManager::LoadAllPlans(QMutex* tableLock, const PlanFor& planFor)
{
    // Rows are gathered before tableLock is taken, so the table is not blocked while SQL runs, and
    // a failed select leaves the caller's plans untouched.
    std::vector<LocalRecordPlan> rows;
    if (!m_db.Run(QStringLiteral("SELECT * FROM Plan"), {}, [&](const QSqlQuery& q) {
            LocalRecordPlan p;
            p.window = q.value(0).toInt();
            p.enable = q.value(1).toLongLong() != 0;
            p.DaysOfWeek = int16_t(q.value(2).toInt());
            p.start = q.value(3).toInt();
            p.end = q.value(4).toInt();
            // Listed in column order: index 0 is column 5 (bDaysWeek) and index 7 is column 12
            // (bSun). Reordering this array would swap the days.
            uint8_t* flags[] = {&p.bDaysWeek, &p.bMon, &p.bTue, &p.bWedn, &p.bThur, &p.bFri, &p.bSat, &p.bSun};
            for (int i = 0; i < 8; ++i)
                *flags[i] = q.value(5 + i).toLongLong() != 0;
            rows.push_back(p);
        }))
        return false;
    if (!planFor)
        return true;
    if (tableLock)
        tableLock->lock();
    // planFor is called with tableLock held, so it must not lock that mutex again.
    for (const LocalRecordPlan& row : rows) {
        LocalRecordPlan* plan = planFor(row.window);
        if (!plan)
            continue;
        plan->window = row.window;
        plan->enable = row.enable;
        plan->DaysOfWeek = row.DaysOfWeek;
        plan->start = row.start;
        plan->end = row.end;
        plan->bDaysWeek = row.bDaysWeek;
        plan->bMon = row.bMon;
        plan->bTue = row.bTue;
        plan->bWedn = row.bWedn;
        plan->bThur = row.bThur;
        plan->bFri = row.bFri;
        plan->bSat = row.bSat;
        plan->bSun = row.bSun;
    }
    if (tableLock)
        tableLock->unlock();
    return true;
}
