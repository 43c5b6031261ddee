/*
 * Checks that CToastEntry hands messages to the registered IToastSink and keeps a bounded list of
 * them while there is none. postMessage() goes through the event loop, so its effects are awaited
 * with QTRY_COMPARE, while showMessage() on the GUI thread is checked at once. The sink and the
 * kept list are static state shared by the tests, so cleanup() resets both after each one.
 */
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <thread>
#include <vector>

#include "ctoastentry.h"

namespace {

class RecordingToast : public IToastSink
{
public:
    void showMessage(const QString& text) override
    {
        threads << QThread::currentThread();
        texts << text;
    }
    QStringList texts;
    QList<QThread*> threads;
};

}  // namespace

class TestCToastEntry : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Each sink is a local of its test function and already destroyed here, so its pointer
        // must not stay registered.
        CToastEntry::setSink(nullptr);
        CToastEntry::clearKept();
    }
    void textsAreKeptUntilAToastRegisters();
    void postsFromOtherThreadsArriveOnTheGuiThreadInOrder();
    void showOnTheGuiThreadIsImmediate();
};

void TestCToastEntry::textsAreKeptUntilAToastRegisters()
{
    CToastEntry::postMessage("first");
    QTRY_COMPARE(CToastEntry::keptMessages(), QStringList{"first"});
    for (int i = 0; i < CToastEntry::kMaxKept + 5; ++i)
        CToastEntry::showMessage(QString::number(i));
    // Counting "first", kMaxKept + 6 messages have gone in, so six are dropped and the newest,
    // numbered kMaxKept + 4, must survive.
    const QStringList kept = CToastEntry::keptMessages();
    QCOMPARE(kept.size(), CToastEntry::kMaxKept);
    QCOMPARE(kept.last(), QString::number(CToastEntry::kMaxKept + 4));

    RecordingToast toast;
    CToastEntry::setSink(&toast);
    // Drops the earlier messages so that the last check shows "second" was not kept as well.
    CToastEntry::clearKept();
    CToastEntry::postMessage("second");
    QTRY_COMPARE(toast.texts, QStringList{"second"});
    QVERIFY(CToastEntry::keptMessages().isEmpty());
}

void TestCToastEntry::postsFromOtherThreadsArriveOnTheGuiThreadInOrder()
{
    RecordingToast toast;
    CToastEntry::setSink(&toast);
    std::thread poster([] {
        for (int i = 0; i < 50; ++i)
            CToastEntry::postMessage(QString::number(i));
        // A show from the wrong thread is posted rather than drawn there.
        CToastEntry::showMessage("last");
    });
    poster.join();
    // join() runs no event loop, so the 50 posts and the one show are delivered while this waits.
    QTRY_COMPARE(toast.texts.size(), 51);
    QCOMPARE(toast.texts.first(), "0");
    QCOMPARE(toast.texts.at(49), "49");
    QCOMPARE(toast.texts.last(), "last");
    for (QThread* t : toast.threads)
        QCOMPARE(t, QCoreApplication::instance()->thread());
}

void TestCToastEntry::showOnTheGuiThreadIsImmediate()
{
    RecordingToast toast;
    CToastEntry::setSink(&toast);
    CToastEntry::showMessage("now");
    QCOMPARE(toast.texts, QStringList{"now"});
    // A post is queued even from the GUI thread.
    CToastEntry::postMessage("later");
    QCOMPARE(toast.texts.size(), 1);
    QTRY_COMPARE(toast.texts.size(), 2);
}

QTEST_GUILESS_MAIN(TestCToastEntry)
#include "tst_ctoastentry.moc"
