/*
 * Stores log records in an SQLite file and reads them back page by page or for an export. addLog
 * only queues a record and wakes the writer; Run takes the whole queue at once, writes it in
 * batches and prunes old rows when asked. Queries do not pass through the writer: they run in the
 * calling thread on a read-only connection of their own, and their rows leave as signals.
 * m_queueLock guards the queue, m_queryLock the page positions. A Qt database connection belongs
 * to the thread that made it, so each gets its own name from a running number.
 */
#include "csqllogmanager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>

#include "kalvo_client.h"
#include "recordtext.h"
#include "userdatafolder.h"
#include "tracelog.h"

namespace {

constexpr int kBatchSize = 512;
constexpr int kIdleWaitMs = 200;
constexpr int kStopWaitMs = 2000;
// Lower limit for the setting: a wish to keep 10 days still keeps 30.
constexpr int kMinSavingDays = 30;
constexpr int kInfoReadBytes = 64;
constexpr int kSecondsPerDay = 86400;

// ReadRow takes the columns by position, id at 0 to Status at 8, so a new column may only go at
// the end.
const char* const kCreateStatements[] = {
    "create table operateLogInfo(id INTEGER primary key AUTOINCREMENT,time DateTime,DeviceID int,"
    "ChannelID int,LogType int,SubLogType int, DeviceName varchar(64),Info varchar(256),Status int)",
    "create table alarmLogInfo(id INTEGER primary key AUTOINCREMENT, time DateTime,DeviceID int,"
    "ChannelID int,LogType int,SubLogType int, DeviceName varchar(64),Info varchar(256),Status int)",
};
// Both inserts use the same placeholder names, so writeBatch binds either one with the same code.
// The id is left out for SQLite to assign.
const char kInsertOperation[] =
    "INSERT INTO operateLogInfo(time,DeviceID,ChannelID,LogType,SubLogType, DeviceName,Info,Status)"
    "VALUES (:time,:DeviceID,:ChannelID,:LogType,:SubLogType, :DeviceName,:Info,:Status)";
const char kInsertAlarm[] =
    "INSERT INTO alarmLogInfo(time,DeviceID,ChannelID,LogType,SubLogType, DeviceName,Info,Status)"
    "VALUES (:time,:DeviceID,:ChannelID,:LogType,:SubLogType,:DeviceName,:Info,:Status)";
// Indexed by the table number of a query, which is also the LogType of the records stored there.
const char* const kTables[] = {"operateLogInfo", "alarmLogInfo"};

// Atomic because the writer's and the queries' connections may be named from different threads.
std::atomic<int> g_connectionSerial{0};
QMutex g_instanceLock;
CSqlLogManager* g_instance = nullptr;

// The stored form of a time: ISO 8601 to the second, local time, no zone; text
// comparison of two such values is their order in time.
QString TimeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(Qt::ISODate) : QString();
}

QDateTime RecordTime(const Kalvo_LogInfo& info)
{
    // A record with an impossible date gives an invalid time here, is stored without a usable
    // time, and is later turned down by RowFilter.
    return QDateTime(QDate(info.Year, info.Month, info.Day), QTime(info.Hour, info.Minute, info.Second, 0));
}

