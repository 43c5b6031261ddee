// Talk, reboot, clock and alarms end to end: the exports, the device control module,
// the alarm relay, the own maker's adapter and the device library against the
// simulator, with the player's microphone (a tone without an input device).
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "calarmhandle.h"
#include "cclientcontext.h"
#include "calllog.h"
#include "cdevsim.h"
#include "csessionstate.h"
#include "ctalksession.h"
#include "dusker.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "testhome.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "talk-Secret-3";

}  // namespace

class TestDevControlFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void talkSendsTheMicrophoneAndPlaysTheDevice();
    void talkOfADeviceNotLoggedIn();
    void hostileVoiceIsDropped();
    void droppedOrRemovedDeviceEndsItsTalk();
    void rebootAndClock();
    void alarmsArriveInOrder();
    void floodIsBoundedAndUnInitIsClean();

private:
    void Start();
    // A value of the simulator's TALK line.
    qint64 Talk(const QString& field);
    // Waits until a callback made after every request before it came back.
    void Barrier();
    int AddDevice(int index, const char* password);

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_dev = 0;
    int m_other = 0;  // not logged in: wrong password
    int m_spare = 0;  // removed while talking
};

void TestDevControlFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices.append(SimDevice("porch", "127.0.7.1", kDevicePassword));
    fleet.devices.append(SimDevice("barn", "127.0.7.2", kDevicePassword));
    fleet.devices.append(SimDevice("loft", "127.0.7.3", kDevicePassword));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Start();
    m_dev = AddDevice(0, kDevicePassword);
    m_other = AddDevice(1, "wrong-password");
    m_spare = AddDevice(2, kDevicePassword);
    QVERIFY(m_dev > 0 && m_other > 0 && m_spare > 0);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_spare), 2, 15000);
}

void TestDevControlFlow::Start()
{
    Kalvo_Client_Init(0, &calllog::Record, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

int TestDevControlFlow::AddDevice(int index, const char* password)
{
    const QByteArray address = m_sim.DeviceAddress(index).toLatin1();
    const QByteArray name = "d" + QByteArray::number(index);
    return Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(index), "admin", password, 0,
                                      name.constData(), 0);
}

void TestDevControlFlow::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    m_sim.Stop();
}

qint64 TestDevControlFlow::Talk(const QString& field)
{
    const QString line = m_sim.Control("TALK 0").value(0);
    const QRegularExpression re(QStringLiteral("\\b%1=([^ ]+)").arg(field));
    const QString value = re.match(line).captured(1);
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : -1;
}

void TestDevControlFlow::Barrier()
{
    // The module answers requests in order: a reboot of no device comes back after them.
    Kalvo_Client_RebootDevice(987654);
    QTRY_COMPARE(calllog::Count(1, 7, 987654), 1);
    calllog::Take(1, 7);
}

void TestDevControlFlow::talkSendsTheMicrophoneAndPlaysTheDevice()
{
    calllog::Take(1);
    const int64_t played = CTalkSession::s_voicePlayed.load();
    QCOMPARE(Kalvo_Client_StartTalk(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 5, m_dev), 1);
    QTRY_VERIFY(Talk("packets") > 0);

    // 25 packets a second of 320 A-law bytes, the tone measured at the device.
    const qint64 first = Talk("packets");
    QElapsedTimer t;
    t.start();
    QTest::qWait(2000);
    const double perSecond = double(Talk("packets") - first) * 1000.0 / double(t.elapsed());
    QVERIFY2(perSecond > 22 && perSecond < 28, qPrintable(QString::number(perSecond)));
    const QString line = m_sim.Control("TALK 0").value(0);
    QVERIFY2(line.contains("header=000001fa0e024001"), qPrintable(line));
    QVERIFY2(line.contains("sizes=320 "), qPrintable(line));
    QCOMPARE(Talk("bad"), 0);
    QVERIFY(Talk("level") > 1000);
    QVERIFY2(qAbs(Talk("frequency") - 1000) < 100, qPrintable(line));
    // The device's tone reaches the talk's player port.
    QTRY_VERIFY(CTalkSession::s_voicePlayed.load() - played >= 25);

    QCOMPARE(Kalvo_Client_StopTalk(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 6, m_dev), 1);
    QTRY_COMPARE(Talk("talking"), 0);
    const qint64 packets = Talk("packets");
    const int64_t playedAtStop = CTalkSession::s_voicePlayed.load();
    QTest::qWait(300);
    QCOMPARE(Talk("packets"), packets);
    QCOMPARE(CTalkSession::s_voicePlayed.load(), playedAtStop);
}

