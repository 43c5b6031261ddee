/*
 * Turns made-up alarms into recordings and watches them end: an alarm goes into a
 * CAlarmRecordHandle, which keeps one recorder for a device and channel under a key such as "7:0",
 * and that recorder counts timer ticks until it stops. Most cases build a handle of their own and
 * call onAlarmInfo directly, so they share no recorders; one goes through the two shared instances
 * to check the signal between them. Ticks are sent by hand, so a countdown passes without waiting.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QTimerEvent>

#include <cstring>

#include "appsettings.h"
#include "calarmrecord.h"
#include "calarmrecordhandle.h"
#include "cgloballogic.h"
#include "corekit.h"
#include "ctoastentry.h"

namespace {

Kalvo_LogInfo Alarm(int subType, int device, int channel)
{
    // Cleared first, so the fields not set below hold zero and not what was left on the stack.
    Kalvo_LogInfo a;
    std::memset(&a, 0, sizeof a);
    a.LogType = 1;
    a.SubLogType = subType;
    a.DeviceID = device;
    a.ChannelID = channel;
    a.Status = 1;
    return a;
}

// One tick of a recorder's countdown, as its timer would deliver it.
void Tick(CAlarmRecord* recorder, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        // sendEvent delivers before it returns, so the recorder has counted this tick when the
        // next pass starts. The id is read again on each pass because it becomes -1 once the
        // recorder stops.
        QTimerEvent tick(recorder->timerId());
        QCoreApplication::sendEvent(recorder, &tick);
    }
}

}  // namespace

class TestCAlarmRecordHandle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(corekit::UseHome(m_home));
        CGlobalLogic::instance();
    }
    void cleanupTestCase()
    {
        // The reverse of the order they were made in: the handle listens to the facade, so it goes
        // first.
        CAlarmRecordHandle::destroy();
        CGlobalLogic::destroy();
    }
    // Runs before each test function and each data row, so the setting that offRecordsNothing
    // turns off does not carry over.
    void init() { AppSettings::setAlarmRecord(true); }

    void offRecordsNothing();
    void onlyMotionAndInputRecord_data();
    void onlyMotionAndInputRecord();
    void stopComesOnTheSixteenthTick();
    void channelsRecordIndependently();
    void theFacadesAlarmsReachTheHandle();
    void libraryRefusalIsToldOnce();

private:
    QTemporaryDir m_home;
};

void TestCAlarmRecordHandle::offRecordsNothing()
{
    AppSettings::setAlarmRecord(false);
    CAlarmRecordHandle handle;
    // Sub type 2 does record when the setting is on, so a count of zero here can only come from
    // the setting.
    handle.onAlarmInfo(Alarm(2, 4, 1));
    QCOMPARE(handle.recorderCount(), 0);
}

void TestCAlarmRecordHandle::onlyMotionAndInputRecord_data()
{
    QTest::addColumn<int>("subType");
    QTest::addColumn<bool>("records");
    QTest::newRow("video loss") << 0 << false;
    QTest::newRow("input") << 1 << true;
    QTest::newRow("motion") << 2 << true;
    QTest::newRow("analysis") << 3 << false;
    QTest::newRow("masking") << 4 << false;
    QTest::newRow("disk full") << 5 << false;
}

void TestCAlarmRecordHandle::onlyMotionAndInputRecord()
{
    QFETCH(int, subType);
    QFETCH(bool, records);
    CAlarmRecordHandle handle;
    handle.onAlarmInfo(Alarm(subType, 12, 3));
    // For the other kinds not even an idle recorder may be made.
    QCOMPARE(handle.recorderCount(), records ? 1 : 0);
    if (records) {
        CAlarmRecord* recorder = handle.recorder("12:3");
        QVERIFY(recorder);
        QVERIFY(recorder->isRecording());
        QCOMPARE(recorder->kind(), subType);
    }
}

void TestCAlarmRecordHandle::stopComesOnTheSixteenthTick()
{
    CAlarmRecordHandle handle;
    handle.onAlarmInfo(Alarm(2, 7, 0));
    CAlarmRecord* recorder = handle.recorder("7:0");
    QVERIFY(recorder && recorder->isRecording());
    Tick(recorder, 5);
    // A second alarm while it records changes nothing: no new recorder, no restart.
    handle.onAlarmInfo(Alarm(1, 7, 0));
    QCOMPARE(handle.recorderCount(), 1);
    QCOMPARE(recorder->elapsed(), 5);
    QCOMPARE(recorder->kind(), 2);
    // Another timer's event is not a tick.
    QTimerEvent other(recorder->timerId() + 1000);
    QCoreApplication::sendEvent(recorder, &other);
    QCOMPARE(recorder->elapsed(), 5);
    // 5 + 10 = 15 ticks leave it recording; the single tick after that is the sixteenth and stops
    // it.
    Tick(recorder, 10);
    QVERIFY(recorder->isRecording());
    QCOMPARE(recorder->elapsed(), 15);
    Tick(recorder);
    QVERIFY(!recorder->isRecording());
    QCOMPARE(recorder->timerId(), -1);
    // A later alarm reuses the recorder and counts from zero.
    handle.onAlarmInfo(Alarm(2, 7, 0));
    QCOMPARE(handle.recorder("7:0"), recorder);
    QVERIFY(recorder->isRecording());
    QCOMPARE(recorder->elapsed(), 0);
}

void TestCAlarmRecordHandle::channelsRecordIndependently()
{
    CAlarmRecordHandle handle;
    handle.onAlarmInfo(Alarm(2, 7, 0));
    Tick(handle.recorder("7:0"), 10);
    handle.onAlarmInfo(Alarm(2, 7, 1));
    // 10 + 6 = 16 ticks end channel 0, while channel 1 started after the tenth and got none, so it
    // still stands at 0.
    Tick(handle.recorder("7:0"), 6);
    QVERIFY(!handle.recorder("7:0")->isRecording());
    QVERIFY(handle.recorder("7:1")->isRecording());
    QCOMPARE(handle.recorder("7:1")->elapsed(), 0);
}

void TestCAlarmRecordHandle::theFacadesAlarmsReachTheHandle()
{
    // The first call creates the handle. It must exist before the signal is emitted, since a
    // signal is not kept for later listeners.
    CAlarmRecordHandle* handle = CAlarmRecordHandle::instance();
    QCOMPARE(CAlarmRecordHandle::instance(), handle);
    emit CGlobalLogic::current()->alarmInfo(Alarm(1, 30, 2));
    QVERIFY(handle->recorder("30:2"));
    // The real timer runs too: its first tick arrives about a second later.
    QTRY_COMPARE_WITH_TIMEOUT(handle->recorder("30:2")->elapsed(), 1, 5000);
}

// The library records nothing on alarm and says so; the operator hears it once.
void TestCAlarmRecordHandle::libraryRefusalIsToldOnce()
{
    CToastEntry::clearKept();
    CAlarmRecordHandle handle;
    handle.onAlarmInfo(Alarm(2, 40, 0));
    // Another channel means a second recorder, yet the list must still hold one message.
    handle.onAlarmInfo(Alarm(1, 40, 1));
    QCOMPARE(CToastEntry::keptMessages(), QStringList{"Recording on alarm: Function is not supported"});
}

QTEST_GUILESS_MAIN(TestCAlarmRecordHandle)
#include "tst_calarmrecordhandle.moc"
