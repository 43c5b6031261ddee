#pragma once

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <condition_variable>
#include <mutex>

#include <atomic>

#include "seenthread.h"

// Writes the library's diagnostic lines to one file per run in ErrorLog/ of the
// application folder. Callers only queue a line; the writer's thread does the disk I/O.
class CWriteLogThread : public CSeenThread
{
public:
    static CWriteLogThread* GetInstance();
    // Stops and deletes the writer; the next GetInstance starts a new file.
    static void DestroyInstance();

    void AppendLog(const QString& line);
    QString FileName() const { return m_file.fileName(); }

    static const char* Banner();

protected:
    void Run() override;

private:
    CWriteLogThread();
    ~CWriteLogThread() override;

    void WriteLine(const QString& line);
    bool TakeLine(QString& line);

    std::atomic<bool> m_stop{false};
    QStringList m_queue;
    QFile m_file;
    std::mutex m_queueMutex;  // std primitives: Qt 6.4 wait conditions confuse the race detector
    std::condition_variable m_queued;
};