void RemoveConnection(const QString& name)
{
    if (QSqlDatabase::contains(name)) {
        {
            // This handle has to be gone before removeDatabase, which otherwise finds the
            // connection still in use; hence the inner block. The false keeps the lookup from
            // opening a closed connection.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// A read-only connection of the calling thread for the length of one query.
class QueryConnection
{
public:
    explicit QueryConnection(const QString& file)
        : m_name(QStringLiteral("logs_query_%1").arg(++g_connectionSerial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        // Read-only, so a query cannot create or alter the file; the timeout lets it wait up to 5
        // seconds for a lock the writer holds.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"));
        // Before the writer has made the file there is simply nothing to find.
        if (file.isEmpty() || !QFileInfo::exists(file))
            return;
        if (!db.open())
            qCDebug(lcTorvikTrace, "log database %s: %s", qPrintable(file), qPrintable(db.lastError().text()));
    }
    // Handles and queries on this connection must be destroyed earlier, so users declare the
    // QueryConnection first.
    ~QueryConnection() { RemoveConnection(m_name); }
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    const QString m_name;
};

// Decides in code, not in SQL, which rows a query returns. Both time limits are inclusive and
// compared in whole seconds.
struct RowFilter
{
    qint64 from;
    qint64 to;
    int table;
    int subType;

    bool accepts(const QDateTime& time, const Kalvo_LogInfo& info) const
    {
        if (!time.isValid())
            return false;
        const qint64 t = time.toSecsSinceEpoch();
        return t >= from && t <= to && info.LogType == table && (subType == 0 || info.SubLogType == subType);
    }
};

RowFilter MakeFilter(const QDateTime& from, const QDateTime& to, int table, int subType)
{
    // The alarm page's sub-type box has "all" at 0 and the alarm kinds from 1.
    if (table == 1 && subType != 0)
        --subType;
    return RowFilter{from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), table, subType};
}

// Reads a row of "select *" into a zeroed record.
Kalvo_LogInfo ReadRow(const QSqlQuery& q, QDateTime* time)
{
    Kalvo_LogInfo info;
    // Fields not read below stay zero, so DeviceName is an empty text. For an unreadable time the
    // date and time parts mean nothing; callers pass the row through RowFilter before using it.
    std::memset(&info, 0, sizeof info);
    info.ID = q.value(0).toInt();
    *time = QDateTime::fromString(q.value(1).toString(), Qt::ISODate);
    const QDate d = time->date();
    const QTime t = time->time();
    info.Year = d.year();
    info.Month = d.month();
    info.Day = d.day();
    info.Hour = t.hour();
    info.Minute = t.minute();
    info.Second = t.second();
    info.DeviceID = q.value(2).toInt();
    info.ChannelID = q.value(3).toInt();
    info.LogType = q.value(4).toInt();
    info.SubLogType = q.value(5).toInt();
    // Column 6, the device name, is left out here; queryBackupLogInfo adds it for the export.
    recordtext::Set(info.Info, sizeof info.Info, q.value(7).toString(), kInfoReadBytes);
    info.Status = q.value(8).toInt();
    return info;
}

}  // namespace

// Creates and starts the writer on first use. The database file is settled at that moment from the
// logged-in user, so another user's log needs release() first.
CSqlLogManager* CSqlLogManager::instance()
{
    QMutexLocker lock(&g_instanceLock);
    if (!g_instance) {
        g_instance = new CSqlLogManager(loggedInDatabaseFile());
        g_instance->start();
    }
    return g_instance;
}

// The pointer is taken out under the lock but deleted outside it: the destructor can wait long for
// the writer, and instance() must not be held up meanwhile. Pointers obtained earlier are dangling
// afterwards.
void CSqlLogManager::release()
{
    CSqlLogManager* doomed = nullptr;
    {
        QMutexLocker lock(&g_instanceLock);
        doomed = g_instance;
        g_instance = nullptr;
    }
    delete doomed;
}

QString CSqlLogManager::loggedInDatabaseFile()
{
    Kalvo_UserInfo user;
    std::memset(&user, 0, sizeof user);
    Kalvo_Client_GetLoginedUser(&user);
    // Names and account types both select the folder; every type other than 1 is treated as 0. An
    // empty folder leads to an empty file name, which neither the writer nor a query opens.
    const QString folder = torvik::UserDataFolder(recordtext::Text(user.Name), user.AccountType == 1 ? 1 : 0);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/logs.db");
}

CSqlLogManager::CSqlLogManager(const QString& databaseFile, QObject* parent)
    : CSeenThread(parent)
    , m_file(databaseFile)
    , m_writerConnection(QStringLiteral("logs_%1").arg(++g_connectionSerial))
{
    // Lets signals that carry a record be delivered through queued connections to another thread.
    qRegisterMetaType<Kalvo_LogInfo>("Kalvo_LogInfo");
}

CSqlLogManager::~CSqlLogManager()
{
    {
        // Set under the lock, so the writer cannot miss it between testing its state and starting
        // to wait.
        std::lock_guard lock(m_queueLock);
        m_stop = true;
    }
    m_queueChanged.notify_all();
    // The writer may still be draining the queue; it must end before it is freed.
    if (!wait(kStopWaitMs)) {
        // The limited wait exists only to leave this trace; the second one has no limit, since the
        // thread still uses the members of this object.
        qCDebug(lcTorvikTrace, "log database writer still busy after %d ms; waiting for it", kStopWaitMs);
        wait();
    }
}

// Returns 1 when the record is queued, which does not yet mean stored, and -1 once opening has
// failed. Before the first attempt to open, records are accepted on trust.
int CSqlLogManager::addLog(Kalvo_LogInfo info)
{
    // m_openFailed is not taken back, so a later successful attempt shows only in m_databaseOpen.
    if (m_openFailed.load() && !m_databaseOpen.load())
        return -1;
    {
        std::lock_guard lock(m_queueLock);
        m_queue.append(info);
    }
    m_queueChanged.notify_one();
    return 1;
}

void CSqlLogManager::setLogSavingDays(int days)
{
    // Stored before the request is raised, so a writer that sees the request also sees the new
    // number of days.
    m_savingDays = days;
    {
        std::lock_guard lock(m_queueLock);
        m_pruneWanted = true;
    }
    m_queueChanged.notify_one();
}

// Leaves db open only if the file proves to be a database. Run calls it at its start and again
// when records wait and the connection is closed.
bool CSqlLogManager::openDatabase(QSqlDatabase& db)
{
    if (m_file.isEmpty())
        return false;
    // SQLite creates a missing file but not the folders above it.
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return false;
    {
        // SQLite opens lazily: a file that is not a database must fail here, untouched.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            qCDebug(lcTorvikTrace, "log database %s: %s", qPrintable(m_file), qPrintable(probe.lastError().text()));
            probe.finish();
            // Closed again so that isOpen() tells Run the truth; otherwise it would go on to
            // insert.
            db.close();
            return false;
        }
    }
    for (const char* statement : kCreateStatements) {
        QSqlQuery create(db);
        // The result is ignored on purpose of the normal case: in an existing file the table is
        // already there and the statement fails without harm.
        create.exec(QLatin1String(statement));
    }
    return true;
}

// The writer's loop. It ends only when a stop is wanted, the queue is empty and no pruning is due,
// so records queued before the stop are still handled.
void CSqlLogManager::Run()
{
    {
        // Made here, not in the constructor, because the connection may only be used in the thread
        // that creates it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_writerConnection);
        if (openDatabase(db)) {
            m_databaseOpen = true;
        } else {
            qCDebug(lcTorvikTrace, "log database %s cannot be opened (-2)", qPrintable(m_file));
            m_openFailed = true;
        }

        while (true) {
            QList<Kalvo_LogInfo> taken;
            {
                std::unique_lock lock(m_queueLock);
                if (m_queue.isEmpty() && !m_pruneWanted.load()) {
                    if (m_stop)
                        break;
                    // A timeout, a wake-up without cause and a real one are treated alike: the
                    // loop goes round and tests the state again.
                    m_queueChanged.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
                    continue;
                }
                // Takes everything in one step, so addLog can fill the queue again while the
                // database is being written.
                taken.swap(m_queue);
            }
            if (!taken.isEmpty() && !db.isOpen()) {
                // One more attempt for records that were queued before the first one failed; if it
                // fails too, they are dropped, not kept in memory.
                if (openDatabase(db)) {
                    m_databaseOpen = true;
                } else {
                    qCDebug(lcTorvikTrace, "log database %s cannot be opened: %lld records dropped", qPrintable(m_file),
                           static_cast<long long>(taken.size()));
                    taken.clear();
                }
            }
            // 1300 records make batches of 512, 512 and 276.
            for (qsizetype i = 0; i < taken.size(); i += kBatchSize)
                writeBatch(db, taken.constData() + i, std::min<qsizetype>(kBatchSize, taken.size() - i));
            // The request is cleared before the work, so one that arrives during pruning causes
            // another round. Coming after the batches, pruning already counts the rows just
            // written.
            if (m_pruneWanted.exchange(false) && db.isOpen())
                prune(db);
        }
        db.close();
    }
    // The block above has ended, and with it the db handle, as removeDatabase requires.
    QSqlDatabase::removeDatabase(m_writerConnection);
    m_databaseOpen = false;
}

// Sorts each record into its table by LogType, 0 for operations and 1 for alarms. If either
// statement cannot be prepared, the batch is given up after a trace.
void CSqlLogManager::writeBatch(QSqlDatabase& db, const Kalvo_LogInfo* records, qsizetype count)
{
    QSqlQuery operation(db);
    QSqlQuery alarm(db);
    if (!operation.prepare(QLatin1String(kInsertOperation)) || !alarm.prepare(QLatin1String(kInsertAlarm))) {
        qCDebug(lcTorvikTrace, "log database: %s", qPrintable(operation.lastError().text() + alarm.lastError().text()));
        return;
    }
    const auto insert = [&](const Kalvo_LogInfo& info) {
        QSqlQuery* q = nullptr;
        QString text;
        if (info.LogType == 0) {
            q = &operation;
            text = recordtext::Text(info.Info);
        } else if (info.LogType == 1) {
            q = &alarm;
            text = QLatin1String("");
        } else {
            // Counts as success, so that such a record does not undo the batch.
            return true;  // no table for it
        }
        q->bindValue(QStringLiteral(":time"), TimeText(RecordTime(info)));
        q->bindValue(QStringLiteral(":DeviceID"), info.DeviceID);
        q->bindValue(QStringLiteral(":ChannelID"), info.ChannelID);
        q->bindValue(QStringLiteral(":LogType"), info.LogType);
        q->bindValue(QStringLiteral(":SubLogType"), info.SubLogType);
        // A null of string type: the column stays without a value.
        q->bindValue(QStringLiteral(":DeviceName"), QVariant(QMetaType::fromType<QString>()));
        q->bindValue(QStringLiteral(":Info"), text);
        q->bindValue(QStringLiteral(":Status"), info.Status);
        if (q->exec())
            return true;
        qCDebug(lcTorvikTrace, "log database: insert failed: %s", qPrintable(q->lastError().text()));
        return false;
    };

    // One transaction per batch; after a failure the batch is written again record
    // by record, so one bad record costs only itself.
    if (db.transaction()) {
        bool ok = true;
        for (qsizetype i = 0; i < count; ++i) {
            if (!insert(records[i])) {
                ok = false;
                break;
            }
        }
        if (ok && db.commit())
            return;
        // Takes back what the batch had inserted, or the pass below would store it twice. If
        // record 3 of 5 fails, 1 and 2 are removed here, then 1, 2, 4 and 5 are written singly.
        db.rollback();
    }
    for (qsizetype i = 0; i < count; ++i)
        insert(records[i]);
}

// Deletes old rows of each table. Age is measured from the newest row, not from today, so a log
// that gets no new records loses nothing.
void CSqlLogManager::prune(QSqlDatabase& db)
{
    const int days = std::max(m_savingDays.load(), kMinSavingDays);
    for (const char* table : kTables) {
        QDateTime first;
        QDateTime last;
        {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT time FROM %1 ORDER BY id ASC LIMIT 1").arg(QLatin1String(table))) &&
                q.next())
                first = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
            if (q.exec(QStringLiteral("SELECT time FROM %1 ORDER BY id DESC LIMIT 1").arg(QLatin1String(table))) &&
                q.next())
                last = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
        }
        // An empty table, or one without times, says nothing about the other table.
        if (!first.isValid() || !last.isValid())
            continue;
        // Whole days between the first and last row added. With a span of 40 and 30 days to keep,
        // rows older than the first time plus 10 days go.
        const qint64 span = first.secsTo(last) / kSecondsPerDay;
        if (span <= days)
            continue;
        QSqlQuery del(db);
        del.prepare(QStringLiteral("DELETE FROM %1 WHERE time < :time").arg(QLatin1String(table)));
        // Must be in the stored form, since the database compares the two as text.
        del.bindValue(QStringLiteral(":time"), TimeText(first.addDays(span - days)));
        if (!del.exec())
            qCDebug(lcTorvikTrace, "log database: pruning %s failed: %s", table, qPrintable(del.lastError().text()));
    }
}

