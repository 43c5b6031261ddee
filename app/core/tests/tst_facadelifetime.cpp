// The facade goes while library threads call back into it: nothing reaches a
// receiver once it has gone, and nothing touches it after Kalvo_Client_UnInit.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "cgloballogic.h"
#include "corekit.h"

// The slots run in declaration order and share one home directory: the first test sets it up, and
// the second starts the library again without calling UseHome() itself.
class TestFacadeLifetime : public QObject
{
    Q_OBJECT
private slots:
    void callbacksFromEightThreadsWhileTheFacadeGoes();
    void aSecondFacadeStartsTheLibraryAgain();

private:
    QTemporaryDir m_home;
};

void TestFacadeLifetime::callbacksFromEightThreadsWhileTheFacadeGoes()
{
    QVERIFY(corekit::UseHome(m_home));
    CGlobalLogic* logic = CGlobalLogic::instance();
    QVERIFY(corekit::LogIn(logic));
    const int device = logic->addDevice(0, 0, "127.0.0.1", 9, QString(), "admin", "pw", "Door", 0);
    QVERIFY(device > 0);
    Kalvo_DeviceInfo record;
    QCOMPARE(logic->getDeviceInfo(device, &record), 1);

    // These are declared before receiver, so receiver is destroyed first and its connections end
    // while the counters the lambdas refer to still exist.
    std::atomic<int> received{0};
    std::atomic<bool> gone{false};
    std::atomic<int> afterGone{0};
    QObject receiver;
    for (auto signal : {&CGlobalLogic::updateDeviceInfo}) {
        connect(logic, signal, &receiver, [&](Kalvo_DeviceInfo) {
            ++received;
            if (gone.load())
                ++afterGone;
        });
    }
    connect(logic, &CGlobalLogic::playbackFastedSpeed, &receiver, [&](int) {
        ++received;
        if (gone.load())
            ++afterGone;
    });

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // The threads go on passing this address after destroy(), which is the case under test.
    void* const user = logic;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!stop.load()) {
                // Four threads, those with even i, go through the library, and the other four call
                // the callback directly.
                if (i % 2 == 0) {
                    // The library's own road: an edit reports (1, 1) on the caller's thread.
                    Kalvo_Client_EditDevice(device, &record);
                } else {
                    CGlobalLogic::messageCallback(3, 16, 0, 0, 2, 0, 0, 0, user);
                    CGlobalLogic::messageCallback(1, 1, device, 0, 1, 0, 0, 0, user);
                }
            }
        });
    }
    // Waits until signals are really flowing, so that destroy() runs in the middle of the
    // callbacks.
    QTRY_VERIFY(received.load() > 50);
    CGlobalLogic::destroy();
    // Set only once destroy() has returned, so a signal delivered during the teardown does not
    // count as late.
    gone = true;
    QVERIFY(!CGlobalLogic::current());
    // Whatever was still queued for the facade went with it.
    QElapsedTimer t;
    // Runs the event loop for 200 ms with the threads still calling, so that a late delivery would
    // show up in afterGone.
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents();
    stop = true;
    for (std::thread& th : threads)
        th.join();
    // Delivers whatever the threads queued just before they stopped, so the final count covers it
    // too.
    QCoreApplication::processEvents();
    QCOMPARE(afterGone.load(), 0);
}

void TestFacadeLifetime::aSecondFacadeStartsTheLibraryAgain()
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    QVERIFY(corekit::LogIn(logic));
    QSignalSpy fast(logic, &CGlobalLogic::playbackFastedSpeed);
    // The thread has ended before wait() begins, and wait() needs a new emission, so the signal
    // must come through this thread's event loop rather than straight from the calling thread.
    std::thread([logic] { CGlobalLogic::messageCallback(3, 16, 0, 0, 4, 0, 0, 0, logic); }).join();
    QVERIFY(fast.wait(5000));
    CGlobalLogic::destroy();
}

QTEST_GUILESS_MAIN(TestFacadeLifetime)
#include "tst_facadelifetime.moc"
