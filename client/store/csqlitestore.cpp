#include "csqlitestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "ceventsink.h"
#include "datafiles.h"

namespace {
std::atomic<int> g_storeSerial{0};
std::atomic<int> g_connectionSerial{0};

// How long a statement waits for another connection's lock (a second process).
constexpr int kBusyTimeoutMs = 5000;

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

// Stores alive, for the backup's look-up, the log movers' stop and a thread's end.
// Stores live until the process ends, past the application, which takes Qt's
// database connections with it: their movers stop and their connections close while
// it still stands, and a later application gets new ones.
std::mutex g_storesLock;
std::set<CSqliteStore*> g_stores;
std::atomic<bool> g_endRegistered{false};
// Set while this thread lets the application's connections go: the connection it opens
// to move a log is closed by that same pass, and must not ask for another pass, which
// would open it again, without end.
thread_local bool t_endingApplication = false;

// The connections a thread opened, by store serial; dropped when the thread ends.
struct ThreadConnections
{
    struct Entry
    {
        QString name;
        int generation = -1;
        QSqlDriver* driver = nullptr;  // while open and known to the store
        std::recursive_mutex* storeLock = nullptr;
    };
    std::map<int, Entry> byStore;
    ~ThreadConnections();
};
thread_local ThreadConnections t_connections;

// Every open connection of every store, by store serial, so that a store can close
// the connections of idle threads when it leaves a file. A connection is used only
// under its store's lock, which the closing store holds, and the entry is taken out
// here before its thread drops it.
//
// Each connection is opened and closed under its store's lock too, the last one of a
// thread as well: SQLite keeps the descriptors of a closed connection while another
// connection to the file holds a lock and closes them with that other connection, on
// its thread, and the store's lock is what orders the two.
std::mutex g_connectionsLock;
std::map<int, std::set<ThreadConnections::Entry*>> g_connections;

void Forget(int serial, ThreadConnections::Entry* entry)
{
    std::lock_guard lock(g_connectionsLock);
    auto it = g_connections.find(serial);
    if (it != g_connections.end())
        it->second.erase(entry);
    entry->driver = nullptr;
}

ThreadConnections::~ThreadConnections()
{
    for (auto& [serial, entry] : byStore) {
        // A store still known here cannot go while its lock is taken.
        std::lock_guard stores(g_storesLock);
        bool known = false;
        {
            std::lock_guard lock(g_connectionsLock);
            auto it = g_connections.find(serial);
            known = it != g_connections.end() && it->second.count(&entry) != 0;
        }
        std::unique_lock<std::recursive_mutex> storeLock;
        if (known)
            storeLock = std::unique_lock(*entry.storeLock);
        Forget(serial, &entry);
        DropConnection(entry.name);
    }
}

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

// How long a write-ahead store stays quiet before its log goes into the file, and
// how long at most a write waits for that while writes keep coming: well inside the
// 2 s a copy of the file alone may lag, with room for the move itself.
constexpr auto kCheckpointQuiet = std::chrono::milliseconds(300);
constexpr auto kCheckpointLongest = std::chrono::milliseconds(1000);
// A move that met another connection's reader or writer is tried again this soon.
constexpr auto kCheckpointRetry = std::chrono::milliseconds(100);

// Moves the log into the file without waiting for another connection's lock: the
// store's lock is held meanwhile, and a thread that waits for it may be the GUI's.
// Busy when a reader or writer elsewhere kept part of the log from the file.
CSqliteStore::Move CSqliteStore::Checkpoint(QSqlDatabase& db)
{
    QSqlQuery timeout(db);
    timeout.exec(QStringLiteral("PRAGMA busy_timeout=0"));
    Move moved = Move::Failed;
    {
        QSqlQuery checkpoint(db);
        if (checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && checkpoint.next())
            moved = checkpoint.value(0).toInt() == 0 ? Move::Done : Move::Busy;
        else if (checkpoint.lastError().nativeErrorCode() == QLatin1String("5"))  // SQLITE_BUSY
            moved = Move::Busy;
    }
    timeout.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(kBusyTimeoutMs));
    return moved;
}

void CSqliteStore::ApplicationEnds()
{
    // A connection or mover after this point belongs to the next application, if any.
    g_endRegistered = false;
    t_endingApplication = true;
    {
        std::lock_guard stores(g_storesLock);
        for (CSqliteStore* store : g_stores) {
            if (store->m_journal != Journal::WriteAhead)
                continue;
            store->StopCheckpointer();
            // What the last writes left in the log goes into the file for good.
            store->MoveLog();
            std::lock_guard lock(store->m_checkpointLock);
            store->m_checkpointStop = false;
        }
        for (CSqliteStore* store : g_stores) {
            QMutexLocker lock(&store->m_lock);
            store->CloseConnections();
        }
    }
    {
        std::lock_guard lock(g_connectionsLock);
        g_connections.clear();
    }
    t_endingApplication = false;
}

