/*
 * Runs the main window, its home page and tab bar, the search thread and the alarm tip against one
 * simulator session that lasts for the whole test class. The page manager is a singleton that owns
 * the page table and the live slots; it is made anew for each test, while the login, the settings
 * and the operation log carry over from one test to the next. A selected function goes from a home
 * button or a signal to the window, which asks the manager for the page and adds a tab. Windows
 * built on the stack are gone before cleanup() destroys the manager. Apart from the search test,
 * windows are built as detached (last argument 1) so that no search starts.
 */
#include <QButtonGroup>
#include <QEnterEvent>
#include <QLabel>
#include <QMovie>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QTest>
#include <QToolButton>

#include <cstring>

#include "cdesktopinfotipwidget.h"
#include "cdevicetreeview.h"
#include "cdevicetreewidget.h"
#include "cfuncwidgetmanager.h"
#include "cfuntoolbutton.h"
#include "chomewidget.h"
#include "cmaintabbar.h"
#include "csearchdevicethread.h"
#include "ctorvikmainwidget.h"
#include "cunavailablepage.h"
#include "mouse.h"
#include "shellflow.h"

// Main windows, their page manager and the desktop alarm tip over the real facade and
// library, with the simulator's recorder and camera.
class TestCTorvikMainWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startupSearchFillsTheSearchModel();
    void searchThreadEndsItsRunWhenDestroyed();
    void pageTable_data();
    void pageTable();
    void pagesOfEveryFunction();
    void homeButtonsAndHintLine();
    void monitorTakesTheFreeLiveSlots();
    void sameFunctionTwiceReusesItsPage();
    void dragOutAndPullBack();
    void closingWritesOneLogoutPerWindow();
    void configOnlyInTheActiveWindow();
    void trayActivation();
    void desktopTip();
    // Qt Test runs the slots in the order they are declared. This one changes the logged-in user
    // of the shared session, so a test placed after it depends on its final login as admin.
    void rightsOfAnOrdinaryUser();

private:
    QString userName() const;
    // Started once in initTestCase(), so users, settings and log rows left by one test are still
    // there in the next.
    ShellFlow m_flow;
};

void TestCTorvikMainWidget::initTestCase()
{
    // QPixmap::save() does not create folders, so the picture folder must exist before the first
    // grab.
    QDir().mkpath(TORVIK_GALLERY_DIR);
    QVERIFY(m_flow.start("[GUI]\nmainlicence=Licensed to the test site\n"));
    // The tests need the devices online, for instance to raise an alarm, so nothing runs before
    // the connection stands.
    QVERIFY(m_flow.waitConnected());
}

