/*
 * Runs the modal CMessageBox over real windows and checks its answers, its geometry and what the
 * screen shows. question() blocks until the box is answered, so a test first arms a callback with
 * WhenBoxShows, or a timer, and then makes the call. The callback copies what it sees into locals
 * and ends the box, and the checks follow after the call returns: a failed check inside the
 * callback would return before the click and leave the box open. The window from initTestCase is
 * shared by the tests, and cases that depend on stacking or real clicks need an X server with a
 * window manager.
 */
#include <QKeyEvent>
#include <QLabel>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include "cmessagebox.h"
#include "gallery.h"
#include "modalbox.h"
#include "shelltesthome.h"
#include "windowmanager.h"

namespace {

// Pointer presses the X server delivered to the program, blocked windows included:
// the manager hands a press on to the window only once it has raised and focused it.
class PressCounter : public QAbstractNativeEventFilter
{
public:
    // The filter hangs on the application object, which must exist by now. The destructor takes it
    // off again, so a counter local to a test stops counting when that test returns.
    PressCounter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~PressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // On other platforms the message points to a different structure, so the type has to be
        // checked before the cast below.
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<xcb_generic_event_t*>(message);
        // Qt takes the pointer through the input extension: its press is event 4 there.
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_BUTTON_PRESS
            || (kind == XCB_GE_GENERIC && reinterpret_cast<const xcb_ge_generic_event_t*>(event)->event_type == 4))
            ++presses;
        // False passes the event on to Qt; the counter only watches, and the click still takes its
        // normal way.
        return false;
    }
    int presses = 0;
};

// The panel lies inside its curtain: its place on the screen.
QRect OnScreen(const QWidget* w)
{
    // geometry() of a child widget is relative to its parent, so the origin is mapped instead. For
    // a child at 0,70 in a window whose content starts at 420,180 this gives 420,250 with the
    // child's own size.
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

}  // namespace

// The question box run modally over a window: which button answers what, the OK
// fallback, no answer for Escape or a close, and where the curtain and panel sit.
class TestCMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsAnswerWithTheirIndex_data();
    void buttonsAnswerWithTheirIndex();
    void emptyFirstTextGivesOneOkButton();
    void escapeAndCloseAreNoAnswer_data();
    void escapeAndCloseAreNoAnswer();
    void keysReachThePanelsButtons_data();
    void keysReachThePanelsButtons();
    void curtainCoversTheParentAndThePanelIsCentred();
    void fitToPanelCentresTheBoxOverTheParent();
    void sitsOnTheWindowItSpeaksFor_data();
    void sitsOnTheWindowItSpeaksFor();
    void staysAboveItsCurtainWhenClicked_data();
    void staysAboveItsCurtainWhenClicked();
    void standardButtonsAnswerWithTheirValue();
    void richTextWrapsAndPlainTextDoesNot();
    void wholeTextShows_data();
    void wholeTextShows();
    void answerHookStandsInForTheOperator();

private:
    // Declared before the window, and so destroyed after it: the window never outlives the home it
    // was set up in.
    std::unique_ptr<ShellTestHome> m_home;
    std::unique_ptr<QWidget> m_window;
};

// The skin is applied before the window is made, and the window is waited for, since later tests
// read its place on the screen and grab its picture.
void TestCMessageBox::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
    m_window = std::make_unique<QWidget>();
    m_window->setGeometry(100, 80, 800, 560);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestCMessageBox::buttonsAnswerWithTheirIndex_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("buttons");
    QTest::newRow("yes of two") << QStringList{"Yes", "No", ""} << 0 << 2;
    QTest::newRow("no of two") << QStringList{"Yes", "No", ""} << 1 << 2;
    QTest::newRow("third of three") << QStringList{"Save", "Discard", "Cancel"} << 2 << 3;
    // An empty text makes no button and takes no number. "Later" is the third text but the second
    // button, so the click on index 1 is answered with 1, not 2.
    QTest::newRow("first and third") << QStringList{"Yes", "", "Later"} << 1 << 2;
}

