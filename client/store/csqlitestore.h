#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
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
    // killed at any moment still leaves every committed transaction. Once the store
    // has been quiet a moment the log is moved into the .db file and emptied, so a
    // copy of the .db file alone (a backup of the data folder) holds every change.
    enum class Journal { Rollback, WriteAhead };
    explicit CSqliteStore(const QString& stem, Journal journal = Journal::Rollback);
    virtual ~CSqliteStore();

    CSqliteStore(const CSqliteStore&) = delete;
    CSqliteStore& operator=(const CSqliteStore&) = delete;

    // Opens <folder>/<stem>.db (creating the folder) and runs the CREATE statements,
    // whose failures are ignored: tables that exist stay as they are. A file that is
    // not a readable database, or that check (run before anything is written) answers
    // an error for, fails the open and is left untouched. Reopening with another
    // folder moves every thread to the new file.
    using OpenCheck = std::function<QString()>;
    bool Open(const QString& folder, const QStringList& createStatements, const OpenCheck& check = {});
    bool IsOpen() const { return m_open.load(); }
    QString FilePath() const;
    QString LastOpenError() const;
    QString Stem() const { return m_stem; }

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

    // Runs body inside one transaction; commits when it returns true.
    bool Transaction(const std::function<bool()>& body);

    // Tells the caller through the user callback that the database could not be opened.
    static void FireOpenFailure(const QString& error);

private:
    QSqlDatabase Connection(QString* error);
    void NoteWrite();
    void CheckpointLoop();
    void StopCheckpointer();
    static void StopAllCheckpointers();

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
    bool m_written = false;
    bool m_checkpointStop = false;
    std::thread m_checkpointer;
};