void TestCTorvikMainWidget::cleanupTestCase()
{
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestCTorvikMainWidget::init()
{
    // Creates the singleton up front, so the test and its windows work with the same manager.
    CFuncWidgetManager::instance();
}

void TestCTorvikMainWidget::cleanup()
{
    // Each test starts with a fresh page manager: no pages, no open live slots.
    CFuncWidgetManager::destroy();
}

// Name of the user logged in at the moment. The tests poll it after userLogin(), because the
// change of user may show only after the call has returned.
QString TestCTorvikMainWidget::userName() const
{
    Kalvo_UserInfo user;
    // Zeroed first, so Name is an empty string if nothing gets filled in.
    std::memset(&user, 0, sizeof user);
    m_flow.logic()->getLoginedUser(&user);
    return QString::fromLocal8Bit(user.Name);
}

void TestCTorvikMainWidget::startupSearchFillsTheSearchModel()
{
    QStandardItemModel* found = CModelManager::instance()->getModel(CModelManager::LanSearchList);
    // The model is shared through CModelManager, and the test expects exactly one row, so old rows
    // must go first.
    found->removeRows(0, found->rowCount());
    // Heard on this thread, and connected before the window starts the search: a spy
    // would be connected while the search runs and filled on its thread.
    CSearchDeviceThread* thread = CFuncWidgetManager::instance()->searchDeviceThread();
    bool ended = false;
    QObject relay;
    // The queued connection runs the lambda in the thread of relay, which is this one, so ended is
    // never touched by two threads at once.
    connect(thread, &CSearchDeviceThread::searchEnded, &relay, [&ended] { ended = true; }, Qt::QueuedConnection);
    // The last argument 0 makes this a main window that is not detached: its constructor sets the
    // time-out and the IPv6 flag and starts the search.
    CTorvikMainWidget window(nullptr, {}, 0);
    QCOMPARE(CFuncWidgetManager::instance()->searchDeviceThread(), thread);
    QCOMPARE(thread->timeout(), 4000);
    QCOMPARE(thread->ipv6Flag(), 0);
    QVERIFY(thread->isRunning());
    QVERIFY(QTest::qWaitFor([&ended] { return ended; }, 15000));
    // The stored devices are left out; the spare one is found.
    QTRY_COMPARE(found->rowCount(), 1);
    QCOMPARE(found->item(0, 0)->data(CModelManager::RoleAddress).toString(), m_flow.sim().DeviceAddress(2));

    // A detached window starts no search.
    found->removeRows(0, found->rowCount());
    CTorvikMainWidget detached(nullptr, {}, 1);
    QVERIFY(!thread->isRunning());
}

// Deletes a thread in the middle of its run. The destructor has to wait for the run to finish, and
// the final state signal must still arrive.
void TestCTorvikMainWidget::searchThreadEndsItsRunWhenDestroyed()
{
    auto* thread = new CSearchDeviceThread;
    QSignalSpy states(thread, &CSearchDeviceThread::searchStateChanged);
    // Long enough for the run to be still going when the values below are changed.
    thread->setTimeout(1500);
    thread->start();
    QTRY_VERIFY(thread->isRunning());
    // A value written during the run is the next run's.
    thread->setTimeout(100);
    thread->setIpv6Flag(1);
    QCOMPARE(thread->timeout(), 100);
    QElapsedTimer waited;
    waited.start();
    delete thread;
    // The run was not cut short: it ended by its own time-out and said so.
    QVERIFY(waited.elapsed() < 10000);
    // Delivers anything still queued for this thread before the signals are counted: one for the
    // start of the run, one for its end.
    QCoreApplication::processEvents();
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(1).at(0).toBool(), false);
}

void TestCTorvikMainWidget::pageTable_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("page");
    // These ids have no page: the manager must answer null for negative, unknown and reserved ids
    // alike.
    for (int id : {-1, 0, 1, 16, 17, 33, 40})
        QTest::newRow(qPrintable(QString("no page %1").arg(id))) << id << false;
    for (int id : {2, 5, 6, 7, 13, 15, 35, 38, 39})
        QTest::newRow(qPrintable(QString("page %1").arg(id))) << id << true;
}