void TestCMessageBox::buttonsAnswerWithTheirIndex()
{
    QFETCH(QStringList, texts);
    QFETCH(int, press);
    QFETCH(int, buttons);
    int seen = 0;
    QStringList labels;
    // Must be armed before question(), which does not return until a button has been clicked.
    // Captures by reference are fine here, as the callback runs while this function is still
    // waiting in the call.
    WhenBoxShows([&](CMessageBox* box) {
        seen = int(box->customButtons().size());
        for (QAbstractButton* b : box->customButtons())
            labels << b->text();
        QTest::mouseClick(box->customButtons().at(press), Qt::LeftButton);
    });
    const int answer = CMessageBox::question(m_window.get(), "Prompt", "Restart the program now?", texts[0], texts[1], texts[2]);
    QCOMPARE(seen, buttons);
    // The labels should be the given texts in their order without the empty ones, so {"Yes", "",
    // "Later"} becomes {"Yes", "Later"}.
    QStringList expected = texts;
    expected.removeAll(QString());
    QCOMPARE(labels, expected);
    QCOMPARE(answer, press);
}

void TestCMessageBox::emptyFirstTextGivesOneOkButton()
{
    QStringList labels;
    WhenBoxShows([&](CMessageBox* box) {
        for (QAbstractButton* b : box->customButtons())
            labels << b->text();
        box->customButtons().first()->click();
    });
    // With no button text at all the box still has to be closable by a click: it gets a single
    // "OK", whose index gives the answer 0.
    QCOMPARE(CMessageBox::warning(m_window.get(), "Prompt", "Disk is full", QString()), 0);
    QCOMPARE(labels, QStringList{"OK"});
}

void TestCMessageBox::escapeAndCloseAreNoAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape on the panel") << "escape panel";
    QTest::newRow("Escape on the curtain") << "escape curtain";
    QTest::newRow("window system closes the curtain") << "close curtain";
}

void TestCMessageBox::escapeAndCloseAreNoAnswer()
{
    QFETCH(QString, how);
    WhenBoxShows([how](CMessageBox* box) {
        // The cast gives both branches a common type. The row's text picks the target by its last
        // word and the action by its first.
        QWidget* target = how.endsWith("panel") ? static_cast<QWidget*>(box->panel()) : box;
        if (how.startsWith("escape"))
            QTest::keyClick(target, Qt::Key_Escape);
        else
            target->close();
    });
    // -1 cannot be mistaken for a button, as buttons count from 0, so callers can tell "No" (1)
    // from no answer.
    QCOMPARE(CMessageBox::question(m_window.get(), "Prompt", "Reboot the device?", "Yes", "No"), -1);
}

void TestCMessageBox::keysReachThePanelsButtons_data()
{
    // Each int packs a key with its modifiers in the high bits, as toCombined() does;
    // keysReachThePanelsButtons takes them apart again.
    QTest::addColumn<QList<int>>("keys");  // key codes with their modifiers
    QTest::addColumn<int>("answer");
    QTest::newRow("Space answers the first button") << QList<int>{Qt::Key_Space} << 0;
    QTest::newRow("Tab, then Space, answers the second") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 1;
    // Neither Return nor the keypad's Enter may press the focused button. Escape comes last to end
    // the box, and its -1 shows that the two before it gave no answer.
    QTest::newRow("Enter answers nothing, Escape ends the box")
        << QList<int>{Qt::Key_Return, (Qt::Key_Enter | Qt::KeypadModifier).toCombined(), Qt::Key_Escape} << -1;
}

