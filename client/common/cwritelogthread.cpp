/*
 * Takes diagnostic lines from any thread and appends them to one log file from a background
 * thread. AppendLog and TakeLine share the queue under m_queueMutex; Run calls WriteLine with no
 * lock held, so a slow disk does not hold up callers. g_writerLock guards only the instance
 * pointer.
 */
#include "cwritelogthread.h"

#include <QDateTime>
#include <QDir>

#include "appfolder.h"

namespace {
QMutex g_writerLock;
CWriteLogThread* g_writer = nullptr;
constexpr unsigned long kIdleWaitMs = 1000;
constexpr unsigned long kStopWaitMs = 10000;
}  // namespace

const char* CWriteLogThread::Banner()
{
    return "--------------------->Torvik Error Info Start<----------------------";
}

CWriteLogThread* CWriteLogThread::GetInstance()
{
    QMutexLocker lock(&g_writerLock);
    if (!g_writer)
        g_writer = new CWriteLogThread;
    return g_writer;
}

void CWriteLogThread::DestroyInstance()
{
    CWriteLogThread* writer;
    {
        // Only the pointer is detached under the lock. The delete may wait long for the thread,
        // and GetInstance must not block on it meanwhile.
        QMutexLocker lock(&g_writerLock);
        writer = g_writer;
        g_writer = nullptr;
    }
    delete writer;
}

CWriteLogThread::CWriteLogThread()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toLocalTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    const QString folder = torvik::InApplicationFolder(QStringLiteral("ErrorLog/"));
    QDir().mkpath(folder);
    m_file.setFileName(folder + QStringLiteral("Torvik_Error_Log_") + stamp + QStringLiteral(".txt"));
    // Queued before the thread starts, so the banner is the first line taken.
    AppendLog(QString::fromLatin1(Banner()));
    start(QThread::InheritPriority);
}

CWriteLogThread::~CWriteLogThread()
{
    m_stop = true;
    {
        // Run checks m_stop and starts waiting under this mutex, so the notification cannot fall
        // between the two.
        std::unique_lock lock(m_queueMutex);
        m_queued.notify_all();
    }
    if (!wait(QDeadlineTimer(qint64(kStopWaitMs)))) {
        quit();
        wait();
    }
}

void CWriteLogThread::AppendLog(const QString& line)
{
    std::unique_lock lock(m_queueMutex);
    m_queue.append(line);
    m_queued.notify_one();
}

bool CWriteLogThread::TakeLine(QString& line)
{
    std::unique_lock lock(m_queueMutex);
    if (m_queue.isEmpty())
        return false;
    line = m_queue.takeFirst();
    return true;
}

void CWriteLogThread::Run()
{
    QString line;
    while (!m_stop.load()) {
        if (TakeLine(line)) {
            WriteLine(line);
            continue;
        }
        // Checked again under the lock: a line queued since TakeLine has already sent its
        // notification and would otherwise sit until the timeout.
        std::unique_lock lock(m_queueMutex);
        if (m_queue.isEmpty() && !m_stop.load())
            m_queued.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
    }
    // Lines queued before the stop are diagnostics of this run too: keep them.
    while (TakeLine(line))
        WriteLine(line);
}

void CWriteLogThread::WriteLine(const QString& line)
{
    // Opened per line so that each line is on disk once written.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append))
        return;
    m_file.write((line + QStringLiteral("\r\n")).toLocal8Bit());
    m_file.close();
}