void CSqliteStore::WatchApplicationEnd()
{
    if (!t_endingApplication && !g_endRegistered.exchange(true))
        qAddPostRoutine(&CSqliteStore::ApplicationEnds);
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
    std::lock_guard lock(g_storesLock);
    g_stores.insert(this);
}

CSqliteStore::~CSqliteStore()
{
    {
        std::lock_guard lock(g_storesLock);
        g_stores.erase(this);
    }
    StopCheckpointer();
    // Stores live until the process ends; one destroyed earlier (a test) lets go of
    // its file as a switch to another file does.
    QMutexLocker lock(&m_lock);
    CloseConnections();
    {
        std::lock_guard connections(g_connectionsLock);
        g_connections.erase(m_serial);
    }
    DropThreadConnection();
}

void CSqliteStore::DropThreadConnection()
{
    // Called with m_lock held.
    auto own = t_connections.byStore.find(m_serial);
    if (own == t_connections.byStore.end())
        return;
    Forget(m_serial, &own->second);
    DropConnection(own->second.name);
    t_connections.byStore.erase(own);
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
    QSqlDatabase db;
    if (conn->generation == generation)
        db = QSqlDatabase::database(conn->name, false);
    // A new file, or an ended application took the connection with it.
    if (!db.isValid()) {
        Forget(m_serial, conn);
        DropConnection(conn->name);
        conn->name = QStringLiteral("%1_%2_%3")
                         .arg(m_stem)
                         .arg(++g_connectionSerial)
                         .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        conn->generation = generation;
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn->name);
        db.setDatabaseName(m_file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    }
    if (!db.isOpen()) {
        if (db.open()) {
            if (m_journal == Journal::WriteAhead)
                RelaxSyncInWalMode(db);
            WatchApplicationEnd();
            std::lock_guard lock(g_connectionsLock);
            conn->driver = db.driver();
            conn->storeLock = &m_lock;
            g_connections[m_serial].insert(conn);
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    return db;
}

void CSqliteStore::CloseConnections()
{
    // Called with m_lock held: no thread is inside a statement of this store, so its
    // connections may be closed from here. Each thread drops its closed connection
    // at its next statement (the generation has moved on) or when it ends.
    std::lock_guard lock(g_connectionsLock);
    auto it = g_connections.find(m_serial);
    if (it == g_connections.end())
        return;
    for (ThreadConnections::Entry* entry : it->second) {
        if (entry->driver)
            entry->driver->close();
        entry->driver = nullptr;
    }
    it->second.clear();
}

bool CSqliteStore::Open(const QString& folder, const QStringList& createStatements, const OpenCheck& check)
{
    QMutexLocker lock(&m_lock);
    // The file left behind holds every committed row by itself, and no idle thread
    // keeps it open.
    if (m_journal == Journal::WriteAhead)
        MoveLog();
    CloseConnections();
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
        // A log that a killed run left holds committed rows the file alone lacks.
        if (Checkpoint(db) == Move::Busy)
            AskMove(false);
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
    QMutexLocker lock(&m_lock);
    return ExecLocked(sql, values, onRow);
}

CSqliteStore::Result CSqliteStore::ExecOn(int generation, const QString& sql, const QVariantList& values)
{
    QMutexLocker lock(&m_lock);
    if (generation != m_generation.load()) {
        Result result;
        result.error = QStringLiteral("the store has moved to another file");
        return result;
    }
    return ExecLocked(sql, values, {});
}

CSqliteStore::Result CSqliteStore::ExecLocked(const QString& sql, const QVariantList& values, const RowFunction& onRow)
{
    Result result;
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
    if (m_journal == Journal::WriteAhead)
        AskMove(true);
}

void CSqliteStore::AskMove(bool written)
{
    std::lock_guard lock(m_checkpointLock);
    const auto now = std::chrono::steady_clock::now();
    if (written)
        m_lastWrite = now;
    // Only the first write not yet moved wakes the mover: a later one can only put the
    // move later, and the mover reads the times again when its wait ends.
    const bool first = !m_unmoved;
    if (first) {
        m_unmoved = true;
        m_firstUnmoved = now;
    }
    // The mover uses the database driver, which lives only as long as an application.
    if (!m_checkpointer.joinable() && !m_checkpointStop && QCoreApplication::instance()) {
        m_checkpointer = std::thread([this] { CheckpointLoop(); });
        WatchApplicationEnd();
    }
    if (first)
        m_checkpointWake.notify_all();
}

CSqliteStore::Move CSqliteStore::MoveLog()
{
    QMutexLocker lock(&m_lock);
    if (!m_open.load())
        return Move::Failed;
    QSqlDatabase db = Connection(nullptr);
    return db.isOpen() ? Checkpoint(db) : Move::Failed;
}

void CSqliteStore::CheckpointLoop()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_checkpointLock);
    while (!m_checkpointStop) {
        m_checkpointWake.wait(lock, [this] { return m_unmoved || m_checkpointStop; });
        // A run of writes is moved once, after it, unless it goes on past the longest wait.
        for (;;) {
            const Clock::time_point due =
                std::max(std::min(m_lastWrite + kCheckpointQuiet, m_firstUnmoved + kCheckpointLongest), m_retryAt);
            if (m_checkpointStop || Clock::now() >= due)
                break;
            m_checkpointWake.wait_until(lock, due);
        }
        if (m_checkpointStop)
            break;
        const Clock::time_point since = m_firstUnmoved;
        m_unmoved = false;
        lock.unlock();
        // TRUNCATE leaves an empty log: one left beside a .db file that a restore
        // replaces has nothing to lay over it.
        const Move moved = MoveLog();
        lock.lock();
        if (moved == Move::Busy) {
            // What the busy move left keeps its first write's time.
            m_firstUnmoved = m_unmoved ? std::min(m_firstUnmoved, since) : since;
            m_unmoved = true;
            m_retryAt = Clock::now() + kCheckpointRetry;
        } else {
            m_retryAt = Clock::time_point();
        }
    }
    lock.unlock();
    // Let go of the mover's connection here, under the store's lock: the thread's end
    // may come while the store's list is held by whoever waits for this thread.
    QMutexLocker storeLock(&m_lock);
    DropThreadConnection();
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

bool CSqliteStore::CopyInto(const QString& target, QString* error)
{
    return WriteCopy(target, error) && SyncCopy(target, error);
}

bool CSqliteStore::WriteCopy(const QString& target, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QMutexLocker lock(&m_lock);
    if (!m_open.load())
        return fail(QStringLiteral("database not opened"));
    // Never over a file of someone else's: only what this call made is removed.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return fail(QStringLiteral("%1 exists already").arg(target));
    QString openError;
    QSqlDatabase db = Connection(&openError);
    if (!db.isOpen())
        return fail(openError);
    // One read transaction: the copy is the file as last committed, log included.
    QSqlQuery copy(db);
    if (copy.prepare(QStringLiteral("VACUUM INTO ?"))) {
        copy.addBindValue(target);
        if (copy.exec())
            return true;
    }
    const QString why = copy.lastError().text();
    QFile::remove(target);
    return fail(why);
}

// Outside every lock: a sync to a slow medium would hold the store's writes back.
bool CSqliteStore::SyncCopy(const QString& target, QString* error)
{
    // SQLite writes the copy unsynced: a copy reported made is on the disk, its name included.
    const QByteArray file = QFile::encodeName(target);
    if (torvik::datafiles::Sync(file) && torvik::datafiles::Sync(torvik::datafiles::FolderOf(file)))
        return true;
    QFile::remove(target);
    if (error)
        *error = QStringLiteral("%1 could not be synced").arg(target);
    return false;
}

CSqliteStore::StoreCopy CSqliteStore::CopyStoreFile(const QString& file, const QString& target, QString* error)
{
    const QString wanted = QFileInfo(file).canonicalFilePath();
    if (wanted.isEmpty())
        return StoreCopy::NoStore;
    {
        // Held over the copy: the store found cannot go meanwhile.
        std::lock_guard stores(g_storesLock);
        const auto found = std::find_if(g_stores.begin(), g_stores.end(), [&](CSqliteStore* store) {
            return store->IsOpen() && QFileInfo(store->FilePath()).canonicalFilePath() == wanted;
        });
        if (found == g_stores.end())
            return StoreCopy::NoStore;
        if (!(*found)->WriteCopy(target, error))
            return StoreCopy::Failed;
    }
    return SyncCopy(target, error) ? StoreCopy::Copied : StoreCopy::Failed;
}

void CSqliteStore::FireOpenFailure(const QString& error)
{
    const QByteArray text = error.toLocal8Bit();
    CEventSink::Fire(cb::kLocalFailure, 0, 0, text.size(), reinterpret_cast<intptr_t>(text.constData()));
}
