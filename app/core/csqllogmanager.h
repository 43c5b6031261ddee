#pragma once

#include <QDateTime>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "kalvologinfo.h"
#include "seenthread.h"

class QSqlDatabase;

// The main program's operation and alarm log, "logs.db" in the logged-in account's
// data folder. Records are queued from any thread and written by this object's own
// thread, so no caller waits for the disk; the queries run on the caller's thread
// and hand each row out by signal before they return.
//
// Each thread uses a connection of its own: the writer one for its whole run, each
// query one for the length of the query. Queries are serialised with each other;
// the paging state they share lives as long as the object.
class CSqlLogManager : public CSeenThread
{
    Q_OBJECT
public:
    static constexpr int kPageCount = 128;

    // The process's log database of the logged-in account; created and started on
    // the first call, which must come after login.
    static CSqlLogManager* instance();
    // Stops and destroys the instance (program end).
    static void release();
    // "<application folder>/data/users/<name>/logs.db" (cloudusers for a cloud
    // account) of the logged-in user; empty when that name cannot name a folder.
    static QString loggedInDatabaseFile();

    // An instance on a database file of its own; start() begins the writer.
    explicit CSqlLogManager(const QString& databaseFile, QObject* parent = nullptr);
    // Writes what is still queued, then ends the writer and waits for it.
    ~CSqlLogManager() override;

    QString databaseFile() const { return m_file; }

    // 1 queued; -1 refused because the database could not be opened.
    int addLog(Kalvo_LogInfo info);
    // Days of log to keep (fewer than 30 count as 30); prunes both tables soon after.
    void setLogSavingDays(int days);
    int logSavingDays() const { return m_savingDays.load(); }

    // One page of a search. table: 0 operations, 1 alarms; subType 0 for all, else
    // the sub-type box index; direction: 0 new search, 1 previous page, 2 next page.
    void queryLogInfo(int pageSize, const QDateTime& from, const QDateTime& to, int table, int subType,
                      int device, int direction);
    // Every matching row, for an export.
    void queryBackupLogInfo(const QDateTime& from, const QDateTime& to, int table, int subType, int device);

signals:
    void queryLogInfoResult(Kalvo_LogInfo info);
    // page index, row count, row id of the page's first row, of its last row
    void getQueryLogInfoNumResult(int pageIndex, int count, int firstId, int lastId);
    void emitCreateExcel();
    void emitGetBackupLogInfo(Kalvo_LogInfo info, int number);
    void emitCloseExcel();

protected:
    void Run() override;

private:
    bool openDatabase(QSqlDatabase& db);
    void writeBatch(QSqlDatabase& db, const Kalvo_LogInfo* records, qsizetype count);
    void prune(QSqlDatabase& db);

    const QString m_file;
    const QString m_writerConnection;

    // std primitives: the race detector follows them through the wait.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    QList<Kalvo_LogInfo> m_queue;
    bool m_stop = false;

    std::atomic<bool> m_databaseOpen{false};
    std::atomic<bool> m_openFailed{false};
    std::atomic<int> m_savingDays{30};
    std::atomic<bool> m_pruneWanted{false};

    QRecursiveMutex m_queryLock;
    int m_pageFirstIds[kPageCount] = {};
    int m_pageLastIds[kPageCount] = {};
    int m_lastTable = -1;
    int m_pageIndex = 0;
};