// The keyboard lies on the panel's buttons as the box opens, and every key goes where
// the window system delivers it, the widget with the focus: no key before the last one
// ends the box, and the last one gives the answer.
void TestCMessageBox::keysReachThePanelsButtons()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, answer);
    bool onButton = false;
    int pressed = 0;
    WhenBoxShows([&](CMessageBox* box) {
        // The window system gives the keyboard to the box once it is the active window; a
        // window transient for the active one counts as active before that.
        QWidget* focus = QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 5000)
                             ? QApplication::focusWidget()
                             : nullptr;
        // The cast of a null focus gives null, so a box that never became active leaves onButton
        // false and fails the check after the call.
        onButton = qobject_cast<QAbstractButton*>(focus) && box->panel()->isAncestorOf(focus);
        for (const int key : keys) {
            // If an earlier key has already ended the box the loop stops, and pressed stays below
            // the number of keys, which the check after the call reports.
            if (!box->isVisible())
                break;
            // Splits the packed value: 0x21000005 gives the key 0x01000005, Key_Enter, and the
            // modifier 0x20000000, KeypadModifier. With no widget in focus the key goes to the box
            // itself.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                            Qt::Key(key & ~int(Qt::KeyboardModifierMask)),
                            Qt::KeyboardModifiers(key & int(Qt::KeyboardModifierMask)));
            ++pressed;
        }
        // Without this a row whose keys do nothing would block in question() for good. -2 matches
        // no expected answer, so the row fails.
        if (box->isVisible())
            box->done(-2);  // none of the keys ended it
    });
    const int got = CMessageBox::question(m_window.get(), "Prompt", "Reboot the device?", "Yes", "No");
    QVERIFY2(onButton, "the keyboard is not on the panel's buttons");
    QCOMPARE(pressed, int(keys.size()));
    QCOMPARE(got, answer);
}

void TestCMessageBox::curtainCoversTheParentAndThePanelIsCentred()
{
    QRect curtain, panel;
    bool modal = false;
    double opacity = 0;
    QImage dimmed;
    // A window with a pattern to dim: the curtain shows it at half its brightness.
    auto* stripe = new QWidget(m_window.get());
    stripe->setGeometry(0, 0, 800, 40);
    stripe->setAutoFillBackground(true);
    QPalette palette = stripe->palette();
    palette.setColor(QPalette::Window, QColor(240, 200, 100));
    stripe->setPalette(palette);
    stripe->show();
    // Taken before the box opens, so it holds the undimmed colours that the dimmed picture is
    // measured against.
    const QImage under = m_window->grab().toImage();
    WhenBoxShows([&](CMessageBox* box) {
        curtain = box->geometry();
        panel = OnScreen(box->panel());
        modal = box->isModal();
        opacity = box->windowOpacity();
        // Under X the picture comes from the screen at the curtain's place, so it includes what
        // the server really shows. On other platforms the box paints itself into a picture
        // instead.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            // What the X server shows, which is what an operator sees.
            // The server may show the curtain a moment after Qt has painted it.
            (void)QTest::qWaitForWindowExposed(box);
            const QColor expected = under.pixelColor(10, 10);
            // Tries again every 20 ms for up to 5 seconds, until the red of the stripe has been
            // halved, 240 to 120 within 2. If that never happens the last picture is kept and
            // fails the comparison below.
            for (QDeadlineTimer until(5000); !until.hasExpired(); QTest::qWait(20)) {
                dimmed = box->screen()->grabWindow(0, curtain.x(), curtain.y(), curtain.width(), curtain.height())
                             .toImage();
                if (qAbs(dimmed.pixelColor(10, 10).red() - expected.red() / 2) <= 2)
                    break;
            }
        } else {
            dimmed = box->grab().toImage();
        }
        box->customButtons().first()->click();
    });
    CMessageBox::question(m_window.get(), "Prompt", "Let the client readdress the devices?", "Yes", "No");
    // Removed before the checks, as a failed one returns at once and would leave the stripe on the
    // window that later tests share.
    delete stripe;
    QCOMPARE(curtain, m_window->geometry());
    QVERIFY(modal);
    // Drawn, not left to window opacity, which a desktop without a compositor shows black.
    QCOMPARE(opacity, 1.0);
    QVERIFY(Save(dimmed, "messagebox_curtain"));
    // One point on the stripe and one on the plain window below it. A curtain painted in one flat
    // colour could not match both: the stripe's 240, 200, 100 has to become about 120, 100, 50.
    for (const QPoint at : {QPoint(10, 10), QPoint(10, 300)}) {
        const QColor before = under.pixelColor(at);
        const QColor after = dimmed.pixelColor(at);
        QVERIFY2(qAbs(after.red() - before.red() / 2) <= 2 && qAbs(after.green() - before.green() / 2) <= 2
                     && qAbs(after.blue() - before.blue() / 2) <= 2,
                 qPrintable(QString("%1 over %2").arg(after.name(), before.name())));
    }
    QVERIFY(panel.width() >= 250);
    // Same integer halving as the box is held to: a panel 300 px wide over a curtain at x 100 and
    // 800 px wide belongs at 100 + 250 = 350.
    QCOMPARE(panel.x(), curtain.x() + (curtain.width() - panel.width()) / 2);
    QCOMPARE(panel.y(), curtain.y() + (curtain.height() - panel.height()) / 2);
}

