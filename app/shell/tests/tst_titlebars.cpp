/*
 * Drives a CDialogTitle with mouse gestures and checks the window it sits in, since the bar moves
 * and resizes that window and not itself. Each test builds a fresh Window, while the home in
 * m_home and its skin are set up once and shared. The last test puts its own home in place and
 * afterwards renews the shared one, so that slots added after it find the usual settings.
 */
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "cdialogtitle.h"
#include "cglobaldata.h"
#include "mouse.h"
#include "shelltesthome.h"

// Title bars over a real top-level window: button places, dragging, the maximise
// toggle by double click and by drag, and windows that keep the system frame.
class TestTitleBars : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsSitAtTheRightEndAfterResize();
    void dragMovesTheWindowByTheMouseTravel();
    void rightDragDoesNotMove();
    void doubleClickTogglesAndDragRestores();
    void hiddenMinimiseButtonStopsTheDoubleClick();
    void closeOnlyHidesTheDialog();
    void withSystemFrameNoButtonsButDragStillWorks();

private:
    struct Window
    {
        QWidget window;
        // Owned by window as its Qt parent, so it is never deleted here and must not be used once
        // window is gone.
        CDialogTitle* bar;
        Window()
        {
            window.setGeometry(200, 150, 400, 300);
            bar = new CDialogTitle(&window);
            bar->setTitleColor(Qt::black);
            bar->changeSkin(getSkinPath());
            bar->setTitle("Colour");
            bar->setGeometry(0, 0, 400, 30);
            window.show();
        }
    };
    std::unique_ptr<ShellTestHome> m_home;
};

// Qt Test calls the slot of this name before the others, so the skin is applied before a bar asks
// for its path.
void TestTitleBars::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestTitleBars::buttonsSitAtTheRightEndAfterResize()
{
    Window w;
    QCOMPARE(w.window.windowTitle(), QString("Colour"));
    auto* close = w.bar->findChild<QToolButton*>("SysClose");
    auto* max = w.bar->findChild<QToolButton*>("SysMax");
    auto* min = w.bar->findChild<QToolButton*>("SysMin");
    QVERIFY(close && max && min);
    QCOMPARE(w.bar->objectName(), QString("DlgTitleBar"));
    QVERIFY(!close->icon().isNull() && !max->icon().isNull() && max->isCheckable());
    QVERIFY(min->isHidden());
    // At 400 by 30, y is 5 and the buttons stand at x 375, 353 and 331. At 251 by 25, y is 5 / 2
    // rounded down to 2 and x is 226, 204 and 182. The minimise button is placed even while
    // hidden.
    for (const QSize s : {QSize(400, 30), QSize(251, 25)}) {
        w.bar->resize(s);
        const int y = (s.height() - 20) / 2;
        QCOMPARE(close->pos(), QPoint(s.width() - 20 - 5, y));
        QCOMPARE(max->pos(), QPoint(s.width() - 25 - 2 - 20, y));
        QCOMPARE(min->pos(), QPoint(s.width() - 47 - 2 - 20, y));
    }
}

void TestTitleBars::dragMovesTheWindowByTheMouseTravel()
{
    Window w;
    const QPoint start = w.window.pos();
    Gesture g(w.bar);
    g.press(QPoint(50, 10));
    g.move(QPoint(80, 30));
    QCOMPARE(w.window.pos(), start + QPoint(30, 20));
    g.move(QPoint(60, 5));
    // Travel counts from the press, not from the last move: (60, 5) less (50, 10) is (10, -5) from
    // the start, replacing the earlier (30, 20).
    QCOMPARE(w.window.pos(), start + QPoint(10, -5));
    g.release(QPoint(60, 5));
    g.move(QPoint(160, 105));
    QCOMPARE(w.window.pos(), start + QPoint(10, -5));
}

void TestTitleBars::rightDragDoesNotMove()
{
    Window w;
    const QPoint start = w.window.pos();
    Gesture g(w.bar);
    g.press(QPoint(50, 10), Qt::RightButton);
    g.move(QPoint(90, 40));
    g.release(QPoint(90, 40), Qt::RightButton);
    QCOMPARE(w.window.pos(), start);
}