void TestDevControlFlow::talkOfADeviceNotLoggedIn()
{
    calllog::Take(1);
    QCOMPARE(Kalvo_Client_StartTalk(m_other), 1);
    QCOMPARE(Kalvo_Client_StartTalk(424242), 1);
    Barrier();
    QCOMPARE(calllog::Take(1, 5).size(), 0);
}

void TestDevControlFlow::hostileVoiceIsDropped()
{
    QCOMPARE(m_sim.Control("MALFORM 0 voice talk").value(0), QStringLiteral("OK"));
    const int64_t dropped = CTalkSession::s_voiceDropped.load();
    QCOMPARE(Kalvo_Client_StartTalk(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 5, m_dev), 1);
    QTRY_VERIFY_WITH_TIMEOUT(CTalkSession::s_voiceDropped.load() - dropped >= 2, 5000);
    // The link and the talk stay up: the microphone still reaches the device.
    const qint64 packets = Talk("packets");
    QTRY_VERIFY(Talk("packets") > packets + 5);
    QCOMPARE(m_sim.Control("MALFORM 0 off talk").value(0), QStringLiteral("OK"));
    Kalvo_Client_StopTalk(m_dev);
    QTRY_COMPARE(Talk("talking"), 0);
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2);
    // The stop's report comes through the event thread: let it arrive before the log is emptied.
    QTRY_VERIFY(calllog::Count(1, 6, m_dev) >= 1);
    calllog::Take(1);
}

void TestDevControlFlow::droppedOrRemovedDeviceEndsItsTalk()
{
    calllog::Take(1);
    QCOMPARE(Kalvo_Client_StartTalk(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 5, m_dev), 1);
    QTRY_VERIFY(Talk("talking") == 1);
    QCOMPARE(m_sim.Control("DROP 0").value(0), QStringLiteral("OK"));
    // The drop is seen by its report: the relogin may bring the link back before a look at its state.
    QTRY_VERIFY_WITH_TIMEOUT(calllog::Count(1, 4, m_dev) >= 1, 10000);
    // The capture ends with it: another device can talk now.
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 20000);
    QCOMPARE(Kalvo_Client_StartTalk(m_spare), 1);
    QTRY_COMPARE(calllog::Count(1, 5, m_spare), 1);
    QTRY_VERIFY(m_sim.Control("TALK 2").value(0).contains("talking=1"));
    QCOMPARE(calllog::Count(1, 6, m_dev), 0);

    QCOMPARE(Kalvo_Client_RemoveDevice(m_spare), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("TALK 2").value(0).contains("talking=0"), 10000);
    // And the microphone is free again.
    QCOMPARE(Kalvo_Client_StartTalk(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 5, m_dev), 2);
    Kalvo_Client_StopTalk(m_dev);
    QTRY_COMPARE(calllog::Count(1, 6, m_dev), 1);
    m_spare = 0;
}

void TestDevControlFlow::rebootAndClock()
{
    calllog::Take(1);
    // The device's clock is three hours off.
    Kalvo_DeviceInfo record;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(m_dev, &record), 1);
    const QDateTime off = QDateTime::currentDateTime().addSecs(3 * 3600);
    const Dusker_Time skewed{off.date().year(), off.date().month(), off.date().day(), 0,
                             off.time().hour(), off.time().minute(), off.time().second(), 0};
    QVERIFY(Dusker_SetSystemDateTime(record.LoginHandle, &skewed));
    auto clockOffset = [this] {
        const QString state = m_sim.Control("STATE 0").value(0);
        const QDateTime device = QDateTime::fromString(state.section("clock=", 1).section(' ', 0, 0), Qt::ISODate);
        return qAbs(device.secsTo(QDateTime::currentDateTime()));
    };
    QVERIFY(clockOffset() > 3600);
    QCOMPARE(Kalvo_Client_SycDeviceTime(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 9, m_dev), 1);
    QCOMPARE(calllog::Take(1, 9)[0].v[2], 1);
    QVERIFY(clockOffset() <= 2);

    Kalvo_Client_SycDeviceTime(m_other);
    QTRY_COMPARE(calllog::Count(1, 9, m_other), 1);
    QCOMPARE(calllog::Take(1, 9)[0].v[2], 0);

    const int reboots = m_sim.Control("STATE 0").value(0).section("reboots=", 1).section(' ', 0, 0).toInt();
    QCOMPARE(Kalvo_Client_RebootDevice(m_dev), 1);
    QTRY_COMPARE(calllog::Count(1, 7, m_dev), 1);
    QCOMPARE(calllog::Take(1, 7)[0].v[2], 1);
    QTRY_COMPARE(m_sim.Control("STATE 0").value(0).section("reboots=", 1).section(' ', 0, 0).toInt(), reboots + 1);
    QTRY_VERIFY_WITH_TIMEOUT(calllog::Count(1, 4, m_dev) >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(calllog::Count(1, 3, m_dev) >= 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 20000);

    for (const int device : {m_other, 31337}) {
        Kalvo_Client_RebootDevice(device);
        QTRY_COMPARE(calllog::Count(1, 7, device), 1);
        QCOMPARE(calllog::Take(1, 7)[0].v[2], 0);
    }
}