void TestCMessageBox::fitToPanelCentresTheBoxOverTheParent()
{
    QRect curtain, panel;
    WhenBoxShows([&](CMessageBox* box) {
        curtain = box->geometry();
        panel = OnScreen(box->panel());
        box->customButtons().first()->click();
    });
    // The last argument turns on fitting to the panel. The curtain then shrinks to the panel's
    // size and no longer covers the parent, so the centring is checked against the parent's
    // geometry.
    CMessageBox::question(m_window.get(), "Prompt", "Delete the record file?", "Yes", "No", QString(), 0, -1, true);
    QCOMPARE(curtain.size(), panel.size());
    const QRect parent = m_window->geometry();
    QCOMPARE(curtain.x(), parent.x() + (parent.width() - panel.width()) / 2);
    QCOMPARE(curtain.y(), parent.y() + (parent.height() - panel.height()) / 2);
    QCOMPARE(panel.topLeft(), curtain.topLeft());
}

void TestCMessageBox::sitsOnTheWindowItSpeaksFor_data()
{
    QTest::addColumn<bool>("onPanel");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("fitToPanel");
    QTest::newRow("window") << false << false << false;
    QTest::newRow("panel of the window") << true << false << false;
    QTest::newRow("panel of the window, fitted") << true << false << true;
    // Offscreen windows do not maximise.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTest::newRow("panel of the maximised window") << true << true << false;
}