// Asks the manager for pages directly, without a window. A page is created on the first request
// and the same object comes back on the second.
void TestCTorvikMainWidget::pageTable()
{
    QFETCH(int, id);
    QFETCH(bool, page);
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    QWidget* first = manager->getFunctionWidget(id);
    QCOMPARE(first != nullptr, page);
    if (!page)
        return;
    QCOMPARE(manager->getFunctionWidget(id), first);
    QCOMPARE(first->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    auto* unavailable = qobject_cast<CUnavailablePage*>(first);
    QVERIFY(unavailable);
    QCOMPARE(unavailable->functionId(), id);
    QCOMPARE(unavailable->deviceTree() != nullptr, id >= 2 && id <= 5);
    if (id >= 2 && id <= 5)
        QVERIFY(manager->isRealPlayOpened(id - 2));
    // No window has adopted the page, so the test deletes it before cleanup() destroys the
    // manager.
    delete first;
}

void TestCTorvikMainWidget::pagesOfEveryFunction()
{
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    // The tip comes with a hidden alarm list, which a later request for 12 returns.
    QWidget* tip = manager->getFunctionWidget(FunctionId::AlarmTip);
    QVERIFY(qobject_cast<CDesktopInfoTipWidget*>(tip));
    // existingFunctionWidget() looks a page up without creating it, so this proves that the tip
    // brought the list along.
    QWidget* alarms = manager->existingFunctionWidget(FunctionId::AlarmInfo);
    QVERIFY(alarms && alarms->isHidden());
    QCOMPARE(manager->getFunctionWidget(FunctionId::AlarmInfo), alarms);
    QCOMPARE(manager->getFunctionWidget(FunctionId::AlarmTip), tip);

    CTorvikMainWidget window(nullptr, {}, 1);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grab().save(TORVIK_GALLERY_DIR "/CTorvikMainWidget-home.png");
    // Every round opens a page and removes its tab again, which must lead back to the home page
    // before the next id is tried. Id 12 gets the alarm list created above.
    for (int id : {2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 35, 36, 37, 39}) {
        window.onSelectedFuction(id);
        auto* page = qobject_cast<CUnavailablePage*>(window.currentPage());
        QVERIFY2(page, qPrintable(QString::number(id)));
        QCOMPARE(page->functionId(), id);
        QVERIFY(window.tabBar()->hasTab(id));
        QCOMPARE(page->findChild<QLabel*>("UnavailableText")->text(),
                 QString("This function is not available in this version."));
        QCOMPARE(page->findChild<QLabel*>("UnavailableTitle")->text(), CFuncWidgetManager::functionName(id));
        window.grab().save(QString(TORVIK_GALLERY_DIR "/UnavailablePage-%1.png").arg(id));
        window.tabBar()->removeTab(id, true);
        QCOMPARE(window.currentPage(), window.homePage());
    }
    // The live-view slot shows the device tree with the recorder and the camera.
    window.onSelectedFuction(FunctionId::LiveView1);
    auto* live = qobject_cast<CUnavailablePage*>(window.currentPage());
    QVERIFY(live && live->deviceTree());
    QVERIFY(live->deviceTree()->isVisible());
    // The tree works on the shared device model, not on a copy of its own.
    QCOMPARE(live->deviceTree()->tree()->view()->model(), CModelManager::instance()->getModel(0));
    // The tip is a window of its own and no child of the main window, so the test deletes it.
    delete tip;
}

void TestCTorvikMainWidget::homeButtonsAndHintLine()
{
    CTorvikMainWidget window(nullptr, {}, 1);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CHomeWidget* home = window.homePage();
    // Lists the button ids of one panel in the order of its children; the comparisons below
    // therefore check the order as well as the set.
    auto ids = [&](int panel) {
        QList<int> out;
        for (auto* b : home->panel(panel)->findChildren<CFunToolButton*>())
            out << b->id();
        return out;
    };
    QCOMPARE(ids(0), (QList<int>{1, 6, 7, 8, 9, 12}));
    QCOMPARE(ids(1), (QList<int>{13, 14, 10, 15, 11}));
    QCOMPARE(ids(2), (QList<int>{39, 36, 35, 37}));
    // The panels are numbered 0 to 2, so panel 3 is refused with -1 and no button is added.
    QCOMPARE(home->addFunction(3, "x", "x", QIcon(), 50, QString()), -1);
    // Buttons added without an id count on from the process's shared counter.
    const int a = home->panel(2)->addButton("A", "a", QIcon(), -1, 100, 100, QString());
    const int b = home->panel(0)->addButton("B", "b", QIcon(), -1, 100, 100, QString());
    QCOMPARE(b, a + 1);

    CButtonPanel* panel = home->panel(0);
    auto* playback = qobject_cast<CFunToolButton*>(panel->buttonGroup()->button(FunctionId::Playback));
    QVERIFY(playback);
    QCOMPARE(playback->size(), QSize(100, 100));
    QCOMPARE(playback->iconSize(), QSize(60, 60));
    // Sent straight to the button, so the hint does not depend on where the real mouse pointer is.
    // sendEvent() returns after the event is handled, so the text can be read at once.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(playback, &enter);
    QCOMPARE(panel->hintLabel()->text(), QString("Playback"));
    window.grab().save(TORVIK_GALLERY_DIR "/CTorvikMainWidget-hint.png");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(playback, &leave);
    QVERIFY(panel->hintLabel()->text().isEmpty());

    QSignalSpy selected(home, &CHomeWidget::selectedFuction);
    Gesture right(playback);
    right.press(QPoint(50, 50), Qt::RightButton);
    right.release(QPoint(50, 50), Qt::RightButton);
    QCOMPARE(selected.size(), 0);
    // A release outside the button still counts: it took the press.
    Gesture left(playback);
    left.press(QPoint(50, 50));
    // The button is 100 by 100, so (300, 300) lies well outside it.
    left.release(QPoint(300, 300));
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 7);
    QCOMPARE(window.tabBar()->currentId(), 7);
    // The keyboard's click reaches the panel once, through the group.
    playback->setFocus();
    QTest::keyClick(playback, Qt::Key_Space);
    // One more than before. A click passed on both by the button and by its group would be counted
    // twice and give 3.
    QCOMPARE(selected.size(), 2);
}