void TestTitleBars::doubleClickTogglesAndDragRestores()
{
    Window w;
    const QRect normal = w.window.geometry();
    const QRect available = w.window.screen()->availableGeometry();
    auto* max = w.bar->findChild<QToolButton*>("SysMax");
    Gesture(w.bar).doubleClick(QPoint(40, 10));
    QVERIFY(w.bar->isMaximised());
    QCOMPARE(w.window.geometry(), available);
    QVERIFY(max->isChecked());
    QCOMPARE(max->toolTip(), QString("Normal"));

    // Dragging the maximised window gives back its size and then follows the mouse.
    const QPoint pressedAt = w.window.pos();
    Gesture g(w.bar);
    g.press(QPoint(40, 10));
    g.move(QPoint(70, 25));
    QVERIFY(!w.bar->isMaximised());
    QCOMPARE(w.window.size(), normal.size());
    // The restored window starts from the corner it had while maximised, not from its old place,
    // and adds the travel of (30, 15).
    QCOMPARE(w.window.pos(), pressedAt + QPoint(30, 15));
    QCOMPARE(max->toolTip(), QString("Max"));
    QVERIFY(!max->isChecked());
    g.release(QPoint(70, 25));

    // The maximise button toggles the same way.
    max->click();
    QVERIFY(w.bar->isMaximised());
    max->click();
    QVERIFY(!w.bar->isMaximised());
}

void TestTitleBars::hiddenMinimiseButtonStopsTheDoubleClick()
{
    Window w;
    // A fresh bar already hides this button and still toggles on a double click; it is the
    // explicit call that blocks it.
    w.bar->setMinButtonHidden(true);
    const QRect before = w.window.geometry();
    Gesture(w.bar).doubleClick(QPoint(40, 10));
    QVERIFY(!w.bar->isMaximised());
    QCOMPARE(w.window.geometry(), before);
    // A right double click never toggles.
    w.bar->setMinButtonHidden(false);
    // The button was allowed again just before, so only the choice of the right mouse button can
    // stop the toggle.
    Gesture(w.bar).doubleClick(QPoint(40, 10), Qt::RightButton);
    QVERIFY(!w.bar->isMaximised());
}

void TestTitleBars::closeOnlyHidesTheDialog()
{
    Window w;
    QSignalSpy closed(w.bar, &CDialogTitle::closed);
    // A QPointer turns null when its object is deleted, which tells hiding apart from destroying.
    QPointer<QWidget> alive(&w.window);
    w.bar->findChild<QToolButton*>("SysClose")->click();
    QCOMPARE(closed.count(), 1);
    QVERIFY(alive);
    QVERIFY(w.window.isHidden());
}

void TestTitleBars::withSystemFrameNoButtonsButDragStillWorks()
{
    ShellTestHome framed("[GUI]\nhasframe=true\n");
    QVERIFY(AppSettings::getHasFrame());
    {
        // The inner scope destroys the window before the homes are exchanged below.
        Window w;
        for (const char* name : {"SysClose", "SysMax", "SysMin"})
            QVERIFY2(w.bar->findChild<QToolButton*>(name)->isHidden(), name);
        // With the system frame this call must not bring the button up.
        w.bar->setMinButtonHidden(false);
        QVERIFY(w.bar->findChild<QToolButton*>("SysMin")->isHidden());
        const QPoint start = w.window.pos();
        Gesture g(w.bar);
        g.press(QPoint(50, 10));
        g.move(QPoint(55, 17));
        g.release(QPoint(55, 17));
        QCOMPARE(w.window.pos(), start + QPoint(5, 7));
        Gesture(w.bar).doubleClick(QPoint(40, 10));
        QVERIFY(w.bar->isMaximised());
    }
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

QTEST_MAIN(TestTitleBars)
#include "tst_titlebars.moc"
