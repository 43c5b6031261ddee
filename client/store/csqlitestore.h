#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One SQLite database file of a store. Qt SQL connections may only be used on the
// thread that opened them, so each thread that uses the store gets a connection of
// its own to the same file; statements are serialised by the store's own lock and
// every value is bound, never written into the SQL text.
class CSqliteStore
{
public:
    // A store written often (one statement per operator action, hundreds in a row)
    // keeps a write-ahead log: a commit is one append without a flush, and a program
    // killed at any moment still leaves every committed transaction. The log is moved
    // into the .db file when the store opens, once the store has been quiet a moment
    // and at the latest a second after the first write not yet moved, so the .db file
    // alone lags at most that behind; a backup copies through SQLite (CopyInto) and
    // lags nothing.
    enum class Journal { Rollback, WriteAhead };
    explicit CSqliteStore(const QString& stem, Journal journal = Journal::Rollback);
    virtual ~CSqliteStore();

    CSqliteStore(const CSqliteStore&) = delete;
    CSqliteStore& operator=(const CSqliteStore&) = delete;

    // Opens <folder>/<stem>.db (creating the folder) and runs the CREATE statements,
    // whose failures are ignored: tables that exist stay as they are. A file that is
    // not a readable database, or that check (run before anything is written) answers
    // an error for, fails the open and is left untouched. Reopening moves every thread
    // to the new file: the old file's log is moved into it first and every connection
    // to it, of whatever thread, is closed.
    using OpenCheck = std::function<QString()>;
    bool Open(const QString& folder, const QStringList& createStatements, const OpenCheck& check = {});
    bool IsOpen() const { return m_open.load(); }
    QString FilePath() const;
    QString LastOpenError() const;
    QString Stem() const { return m_stem; }
    // Changes with every Open: what a caller read of the store under one number
    // belongs to the file the store was on then (see ExecOn).
    int Generation() const { return m_generation.load(); }

    using RowFunction = std::function<void(const QSqlQuery&)>;
    struct Result
    {
        bool ok = false;
        QVariant lastInsertId;
        int rowsAffected = -1;
        QString error;
    };
    Result Exec(const QString& sql, const QVariantList& values = {}, const RowFunction& onRow = {});
    bool Run(const QString& sql, const QVariantList& values = {}, const RowFunction& onRow = {})
    {
        return Exec(sql, values, onRow).ok;
    }
    // Exec, but only while the store is still on the file of generation: a write
    // prepared from another account's rows never reaches this account's file.
    Result ExecOn(int generation, const QString& sql, const QVariantList& values = {});

    // Runs body inside one transaction; commits when it returns true.
    bool Transaction(const std::function<bool()>& body);

    // Tells the caller through the user callback that the database could not be opened.
    static void FireOpenFailure(const QString& error);

    // Writes the store as committed, its log included, into target (a new file: one
    // that exists is refused and left alone), under the store's lock so that no write
    // falls inside the copy. The copy is one .db file in the rollback journal mode,
    // synced with its folder before true is returned, the store's writes going on
    // meanwhile; a failed copy leaves no file.
    bool CopyInto(const QString& target, QString* error = nullptr);
    // CopyInto for the open store whose file is file, whichever store that is.
    enum class StoreCopy { Copied, Failed, NoStore };
    static StoreCopy CopyStoreFile(const QString& file, const QString& target, QString* error = nullptr);

private:
    enum class Move { Done, Busy, Failed };
    bool WriteCopy(const QString& target, QString* error);
    static bool SyncCopy(const QString& target, QString* error);
    Result ExecLocked(const QString& sql, const QVariantList& values, const RowFunction& onRow);
    QSqlDatabase Connection(QString* error);
    void CloseConnections();
    void DropThreadConnection();
    void NoteWrite();
    void AskMove(bool written);
    Move MoveLog();
    static Move Checkpoint(QSqlDatabase& db);
    void CheckpointLoop();
    void StopCheckpointer();
    static void WatchApplicationEnd();
    static void ApplicationEnds();

    const QString m_stem;
    mutable std::recursive_mutex m_lock;
    QString m_file;
    QString m_openError;
    std::atomic<int> m_generation{0};
    std::atomic<bool> m_open{false};
    const int m_serial;  // names this store's connections in each thread

    const Journal m_journal;
    std::mutex m_checkpointLock;
    std::condition_variable m_checkpointWake;
    // Writes not yet moved into the file: since when, and the last of them.
    bool m_unmoved = false;
    std::chrono::steady_clock::time_point m_firstUnmoved;
    std::chrono::steady_clock::time_point m_lastWrite;
    // A move that met another connection's lock is tried again from then on.
    std::chrono::steady_clock::time_point m_retryAt;
    bool m_checkpointStop = false;
    std::thread m_checkpointer;
};