// Clicks Monitor five times for four live slots. The first four clicks open ids 2 to 5; with no
// slot left, the fifth goes to the last live view again.
void TestCTorvikMainWidget::monitorTakesTheFreeLiveSlots()
{
    CTorvikMainWidget window(nullptr, {}, 1);
    window.resize(1600, 800);
    window.show();
    auto* monitor = qobject_cast<CFunToolButton*>(window.homePage()->panel(0)->buttonGroup()->button(FunctionId::FreeLiveView));
    QVERIFY(monitor);
    QList<int> opened;
    for (int i = 0; i < 5; ++i) {
        Gesture click(monitor);
        click.press(QPoint(20, 20));
        click.release(QPoint(20, 20));
        opened << window.tabBar()->currentId();
        // Goes back to the first tab, so that the 5 read after the fifth click is a new selection
        // and not left over from the fourth.
        window.tabBar()->setCurrentIndex(0);
    }
    QCOMPARE(opened, (QList<int>{2, 3, 4, 5, 5}));
    for (int slot = 0; slot < 4; ++slot)
        QVERIFY(CFuncWidgetManager::instance()->isRealPlayOpened(slot));
    // Id 3 is the second live view: names count from 1, slots from 0.
    QCOMPARE(window.function(3).name, QString("Monitor(2)"));
    // Closing a live tab frees its slot for the next Monitor click.
    window.tabBar()->onClosed(window.tabBar()->tab(3)->button());
    QVERIFY(!CFuncWidgetManager::instance()->isRealPlayOpened(1));
    // Returns the free slot and takes it in the same call, so the next request finds nothing and
    // gets -1.
    QCOMPARE(CFuncWidgetManager::instance()->getFreeRealPlay(FunctionId::FreeLiveView), 1);
    QCOMPARE(CFuncWidgetManager::instance()->getFreeRealPlay(FunctionId::FreeLiveView), -1);
    QCOMPARE(CFuncWidgetManager::instance()->getFreeRealPlay(FunctionId::LiveView1), -1);
    // DeviceManager is id 6 and no live view, so this call must free nothing. The one after it
    // frees slot 1 and leaves slot 0 open.
    CFuncWidgetManager::instance()->closeRealPlay(FunctionId::DeviceManager);
    CFuncWidgetManager::instance()->closeRealPlay(FunctionId::LiveView2);
    QVERIFY(!CFuncWidgetManager::instance()->isRealPlayOpened(1));
    QVERIFY(CFuncWidgetManager::instance()->isRealPlayOpened(0));
}

void TestCTorvikMainWidget::sameFunctionTwiceReusesItsPage()
{
    CTorvikMainWidget window(nullptr, {}, 1);
    window.resize(1280, 800);
    window.show();
    // None of these opens a tab or adds to the page stack. For 38 the manager does have a page,
    // but the window still does not show it.
    for (int id : {1, 34, 38, 99})
        window.onSelectedFuction(id);
    QCOMPARE(window.tabBar()->visibleTabs().size(), 1);
    QCOMPARE(window.pageStack()->count(), 1);
    window.onSelectedFuction(FunctionId::Log);
    QWidget* page = window.currentPage();
    window.onSelectedFuction(FunctionId::Log);
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.tabBar()->visibleTabs().size(), 2);
    // Closing removes the tab but keeps the page in the stack. Selecting Log again therefore
    // brings back the same object, and the stack stays at two pages instead of growing to three.
    window.tabBar()->onClosed(window.tabBar()->tab(9)->button());
    QVERIFY(!window.tabBar()->hasTab(FunctionId::Log));
    QCOMPARE(window.currentPage(), window.homePage());
    QCOMPARE(window.tabBar()->currentId(), 0);
    window.onSelectedFuction(FunctionId::Log);
    QCOMPARE(window.currentPage(), page);
    QCOMPARE(window.pageStack()->count(), 2);
}