// Sends one page of rows, then a closing signal. Direction 0 starts over, 2 goes forward and 1
// back; a change of table starts over whatever the direction. Each page slot remembers the first
// and last id it showed, and these ids mark where the neighbouring pages begin.
void CSqlLogManager::queryLogInfo(int pageSize, const QDateTime& from, const QDateTime& to, int table, int subType,
                                  int device, int direction)
{
    Q_UNUSED(device);
    QMutexLocker lock(&m_queryLock);
    if (table != m_lastTable) {
        m_lastTable = table;
        m_pageIndex = 0;
        std::fill(std::begin(m_pageFirstIds), std::end(m_pageFirstIds), 0);
        std::fill(std::begin(m_pageLastIds), std::end(m_pageLastIds), 0);
    } else if (direction == 0) {
        m_pageIndex = 0;
        std::fill(std::begin(m_pageFirstIds), std::end(m_pageFirstIds), 0);
        std::fill(std::begin(m_pageLastIds), std::end(m_pageLastIds), 0);
    } else if (direction == 2) {
        // On the last slot the page shown is replaced by the next one in place.
        if (m_pageIndex < kPageCount - 1) {
            ++m_pageIndex;
            // The new slot starts with the ids of the page being left, as its last id is where
            // reading resumes. If page 0 showed ids 1 to 20, slot 1 begins with 20 and the loop
            // skips up to it. With no further row, the copied ids stay.
            m_pageFirstIds[m_pageIndex] = m_pageFirstIds[m_pageIndex - 1];
            m_pageLastIds[m_pageIndex] = m_pageLastIds[m_pageIndex - 1];
        }
    } else if (direction == 1) {
        // The page being left is forgotten; reading then starts at the first id remembered for the
        // page before. In slot 0 that id is now 0, so it starts at the top.
        m_pageFirstIds[m_pageIndex] = 0;
        m_pageLastIds[m_pageIndex] = 0;
        if (m_pageIndex > 0)
            --m_pageIndex;
    }

    // The number of the next row to send, so count - 1 rows have gone out at any time.
    int count = 1;
    if (table == 0 || table == 1) {
        const RowFilter filter = MakeFilter(from, to, table, subType);
        // Declared before the handle and the query, so that it is destroyed after them.
        QueryConnection connection(m_file);
        QSqlDatabase db = connection.database();
        if (db.isOpen()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Reads the table from its start for every page and relies on rows coming in rising id
            // order; the skips and the filter below do the selecting.
            if (q.exec(QStringLiteral("select * from %1 ").arg(QLatin1String(kTables[table])))) {
                while (count <= pageSize && q.next()) {
                    const int id = q.value(0).toInt();
                    if (direction == 2 && id <= m_pageLastIds[m_pageIndex])
                        continue;
                    if (direction == 1 && id < m_pageFirstIds[m_pageIndex])
                        continue;
                    QDateTime time;
                    const Kalvo_LogInfo info = ReadRow(q, &time);
                    if (!filter.accepts(time, info))
                        continue;
                    if (count == 1)
                        m_pageFirstIds[m_pageIndex] = info.ID;
                    m_pageLastIds[m_pageIndex] = info.ID;
                    // Sent while m_queryLock is held, so a directly connected slot runs inside the
                    // lock.
                    emit queryLogInfoResult(info);
                    ++count;
                }
            }
        }
    }
    const int rows = subType != 0 ? count - 1 : pageSize;
    // Sent even when the file could not be opened or no row matched, so the receiver always learns
    // that the query has ended.
    emit getQueryLogInfoNumResult(m_pageIndex, rows, m_pageFirstIds[m_pageIndex], m_pageLastIds[m_pageIndex]);
}

// Sends all matching rows for an export, without touching the page positions. The receiver gets a
// create signal once the query runs, then the rows, then a close signal.
void CSqlLogManager::queryBackupLogInfo(const QDateTime& from, const QDateTime& to, int table, int subType,
                                        int device)
{
    Q_UNUSED(device);
    QMutexLocker lock(&m_queryLock);
    if (table == 0 || table == 1) {
        const RowFilter filter = MakeFilter(from, to, table, subType);
        QueryConnection connection(m_file);
        QSqlDatabase db = connection.database();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (db.isOpen() && q.exec(QStringLiteral("select * from %1 ").arg(QLatin1String(kTables[table])))) {
            emit emitCreateExcel();
            int number = 0;
            while (q.next()) {
                QDateTime time;
                Kalvo_LogInfo info = ReadRow(q, &time);
                if (!filter.accepts(time, info))
                    continue;
                recordtext::Set(info.DeviceName, sizeof info.DeviceName, q.value(6).toString(),
                         sizeof info.DeviceName);
                // Numbers the accepted rows only, from 1 without gaps.
                emit emitGetBackupLogInfo(info, ++number);
            }
        }
    }
    // Also sent when nothing was created, so a receiver has to accept a close on its own.
    emit emitCloseExcel();
}
