/*
 * Exercises the CCallbackCenter singleton and the records it hands about, PlayWndInfo and
 * ClientMessage. Events come back in the order they were pushed; requests are filed under ids
 * counted from 1 and can be taken once; window records are found by number, by device and channel,
 * or by a walk over all live ones. The cases reach the hub through GetInstance, and cleanup
 * destroys it after each, so ids, windows and queue start afresh. Two cases work on a single
 * record or message without the hub.
 */
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <thread>
#include <vector>

#include "ccallbackcenter.h"

namespace {
ClientMessage Event(int code)
{
    ClientMessage m;
    m.w[0] = code;
    m.w[1] = kKindNotify;
    return m;
}
}  // namespace

class TestCCallbackCenter : public QObject
{
    Q_OBJECT
private slots:
    // Also runs after the two cases that never ask for a hub, so destroying must cope with there
    // being none.
    void cleanup() { CCallbackCenter::DestroyInstance(); }
    void eventQueueKeepsArrivalOrder();
    void requestRegistry();
    void windowRecords();
    void resetKeepsIdentity();
    void fireWithoutCallback();
    void concurrentWindowUse();
    void textAreaIsBounded();
};

void TestCCallbackCenter::eventQueueKeepsArrivalOrder()
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    ClientMessage out;
    QCOMPARE(hub->TakeFirstEvent(out), -1);
    // The codes are out of order on purpose of the check: a queue sorted by code, or one read from
    // the wrong end, would fail.
    for (int code : {30, 10, 20})
        hub->PushEvent(Event(code));
    for (int code : {30, 10, 20}) {
        QCOMPARE(hub->TakeFirstEvent(out), 0);
        QCOMPARE(out.Code(), code);
    }
    QCOMPARE(hub->TakeFirstEvent(out), -1);
}

void TestCCallbackCenter::requestRegistry()
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    ClientMessage a, b, out;
    a.w[4] = 11;
    // The hub writes the id into the caller's message as well as into its own entry, so a and b
    // can be asked for their ids right after.
    hub->RegisterRequest(a);
    hub->RegisterRequest(b);
    QCOMPARE(a.Id(), 1);
    QCOMPARE(b.Id(), 2);
    QCOMPARE(hub->TakeRequest(99, out), -1);
    QCOMPARE(hub->TakeRequest(1, out), 0);
    QCOMPARE(out.w[4], 11);
    QCOMPARE(out.Id(), 1);
    // The first take removed the entry, so the same id can't be answered twice.
    QCOMPARE(hub->TakeRequest(1, out), -1);

    // A new hub starts counting again.
    CCallbackCenter::DestroyInstance();
    ClientMessage c;
    CCallbackCenter::GetInstance()->RegisterRequest(c);
    QCOMPARE(c.Id(), 1);
}

void TestCCallbackCenter::windowRecords()
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    // A new hub already has live windows 0 to 255. Numbers beyond that give null until a window is
    // created for them.
    for (int n : {0, 255})
        QVERIFY(hub->GetLiveWnd(n));
    QVERIFY(!hub->GetLiveWnd(300));
    QVERIFY(!hub->FindPlaybackWnd(-1));
    QVERIFY(!hub->FindPlaybackWnd(256));

    PlayWndInfo* five = hub->GetLiveWnd(5);
    five->SetState(PlayWndInfo::kLive);
    five->SetDeviceId(9);
    five->SetChannel(2);
    // Window 5 exists, so creating it again sets the handle only: the record keeps its address,
    // and pointers held elsewhere stay good, and its device and channel stay too.
    hub->CreateLiveWnd(0x1234, 5);
    QCOMPARE(hub->GetLiveWnd(5), five);
    QCOMPARE(five->GetWindowHandle(), intptr_t(0x1234));
    QCOMPARE(five->GetDeviceId(), 9);

    hub->CreateLiveWnd(0x99, 300);
    QVERIFY(hub->GetLiveWnd(300));
    hub->CreatePlaybackWnd(0x77, 256);
    QCOMPARE(hub->FindPlaybackWnd(256)->GetWindowNumber(), 256);
    QCOMPARE(hub->FindPlaybackWnd(256)->GetSpeed(), 1024);

    QCOMPARE(hub->FindLiveWndByChannel(9, 2), five);
    QVERIFY(!hub->FindLiveWndByChannel(9, 3));

    int count = 0;
    int last = -1;
    // The position of the walk is kept in the hub, as NextLiveWnd takes no argument. It goes up by
    // number and covers the 256 first windows and number 300, which makes 257.
    for (PlayWndInfo* w = hub->FirstLiveWnd(); w; w = hub->NextLiveWnd()) {
        QVERIFY(w->GetWindowNumber() > last);
        last = w->GetWindowNumber();
        ++count;
    }
    QCOMPARE(count, 257);
    QVERIFY(!hub->NextLiveWnd());
}

