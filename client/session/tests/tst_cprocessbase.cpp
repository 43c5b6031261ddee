/*
 * Tests how a module queues messages, hands them to a handler by kind, answers requests and pairs
 * responses with the requests it sent. The recording module is the one under test and an inbox
 * module stands as its parent, where answers and sent requests arrive. Most cases start the
 * module's thread and wait on semaphores; stopping the thread before the final checks makes sure
 * that nothing is still under way.
 */
#include <QSemaphore>
#include <QTest>

#include <vector>

#include "cprocessbase.h"
#include "testmodules.h"

namespace {

// A running module whose handlers record what they saw.
class CRecordingModule : public CProcessBase
{
public:
    explicit CRecordingModule(CProcessBase* parent)
        : CProcessBase(parent, false)
    {
    }
    int requestResult = 0;
    QSemaphore handled;
    QSemaphore entered;
    // When set, OnRequest waits here after it has released entered, so a test can keep the handler
    // busy for as long as it likes.
    QSemaphore* block = nullptr;
    QMutex lock;
    std::vector<std::pair<ModuleMessage, ModuleMessage>> responses;
    std::vector<ModuleMessage> notifications;
    int requests = 0;

    int OnRequest(ModuleMessage&) override
    {
        entered.release();
        if (block)
            block->acquire();
        {
            QMutexLocker l(&lock);
            ++requests;
        }
        // Released before the result is returned, so a waiter can wake before any answer has been
        // sent; a test that expects no answer must stop the thread first.
        handled.release();
        return requestResult;
    }
    int OnNotify(ModuleMessage& m) override
    {
        QMutexLocker l(&lock);
        notifications.push_back(m);
        handled.release();
        return 0;
    }
    int OnResponse(ModuleMessage& response, ModuleMessage& request) override
    {
        QMutexLocker l(&lock);
        responses.emplace_back(response, request);
        handled.release();
        return 0;
    }
};

ModuleMessage Request(int code)
{
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kKindRequest;
    return m;
}

}  // namespace

class TestCProcessBase : public QObject
{
    Q_OBJECT
private slots:
    void nonZeroRequestResultIsAnswered();
    void responsesMatchTheirRequests();
    void parkedMessages();
    void unknownKindIsDropped();
    void stopWaitsBoundedForBusyHandler();
    void sendWithoutTargetFails();
    void makeResponseCarriesPointers();
};

void TestCProcessBase::nonZeroRequestResultIsAnswered()
{
    CInboxModule parent(nullptr);
    CRecordingModule module(&parent);
    module.requestResult = -3;
    module.StartThread(QThread::InheritPriority);

    ModuleMessage m = Request(263);
    m.w[2] = 77;
    m.w[ModuleMessage::kSenderWord] = kModuleUpper;
    m.w[ModuleMessage::kTargetWord] = kModuleConfigure;
    module.PushMessage(m);

    ModuleMessage answer;
    QVERIFY(parent.Next(answer));
    QCOMPARE(answer.Kind(), int(kKindAnswer));
    QCOMPARE(answer.w[0], 263);
    QCOMPARE(answer.w[2], 77);
    QCOMPARE(answer.w[3], -3);
    QCOMPARE(answer.Sender(), int(kModuleConfigure));
    QCOMPARE(answer.Target(), int(kModuleUpper));

    // A zero result sends nothing.
    module.requestResult = 0;
    module.PushMessage(m);
    // Two permits, one for the request answered with -3 and one for this second push.
    QVERIFY(module.handled.tryAcquire(2, 5000));
    QVERIFY(module.StopThread());
    QVERIFY(!parent.TakeNextMessage(answer));
}

