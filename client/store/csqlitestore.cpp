#include "csqlitestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

#include <map>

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
}  // namespace

CSqliteStore::CSqliteStore(const QString& stem)
    : m_stem(stem)
    , m_serial(++g_storeSerial)
{
}

CSqliteStore::~CSqliteStore()
{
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
    if (!db.isOpen() && !db.open()) {
        if (error)
            *error = db.lastError().text();
    }
    return db;
}

bool CSqliteStore::Open(const QString& folder, const QStringList& createStatements)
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
    return result;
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