// Moves a page out to a window of its own and back. It stays one and the same widget throughout,
// which the pointer comparisons check.
void TestCTorvikMainWidget::dragOutAndPullBack()
{
    CTorvikMainWidget window(nullptr, {}, 1);
    window.resize(1280, 800);
    window.show();
    window.onSelectedFuction(FunctionId::Playback);
    QWidget* page = window.currentPage();
    // Copied by value, because the tab is closed before the information is used for the drop.
    const sTabInfo tab = window.tabBar()->tab(7)->tabInfo();
    // What the tab's drag does when it ends outside every tab bar.
    window.tabBar()->onClosed(window.tabBar()->tab(7)->button());
    window.onDropWidget(tab, 0);
    // The list holds the windows created by a drop; the window on the stack is not in it.
    QCOMPARE(CFuncWidgetManager::instance()->mainWidgets().size(), 1);
    auto* detached = qobject_cast<CTorvikMainWidget*>(CFuncWidgetManager::instance()->mainWidgets().first());
    QVERIFY(detached);
    QCOMPARE(detached->isDetached(), 1);
    QVERIFY(detached->isVisible());
    QCOMPARE(detached->currentPage(), page);
    QVERIFY(detached->tabBar()->hasTab(FunctionId::Playback) && detached->tabBar()->hasTab(FunctionId::Home));
    QVERIFY(!window.tabBar()->hasTab(FunctionId::Playback));
    QCOMPARE(window.currentPage(), window.homePage());
    QVERIFY(QTest::qWaitForWindowExposed(detached));
    detached->grab().save(TORVIK_GALLERY_DIR "/CTorvikMainWidget-detached.png");

    // The old window's home page pulls the page back; the detached window loses its tab.
    window.onSelectedFuction(FunctionId::Playback);
    QCOMPARE(window.currentPage(), page);
    QVERIFY(window.tabBar()->hasTab(FunctionId::Playback));
    QVERIFY(!detached->tabBar()->hasTab(FunctionId::Playback));
    QCOMPARE(detached->currentPage(), detached->homePage());
    // An id the window does not hold is not detached.
    sTabInfo unknown;
    unknown.id = 99;
    window.onDropWidget(unknown, 0);
    // Still the one window from the first drop; it stays open with just its home page.
    QCOMPARE(CFuncWidgetManager::instance()->mainWidgets().size(), 1);
}

// Closes two windows in two ways, the detached one through its tab bar and the first through
// close(), and expects one row in the operation log for each.
void TestCTorvikMainWidget::closingWritesOneLogoutPerWindow()
{
    // Windows of earlier tests have left rows too, so only the increase counts.
    const int before = corekit::OperationRows(2).size();
    {
        CTorvikMainWidget window(nullptr, {}, 1);
        window.show();
        window.onSelectedFuction(FunctionId::DeviceManager);
        const sTabInfo tab = window.tabBar()->tab(6)->tabInfo();
        window.tabBar()->onClosed(window.tabBar()->tab(6)->button());
        window.onDropWidget(tab, 0);
        auto* detached = qobject_cast<CTorvikMainWidget*>(CFuncWidgetManager::instance()->mainWidgets().first());
        detached->tabBar()->onClose();
        QVERIFY(!detached->isVisible());
        window.close();
    }
    // The rows may reach the log with some delay, so the count is polled after both windows are
    // closed.
    QTRY_COMPARE_WITH_TIMEOUT(corekit::OperationRows(2).size(), before + 2, 10000);
    const corekit::LogRow last = corekit::OperationRows(2).last();
    // A logout concerns no device or channel, and both are stored as -1.
    QCOMPARE(last.device, -1);
    QCOMPARE(last.channel, -1);
}

