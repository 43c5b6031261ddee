// Healthy devices beside devices whose addresses answer no handshake (a remote site's
// switch down): they log in as they do alone, and one whose link drops among them is
// logged in again once its address answers, whatever the others' connects wait for.
// Each is compared with the same devices alone in the same run.
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdevsim.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "testhome.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
constexpr int kDevices = 200;  // every other one unreachable
// What a login may take beyond the same logins alone: a machine under load slows both
// runs alike, while a login held behind an unreachable device's connect waits its
// whole connect (ten seconds).
constexpr qint64 kMarginMs = 2000;

QMutex g_lock;
QElapsedTimer g_clock;
QHash<qint64, qint64> g_loginAt;  // device id: when it was last logged in
QHash<qint64, qint64> g_addedAt;  // device id: when its add began

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 1 && code == 3 && v3 > 0) {
        QMutexLocker l(&g_lock);
        g_loginAt[v1] = g_clock.elapsed();
    }
    return 0;
}

// The longest of these devices' waits from their adds to their logins; -1 while one
// has not logged in. (Not the time of the last login: adding twice the devices takes
// twice as long, on a slow build most of all.)
qint64 LongestWait(const QList<int>& ids)
{
    QMutexLocker l(&g_lock);
    qint64 longest = 0;
    for (int id : ids) {
        const auto it = g_loginAt.constFind(id);
        if (it == g_loginAt.cend())
            return -1;
        longest = std::max(longest, *it - g_addedAt.value(id));
    }
    return longest;
}

bool Unhealthy(int index)
{
    return index % 2 == 0;
}

}  // namespace

class TestLoginBeside : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void healthyLogInAsIfAlone();

private:
    // The library started with no device stored, then these of the fleet added; their
    // ids, in the same order.
    QList<int> StartWith(const QList<int>& indices);
    QString Name(int index) const { return QStringLiteral("beside%1").arg(index); }

    QTemporaryDir m_home;
    CDevSim m_sim;
};

void TestLoginBeside::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    for (int i = 0; i < kDevices; ++i) {
        SSimDeviceConfig d =
            SimDevice(Name(i), QStringLiteral("127.0.%1.%2").arg(12 + i / 250).arg(1 + i % 250), kDevicePassword);
        d.analog = 1;
        fleet.devices.append(d);
    }
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestLoginBeside::cleanupTestCase()
{
    m_sim.Stop();
}

void TestLoginBeside::cleanup()
{
    Kalvo_Client_UnInit();
}

QList<int> TestLoginBeside::StartWith(const QList<int>& indices)
{
    QList<int> ids;
    Kalvo_Client_UnInit();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1 ||
        !CClientContext::GetInstance()->WaitForLoader(10000))
        return ids;
    // A run before left the same devices stored, by other ids.
    Kalvo_Client_RemoveAllDevice();
    {
        QMutexLocker l(&g_lock);
        g_loginAt.clear();
        g_addedAt.clear();
        g_clock.start();
    }
    for (int i : indices) {
        const QByteArray address = m_sim.DeviceAddress(i).toLatin1();
        const QByteArray name = Name(i).toLatin1();
        const qint64 adding = g_clock.elapsed();
        const int id = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(i), "admin", kDevicePassword,
                                                  0, name.constData(), 0);
        if (id <= 0)
            return {};
        QMutexLocker l(&g_lock);
        g_addedAt[id] = adding;
        ids.append(id);
    }
    return ids;
}

void TestLoginBeside::healthyLogInAsIfAlone()
{
    QList<int> healthy, all;
    for (int i = 0; i < kDevices; ++i) {
        all.append(i);
        if (!Unhealthy(i))
            healthy.append(i);
    }
    const QList<int> alone = StartWith(healthy);
    QCOMPARE(alone.size(), healthy.size());
    QTRY_VERIFY_WITH_TIMEOUT(LongestWait(alone) >= 0, 60000);
    const qint64 aloneMs = LongestWait(alone);

    for (int i = 0; i < kDevices; ++i)
        if (Unhealthy(i))
            QCOMPARE(m_sim.Control(QStringLiteral("UNREACHABLE %1 on").arg(Name(i))).value(0), QStringLiteral("OK"));
    const QList<int> ids = StartWith(all);
    QCOMPARE(ids.size(), kDevices);
    QList<int> beside;
    for (int i = 0; i < kDevices; ++i)
        if (!Unhealthy(i))
            beside.append(ids[i]);
    QTRY_VERIFY_WITH_TIMEOUT(LongestWait(beside) >= 0, 60000);
    const qint64 besideMs = LongestWait(beside);
    qInfo("%d healthy devices: the longest wait from an add to its login %lld ms alone, %lld ms beside %d unreachable",
          int(healthy.size()), aloneMs, besideMs, kDevices - int(healthy.size()));
    QVERIFY2(besideMs <= std::max(2 * aloneMs, aloneMs + kMarginMs), qPrintable(QString::number(besideMs)));
    // The unreachable ones are being tried meanwhile.
    for (int i = 0; i < kDevices; i += 2 * 10)
        QTRY_VERIFY_WITH_TIMEOUT(HandshakesWaiting(m_sim.DeviceAddress(i).toLatin1(), m_sim.DevicePort(i)) > 0, 30000);

    // A healthy device's link drops: its address answers no handshake either, until it
    // comes back.
    const int back = 1;
    const int backId = ids[back];
    CSessionState* state = CSessionState::GetInstance();
    const QByteArray address = m_sim.DeviceAddress(back).toLatin1();
    QCOMPARE(m_sim.Control(QStringLiteral("UNREACHABLE %1 on").arg(Name(back))).value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(state->GetDeviceLinkState(backId) != CSessionState::kLinkOnline, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(HandshakesWaiting(address, m_sim.DevicePort(back)) > 0, 30000);
    const qint64 rest = CCallbackCenter::GetInstance()->GetLogicMdl()->Login()->ShortLinkRest(backId).count();
    QElapsedTimer returned;
    returned.start();
    QCOMPARE(m_sim.Control(QStringLiteral("UNREACHABLE %1 off").arg(Name(back))).value(0), QStringLiteral("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(state->GetDeviceLinkState(backId), int(CSessionState::kLinkOnline), 60000);
    const qint64 backMs = returned.elapsed();
    qInfo("logged in again %lld ms after its address answered (its rest %lld ms)", backMs, rest);
    // Its connect under way sees the handshake at the next try of the kernel (at most two
    // seconds later), then its login; a margin for a loaded machine besides.
    QVERIFY2(backMs <= rest + 2000 + kMarginMs, qPrintable(QString::number(backMs)));

    for (int i = 0; i < kDevices; ++i)
        if (Unhealthy(i))
            QCOMPARE(m_sim.Control(QStringLiteral("UNREACHABLE %1 off").arg(Name(i))).value(0), QStringLiteral("OK"));
}

QTEST_GUILESS_MAIN(TestLoginBeside)
#include "tst_loginbeside.moc"