void TestCCallbackCenter::resetKeepsIdentity()
{
    PlayWndInfo w(7);
    w.SetWindowHandle(0x55);
    w.SetStream(1);
    w.SetState(PlayWndInfo::kDevicePlayback);
    w.SetSpeed(4096);
    w.SetDeviceId(3);
    w.SetRecording(true);
    // Handle, number and stream outlive a reset. Speed goes back to 1024, the value of a new
    // record, and state, device and recording are cleared.
    w.Reset();
    QCOMPARE(w.GetWindowHandle(), intptr_t(0x55));
    QCOMPARE(w.GetWindowNumber(), 7);
    QCOMPARE(w.GetStream(), 1);
    QCOMPARE(w.GetSpeed(), 1024);
    QCOMPARE(w.GetState(), 0);
    QCOMPARE(w.GetDeviceId(), 0);
    QVERIFY(!w.GetRecording());
}

void TestCCallbackCenter::fireWithoutCallback()
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    QCOMPARE(hub->FireCallback(3, 18, 1, 2, 3), 0);
    // A lambda without captures is needed to convert to the plain callback pointer, so base
    // reaches it through the user pointer. The call below gives 3 * 100 + 18 + 5 + 1000 = 1323.
    static int base = 1000;
    hub->SetUserCallback([](int32_t t, int32_t c, intptr_t v1, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                            void* user) -> int { return int(t * 100 + c + v1 + *static_cast<int*>(user)); },
                         &base);
    QCOMPARE(hub->FireCallback(3, 18, 5), 1323);
}

void TestCCallbackCenter::concurrentWindowUse()
{
    // Callers, the event thread and the tour thread use the records at once.
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([hub, t] {
            for (int i = 0; i < 2000; ++i) {
                // 7 and 256 have no common factor, so each thread passes through all 256 windows
                // and the threads keep meeting on the same records.
                const int n = (i * 7 + t) % 256;
                PlayWndInfo* w = hub->GetLiveWnd(n);
                w->SetDeviceId(t);
                w->SetState(PlayWndInfo::kLive);
                if (i % 50 == 0)
                    w->Reset();
                hub->FindLiveWndByChannel(t, 0);
                if (t == 0 && i % 100 == 0)
                    hub->CreatePlaybackWnd(i, 256 + (i / 100) % 64);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    // The threads compare nothing themselves. The case shows its worth by ending without a crash
    // or a sanitizer report; window 256 was created by thread 0 at i = 0.
    QVERIFY(hub->FindPlaybackWnd(256));
}

void TestCCallbackCenter::textAreaIsBounded()
{
    ClientMessage m;
    const QByteArray fits(511, 'a');
    const QByteArray tooLong(512, 'b');
    QVERIFY(m.SetText(56, fits.constData()));
    QCOMPARE(m.TextLength(56), size_t(511));
    QVERIFY(!m.SetText(56, tooLong.constData()));
    QCOMPARE(m.TextLength(56), size_t(511));  // left as it was
    // The text area ends at byte 568. From byte 56 that leaves 512 bytes, 511 characters and the
    // end mark; from byte 312 it leaves 256, so 255 characters fit.
    QVERIFY(m.SetText(312, QByteArray(255, 'c').constData()));
    QVERIFY(!m.SetText(312, QByteArray(256, 'c').constData()));
    QVERIFY(!m.SetText(40, "x"));
    // Word 142 starts at byte 568, right behind the text area, so a write past the end would show
    // here. The refused offset 40 lies in front of the area.
    QCOMPARE(m.w[142], 0);
}

QTEST_GUILESS_MAIN(TestCCallbackCenter)
#include "tst_ccallbackcenter.moc"