void TestCProcessBase::responsesMatchTheirRequests()
{
    CInboxModule peer(nullptr);
    CRecordingModule module(&peer);
    module.StartThread(QThread::InheritPriority);

    ModuleMessage first = Request(202);
    first.w[4] = 1;
    ModuleMessage second = Request(202);
    second.w[4] = 2;
    QCOMPARE(module.SendModuleMessage(first), 0);
    QCOMPARE(module.SendModuleMessage(second), 0);
    // Sending writes the id into the caller's message, counting from 1 for this module.
    QCOMPARE(first.Id(), 1);
    QCOMPARE(second.Id(), 2);

    ModuleMessage got1, got2;
    QVERIFY(peer.Next(got1));
    QVERIFY(peer.Next(got2));
    // Answer in the opposite order, the second answer twice.
    ModuleMessage r2, r1;
    CProcessBase::MakeResponse(got2, r2, 5);
    CProcessBase::MakeResponse(got1, r1, 6);
    module.PushMessage(r2);
    // The first r2 uses up its pending request, so the repeat finds none and reaches no handler.
    // It is queued before r1, so it has been dealt with once the second handler call is over.
    module.PushMessage(r2);
    module.PushMessage(r1);
    QVERIFY(module.handled.tryAcquire(2, 5000));
    QVERIFY(module.StopThread());

    QMutexLocker l(&module.lock);
    QCOMPARE(module.responses.size(), size_t(2));
    QCOMPARE(module.responses[0].first.w[3], 5);
    QCOMPARE(module.responses[0].second.w[4], 2);
    QCOMPARE(module.responses[1].first.w[3], 6);
    QCOMPARE(module.responses[1].second.w[4], 1);
    QCOMPARE(module.PendingCount(), size_t(0));
}

void TestCProcessBase::parkedMessages()
{
    CInboxModule module(nullptr);
    ModuleMessage a, b, c, out;
    b.w[4] = 42;
    // Parking returns a number from 1 upward; taking by that number removes the message, so the
    // second take of 2 gives -1.
    QCOMPARE(module.ParkMessage(a), 1);
    QCOMPARE(module.ParkMessage(b), 2);
    QCOMPARE(module.ParkMessage(c), 3);
    QCOMPARE(module.TakeParkedMessage(2, out), 0);
    QCOMPARE(out.w[4], 42);
    QCOMPARE(module.TakeParkedMessage(2, out), -1);
}

void TestCProcessBase::unknownKindIsDropped()
{
    CInboxModule parent(nullptr);
    CRecordingModule module(&parent);
    ModuleMessage m;
    m.w[1] = 5;
    module.PushMessage(m);
    // The thread is not started, so the queue is worked here by hand: the dropped message still
    // counts as processed, and false then means an empty queue.
    QVERIFY(module.ProcessOneMessage());
    QVERIFY(!module.ProcessOneMessage());
    QMutexLocker l(&module.lock);
    QCOMPARE(module.requests + int(module.notifications.size() + module.responses.size()), 0);
}

void TestCProcessBase::stopWaitsBoundedForBusyHandler()
{
    QSemaphore gate;
    CRecordingModule module(nullptr);
    module.block = &gate;
    module.StartThread(QThread::InheritPriority);
    module.PushMessage(Request(1));
    QVERIFY(module.entered.tryAcquire(1, 5000));
    // The handler holds on until the gate opens; a bounded stop gives up.
    QVERIFY(!module.StopThread(100));
    QVERIFY(module.isRunning());
    gate.release();
    // The stop that gave up still stands: once the handler returns, the thread ends without a
    // second StopThread.
    QVERIFY(module.wait(5000));
    QCOMPARE(module.requests, 1);
}

void TestCProcessBase::sendWithoutTargetFails()
{
    CRecordingModule module(nullptr);
    ModuleMessage m = Request(1);
    QCOMPARE(module.SendModuleMessage(m), -1);
    // A request that could not be sent must not stay behind waiting for a response.
    QCOMPARE(module.PendingCount(), size_t(0));
}

void TestCProcessBase::makeResponseCarriesPointers()
{
    int buffer = 0;
    ModuleMessage request = Request(263);
    request.SetPointer(8, &buffer);
    ModuleMessage response;
    CProcessBase::MakeResponse(request, response, 1);
    QCOMPARE(response.PointerAs<int>(8), &buffer);
    // Pointers travel beside the words, so slot 8 holds the address while word 8 stays 0.
    QCOMPARE(response.w[8], 0);
}

QTEST_GUILESS_MAIN(TestCProcessBase)
#include "tst_cprocessbase.moc"
