// Firmware upgrade requests, alone and in a batch, through the spine.
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include "../../session/tests/testmodules.h"
#include "ccallbackcenter.h"
#include "clogicmdl.h"
#include "kalvo_client.h"

namespace {

// Set by the override while the library starts up, so it is null before initTestCase has run. The
// cases read the requests that reach the module from it.
CInboxModule* g_configure = nullptr;

// Filled on the library's side and read by the test, hence the lock. The count is raised after the
// call was appended, so whoever acquires it finds the entry in the list.
struct Ends
{
    QMutex lock;
    QList<QList<qint64>> calls;
    QSemaphore count;
    QSemaphore single;
};
Ends g_ends;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6,
            void*)
{
    // An upgrade callback for device 7 ends the wait in the single case. Device -1 marks the end
    // of a batch; those of the batch's own devices are not recorded.
    if (type == 4 && code == 6 && v1 == 7)
        g_ends.single.release();
    if (type == 4 && code == 6 && v1 == -1) {
        QMutexLocker l(&g_ends.lock);
        g_ends.calls.append({v1, v2, v3, v4, v5, v6});
        g_ends.count.release();
    }
    return 0;
}

void Progress(int device, int mode, int state)
{
    ClientMessage m;
    m.w[0] = 28;
    m.w[1] = kKindNotify;
    m.w[10] = device;
    m.w[4] = mode;
    m.w[6] = state;
    // Goes through the hub's queue, so the library's event thread handles it as it would a real
    // report.
    CCallbackCenter::GetInstance()->PushEvent(m);
}

}  // namespace

class TestCConfigureHandle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void singleUpgrade();
    void batchGoesOnAfterFailure();

private:
    QTemporaryDir m_home;
};

void TestCConfigureHandle::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    // Must come before the start below, which builds the modules and so calls this function.
    CLogicMdl::SetModuleOverride(kModuleConfigure, [](CProcessBase* r) { return g_configure = new CInboxModule(r); });
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
}

void TestCConfigureHandle::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    CLogicMdl::ClearModuleOverrides();
}

void TestCConfigureHandle::singleUpgrade()
{
    QCOMPARE(Kalvo_Client_StartDeviceUpgrade(7, "/fw/image.bin", 3, 1), 1);
    ModuleMessage m;
    QVERIFY(g_configure->Next(m));
    QCOMPARE(m.Code(), 268);
    QCOMPARE(m.Kind(), int(kKindRequest));
    QCOMPARE(m.w[10], 7);
    QCOMPARE(m.w[4], 3);
    QCOMPARE(m.w[5], 1);
    QCOMPARE(QByteArray(m.Text(56)), QByteArray("/fw/image.bin"));

    // A path that does not fit is refused, not cut.
    QCOMPARE(Kalvo_Client_StartDeviceUpgrade(7, QByteArray(600, 'x').constData(), 0, 0), -1);
    // Neither refused call may send anything. A request from one of them would lie ahead of the
    // marker in the inbox and show device 7 instead of 8.
    QCOMPARE(Kalvo_Client_StartDeviceUpgrade(7, nullptr, 0, 0), -1);
    // The end of a single upgrade starts nothing: the next request seen is our own marker.
    Progress(7, 1, 1);
    // Waits until the end of the upgrade has been reported; only then does the marker follow.
    QVERIFY(g_ends.single.tryAcquire(1, 5000));
    QCOMPARE(Kalvo_Client_StartDeviceUpgrade(8, "/marker", 0, 0), 1);
    QVERIFY(g_configure->Next(m));
    QCOMPARE(m.w[10], 8);
}

void TestCConfigureHandle::batchGoesOnAfterFailure()
{
    const int32_t devices[] = {1, 2, 3};
    QCOMPARE(Kalvo_Client_StartDeviceBatchUpgrade("/fw/batch.bin", 9, devices, 3), 1);
    // An empty list is refused and leaves the running batch as it is, as the requests for devices
    // 2 and 3 show.
    QCOMPARE(Kalvo_Client_StartDeviceBatchUpgrade("/fw/batch.bin", 9, devices, 0), -1);
    ModuleMessage m;
    QVERIFY(g_configure->Next(m));
    QCOMPARE(m.w[10], 1);
    // Word 5 is 2 for a batch and, in the case above, 1 for a single upgrade. Progress sends the
    // batch's 2 back in word 4.
    QCOMPARE(m.w[5], 2);

    Progress(1, 2, 3);  // a stage: no next device yet
    Progress(1, 2, 1);  // done
    QVERIFY(g_configure->Next(m));
    QCOMPARE(m.w[10], 2);
    QCOMPARE(m.w[4], 9);
    QCOMPARE(QByteArray(m.Text(56)), QByteArray("/fw/batch.bin"));
    Progress(2, 2, 0);  // failed: the batch goes on
    QVERIFY(g_configure->Next(m));
    QCOMPARE(m.w[10], 3);
    Progress(3, 2, 1);
    QVERIFY(g_ends.count.tryAcquire(1, 5000));
    QMutexLocker l(&g_ends.lock);
    // The batch reports its own end once device 3 is done, with -1 in place of a device. The lock
    // is needed because the callback appends on another thread.
    QCOMPARE(g_ends.calls.last(), (QList<qint64>{-1, 2, 0, 0, 0, -1}));
}

QTEST_GUILESS_MAIN(TestCConfigureHandle)
#include "tst_cconfigurehandle.moc"
