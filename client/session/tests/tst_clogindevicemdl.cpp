// The login module's queue rules and its handling of the device library's callbacks,
// stepped by hand: its threads do not run here.
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "csessionstate.h"
#include "cdeviceinfomanager.h"
#include "clogindevicemdl.h"
#include "testmodules.h"

namespace {
QByteArray DeviceAlarmData(int channel, int event, int status, const QDateTime& when, int size)
{
    CLoginDeviceMdl::DeviceAlarm a{channel,           event,
                                   status,            when.date().year(),
                                   when.date().month(), when.date().day(),
                                   0,                 when.time().hour(),
                                   when.time().minute(), when.time().second()};
    QByteArray data(size, 'x');
    std::memcpy(data.data(), &a, std::min<size_t>(sizeof a, size_t(size)));
    return data;
}
}  // namespace

class TestCLoginDeviceMdl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void queueRules();
    void alarmData_data();
    void alarmData();
    void disconnectCallback();

private:
    QTemporaryDir m_home;
    CInboxModule* m_upper = nullptr;
    CLoginDeviceMdl* m_module = nullptr;
    int32_t m_deviceId = 0;
    static constexpr int32_t kHandle = 41;
};

void TestCLoginDeviceMdl::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    // The module's messages to the upper layer land in the inbox.
    m_upper = new CInboxModule(nullptr);
    m_module = new CLoginDeviceMdl(m_upper, false);

    Kalvo_DeviceInfo d;
    std::strcpy(d.Name, "alarming");
    std::strcpy(d.Address, "127.0.0.1");
    QVERIFY(CDeviceInfoManager::GetInstance()->AddDevice(&d));
    m_deviceId = d.ID;
    QVERIFY(m_deviceId > 0);
    Kalvo_DeviceInfo* record = CDeviceInfoManager::GetInstance()->AcquireDevice(m_deviceId);
    CDeviceInfoManager::GetInstance()->UpdateRecord(record, [](Kalvo_DeviceInfo& r) { r.LoginHandle = kHandle; });
    record->Release();
}

void TestCLoginDeviceMdl::cleanupTestCase()
{
    delete m_module;
    delete m_upper;
}

void TestCLoginDeviceMdl::queueRules()
{
    CLoginDeviceMdl& m = *m_module;
    // Ids without a device record: a pass takes them and drops them.
    m.PushReloginQueue(901);
    m.PushLoginQueue(902);
    m.PushReloginQueue(903);
    m.PushLoginQueue(904);
    // Queueing again moves an id to the back of the named queue and out of the other.
    m.PushLoginQueue(901);
    m.PushLoginQueue(902);
    m.PushReloginQueue(904);
    QCOMPARE(m.LoginQueue(), (QList<int32_t>{901, 902}));
    QCOMPARE(m.ReloginQueue(), (QList<int32_t>{903, 904}));

    // The priority queue is served first.
    m.ReloginPass();
    QCOMPARE(m.LoginQueue(), (QList<int32_t>{902}));
    m.PushReloginQueue(905);
    m.ReloginPass();
    QCOMPARE(m.LoginQueue(), QList<int32_t>{});
    QCOMPARE(m.ReloginQueue(), (QList<int32_t>{903, 904, 905}));
    m.ReloginPass();
    QCOMPARE(m.ReloginQueue(), (QList<int32_t>{904, 905}));
    m.ReloginPass();
    m.ReloginPass();
    m.ReloginPass();
    QVERIFY(m.LoginQueue().isEmpty() && m.ReloginQueue().isEmpty());
}

void TestCLoginDeviceMdl::alarmData_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("reported");
    QTest::newRow("device record") << int(kHandle) << 172 << true;
    QTest::newRow("just the alarm head") << int(kHandle) << 40 << true;
    QTest::newRow("longer than the record keeps") << int(kHandle) << 1000 << true;
    QTest::newRow("shorter than the alarm head") << int(kHandle) << 39 << false;
    QTest::newRow("empty") << int(kHandle) << 0 << false;
    QTest::newRow("unknown login") << 9999 << 172 << false;
    QTest::newRow("no login") << 0 << 172 << false;
}

void TestCLoginDeviceMdl::alarmData()
{
    QFETCH(int, handle);
    QFETCH(int, size);
    QFETCH(bool, reported);
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 6));
    const QByteArray data = DeviceAlarmData(3, 4, 1, when, size);
    CLoginDeviceMdl::OnMessage(handle, 2, size ? data.constData() : nullptr, size,
                               reinterpret_cast<intptr_t>(m_module));
    QCOMPARE(m_module->PendingAlarms(), size_t(reported ? 1 : 0));
    QCOMPARE(m_module->AlarmPass(), reported);
    ModuleMessage out;
    QCOMPARE(m_upper->TakeNextMessage(out), reported);
    if (!reported)
        return;
    QCOMPARE(out.Code(), 2);
    QCOMPARE(out.Kind(), int(kKindNotify));
    QCOMPARE(out.Target(), int(kModuleUpper));
    QCOMPARE(out.w[10], m_deviceId);
    QCOMPARE(out.w[4], 3);
    QCOMPARE(out.w[5], 2);
    QCOMPARE(out.w[6], 1);
    QCOMPARE(qint64(out.w[11]), when.toSecsSinceEpoch());
}

void TestCLoginDeviceMdl::disconnectCallback()
{
    const intptr_t self = reinterpret_cast<intptr_t>(m_module);
    ModuleMessage out;
    // Devices that are not logged in carry handle 0; a report for 0 must not pick one.
    CLoginDeviceMdl::OnDisConnect(0, 0, self);
    CLoginDeviceMdl::OnDisConnect(0, 9999, self);
    QVERIFY(!m_upper->TakeNextMessage(out));

    CSessionState::GetInstance()->SetDeviceLinkState(m_deviceId, 2);
    CLoginDeviceMdl::OnDisConnect(0, kHandle, self);
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(m_deviceId), 3);
    QVERIFY(m_upper->TakeNextMessage(out));
    QCOMPARE(out.Code(), 1);
    QCOMPARE(out.w[10], m_deviceId);
    QCOMPARE(out.w[11], kHandle);
    QCOMPARE(out.Sender(), int(kModuleLogin));
    QCOMPARE(out.Target(), int(kModuleUpper));
}

QTEST_GUILESS_MAIN(TestCLoginDeviceMdl)
#include "tst_clogindevicemdl.moc"
