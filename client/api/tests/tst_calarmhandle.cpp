// The alarm relay: order and fields of the reports it posts to the hub, its bounded
// queue with the drops in the error log, and its end with the library.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "calarmhandle.h"
#include "ccallbackcenter.h"
#include "cwritelogthread.h"
#include "messagenames.h"

namespace {

// The last argument is the message code. Left out, it makes a device alarm; the first case passes
// another code to get a message that the relay must not turn into a report.
ClientMessage Alarm(int32_t device, int32_t channel, int32_t kind, int32_t time, int32_t state,
                    int32_t code = msgcode::kDeviceAlarm)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kChannel] = channel;
    m.w[devicealarm::kAlarmKind] = kind;
    m.w[devicealarm::kStatus] = state;
    m.w[msgword::kDevice] = device;
    m.w[devicealarm::kTime] = time;
    return m;
}

// Reports on the hub's queue until count arrived or the time passed.
QList<ClientMessage> Reports(int count, int ms = 10000)
{
    QList<ClientMessage> out;
    QDeadlineTimer deadline(ms);
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    // Ends on whichever comes first, so a list shorter than count means that the time ran out.
    // Callers compare the size before they index into the list.
    while (out.size() < count && !deadline.hasExpired()) {
        ClientMessage m;
        // 0 means that an event was taken off the queue into m. On an empty queue the loop sleeps
        // for a millisecond, since the reports come from the relay's own thread.
        if (hub->TakeFirstEvent(m) == 0)
            out.append(m);
        else
            QThread::msleep(1);
    }
    return out;
}

}  // namespace

class TestCAlarmHandle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reportsKeepOrderAndFields();
    void floodKeepsTheNewestAndLogsTheDrops();
    void shutdownEndsTheThreadAndTheNextAlarmStartsIt();

private:
    QTemporaryDir m_home;
};

void TestCAlarmHandle::initTestCase()
{
    // Set before the first use of the library, because the flood case looks for the ErrorLog
    // folder under this home.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CCallbackCenter::GetInstance();
}

void TestCAlarmHandle::cleanupTestCase()
{
    // The relay posts to the hub, so its thread is ended before the hub is destroyed. The log
    // writer, which takes the relay's line about drops, goes last.
    CAlarmHandle::Shutdown();
    CCallbackCenter::DestroyInstance();
    CWriteLogThread::DestroyInstance();
}

void TestCAlarmHandle::reportsKeepOrderAndFields()
{
    CAlarmHandle* handle = CAlarmHandle::GetInstance();
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i) {
        // The fields run with different periods, so a mix-up of two fields or two reports shows.
        // For i = 8 the alarm has device 6, channel 8, kind 1, time 1700000008 and state -7.
        handle->PostAlarm(Alarm(3 + i % 5, i % 16, i % 7, 1700000000 + i, i % 2 ? 1 : -7));
        // Other codes are no alarms: dropped on the way.
        if (i % 100 == 0)
            handle->PostAlarm(Alarm(3, 0, 0, 0, 0, msgcode::kDeviceLink));
    }
    const QList<ClientMessage> reports = Reports(kCount);
    QCOMPARE(reports.size(), kCount);
    for (int i = 0; i < kCount; ++i) {
        const int32_t* w = reports[i].w;
        QCOMPARE(w[msgword::kCode], int(msgcode::kAlarmReport));
        QCOMPARE(w[msgword::kKind], int(kKindNotify));
        QCOMPARE(w[msgword::kDevice], 3 + i % 5);
        QCOMPARE(w[msgword::kChannel], i % 16);
        QCOMPARE(w[alarmreport::kAlarmKind], i % 7);
        QCOMPARE(w[alarmreport::kTime], 1700000000 + i);
        QCOMPARE(w[alarmreport::kStatus], i % 2 ? 1 : -7);
    }
    // The loop above also posted ten messages with the other code, at i = 0, 100 and so on up to
    // 900. One that got through would shift the list compared above or turn up here as a surplus
    // report.
    QCOMPARE(Reports(1, 200).size(), 0);
}

void TestCAlarmHandle::floodKeepsTheNewestAndLogsTheDrops()
{
    CAlarmHandle* handle = CAlarmHandle::GetInstance();
    // With the thread held, the event thread's alarms pile up as in a flood.
    QVERIFY(handle->StopThread(5000));
    // The counter runs on from earlier cases, so the check below uses the difference.
    const int64_t droppedBefore = handle->DroppedCount();
    // Times are numbered from 0 and the queue holds kQueueLimit alarms. With 2500 too many, times
    // 0 to 2499 must go, and the reports run from 2500 to total - 1.
    const int total = int(CAlarmHandle::kQueueLimit) + 2500;
    for (int i = 0; i < total; ++i)
        handle->PostAlarm(Alarm(1, 0, 2, i, 1));
    QCOMPARE(handle->QueuedCount(), CAlarmHandle::kQueueLimit);
    QCOMPARE(handle->DroppedCount() - droppedBefore, 2500);

    // Started only after both counters were compared; a running thread would empty the queue under
    // them.
    handle->StartThread(QThread::InheritPriority);
    const QList<ClientMessage> reports = Reports(int(CAlarmHandle::kQueueLimit));
    QCOMPARE(reports.size(), int(CAlarmHandle::kQueueLimit));
    QCOMPARE(reports.first().w[alarmreport::kTime], 2500);
    QCOMPARE(reports.last().w[alarmreport::kTime], total - 1);

    // Reads the whole folder anew on each call, because the line is written by another thread and
    // the check below repeats until it is there. A file that can't be opened adds nothing.
    auto logText = [this] {
        QByteArray text;
        for (const QFileInfo& f : QDir(m_home.filePath("ErrorLog")).entryInfoList(QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                text += file.readAll();
        }
        return text;
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("Alarm queue full: 2500 oldest alarms dropped"), 5000);
}

void TestCAlarmHandle::shutdownEndsTheThreadAndTheNextAlarmStartsIt()
{
    CAlarmHandle* first = CAlarmHandle::GetInstance();
    QVERIFY(first->isRunning());
    CAlarmHandle::Shutdown();
    QVERIFY(!CAlarmHandle::Exists());

    CAlarmHandle* next = CAlarmHandle::GetInstance();
    QVERIFY(next->isRunning());
    // Device 9 occurs in no earlier case, so the report can't be a leftover from before the
    // shutdown.
    next->PostAlarm(Alarm(9, 1, 3, 42, 1));
    const QList<ClientMessage> reports = Reports(1);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].w[msgword::kDevice], 9);
}

QTEST_GUILESS_MAIN(TestCAlarmHandle)
#include "tst_calarmhandle.moc"