void TestCTorvikMainWidget::configOnlyInTheActiveWindow()
{
    CTorvikMainWidget window(nullptr, {}, 1);
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation goes through the window system and takes a moment, so it must be confirmed before
    // the signal is sent; otherwise the window could still be the active one.
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    emit m_flow.logic()->config(m_flow.recorder());
    QVERIFY(!window.tabBar()->hasTab(FunctionId::DeviceConfig));
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    // The same signal as before; the only change is the active window. The tab is checked directly
    // after the emit, so the handling has to be synchronous.
    emit m_flow.logic()->config(m_flow.recorder());
    QVERIFY(window.tabBar()->hasTab(FunctionId::DeviceConfig));
    QCOMPARE(qobject_cast<CUnavailablePage*>(window.currentPage())->functionId(), 13);
}

void TestCTorvikMainWidget::trayActivation()
{
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    CTorvikMainWidget window(nullptr, {}, 1);
    // The test makes this connection itself and then emits the signal by hand, so no real tray
    // icon is needed.
    connect(manager, &CFuncWidgetManager::activated, &window, &CTorvikMainWidget::OnSystemTrayClicked);
    window.showMinimized();
    // Asking for the context menu must not restore the window; only the plain click below does.
    emit manager->activated(QSystemTrayIcon::Context);
    QVERIFY(window.isMinimized());
    emit manager->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window.isMinimized());
    QCOMPARE(manager->trayMenu()->actions().size(), 2);
    QSignalSpy quit(manager, &CFuncWidgetManager::closeAllWidget);
    // The second menu entry asks for all windows to be closed; the spy sees the signal.
    manager->trayMenu()->actions().at(1)->trigger();
    QCOMPARE(quit.size(), 1);
}