void TestDevControlFlow::alarmsArriveInOrder()
{
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 20000);
    calllog::Take(8);
    calllog::Alarms() = 0;
    constexpr int kCount = 1000;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < kCount; ++i)
        m_sim.Control(QStringLiteral("ALARM 0 %1 %2 %3").arg(i % 4).arg(i % 7).arg(i % 2));
    QTRY_COMPARE_WITH_TIMEOUT(int(calllog::Alarms().load()), kCount, 20000);
    const QList<calllog::Call> alarms = calllog::Take(8);
    QCOMPARE(alarms.size(), kCount);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < kCount; ++i) {
        const calllog::Call& c = alarms[i];
        QCOMPARE(c.v[0], qint64(m_dev));
        QCOMPARE(c.v[1], qint64(i % 4));
        QCOMPARE(c.v[3], qint64(i % 2));
        QVERIFY(c.v[2] >= before - 2 && c.v[2] <= after + 2);
    }
    // The kind follows the device's event: the same event, the same kind.
    for (int i = 7; i < kCount; ++i)
        QCOMPARE(alarms[i].code, alarms[i - 7].code);
}

void TestDevControlFlow::floodIsBoundedAndUnInitIsClean()
{
    constexpr int kFlood = 100000;
    constexpr int kBatch = 2000;  // alarms the device writes at once
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    size_t highest = 0;
    int64_t dropped = 0;
    QThread* flood = QThread::create([&] {
        while (!stop.load() && sent.load() < kFlood) {
            m_sim.Control(QStringLiteral("ALARM 0 1 2 1 %1").arg(kBatch));
            sent += kBatch;
        }
    });
    flood->start();
    QElapsedTimer t;
    t.start();
    // Until the last batch has left the device; the relay is still at work then.
    while (sent.load() < kFlood && t.elapsed() < 60000) {
        if (CAlarmHandle::Exists()) {
            highest = std::max(highest, CAlarmHandle::GetInstance()->QueuedCount());
            dropped = CAlarmHandle::GetInstance()->DroppedCount();
        }
        QTest::qWait(2);
    }
    const int pushed = sent.load();
    // The library goes while alarms pour in, and comes back to a working relay.
    Kalvo_Client_UnInit();
    const bool gone = !CAlarmHandle::Exists();
    stop = true;
    flood->wait();
    delete flood;
    QCOMPARE(pushed, kFlood);
    QVERIFY(gone);
    QVERIFY(highest <= CAlarmHandle::kQueueLimit);
    qInfo("%d alarms sent, %lld reported, %lld dropped, queue at most %zu", sent.load(),
          qint64(calllog::Alarms().load()), qint64(dropped), highest);

    Start();
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 20000);
    calllog::Take(8);
    calllog::Alarms() = 0;
    // The login sets up the device's alarm channel just after it: ask until one comes.
    QTRY_VERIFY_WITH_TIMEOUT((m_sim.Control("ALARM 0 3 1 1"), calllog::Alarms().load() > 0), 10000);
    QCOMPARE(calllog::Take(8).value(0).v[1], qint64(3));
    QVERIFY(CAlarmHandle::Exists());
}

QTEST_MAIN(TestDevControlFlow)
#include "tst_devcontrolflow.moc"
