/*
 * Drives a modal countdown dialog and checks its labels, timer and time-out signal after each
 * step. Where the count must move at once, the cases send the timer event by hand; one case lets
 * the real timer run inside exec(). Each case builds its own dialog, and they share only the test
 * home, whose skin is applied first.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "cwaitingwidget.h"
#include "gallery.h"
#include "shelltesthome.h"

// The countdown: its text per second, the time-out after hiding, Cancel and stop.
class TestCWaitingWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheMessageAndTheSeconds();
    void ticksCountDownToTheTimeOut_data();
    void ticksCountDownToTheTimeOut();
    void timeOutArrivesWhileTheModalRunIsOnTheStack();
    void cancelEndsTheModalRunWithoutTimeOut();
    void stopKeepsTheDialogAsItIs();

private:
    static void Tick(CWaitingWidget& w)
    {
        // Carries the dialog's current timer id, so it passes for the running timer's own event.
        // sendEvent() returns only after delivery, and the caller can check the label on the next
        // line. Before start() the id is 0, so a tick needs a started dialog.
        QTimerEvent tick(w.timerId());
        QCoreApplication::sendEvent(&w, &tick);
    }
    std::unique_ptr<ShellTestHome> m_home;
};

void TestCWaitingWidget::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestCWaitingWidget::showsTheMessageAndTheSeconds()
{
    CWaitingWidget w(10, "Please wait for the program to automatically add nearby devices");
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.width(), 402);
    QVERIFY(w.height() >= 70);
    QCOMPARE(w.timerLabel()->text(), QString("10(Seconds)"));
    QCOMPARE(w.timerId(), 0);
    w.setText("Searching the network");
    QCOMPARE(w.contentLabel()->text(), QString("Searching the network"));
    // The longer message goes back in before the layout is measured, so the height check below
    // covers it.
    w.setText("Please wait for the program to automatically add nearby devices");
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QFontMetrics fm(w.timerLabel()->font());
    QVERIFY(fm.horizontalAdvance(w.timerLabel()->text()) <= w.timerLabel()->width());
    QVERIFY(w.contentLabel()->heightForWidth(w.contentLabel()->width()) <= w.contentLabel()->height());
    QVERIFY(Save(Picture(&w), "countdown"));
}

void TestCWaitingWidget::ticksCountDownToTheTimeOut_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QStringList>("texts");  // after each tick; the time-out comes with the last
    QTest::newRow("three") << 3 << QStringList{"2(Seconds)", "1(Seconds)", "0(Seconds)"};
    // Zero still takes one tick: the count drops to -1 and then times out, so the end test has to
    // accept values below zero.
    QTest::newRow("none") << 0 << QStringList{"-1(Seconds)"};
}

void TestCWaitingWidget::ticksCountDownToTheTimeOut()
{
    QFETCH(int, seconds);
    QFETCH(QStringList, texts);
    CWaitingWidget w(seconds, "wait");
    QCOMPARE(w.timerLabel()->text(), QString("%1(Seconds)").arg(seconds));
    QSignalSpy timeout(&w, &CWaitingWidget::sig_timeout);
    bool hiddenAtTimeOut = false;
    connect(&w, &CWaitingWidget::sig_timeout, this, [&] { hiddenAtTimeOut = w.isHidden(); });
    w.show();
    // Twice: a second start counts again from the beginning.
    for (int run = 0; run < 2; ++run) {
        QVERIFY(w.start());
        QVERIFY(w.timerId() != 0);
        QCOMPARE(w.remaining(), seconds);
        w.show();
        for (int i = 0; i < texts.size(); ++i) {
            // Checked before each tick, so with 3 seconds the signal may come only with the third
            // one, at 0.
            QCOMPARE(timeout.size(), run);
            Tick(w);
            QCOMPARE(w.timerLabel()->text(), texts[i]);
        }
        QCOMPARE(timeout.size(), run + 1);
        QVERIFY(hiddenAtTimeOut);
        QCOMPARE(w.timerId(), 0);
    }
}

void TestCWaitingWidget::timeOutArrivesWhileTheModalRunIsOnTheStack()
{
    CWaitingWidget w(1, "wait");
    bool execReturned = false;
    bool receiverRanInsideExec = false;
    bool hiddenFirst = false;
    connect(&w, &CWaitingWidget::sig_timeout, this, [&] {
        receiverRanInsideExec = !execReturned;
        hiddenFirst = w.isHidden();
    });
    w.start();
    QElapsedTimer elapsed;
    elapsed.start();
    w.exec();
    execReturned = true;
    QVERIFY(receiverRanInsideExec);
    QVERIFY(hiddenFirst);
    // Real time here: one second less 100 ms, since coarse Qt timers may fire up to 5 % early and
    // this clock starts after the timer.
    QVERIFY(elapsed.elapsed() >= 900);
    QCOMPARE(w.timerLabel()->text(), QString("0(Seconds)"));
}

void TestCWaitingWidget::cancelEndsTheModalRunWithoutTimeOut()
{
    CWaitingWidget w(30, "wait");
    QSignalSpy timeout(&w, &CWaitingWidget::sig_timeout);
    w.start();
    // Posted before exec() blocks, this runs in the dialog's own event loop. The tick takes 30 to
    // 29, and the label keeps that after Cancel while remaining() falls to 0.
    QTimer::singleShot(0, &w, [&] {
        Tick(w);
        QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    });
    w.exec();
    QVERIFY(w.isHidden());
    QCOMPARE(w.remaining(), 0);
    QCOMPARE(w.timerId(), 0);
    QCOMPARE(timeout.size(), 0);
    QCOMPARE(w.timerLabel()->text(), QString("29(Seconds)"));
}

void TestCWaitingWidget::stopKeepsTheDialogAsItIs()
{
    CWaitingWidget w(5, "wait");
    QSignalSpy timeout(&w, &CWaitingWidget::sig_timeout);
    w.start();
    w.show();
    Tick(w);
    QVERIFY(w.stop());
    QVERIFY(w.isVisible());
    // stop() resets the count and the timer, yet the label keeps the 4 left by the single tick
    // from 5.
    QCOMPARE(w.remaining(), 0);
    QCOMPARE(w.timerId(), 0);
    QCOMPARE(w.timerLabel()->text(), QString("4(Seconds)"));
    QCOMPARE(timeout.size(), 0);
}

QTEST_MAIN(TestCWaitingWidget)
#include "tst_cwaitingwidget.moc"