void TestCTorvikMainWidget::desktopTip()
{
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    auto* tip = qobject_cast<CDesktopInfoTipWidget*>(manager->getFunctionWidget(FunctionId::AlarmTip));
    QVERIFY(tip);
    CTorvikMainWidget window(nullptr, {}, 1);
    window.show();
    // The tip knows no window: it only emits signals, and these two connections tie it to the
    // window and to the alarm count.
    connect(tip, &CDesktopInfoTipWidget::showFunction, &window, &CTorvikMainWidget::onSelectedFuction);
    connect(CModelManager::instance(), &CModelManager::updateUnprocessedAlarmNum, tip,
            &CDesktopInfoTipWidget::onUpdateUnprocessedInfoNum);
    tip->move(400, 70);
    tip->show();
    QVERIFY(QTest::qWaitForWindowExposed(tip));
    QCOMPARE(tip->height(), 45);

    auto colour = [tip] { return tip->countLabel()->palette().color(QPalette::WindowText); };
    // The label shows the second argument, not the first: 5 and 0 give "0". A negative count is
    // shown as 0 as well, in black and without the animation.
    for (const int count : {0, -3}) {
        tip->onUpdateUnprocessedInfoNum(5, count);
        QCOMPARE(tip->countLabel()->text(), QString("0"));
        QCOMPARE(colour(), QColor(Qt::black));
        QCOMPARE(tip->movie()->state(), QMovie::NotRunning);
    }
    // An alarm from the simulator reaches the tip through the alarm list.
    AppSettings::setMotionDetectAlarm(true);
    // value(0) gives an empty string for an empty reply, so the comparison fails instead of
    // reading past the end.
    QCOMPARE(m_flow.sim().Control(QStringLiteral("ALARM dev0 1 4 1")).value(0), QString("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(tip->countLabel()->text() != "0", 10000);
    QCOMPARE(colour(), QColor(Qt::red));
    QCOMPARE(tip->movie()->state(), QMovie::Running);
    tip->grab().save(TORVIK_GALLERY_DIR "/CDesktopInfoTipWidget.png");
    // Sets the count back to zero before the tip is hidden, shown and dragged.
    tip->onUpdateUnprocessedInfoNum(0, 0);

    // Hidden from its own menu, shown again from the tray's action.
    WhenMenuShows([](QMenu* menu) {
        QCOMPARE(MenuEntries(menu), QStringList{"Hide"});
        menu->actions().at(0)->trigger();
    });
    // The handler above must be in place before this press, since it picks the entry while the
    // menu is open. The tip is already hidden when press() returns.
    Gesture(tip).press(QPoint(10, 10), Qt::RightButton);
    QVERIFY(!tip->isVisible());
    // The text of the action follows the visibility of the tip, also when the tip was hidden from
    // its own menu.
    QCOMPARE(manager->alarmTipAction()->text(), QString("Show alarm tip"));
    manager->alarmTipAction()->trigger();
    QVERIFY(tip->isVisible());
    QCOMPARE(manager->alarmTipAction()->text(), QString("Hide alarm tip"));

    // Dragged with the left button; a double click opens the alarm list.
    const QPoint start = tip->pos();
    Gesture drag(tip);
    drag.press(QPoint(10, 10));
    drag.move(QPoint(60, 30));
    drag.release(QPoint(60, 30));
    // The pointer went from (10, 10) to (60, 30), so the tip moves by (50, 20).
    QCOMPARE(tip->pos(), start + QPoint(50, 20));
    Gesture(tip).doubleClick(QPoint(10, 10));
    QVERIFY(window.tabBar()->hasTab(FunctionId::AlarmInfo));
    // The list that was created hidden together with the tip is now the window's page and visible.
    QCOMPARE(window.currentPage(), manager->existingFunctionWidget(FunctionId::AlarmInfo));
    QVERIFY(window.currentPage()->isVisible());
    delete tip;
}

void TestCTorvikMainWidget::rightsOfAnOrdinaryUser()
{
    // Every right but bit 4 (the device manager).
    QVERIFY(m_flow.logic()->addUser(QStringLiteral("guard"), QStringLiteral("Guard-pass-1"), 0xFFFF & ~(1 << 4)) > 0);
    QCOMPARE(m_flow.logic()->userLogin(QStringLiteral("guard"), QStringLiteral("Guard-pass-1"), 0, QString()), 1);
    QTRY_COMPARE(userName(), QString("guard"));
    {
        // Built after the login has taken effect, so the window's functions are those of this
        // user.
        CTorvikMainWidget window(nullptr, {}, 1);
        window.show();
        // No user manager for an ordinary user; the local account keeps its backup.
        QVERIFY(!window.hasFunction(15));
        QVERIFY(window.hasFunction(35));
        window.onSelectedFuction(FunctionId::UserManager);
        QVERIFY(!window.tabBar()->hasTab(FunctionId::UserManager));
        window.onSelectedFuction(FunctionId::DeviceManager);
        QVERIFY(!window.tabBar()->hasTab(FunctionId::DeviceManager));
        // The right is checked before the page is requested: a refused function leaves no page
        // behind in the manager.
        QCOMPARE(CFuncWidgetManager::instance()->existingFunctionWidget(FunctionId::DeviceManager), nullptr);
        QCOMPARE(FancyMessageBox::instance()->text(), QString("No Power!"));
        window.onSelectedFuction(FunctionId::Playback);
        QVERIFY(window.tabBar()->hasTab(FunctionId::Playback));
    }
    // The rights value 0 means that not a single bit is set.
    QVERIFY(m_flow.logic()->addUser(QStringLiteral("viewer"), QStringLiteral("Viewer-pass-1"), 0) > 0);
    QCOMPARE(m_flow.logic()->userLogin(QStringLiteral("viewer"), QStringLiteral("Viewer-pass-1"), 0, QString()), 1);
    QTRY_COMPARE(userName(), QString("viewer"));
    {
        CTorvikMainWidget window(nullptr, {}, 1);
        window.show();
        // Without any right these open all the same.
        for (int id : {10, 12, 35}) {
            QVERIFY(CFuncWidgetManager::checkPower(id));
            window.onSelectedFuction(id);
            QVERIFY2(window.tabBar()->hasTab(id), qPrintable(QString::number(id)));
        }
        // Each of these needs a right. checkPower() and the window must agree, so a refused id
        // gets no tab.
        for (int id : {2, 6, 7, 8, 9, 11, 13, 14, 39}) {
            QVERIFY(!CFuncWidgetManager::checkPower(id));
            window.onSelectedFuction(id);
            QVERIFY(!window.tabBar()->hasTab(id));
        }
    }
    // Hands the shared session back to admin. QVERIFY returns from the function on failure, so
    // this point is reached only if everything above has passed.
    QVERIFY(corekit::LogIn(m_flow.logic()));
    QTRY_COMPARE(userName(), QString("admin"));
}

QTEST_MAIN(TestCTorvikMainWidget)
#include "tst_ctorvikmainwidget.moc"
