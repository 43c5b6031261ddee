#include "csqlitestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

#include <map>
#include <mutex>
#include <set>

#include "ceventsink.h"

namespace {
std::atomic<int> g_storeSerial{0};
std::atomic<int> g_connectionSerial{0};

void DropConnection(const QString& name)
{
    if (name.isEmpty() || !QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The connections a thread opened, by store serial; dropped when the thread ends.
struct ThreadConnections
{
    struct Entry
    {
        QString name;
        int generation = -1;
    };
    std::map<int, Entry> byStore;
    ~ThreadConnections()
    {
        for (auto& [serial, entry] : byStore)
            DropConnection(entry.name);
    }
};
thread_local ThreadConnections t_connections;

// In write-ahead mode a commit need not reach the disk before it returns: a killed
// program still leaves every committed transaction, and only a power loss may take
// the last ones back, never the file's consistency.
void RelaxSyncInWalMode(QSqlDatabase& db)
{
    QSqlQuery mode(db);
    if (mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next()
        && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        QSqlQuery sync(db);
        sync.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
}
}  // namespace

// How long a write-ahead store stays quiet before its log goes into the file.
constexpr auto kCheckpointQuiet = std::chrono::milliseconds(300);

namespace {
// Stores whose log mover runs. Stores live until the process ends, past the application
// and its database drivers: their movers stop while the application still stands.
std::mutex g_moversLock;
std::set<CSqliteStore*> g_movers;
}  // namespace

void CSqliteStore::StopAllCheckpointers()
{
    std::set<CSqliteStore*> movers;
    {
        std::lock_guard lock(g_moversLock);
        movers.swap(g_movers);
    }
    for (CSqliteStore* store : movers) {
        store->StopCheckpointer();
        // What the last writes left in the log goes into the file for good.
        store->Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

void CSqliteStore::StopCheckpointer()
{
    std::thread mover;
    {
        std::lock_guard lock(m_checkpointLock);
        m_checkpointStop = true;
        mover = std::move(m_checkpointer);
    }
    m_checkpointWake.notify_all();
    if (mover.joinable())
        mover.join();
}

CSqliteStore::CSqliteStore(const QString& stem, Journal journal)
    : m_stem(stem)
    , m_serial(++g_storeSerial)
    , m_journal(journal)
{
}

CSqliteStore::~CSqliteStore()
{
    {
        std::lock_guard lock(g_moversLock);
        g_movers.erase(this);
    }
    StopCheckpointer();
    // Stores live until the process ends; one destroyed earlier (a test) drops at
    // least the connection of the destroying thread.
    auto it = t_connections.byStore.find(m_serial);
    if (it != t_connections.byStore.end()) {
        DropConnection(it->second.name);
        t_connections.byStore.erase(it);
    }
}

QString CSqliteStore::FilePath() const
{
    QMutexLocker lock(&m_lock);
    return m_file;
}

QString CSqliteStore::LastOpenError() const
{
    QMutexLocker lock(&m_lock);
    return m_openError;
}

QSqlDatabase CSqliteStore::Connection(QString* error)
{
    // Called with m_lock held.
    ThreadConnections::Entry* conn = &t_connections.byStore[m_serial];
    const int generation = m_generation.load();
    if (conn->generation != generation) {
        DropConnection(conn->name);
        conn->name = QStringLiteral("%1_%2_%3")
                         .arg(m_stem)
                         .arg(++g_connectionSerial)
                         .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        conn->generation = generation;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn->name);
        db.setDatabaseName(m_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    QSqlDatabase db = QSqlDatabase::database(conn->name, false);
    if (!db.isOpen()) {
        if (db.open()) {
            if (m_journal == Journal::WriteAhead)
                RelaxSyncInWalMode(db);
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    return db;
}

bool CSqliteStore::Open(const QString& folder, const QStringList& createStatements, const OpenCheck& check)
{
    QMutexLocker lock(&m_lock);
    QDir().mkpath(folder);
    m_file = QDir(folder).filePath(m_stem + QStringLiteral(".db"));
    ++m_generation;
    m_open = false;
    m_openError.clear();

    QString error;
    QSqlDatabase db = Connection(&error);
    if (!db.isOpen()) {
        m_openError = error.isEmpty() ? QStringLiteral("unable to open database file") : error;
        return false;
    }
    {
        // SQLite opens lazily: read the schema once so that a file which is not a
        // database is found now and never written to.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            m_openError = probe.lastError().text();
            db.close();
            return false;
        }
    }
    if (check) {
        const QString failure = check();
        if (!failure.isEmpty()) {
            m_openError = failure;
            db.close();
            return false;
        }
    }
    if (m_journal == Journal::WriteAhead) {
        // Kept in the file: every later connection finds the log mode set. A file
        // system without shared memory keeps the rollback journal.
        QSqlQuery wal(db);
        wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        RelaxSyncInWalMode(db);
    }
    for (const QString& statement : createStatements) {
        QSqlQuery create(db);
        create.exec(statement);
    }
    m_open = true;
    return true;
}

CSqliteStore::Result CSqliteStore::Exec(const QString& sql, const QVariantList& values, const RowFunction& onRow)
{
    Result result;
    QMutexLocker lock(&m_lock);
    if (m_file.isEmpty()) {
        result.error = QStringLiteral("database not opened");
        return result;
    }
    QSqlDatabase db = Connection(&result.error);
    if (!db.isOpen())
        return result;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        result.error = query.lastError().text();
        return result;
    }
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        result.error = query.lastError().text();
        return result;
    }
    if (onRow) {
        while (query.next())
            onRow(query);
        if (query.lastError().isValid()) {
            result.error = query.lastError().text();
            return result;
        }
    }
    result.ok = true;
    result.lastInsertId = query.lastInsertId();
    result.rowsAffected = query.numRowsAffected();
    if (!query.isSelect())
        NoteWrite();
    return result;
}

void CSqliteStore::NoteWrite()
{
    if (m_journal != Journal::WriteAhead)
        return;
    std::lock_guard lock(m_checkpointLock);
    m_written = true;
    if (!m_checkpointer.joinable() && !m_checkpointStop) {
        m_checkpointer = std::thread([this] { CheckpointLoop(); });
        static std::once_flag registered;
        std::call_once(registered, [] { qAddPostRoutine(&CSqliteStore::StopAllCheckpointers); });
        std::lock_guard movers(g_moversLock);
        g_movers.insert(this);
    }
    m_checkpointWake.notify_all();
}

void CSqliteStore::CheckpointLoop()
{
    std::unique_lock lock(m_checkpointLock);
    while (!m_checkpointStop) {
        m_checkpointWake.wait(lock, [this] { return m_written || m_checkpointStop; });
        // Each write starts the quiet time again: a run of adds is moved once, after it.
        while (m_written && !m_checkpointStop) {
            m_written = false;
            m_checkpointWake.wait_for(lock, kCheckpointQuiet, [this] { return m_written || m_checkpointStop; });
        }
        if (m_checkpointStop)
            break;
        lock.unlock();
        // TRUNCATE leaves an empty log: one left beside a .db file that a restore
        // replaces has nothing to lay over it.
        Run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        lock.lock();
    }
}

bool CSqliteStore::Transaction(const std::function<bool()>& body)
{
    QMutexLocker lock(&m_lock);
    if (!Run(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    if (body() && Run(QStringLiteral("COMMIT")))
        return true;
    Run(QStringLiteral("ROLLBACK"));
    return false;
}

void CSqliteStore::FireOpenFailure(const QString& error)
{
    const QByteArray text = error.toLocal8Bit();
    CEventSink::Fire(cb::kLocalFailure, 0, 0, text.size(), reinterpret_cast<intptr_t>(text.constData()));
}