// A page asks with its panel as parent, in a window away from the screen's origin:
// the curtain covers that panel where it is on the screen, the box sits in the
// window, and under a window manager both stay above a maximised window.
void TestCMessageBox::sitsOnTheWindowItSpeaksFor()
{
    QFETCH(bool, onPanel);
    QFETCH(bool, maximised);
    QFETCH(bool, fitToPanel);
    // A window local to the test, so each row starts from an unmaximised one and it goes away on
    // an early return as well.
    QWidget window;
    window.setGeometry(420, 180, 1080, 702);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 70, 1080, 632);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (maximised) {
        if (!UnderWindowManager())
            QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
        QVERIFY(MaximiseAndWait(&window));
    }
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* parent = onPanel ? panel : &window;
    // Worked out after maximising, since that moves and resizes the window. In the plain panel
    // rows it is 420,250 with 1080x632.
    const QRect parentOnScreen(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    // At the origin, local and screen coordinates are the same numbers and a mix-up of the two
    // would pass; standing away from it makes the mistake visible.
    if (!maximised)
        QVERIFY2(parentOnScreen.x() >= 400 && parentOnScreen.y() >= 180, "the window should stand away from the origin");
    QRect curtain, box;
    bool above = false, shown = false;
    WhenBoxShows([&](CMessageBox* b) {
        if (UnderWindowManager()) {
            // The window manager tells the places it gave in its own time.
            QTest::qWaitFor([&] { return parentOnScreen.contains(OnScreen(b->panel())); }, 5000);
        }
        curtain = b->geometry();
        box = OnScreen(b->panel());
        if (UnderWindowManager()) {
            QWidget* p = b->panel();
            // One point just under the panel's top edge and one just above its bottom edge, so a
            // panel that is half covered or half off the screen does not count as shown.
            const QList<QPoint> points{{p->width() / 2, 4}, {p->width() / 2, p->height() - 8}};
            above = QTest::qWaitFor([&] { return StackedAbove(b, &window); }, 30000);
            shown = QTest::qWaitFor([&] { return ShownOnScreen(p, points); }, 30000);
            // The row's name becomes part of the picture's name: "panel of the window, fitted" is
            // saved as messagebox_on_panel_of_the_window_fitted.
            Save(b->screen()->grabWindow(0).toImage(), QString("messagebox_on_%1").arg(QTest::currentDataTag()).replace(' ', '_').remove(','));
        }
        b->customButtons().first()->click();
    });
    CMessageBox::question(parent, "Prompt", "The scheme was changed. Save it?", "Yes", "No", QString(), 0, -1, fitToPanel);
    // A fitted curtain is smaller than the parent, so only the centres can be compared, with 2 px
    // allowed for rounding. Otherwise the curtain must match the parent's rectangle exactly.
    if (fitToPanel)
        QVERIFY2((curtain.center() - parentOnScreen.center()).manhattanLength() <= 2,
                 qPrintable(QString("curtain %1,%2 %3x%4, parent %5,%6 %7x%8")
                                .arg(curtain.x()).arg(curtain.y()).arg(curtain.width()).arg(curtain.height())
                                .arg(parentOnScreen.x()).arg(parentOnScreen.y())
                                .arg(parentOnScreen.width()).arg(parentOnScreen.height())));
    else
        QCOMPARE(curtain, parentOnScreen);
    QVERIFY2(parentOnScreen.contains(box), qPrintable(QString("box %1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
    QVERIFY(qAbs(box.center().x() - parentOnScreen.center().x()) <= 1);
    QVERIFY(qAbs(box.center().y() - parentOnScreen.center().y()) <= 1);
    // The two flags are set only under a window manager and stay false elsewhere, so they may be
    // checked only here.
    if (UnderWindowManager()) {
        QVERIFY2(above, "the box sank behind the window it speaks for");
        QVERIFY2(shown, "the box is not on the screen");
    }
}

void TestCMessageBox::staysAboveItsCurtainWhenClicked_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<bool>("onCurtain");  // else on the window beside the curtain
    QTest::newRow("curtain") << false << true;
    QTest::newRow("curtain of the maximised window") << true << true;
    QTest::newRow("window beside the curtain") << false << false;
}

// The operator clicks the dimmed curtain, or the window it blocks, as a real pointer
// does: the manager raises and focuses what was clicked, and the panel must stay above
// its curtain, on the screen, and answer the next click; a panel under its modal
// curtain leaves a program that looks frozen.
void TestCMessageBox::staysAboveItsCurtainWhenClicked()
{
    if (!UnderWindowManager())
        QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
    QFETCH(bool, maximised);
    QFETCH(bool, onCurtain);
    QWidget window;
    window.setGeometry(300, 160, 1080, 702);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 70, 1080, 632);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (maximised)
        QVERIFY(MaximiseAndWait(&window));
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Made before the box opens. It sees the native events, so it also counts a press on a window
    // that the modal box blocks and whose widgets never receive it.
    PressCounter counter;
    bool onTop = false, shown = false, clicked = false;
    QStringList before, after;
    WhenBoxShows([&](CMessageBox* box) {
        QWidget* panel = box->panel();
        // Whatever window shows the panel: it is the top of the program's windows.
        const auto stack = [&] {
            QStringList names;
            for (WId id : Stacking())
                names << (id == window.winId() ? "window" : id == box->winId() ? "curtain"
                          : id == panel->window()->winId() ? "panel" : "other");
            return names;
        };
        // The top window is the last in the list. panel->window() is the window that really shows
        // the panel, which is the curtain itself when the panel lies inside it.
        const auto panelOnTop = [&] {
            const QList<WId> ids = Stacking();
            return !ids.isEmpty() && ids.last() == panel->window()->winId() && StackedAbove(box, &window);
        };
        const QList<QPoint> points{{panel->width() / 2, 4}, {panel->width() / 2, panel->height() - 8}};
        // The click proves nothing unless the box was on top to begin with. Giving up here rejects
        // the box, so question() returns, and the flags that are still false fail the test.
        if (!QTest::qWaitFor(panelOnTop, 30000) || !QTest::qWaitFor([&] { return ShownOnScreen(panel, points); }, 30000)) {
            qWarning("the box did not show on top: %s", qPrintable(stack().join(' ')));
            box->reject();
            return;
        }
        before = stack();
        // The count before the click, so that presses from earlier do not pass for this one.
        const int seen = counter.presses;
        // On the curtain the point lies 20 px up and left of the panel's corner: a panel at
        // 390,240 is missed at 370,220. For the window it is 30 px below the top, above the page,
        // which starts at 70 and is all the curtain covers.
        const QPoint where = onCurtain ? box->mapFromGlobal(panel->mapToGlobal(QPoint(0, 0))) - QPoint(20, 20)
                                       : QPoint(window.width() / 2, 30);
        // Waits until the press has come through, as the stacking must be looked at after the
        // manager has dealt with the click and not before.
        if (!PointerClick(onCurtain ? static_cast<QWidget*>(box) : &window, where)
            || !QTest::qWaitFor([&] { return counter.presses > seen; }, 30000)) {
            qWarning("no click reached the program");
            box->reject();
            return;
        }
        onTop = QTest::qWaitFor(panelOnTop, 5000);
        shown = QTest::qWaitFor([&] { return ShownOnScreen(panel, points); }, 5000);
        after = stack();
        Save(box->screen()->grabWindow(0).toImage(),
             QString("messagebox_clicked_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
        QAbstractButton* no = box->customButtons().at(1);
        // The second click proves that the panel still takes the pointer: it presses "No", and the
        // box has to disappear. If it does not, the box is rejected so the test can go on to
        // report it.
        clicked = PointerClick(no, no->rect().center()) && QTest::qWaitFor([box] { return !box->isVisible(); }, 5000);
        if (!clicked)
            box->reject();
    });
    const int answer = CMessageBox::question(page, "Prompt", "Delete the selected view?", "Yes", "No");
    qInfo("stacking before the click: %s; after: %s", qPrintable(before.join(' ')), qPrintable(after.join(' ')));
    QVERIFY2(onTop, qPrintable("the panel sank under its curtain: " + after.join(' ')));
    QVERIFY2(shown, "the panel is not on the screen");
    QVERIFY2(clicked, "the panel's button did not answer a click");
    QCOMPARE(answer, 1);
}

// A box built with standard buttons answers with the button's own QDialogButtonBox value, unlike
// question(), which answers with an index.
void TestCMessageBox::standardButtonsAnswerWithTheirValue()
{
    CMessageBox box(CMessageBox::Information, "Prompt", "Saved", QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_window.get());
    // Fires inside exec(), which is the only time the click can end the box. The box is the
    // timer's context, so the call is dropped if the box is gone first.
    QTimer::singleShot(0, &box, [&box] {
        box.panel()->findChild<QDialogButtonBox*>("msgbox_buttonbox")->button(QDialogButtonBox::Cancel)->click();
    });
    QCOMPARE(box.exec(), int(QDialogButtonBox::Cancel));
    QVERIFY(box.panel()->isHidden());
}

// Needs no event loop: the box is never run, and its label and icon are looked up by object name
// and read straight away. Plain text keeps the line breaks it was given, while rich text has none
// to go by and is wrapped.
void TestCMessageBox::richTextWrapsAndPlainTextDoesNot()
{
    CMessageBox box(CMessageBox::Warning, "Prompt", "one line\nanother line", QDialogButtonBox::NoButton, m_window.get());
    auto* label = box.panel()->findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label && !label->wordWrap());
    box.setText("<b>Recording</b> stopped: the disk is full and no older file may be overwritten.");
    QVERIFY(label->wordWrap());
    QVERIFY(box.panel()->findChild<QLabel*>("msgboxex_icon_label")->pixmap().isNull() == false);
    // Changing the icon on an existing box has to clear the old picture as well, not just skip
    // drawing a new one.
    box.setIcon(CMessageBox::NoIcon);
    QVERIFY(box.panel()->findChild<QLabel*>("msgboxex_icon_label")->pixmap().isNull());
}

void TestCMessageBox::wholeTextShows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fitToPanel");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("short") << "Delete the record file?" << false << false;
    // Wider than two thirds of the screen, narrower than the screen.
    const QString recovery = "Recovery data need reboot the application, do you reboot application now?";
    QTest::newRow("one long line") << recovery << false << false;
    QTest::newRow("one long line, fitted") << recovery << true << false;
    // This row and the next differ from the first long line only in their parent, which
    // wholeTextShows picks from the row's name, so the names must not be changed on their own.
    QTest::newRow("one long line, no parent") << recovery << false << false;
    QTest::newRow("parent smaller than the panel") << recovery << false << false;
    // Three copies on one line cannot fit the screen at any panel width, so this is the row in
    // which the label has to wrap.
    QTest::newRow("wider than the screen") << QString(recovery + " ").repeated(3).trimmed() << false << true;
}

void TestCMessageBox::wholeTextShows()
{
    QFETCH(QString, text);
    QFETCH(bool, fitToPanel);
    QFETCH(bool, wraps);
    QRect panel, screen, children;
    QSize label, needed;
    bool wrapped = false, inCurtain = false;
    WhenBoxShows([&](CMessageBox* box) {
        panel = box->panel()->geometry();
        // The panel lies inside the curtain's window: none of it may fall outside its shape.
        const QRegion shape = box->mask().isEmpty() ? QRegion(box->rect()) : box->mask();
        inCurtain = (QRegion(panel) - shape).isEmpty();
        children = box->panel()->childrenRect();
        screen = box->panel()->screen()->availableGeometry();
        auto* l = box->panel()->findChild<QLabel*>("qt_msgbox_label");
        label = l->size();
        wrapped = l->wordWrap();
        // A wrapped label gets taller as it gets narrower, so its need is the height at the width
        // it has; an unwrapped one needs its full size hint.
        needed = wrapped ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
        box->customButtons().first()->click();
    });
    const QByteArray tag = QTest::currentDataTag();
    // Only 200x60, smaller than any panel with this text, so a curtain that merely covered its
    // parent would cut the panel off.
    QWidget small(m_window.get());
    small.setGeometry(40, 40, 200, 60);
    QWidget* parent = tag.endsWith("no parent") ? nullptr : tag.startsWith("parent smaller") ? &small : m_window.get();
    CMessageBox::question(parent, "Prompt", text, "Yes", "No", QString(), 0, -1, fitToPanel);
    QCOMPARE(wrapped, wraps);
    QVERIFY2(inCurtain, "the panel is cut at the curtain's edge");
    QVERIFY2(label.width() >= needed.width() && label.height() >= needed.height(),
             qPrintable(QString("label %1x%2, text needs %3x%4")
                            .arg(label.width()).arg(label.height()).arg(needed.width()).arg(needed.height())));
    QVERIFY(panel.width() <= screen.width());
    // Nothing else is cut either: icon, line and buttons lie inside the panel.
    QVERIFY2(QRect(QPoint(0, 0), panel.size()).contains(children),
             qPrintable(QString("panel %1x%2, children %3,%4 %5x%6")
                            .arg(panel.width()).arg(panel.height()).arg(children.x()).arg(children.y())
                            .arg(children.width()).arg(children.height())));
}

// With a hook set, question() opens no box and needs no parent: it hands over the title, the text
// and the button labels, and returns what the hook returns.
void TestCMessageBox::answerHookStandsInForTheOperator()
{
    QStringList seen;
    CMessageBox::setAnswerHook([&seen](const QString& title, const QString& text, const QStringList& buttons) {
        // Appending the list adds its items one by one, so seen ends up with four strings; the
        // third button, left out in the call, does not appear.
        seen << title << text << buttons;
        return 1;
    });
    QCOMPARE(CMessageBox::question(nullptr, "Prompt", "Restart?", "Yes", "No"), 1);
    // Cleared before the last check, since the hook refers to the local seen and a failed check
    // would return with it still set.
    CMessageBox::setAnswerHook(nullptr);
    QCOMPARE(seen, (QStringList{"Prompt", "Restart?", "Yes", "No"}));
}

// QTEST_MAIN supplies main() with the application object. The class with Q_OBJECT is defined in a
// .cpp, so its generated .moc has to be included after it.
QTEST_MAIN(TestCMessageBox)
#include "tst_cmessagebox.moc"
