// The live-view page end to end: the real facade and library against the simulator's
// recorder (4 channels) and camera, pictures read back from the panes.
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ccapturedialog.h"
#include "ccolorcontrolwidget.h"
#include "ccommandbutton.h"
#include "cdevicetreewidget.h"
#include "cdisplaywidget.h"
#include "cmylistview.h"
#include "cfuncwidgetmanager.h"
#include "cprogramstart.h"
#include "cptzctrlpanel.h"
#include "cvideowindow.h"
#include <QButtonGroup>
#include <QPushButton>
#include <QComboBox>
#include <QSlider>
#include "cinisettings.h"
#include "cmaintabbar.h"
#include "answerbox.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "cmonitorwidget.h"
#include "csimdevice.h"
#include "crealplaywidget.h"
#include "csnapshotconfirmation.h"
#include "cvideoframe.h"
#include "cvideownd.h"
#include "cvtoolbtnpanel.h"
#include "gallery.h"
#include "livepanes.h"
#include "modalbox.h"
#include "qsubwidget.h"
#include "shellflow.h"
#include "userdatafolder.h"
#include "windowmanager.h"
#include "panelplacement.h"

namespace {

void SetAutoStream(bool on)
{
    CIniSettings ini(torvik::UserDataFolder(QStringLiteral("admin"), 0) + QStringLiteral("/config.ini"));
    ini.SetValue(QStringLiteral("Monitor/AutoStream"), on);
    ini.Sync();
}

// What the X server shows, for viewing: its windows paint a moment after the widgets do.
QImage ScreenShot()
{
    QTest::qWait(500);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// Whether a case of the panels puts the grid full screen, and with the panel open.
enum FullScreen { NoFullScreen, ClosedBeforeFullScreen, OpenIntoFullScreen };

// The main window as the program shows it by default: frameless, maximised by its own
// title bar to the screen's available area, which the manager's maximised state does
// not cover. A manager may take such a window for an old-style full-screen one while
// it or a dialog of it has the keyboard.
bool MaximiseFrameless(QWidget* window)
{
    window->setWindowFlag(Qt::FramelessWindowHint);
    const QRect area = window->screen()->availableGeometry();
    window->setGeometry(area);
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitFor([&] { return window->isVisible() && window->frameGeometry() == area; }, 30000);
}

int StreamOf(int window)
{
    for (const PlayWndRecord& r : CGlobalData::instance()->playingList())
        if (r.WndNo == window)
            return r.Stream;
    return -1;
}

}  // namespace

class TestLivePageFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void playFromTree();
    void streamChoice_data();
    void streamChoice();
    void idlePaneDoubleClick();
    void closeRoads();
    void fullScreenKeepsPanes();
    void rebuiltAreaRestores();
    void recordWithoutFolder_data();
    void recordWithoutFolder();
    void recordAndClose();
    void recordButton_data();
    void recordButton();
    void ptz();
    void ptzUnansweredIsTold();
    void panelFollowsTheChosenPane_data();
    void panelFollowsTheChosenPane();
    void colourFromThePanel();
    void colourKeptAcrossStreamSwitch_data();
    void colourKeptAcrossStreamSwitch();
    void colourOfQuickSwitches_data();
    void colourOfQuickSwitches();
    void soundFollowsTheActivePane();
    void talk();
    void reboot_data();
    void reboot();
    void snapshots();
    void views();
    void groupsAskAndSyncOnlyTheirOwn();
    void digitalZoom();
    void tour();
    void pagesOfTheManager();
    void sixtyFourPanes();
    void gallery();
    void ptzOfOtherMakers_data();
    void ptzOfOtherMakers();

private:
    CVideoWnd* grid() const { return m_page->displayArea()->grid(); }
    CVideoWidget* pane(int index) const { return livepanes::Pane(grid(), index); }
    bool showsVideo(int index, int timeoutMs = 15000) const { return livepanes::ShowsVideo(grid(), index, timeoutMs); }
    bool playIn(int index, long device, int channel, int stream = 1);
    void stopAll();
    // The page as the operator sees it, the toast over it where it shows.
    QImage seenWithToast() const;
    // The colour the library holds for a window, and the one the panel shows.
    QList<int> colourOf(int window) const;
    QList<int> shown() const;
    double meanLuma() const;  // of pane 0's picture

    ShellFlow m_flow;
    std::unique_ptr<CRealPlayWidget> m_page;
    // A Dahua recorder and a Hikvision camera, for the last case only.
    CDevSim m_makers;
    int m_makerDevices[2] = {};
};

void TestLivePageFlow::initTestCase()
{
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    CSnapshotConfirmation::instance();
}

void TestLivePageFlow::cleanupTestCase()
{
    for (int device : m_makerDevices)
        if (device > 0)
            m_flow.logic()->removeDevice(device);
    m_makers.Stop();
    CSnapshotConfirmation::destroy();
    m_flow.stop();
}

void TestLivePageFlow::init()
{
    m_page = std::make_unique<CRealPlayWidget>(nullptr, 0);
    m_page->resize(1000, 700);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestLivePageFlow::cleanup()
{
    // A failed case must not leave its stream choice to the next.
    SetAutoStream(false);
    CMessageBox::setAnswerHook({});
    stopAll();
    m_page.reset();
}

void TestLivePageFlow::stopAll()
{
    for (int w = 0; w < 64; ++w)
        m_flow.logic()->stopPreviewByWnd(w);
    QTRY_VERIFY(CGlobalData::instance()->playingList().isEmpty());
    // The library serves the closes on its own thread: the next case starts with its windows free.
    auto libraryHolds = [this] {
        for (int w = 0; w < 64; ++w) {
            int32_t device = 0, channel = 0;
            if (m_flow.logic()->getWndChannelInfo(w, &device, &channel) > 0)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(!libraryHolds());
}

QImage TestLivePageFlow::seenWithToast() const
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    toast->fadeAnimation()->stop();
    toast->setOpacity(1.0);
    QImage seen = Picture(m_page.get());
    QPainter(&seen).drawImage(m_page->mapFromGlobal(toast->pos()), Picture(toast));
    return seen;
}

QList<int> TestLivePageFlow::colourOf(int window) const
{
    int32_t v[4] = {-1, -1, -1, -1};
    m_flow.logic()->getColorInfo(window, v);
    return QList<int>{v[0], v[1], v[2], v[3]};
}

QList<int> TestLivePageFlow::shown() const
{
    CColorControlWidget* p = grid()->colorPanel();
    return QList<int>{p->brightnessSlider()->value(), p->contrastSlider()->value(), p->saturationSlider()->value(),
                      p->hueSlider()->value()};
}

double TestLivePageFlow::meanLuma() const
{
    const QImage picture = pane(0)->surface()->frame()->grab().toImage();
    qint64 sum = 0, count = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2, ++count)
            sum += qGray(picture.pixel(x, y));
    return count > 0 ? double(sum) / count : -1.0;
}

bool TestLivePageFlow::playIn(int index, long device, int channel, int stream)
{
    grid()->SetActiveWnd(grid()->wndHandle(index), true);
    m_page->onRealPlay(device, channel, stream, 1);
    return showsVideo(index);
}

void TestLivePageFlow::playFromTree()
{
    // Double clicks fill consecutive panes.
    m_page->onRealPlay(m_flow.recorder(), 0, 1, 0);
    QVERIFY(showsVideo(0));
    QCOMPARE(m_page->activeWindow(), 1);
    m_page->onRealPlay(m_flow.recorder(), 1, 1, 0);
    QVERIFY(showsVideo(1));
    QCOMPARE(m_page->activeWindow(), 2);
    QCOMPARE(grid()->wndBinding(grid()->wndHandle(1)), long(1) << 24 | m_flow.recorder());
    // Each pane names what it shows: a recorder's channel, a camera by its own name.
    QCOMPARE(pane(1)->infoLabel()->toolTip(), QStringLiteral("CAM02"));
    m_page->onRealPlay(m_flow.camera(), 0, 1, 0);
    QVERIFY(showsVideo(2));
    QCOMPARE(pane(2)->infoLabel()->toolTip(), QStringLiteral("Yard camera"));

    // A menu play moves a playing channel and leaves the active pane.
    grid()->SetActiveWnd(grid()->wndHandle(3), true);
    m_page->onRealPlay(m_flow.recorder(), 0, 0, 1);
    QVERIFY(showsVideo(3));
    QTRY_VERIFY(!pane(0)->isPlaying());
    QCOMPARE(StreamOf(3), 0);
    QCOMPARE(m_page->activeWindow(), 3);
    QVERIFY(pane(0)->infoLabel()->text().isEmpty());

    // A whole device fills panes from the active one to the page's end.
    m_page->onStopDevice(m_flow.recorder());
    QTRY_VERIFY(!pane(1)->isPlaying() && !pane(3)->isPlaying());
    grid()->SetActiveWnd(grid()->wndHandle(1), true);
    m_page->onPlayDevice(m_flow.recorder(), 1);
    QVERIFY(showsVideo(1));
    QVERIFY(showsVideo(3));
    QVERIFY(!pane(0)->isPlaying());

    // A hidden page renders nothing, and again once shown.
    m_page->hide();
    m_page->show();
    QVERIFY(showsVideo(2));
}

void TestLivePageFlow::streamChoice_data()
{
    QTest::addColumn<bool>("autoStream");
    QTest::addColumn<int>("panes");
    QTest::addColumn<bool>("activeFirst");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::newRow("setting off keeps the request") << false << 9 << true << 0 << 0 << 0;
    QTest::newRow("4 panes: main") << true << 4 << false << 0 << 1 << 0;
    QTest::newRow("9 panes: sub") << true << 9 << true << 0 << 0 << 1;
    QTest::newRow("6 panes, first pane: main") << true << 6 << true << 0 << 1 << 0;
    QTest::newRow("6 panes, other pane: sub") << true << 6 << false << 0 << 0 << 1;
    QTest::newRow("menu keeps main") << true << 16 << false << 1 << 0 << 0;
}

void TestLivePageFlow::streamChoice()
{
    QFETCH(bool, autoStream);
    QFETCH(int, panes);
    QFETCH(bool, activeFirst);
    QFETCH(int, source);
    QFETCH(int, requested);
    QFETCH(int, expected);
    SetAutoStream(autoStream);
    m_page->setWindowMode(panes);
    grid()->SetActiveWnd(grid()->wndHandle(activeFirst ? 0 : 2), true);
    QCOMPARE(m_page->selectStreamType(requested, source), expected);
    // The stream the library was asked for tells it too.
    const int window = m_page->activeWindow();
    m_page->onRealPlay(m_flow.camera(), 0, requested, source);
    QTRY_COMPARE(StreamOf(window), expected);
}

void TestLivePageFlow::idlePaneDoubleClick()
{
    SetAutoStream(true);
    QSignalSpy stream(m_page->displayArea(), &CDisplayWidget::changeStream);
    QTest::mouseDClick(pane(2)->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(grid()->page(0)->showMode(), 2);
    QCOMPARE(stream.size(), 0);
    QTest::qWait(200);
    QVERIFY(CGlobalData::instance()->playingList().isEmpty());

    // A playing pane switches to main when maximised and back to sub when restored.
    QTest::mouseDClick(pane(2)->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(playIn(2, m_flow.camera(), 0, 1));
    QSignalSpy closed(m_flow.logic(), &CGlobalLogic::closeVideoRsp);
    QTest::mouseDClick(pane(2)->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(stream.size(), 1);
    QCOMPARE(stream.at(0).at(2).toInt(), 0);
    QTRY_COMPARE(StreamOf(2), 0);
    // The pane goes on playing while the channel reopens: it never reads as idle.
    QTRY_VERIFY_WITH_TIMEOUT(([this] {
        int32_t width = 0, height = 0;
        return Kalvo_Client_GetVideoSize(2, &width, &height) == 1 && width == 352;
    }()), 15000);
    QVERIFY(showsVideo(2));
    QVERIFY(pane(2)->isPlaying());
    int32_t device = 0, channel = 0;
    QCOMPARE(m_flow.logic()->getWndChannelInfo(2, &device, &channel), 1);
    QCOMPARE(closed.size(), 0);
    QTest::mouseDClick(pane(2)->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(stream.size(), 2);
    QCOMPARE(stream.at(1).at(2).toInt(), 1);
    QTRY_COMPARE(StreamOf(2), 1);
}

void TestLivePageFlow::closeRoads()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QVERIFY(playIn(1, m_flow.recorder(), 1));
    QVERIFY(playIn(2, m_flow.camera(), 0));
    // The pane's own close button.
    qobject_cast<CMonitorWidget*>(pane(1))->closeButton()->click();
    QTRY_VERIFY(!pane(1)->isPlaying());
    QCOMPARE(m_page->activeWindow(), 1);
    QVERIFY(pane(0)->isPlaying());
    // The tree's close.
    m_page->onStopRealPlay(m_flow.camera(), 0);
    QTRY_VERIFY(!pane(2)->isPlaying());
    // Close All Video from the pane's menu.
    QVERIFY(playIn(3, m_flow.recorder(), 3));
    QTimer* menu = WhenMenuShows([](QMenu* m) {
        QCOMPARE(MenuEntries(m), (QStringList{"Close All Video", "Digital Zoom"}));
        m->actions().at(0)->trigger();
    });
    emit grid()->sig_OnRightMouseClick(grid()->wndHandle(3));
    Q_UNUSED(menu);
    QTRY_VERIFY(!pane(0)->isPlaying() && !pane(3)->isPlaying());
    QVERIFY(CGlobalData::instance()->playingList().isEmpty());
}

void TestLivePageFlow::fullScreenKeepsPanes()
{
    // The offscreen platform's backing store, once a native child has been a window of its
    // own and come back, looks that window up in a table it has already left on teardown and
    // crashes. The ctest entry with "fullscreen" in its name runs this case under Xvfb.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("offscreen cannot free a page whose grid was full screen: run under Xvfb");
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QVERIFY(playIn(3, m_flow.recorder(), 1));
    const QList<void*> before{grid()->wndHandle(0), grid()->wndHandle(3)};
    const WId gridWindow = grid()->winId();
    QSignalSpy back(m_page->displayArea(), &CDisplayWidget::setWndModeNum);
    m_page->toolBar()->actionGroup()->button(0)->click();
    QTRY_VERIFY(grid()->isFullScreen());
    QTRY_COMPARE(grid()->geometry(), grid()->screen()->geometry());
    QVERIFY(Toast().contains("ESC"));
    QVERIFY(showsVideo(0));
    QVERIFY(showsVideo(3));
    QVERIFY(Save(Picture(grid()), QStringLiteral("page-fullscreen")));
    QVERIFY(Save(ScreenShot(), QStringLiteral("screen-fullscreen")));
    // Only Esc, and only while full screen.
    QTest::keyClick(grid(), Qt::Key_A);
    QVERIFY(grid()->isWindow());
    QTest::keyClick(grid(), Qt::Key_Escape);
    QCOMPARE(back.size(), 1);
    QTRY_VERIFY(!grid()->isWindow());
    QCOMPARE(grid()->parentWidget(), m_page->displayArea());
    QCOMPARE(grid()->winId(), gridWindow);
    QCOMPARE((QList<void*>{grid()->wndHandle(0), grid()->wndHandle(3)}), before);
    QVERIFY(showsVideo(0));
    QVERIFY(showsVideo(3));
    QTRY_COMPARE(grid()->size(), m_page->displayArea()->size());
    QVERIFY(Save(ScreenShot(), QStringLiteral("screen-back")));
    QTest::keyClick(grid(), Qt::Key_Escape);
    QCOMPARE(back.size(), 1);
}

void TestLivePageFlow::rebuiltAreaRestores()
{
    QVERIFY(playIn(1, m_flow.recorder(), 2));
    m_page.reset();
    init();
    QVERIFY(pane(1)->isPlaying());
    QCOMPARE(grid()->wndBinding(grid()->wndHandle(1)), long(2) << 24 | m_flow.recorder());
    QVERIFY(showsVideo(1));
    QVERIFY(!pane(0)->isPlaying());
}

void TestLivePageFlow::recordWithoutFolder_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesToSettings");
    QTest::newRow("yes") << 0 << true;
    QTest::newRow("no") << 1 << false;
    QTest::newRow("escape") << -1 << false;
}

void TestLivePageFlow::recordWithoutFolder()
{
    QFETCH(int, answer);
    QFETCH(bool, goesToSettings);
    RecordSettingsInfo settings;
    m_flow.logic()->getRecordSettings(&settings);
    QVERIFY(settings.Disks.empty());
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QStringList asked;
    CMessageBox::setAnswerHook([&](const QString& title, const QString& text, const QStringList&) {
        asked << title + ": " + text;
        return answer;
    });
    QSignalSpy go(m_page.get(), &CRealPlayWidget::emitGotoFunctionWidget);
    auto* live = qobject_cast<CMonitorWidget*>(pane(0));
    live->recordButton()->click();
    QCOMPARE(asked, QStringList{"Prompt: No disk has been set yet, go to set?"});
    QCOMPARE(go.size(), goesToSettings ? 1 : 0);
    if (goesToSettings)
        QCOMPARE(go.at(0).at(0).toInt(), 8);
    QVERIFY(!live->recordButton()->isChecked());
    QTest::qWait(300);
    QCOMPARE(m_flow.logic()->isRecording(0), 0);
    QVERIFY(!live->recordButton()->isChecked());
}

void TestLivePageFlow::recordAndClose()
{
    RecordSettingsInfo settings;
    m_flow.logic()->getRecordSettings(&settings);
    const RecordSettingsInfo before = settings;
    const QString folder = m_flow.filePath("records");
    QDir().mkpath(folder);
    settings.Disks = {folder.toLocal8Bit().toStdString()};
    QCOMPARE(Kalvo_Client_SetRecordSettings(&settings), 1);
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    auto* live = qobject_cast<CMonitorWidget*>(pane(0));
    bool asked = false;
    CMessageBox::setAnswerHook([&](const QString&, const QString&, const QStringList&) {
        asked = true;
        return 1;
    });
    live->recordButton()->click();
    QVERIFY(!asked);
    QTRY_VERIFY_WITH_TIMEOUT(m_flow.logic()->isRecording(0) == 1, 20000);
    QTRY_VERIFY(live->recordButton()->isChecked());

    // Closing the main window's tab bar leaves no PC recording running.
    QWidget window;
    CMainTabBar bar(&window);
    bar.onClose();
    QTRY_VERIFY_WITH_TIMEOUT(m_flow.logic()->isRecording(0) == 0, 20000);
    QTRY_VERIFY(!live->recordButton()->isChecked());
    m_flow.logic()->disableRecordPlan(0);
    QCOMPARE(Kalvo_Client_SetRecordSettings(&before), 1);
}

void TestLivePageFlow::recordButton_data()
{
    QTest::addColumn<int>("reserve");  // MiB the record disk keeps free
    QTest::addColumn<QString>("told");  // none: the pane records
    QTest::addColumn<int>("presses");   // at once, before the library's answer
    QTest::addColumn<QString>("folder");  // the record disk below the home; empty: its own
    QTest::newRow("plan without a day") << 100 << QString() << 1 << QString();
    QTest::newRow("pressed twice") << 100 << QString() << 2 << QString();
    QTest::newRow("full disk") << 100000000 << QStringLiteral("Recording not started: the record disk is full") << 1
                               << QString();
    // Its recordings' folder has a path longer than the library takes.
    QTest::newRow("folder path too long")
        << 100 << QStringLiteral("Recording not started: the record folder's path is too long") << 1
        << QStringLiteral("long/%1/%2").arg(QString(120, 'a'), QString(120, 'b'));
}

void TestLivePageFlow::recordButton()
{
    QFETCH(int, reserve);
    QFETCH(QString, told);
    QFETCH(int, presses);
    QFETCH(QString, folder);
    RecordSettingsInfo before;
    m_flow.logic()->getRecordSettings(&before);
    const QString disk =
        m_flow.filePath(folder.isEmpty() ? QStringLiteral("disk-%1-%2").arg(reserve).arg(presses) : folder);
    QVERIFY(QDir().mkpath(disk));
    RecordSettingsInfo settings = before;
    settings.Disks = {disk.toLocal8Bit().toStdString()};
    settings.LeaveSpace = reserve;
    QCOMPARE(Kalvo_Client_SetRecordSettings(&settings), 1);
    // As the record settings page leaves every window after "All" was applied with
    // recording enabled and, as it opens, no day ticked.
    LocalRecordPlan plan;
    plan.window = 0;
    plan.enable = 1;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&plan), 1);
    const auto restore = qScopeGuard([&before] {
        Kalvo_Client_SetRecordSettings(&before);
        LocalRecordPlan off;
        Kalvo_Client_SetRecordPlan(&off);
    });
    const auto fields = [](const LocalRecordPlan& p) {
        return QList<int>{p.window, p.enable, p.start, p.end, p.bDaysWeek, p.bMon, p.bTue, p.bWedn, p.bThur,
                          p.bFri, p.bSat, p.bSun};
    };
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    ClearToast();
    auto* live = qobject_cast<CMonitorWidget*>(pane(0));
    for (int k = 0; k < presses; ++k)
        live->recordButton()->click();
    const QDir files(disk + "/Records/1");
    if (!told.isEmpty()) {
        QTRY_COMPARE(Toast(), told);
        QVERIFY(Save(seenWithToast(), QStringLiteral("record-refused")));
        QVERIFY(!live->recordButton()->isChecked());
        QCOMPARE(m_flow.logic()->isRecording(0), 0);
        QVERIFY(files.entryList(QDir::Files).isEmpty());
        return;
    }

    // Red once the library records; the file grows.
    QTRY_VERIFY_WITH_TIMEOUT(live->recordButton()->isChecked(), 20000);
    QCOMPARE(m_flow.logic()->isRecording(0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!files.entryList(QDir::Files).isEmpty(), 10000);
    const QString file = files.filePath(files.entryList(QDir::Files).first());
    const qint64 size = QFileInfo(file).size();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > size + 64 * 1024, 20000);
    qInfo("the record button's file: %lld bytes, then %lld", size, QFileInfo(file).size());
    QVERIFY(Save(Picture(pane(0)), QStringLiteral("pane-recording")));
    QCOMPARE(Toast(), QString());

    // Pressed again, it stops; the plan stays as the operator left it.
    live->recordButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_flow.logic()->isRecording(0) == 0, 20000);
    QTRY_VERIFY(!live->recordButton()->isChecked());
    LocalRecordPlan after;
    QCOMPARE(Kalvo_Client_GetRecordPlan(0, &after), 1);
    QCOMPARE(fields(after), fields(plan));
}

void TestLivePageFlow::ptz()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    auto moving = [this] {
        for (const QString& line : m_flow.sim().Control(QStringLiteral("PTZ 0 0")))
            if (line.startsWith("MOVING "))
                return line;
        return QString();
    };
    auto commands = [this] {
        for (const QString& line : m_flow.sim().Control(QStringLiteral("PTZ 0 0")))
            if (line.startsWith("COMMANDS "))
                return line.section("count=", 1).section(' ', 0, 0).toInt();
        return -1;
    };
    // The panel's pad press and release through grid, display area and page.
    emit grid()->ptzPanel()->ptzContral(2, 1);
    QTRY_COMPARE(moving(), QStringLiteral("MOVING 2:5"));
    emit grid()->ptzPanel()->ptzContral(2, 0);
    QTRY_COMPARE(moving(), QStringLiteral("MOVING none"));
    const int sent = commands();
    grid()->ptzPanel()->speedSlider()->setValue(3);
    QCOMPARE(m_page->ptzSpeed(), 3);
    // The next press is the next command the camera sees: the speed sent none.
    emit grid()->ptzPanel()->ptzContral(0, 1);
    QTRY_COMPARE(moving(), QStringLiteral("MOVING 0:3"));
    QCOMPARE(commands(), sent + 1);
    emit grid()->ptzPanel()->ptzContral(0, 0);
    QTRY_COMPARE(moving(), QStringLiteral("MOVING none"));

    // A right click during a hold of the pad neither restarts nor stops the move: the
    // left release does. A lone right click leaves no camera moving.
    qobject_cast<CMonitorWidget*>(pane(0))->ptzButton()->click();
    QVERIFY(grid()->ptzPanel()->isVisible());
    CCommandButton* up = grid()->ptzPanel()->pad()->button(0);
    const QPoint top(46, 8);
    QTest::mousePress(up, Qt::LeftButton, {}, top);
    QTRY_COMPARE(moving(), QStringLiteral("MOVING 0:3"));
    const int held = commands();
    QTest::mousePress(up, Qt::RightButton, {}, top);
    QTest::mouseRelease(up, Qt::RightButton, {}, top);
    QCOMPARE(moving(), QStringLiteral("MOVING 0:3"));
    // The left release is the next command the camera sees: the right click sent none.
    QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(90, 90));
    QTRY_COMPARE(moving(), QStringLiteral("MOVING none"));
    QCOMPARE(commands(), held + 1);
    QTest::mouseClick(up, Qt::RightButton, {}, top);
    QTRY_COMPARE(commands(), held + 3);
    QCOMPARE(moving(), QStringLiteral("MOVING none"));
    grid()->ptzPanel()->hide();

    // A preset and a cruise entry reach the device.
    grid()->ptzPanel()->presetBox()->setCurrentIndex(4);
    grid()->ptzPanel()->actionButton(1)->click();
    // On the stored preset itself: any "5" in the state may show before the command lands.
    QTRY_VERIFY(m_flow.sim().Control(QStringLiteral("PTZ 0 0")).join('\n').contains("\nPRESET 5 "));
    const int before = commands();
    m_page->onCruiseControl(19, 1, 5, 5);
    QTRY_COMPARE(commands(), before + 1);

    // The PTZ button opens the panel for a user with the right.
    grid()->ptzPanel()->hide();
    qobject_cast<CMonitorWidget*>(pane(0))->ptzButton()->click();
    QVERIFY(grid()->ptzPanel()->isVisible());
    grid()->ptzPanel()->hide();
}

void TestLivePageFlow::panelFollowsTheChosenPane_data()
{
    QTest::addColumn<bool>("ptz");  // else the colour panel
    QTest::addColumn<bool>("maximised");  // the page's window
    QTest::addColumn<int>("fullScreen");  // see FullScreen
    for (bool ptz : {true, false}) {
        const char* panel = ptz ? "PTZ panel" : "colour panel";
        QTest::addRow("%s", panel) << ptz << false << int(NoFullScreen);
        QTest::addRow("%s over the maximised window", panel) << ptz << true << int(NoFullScreen);
        QTest::addRow("%s over the full-screen grid", panel) << ptz << false << int(ClosedBeforeFullScreen);
        for (bool maximised : {false, true})
            QTest::addRow("%s left open into the full-screen grid%s", panel, maximised ? " of the maximised window" : "")
                << ptz << maximised << int(OpenIntoFullScreen);
    }
}

// The operator opens a pane's panel, clicks another pane to choose its camera and
// presses that pane's button: the panel stays in front of the window that holds the
// grid, names the camera it now steers and steers it. Under a window manager the
// clicks are the X server's own, which the manager sees and stacks windows by.
void TestLivePageFlow::panelFollowsTheChosenPane()
{
    QFETCH(bool, ptz);
    QFETCH(bool, maximised);
    QFETCH(int, fullScreen);
    const bool wm = UnderWindowManager();
    if ((maximised || fullScreen != NoFullScreen) && !wm)
        QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QVERIFY(playIn(1, m_flow.recorder(), 1));
    const auto click = [wm](QWidget* w, QPoint at) {
        if (wm)
            return PointerClick(w, at);
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        return true;
    };
    const auto button = [ptz](CVideoWidget* p) {
        auto* live = qobject_cast<CMonitorWidget*>(p);
        return ptz ? live->ptzButton() : live->colorButton();
    };
    QWidget* panel = ptz ? static_cast<QWidget*>(grid()->ptzPanel()) : grid()->colorPanel();
    const QString base = ptz ? QStringLiteral("PTZ") : QStringLiteral("VideoColor");
    QWidget* const page = m_page.get();
    // The window that holds the grid: the panel belongs to it.
    QWidget* window = page;
    const auto stack = [&] {
        QStringList names;
        for (WId id : Stacking()) {
            if (id == page->winId())
                names << "page";
            else if (grid()->isWindow() && id == grid()->winId())
                names << "grid";
            else if (id == panel->winId())
                names << "panel";
            else if (id == FancyMessageBox::instance()->winId())
                names << "toast";
            else
                names << "other";
        }
        return names.join(' ');
    };
    const auto leaveFullScreen = qScopeGuard([&] {
        if (grid()->isWindow())
            m_page->displayArea()->onShowFullScreen(false);
    });
    if (maximised && fullScreen == OpenIntoFullScreen)
        QVERIFY(MaximiseFrameless(page));
    else if (maximised)
        QVERIFY(MaximiseAndWait(page));
    else if (wm)
        page->activateWindow();
    if (wm)
        QVERIFY(QTest::qWaitForWindowActive(page));

    QToolButton* first = button(pane(0));
    const auto pressFirst = [&] {
        QVERIFY(click(first, first->rect().center()));
        QTRY_VERIFY(panel->isVisible());
        QCOMPARE(panel->windowTitle(), base + QStringLiteral(" - Gate recorder - CAM01"));
        if (wm)
            QVERIFY2(QTest::qWaitFor([&] { return StackedAbove(panel, window); }, 30000), qPrintable(stack()));
    };
    if (fullScreen == ClosedBeforeFullScreen) {
        // Opened before, over the page's window: it belongs to the grid's window now.
        button(pane(0))->click();
        QTRY_VERIFY(panel->isVisible());
        panel->hide();
    } else if (fullScreen == OpenIntoFullScreen) {
        pressFirst();
        if (QTest::currentTestFailed())
            return;
    }
    if (fullScreen != NoFullScreen) {
        // The layout bar's button, pressed with the page's window in front as the
        // operator's hand leaves it; the toast that tells how to leave shows over the grid.
        FancyMessageBox* toast = FancyMessageBox::instance();
        // A loaded machine may take longer than the toast's fade: it stays until seen.
        const QMetaObject::Connection hold = connect(toast->fadeAnimation(), &QAbstractAnimation::stateChanged, toast,
                                                     [toast](QAbstractAnimation::State now) {
                                                         if (now == QAbstractAnimation::Running) {
                                                             toast->fadeAnimation()->pause();
                                                             toast->setOpacity(1.0);
                                                         }
                                                     });
        const auto release = qScopeGuard([&] {
            disconnect(hold);
            toast->fadeAnimation()->stop();
            toast->hide();
        });
        QAbstractButton* full = m_page->toolBar()->actionGroup()->button(0);
        QVERIFY(click(full, full->rect().center()));
        QTRY_VERIFY(grid()->isFullScreen());
        window = grid();
        QVERIFY(toast->text().contains(QLatin1String("ESC")));
        if (wm) {
            QVERIFY2(QTest::qWaitFor([&] { return StackedAbove(grid(), page); }, 30000), qPrintable(stack()));
            if (fullScreen == OpenIntoFullScreen)
                QVERIFY2(QTest::qWaitFor([&] { return StackedAbove(panel, grid()); }, 30000),
                         qPrintable("the panel left open is under the full-screen grid: " + stack()));
            QVERIFY2(QTest::qWaitFor([&] { return StackedAbove(toast, grid()); }, 30000),
                     qPrintable("the toast is under the full-screen grid: " + stack()));
            QVERIFY(Save(ScreenShot(), QStringLiteral("%1-%2-full-screen-entered%3")
                                           .arg(ptz ? "ptz" : "colour", fullScreen == OpenIntoFullScreen ? "open" : "closed",
                                                maximised ? "-from-maximised" : "")));
        }
        // A loaded manager can call the grid active before it covers the screen: a
        // click would land on the page's window beneath.
        const QPoint at = first->mapTo(grid(), first->rect().center());
        QVERIFY2(QTest::qWaitFor([&] { return ShownOnScreen(grid(), {at}); }, 30000), "the full-screen grid is not on the screen");
    }
    if (fullScreen != OpenIntoFullScreen)
        pressFirst();
    if (QTest::currentTestFailed())
        return;
    // The other pane chosen: the manager raises the window that took the click, and
    // the panel with it. The manager has restacked before it hands the click on.
    QWidget* other = pane(1)->surface()->frame();
    QVERIFY(click(other, QPoint(20, 30)));
    QTRY_COMPARE(grid()->activeIndex(), 1);
    if (wm) {
        QVERIFY2(StackedAbove(panel, window), qPrintable("the panel sank under its window: " + stack()));
        if (fullScreen != NoFullScreen)
            QVERIFY2(StackedAbove(grid(), page), qPrintable("the page's window rose over the full-screen grid: " + stack()));
    }
    QCOMPARE(panel->windowTitle(), base + QStringLiteral(" - Gate recorder - CAM02"));
    QToolButton* second = button(pane(1));
    QVERIFY(click(second, second->rect().center()));
    QVERIFY(panel->isVisible());
    if (wm) {
        QVERIFY2(QTest::qWaitFor([&] { return StackedAbove(panel, window); }, 30000),
                 qPrintable("the panel stays under its window: " + stack()));
        QVERIFY2(QTest::qWaitForWindowActive(panel), "the panel did not take the keyboard");
        QVERIFY(QTest::qWaitFor([&] { return Viewable(panel); }, 30000));
        const QList<QPoint> corners{{4, 4}, {panel->width() - 30, panel->height() - 4}};
        QVERIFY2(QTest::qWaitFor([&] { return ShownOnScreen(panel, corners); }, 30000), "the panel is covered");
        if (fullScreen != NoFullScreen) {
            QVERIFY2(StackedAbove(grid(), page), qPrintable("the page's window rose over the full-screen grid: " + stack()));
            // Beside the panel the operator sees the grid's panes, not the page's window.
            const QPoint idle = pane(2)->mapTo(grid(), pane(2)->rect().center());
            QVERIFY2(QTest::qWaitFor([&] { return ShownOnScreen(grid(), {idle}); }, 30000),
                     "the full-screen grid is covered beside the panel");
        }
        // The manager's lists name the camera too.
        const QString listed = WindowProperty(panel, QStringLiteral("_NET_WM_NAME"));
        QVERIFY2(listed.contains(base + QStringLiteral(" - Gate recorder - CAM02")), qPrintable(listed));
        const QString over = fullScreen == NoFullScreen ? QString(maximised ? "maximised-window" : "window")
                             : fullScreen == ClosedBeforeFullScreen ? QString("full-screen-grid")
                                                                    : QString(maximised ? "full-screen-grid-left-open-from-maximised"
                                                                                        : "full-screen-grid-left-open");
        QVERIFY(Save(ScreenShot(), QStringLiteral("%1-over-%2").arg(ptz ? "ptz" : "colour", over)));
    }
    QCOMPARE(panel->windowTitle(), base + QStringLiteral(" - Gate recorder - CAM02"));
    // The panel's own title names it whole, in the panel's width.
    const CPanelTitle::Shown title = (ptz ? grid()->ptzPanel()->title() : grid()->colorPanel()->title())->shown();
    QCOMPARE(title.text, QStringLiteral("Gate recorder - CAM02"));
    const int needs = QFontMetrics(title.font).horizontalAdvance(title.text);
    QVERIFY2(title.rect.width() >= needs, qPrintable(QStringLiteral("%1 px in %2").arg(needs).arg(title.rect.width())));
    QVERIFY(Save(Picture(panel), QStringLiteral("%1-panel-second-camera").arg(ptz ? "ptz" : "colour")));

    if (ptz) {
        // A press of Up turns the second camera, not the first.
        auto moving = [this](int channel) {
            const QStringList state = m_flow.sim().Control(QStringLiteral("PTZ 0 %1").arg(channel));
            return state.filter(QRegularExpression("^MOVING ")).value(0);
        };
        CCommandButton* up = grid()->ptzPanel()->pad()->button(0);
        const QPoint top(46, 8);
        // Let go whatever fails: a held button would steer on into the next case.
        bool held = false;
        const auto letGo = [&] {
            if (held && wm)
                PointerRelease();
            else if (held)
                QTest::mouseRelease(up, Qt::LeftButton, {}, top);
            held = false;
        };
        const auto guard = qScopeGuard(letGo);
        held = true;
        if (wm)
            QVERIFY(PointerPress(up, top));
        else
            QTest::mousePress(up, Qt::LeftButton, {}, top);
        QTRY_COMPARE(moving(1), QStringLiteral("MOVING 0:5"));
        QCOMPARE(moving(0), QStringLiteral("MOVING none"));
        letGo();
        QTRY_COMPARE(moving(1), QStringLiteral("MOVING none"));
    } else {
        // A click on the brightness slider adjusts the second camera's picture.
        QSlider* brightness = grid()->colorPanel()->brightnessSlider();
        QVERIFY(click(brightness, QPoint(brightness->width() / 8, brightness->height() / 2)));
        QTRY_VERIFY(brightness->value() < 64);
        QTRY_COMPARE(colourOf(1)[0], brightness->value());
        QCOMPARE(colourOf(0), (QList<int>{64, 64, 64, 64}));
    }
    // A camera by its own name, as the tree and the pane name it; the video's end
    // leaves the panel naming none.
    QVERIFY(playIn(1, m_flow.camera(), 0));
    QTRY_COMPARE(panel->windowTitle(), base + QStringLiteral(" - Yard camera"));
    m_page->onStopVideo(1);
    QTRY_COMPARE(panel->windowTitle(), base);
    if (fullScreen == ClosedBeforeFullScreen) {
        // Esc, with the panel holding the keyboard, closes the panel; the next one
        // reaches the grid and leaves full screen.
        QVERIFY2(QTest::qWaitForWindowActive(panel), "the panel does not have the keyboard");
        QSignalSpy left(m_page->displayArea(), &CDisplayWidget::setWndModeNum);
        QVERIFY(ServerKey(QStringLiteral("Escape")));
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(grid()->isFullScreen());
        QVERIFY2(QTest::qWaitForWindowActive(grid()), "the grid did not get the keyboard back");
        QVERIFY(ServerKey(QStringLiteral("Escape")));
        QVERIFY2(QTest::qWaitFor([&] { return left.size() == 1; }, 30000), "Esc did not leave full screen");
        QTRY_VERIFY(!grid()->isWindow());
        QVERIFY(Save(ScreenShot(), QStringLiteral("%1-panel-esc-left-full-screen").arg(ptz ? "ptz" : "colour")));
    } else if (fullScreen == OpenIntoFullScreen) {
        // A click in the grid gives it the keyboard and leaves the panel open over it;
        // Esc leaves full screen, and the panel goes back to the page's window: a click
        // there raises the window and the panel with it.
        QVERIFY(click(pane(0)->surface()->frame(), QPoint(20, 30)));
        QTRY_COMPARE(grid()->activeIndex(), 0);
        QVERIFY2(QTest::qWaitForWindowActive(grid()), "the grid did not take the keyboard");
        QVERIFY2(StackedAbove(panel, grid()), qPrintable("the panel sank under the full-screen grid: " + stack()));
        QSignalSpy left(m_page->displayArea(), &CDisplayWidget::setWndModeNum);
        QVERIFY(ServerKey(QStringLiteral("Escape")));
        QVERIFY2(QTest::qWaitFor([&] { return left.size() == 1; }, 30000), "Esc did not leave full screen");
        QTRY_VERIFY(!grid()->isWindow());
        QVERIFY(panel->isVisible());
        window = page;
        QAbstractButton* full = m_page->toolBar()->actionGroup()->button(0);
        QVERIFY2(QTest::qWaitFor([&] { return ShownOnScreen(full, {full->rect().center()}); }, 30000),
                 "the page's window is not on the screen");
        QVERIFY(click(pane(1)->surface()->frame(), QPoint(20, 30)));
        QTRY_COMPARE(grid()->activeIndex(), 1);
        QVERIFY2(StackedAbove(panel, page), qPrintable("the panel sank under the page's window after full screen: " + stack()));
        QVERIFY(Save(ScreenShot(),
                     QStringLiteral("%1-panel-open-left-full-screen%2").arg(ptz ? "ptz" : "colour", maximised ? "-maximised" : "")));
    }
    panel->hide();
}

void TestLivePageFlow::colourFromThePanel()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QVERIFY(playIn(1, m_flow.recorder(), 1));
    QTest::mouseClick(pane(0)->surface()->frame(), Qt::LeftButton, {}, QPoint(20, 30));
    qobject_cast<CMonitorWidget*>(pane(0))->colorButton()->click();
    QVERIFY(grid()->colorPanel()->isVisible());
    // The pane shows the picture as adjusted, from one end of the brightness to the other.
    const double neutral = meanLuma();
    grid()->colorPanel()->brightnessSlider()->setValue(1);
    QTRY_VERIFY2(meanLuma() < neutral - 50, qPrintable(QStringLiteral("%1 at 64").arg(neutral)));
    const double dark = meanLuma();
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("live-brightness-1")));
    grid()->colorPanel()->brightnessSlider()->setValue(128);
    QTRY_VERIFY2(meanLuma() > neutral + 50, qPrintable(QStringLiteral("%1 at 64, %2 at 1").arg(neutral).arg(dark)));
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("live-brightness-128")));
    grid()->colorPanel()->brightnessSlider()->setValue(80);
    grid()->colorPanel()->contrastSlider()->setValue(30);
    grid()->colorPanel()->hueSlider()->setValue(100);
    QTRY_COMPARE(colourOf(0), (QList<int>{80, 30, 64, 100}));
    QCOMPARE(colourOf(1), (QList<int>{64, 64, 64, 64}));

    // The panel follows the active pane with what the library holds for its window.
    QTest::mouseClick(pane(1)->surface()->frame(), Qt::LeftButton, {}, QPoint(20, 30));
    QCOMPARE(shown(), (QList<int>{64, 64, 64, 64}));
    QTest::mouseClick(pane(0)->surface()->frame(), Qt::LeftButton, {}, QPoint(20, 30));
    QCOMPARE(shown(), (QList<int>{80, 30, 64, 100}));
    QCOMPARE(colourOf(1), (QList<int>{64, 64, 64, 64}));

    // Reset puts the window back to neutral; a closed pane's panel too.
    grid()->colorPanel()->resetButton()->click();
    QTRY_COMPARE(colourOf(0), (QList<int>{64, 64, 64, 64}));
    grid()->colorPanel()->saturationSlider()->setValue(20);
    QTRY_COMPARE(colourOf(0)[2], 20);
    m_page->onStopVideo(0);
    QTRY_VERIFY(!pane(0)->isPlaying());
    QCOMPARE(shown(), (QList<int>{64, 64, 64, 64}));
    grid()->colorPanel()->hide();
}

void TestLivePageFlow::colourKeptAcrossStreamSwitch_data()
{
    // On a busy machine the library's answer to the old stream's close may overtake the
    // reopen, and the close is told.
    QTest::addColumn<bool>("closeTold");
    QTest::newRow("close not told") << false;
    QTest::newRow("old stream's close told") << true;
}

void TestLivePageFlow::colourKeptAcrossStreamSwitch()
{
    QFETCH(bool, closeTold);
    QVERIFY(playIn(0, m_flow.recorder(), 0, 0));
    auto size = [] {
        int32_t width = 0, height = 0;
        Kalvo_Client_GetVideoSize(0, &width, &height);
        return QSize(width, height);
    };
    QTRY_COMPARE(size(), QSize(352, 288));
    const double neutral = meanLuma();
    qobject_cast<CMonitorWidget*>(pane(0))->colorButton()->click();
    grid()->colorPanel()->contrastSlider()->setValue(100);
    grid()->colorPanel()->brightnessSlider()->setValue(1);
    const QList<int> adjusted{1, 100, 64, 64};
    QTRY_COMPARE(colourOf(0), adjusted);
    QTRY_VERIFY(meanLuma() < neutral - 50);

    // Main to sub and back, as the pane's double click switches: the picture stays as
    // adjusted and the panel shows it so.
    for (const auto& [stream, picture] : {std::pair{1, QSize(176, 144)}, std::pair{0, QSize(352, 288)}}) {
        m_page->onRealPlay(m_flow.recorder(), 0, stream, 1);
        if (closeTold)
            emit m_flow.logic()->closeVideoRsp(0);
        QTRY_COMPARE(StreamOf(0), stream);
        QTRY_COMPARE(size(), picture);
        QTRY_COMPARE(colourOf(0), adjusted);
        QTRY_VERIFY2(meanLuma() < neutral - 50, qPrintable(QStringLiteral("%1 at 64").arg(neutral)));
        QCOMPARE(shown(), adjusted);
    }
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("live-colour-after-switch")));
    QVERIFY(Save(Picture(grid()->colorPanel()), QStringLiteral("colour-panel-after-switch")));

    // The video's end is the adjustment's: the next video in the pane starts neutral.
    m_page->onStopVideo(0);
    QTRY_VERIFY(!pane(0)->isPlaying());
    QCOMPARE(shown(), (QList<int>{64, 64, 64, 64}));
    QVERIFY(playIn(0, m_flow.recorder(), 0, 1));
    QTRY_COMPARE(size(), QSize(176, 144));
    QCOMPARE(colourOf(0), (QList<int>{64, 64, 64, 64}));
    QCOMPARE(shown(), (QList<int>{64, 64, 64, 64}));
    grid()->colorPanel()->hide();
}

void TestLivePageFlow::colourOfQuickSwitches_data()
{
    QTest::addColumn<int>("channel");  // played second, before the first switch's video shows; -1: a stop
    QTest::addColumn<bool>("kept");    // the adjustment applies to it
    QTest::newRow("own stream twice") << 0 << true;
    QTest::newRow("another channel after a switch") << 1 << false;
    QTest::newRow("stopped after a switch") << -1 << false;
}

void TestLivePageFlow::colourOfQuickSwitches()
{
    QFETCH(int, channel);
    QFETCH(bool, kept);
    QVERIFY(playIn(0, m_flow.recorder(), 0, 0));
    qobject_cast<CMonitorWidget*>(pane(0))->colorButton()->click();
    grid()->colorPanel()->brightnessSlider()->setValue(1);
    const QList<int> adjusted{1, 64, 64, 64};
    QTRY_COMPARE(colourOf(0), adjusted);
    // A switch to the sub stream, and at once the next play in the same pane or its stop.
    m_page->onRealPlay(m_flow.recorder(), 0, 1, 1);
    if (channel < 0) {
        // The switch's own close told first keeps the adjustment; the stop's still ends it.
        emit m_flow.logic()->closeVideoRsp(0);
        m_page->onStopVideo(0);
        QTRY_VERIFY(!pane(0)->isPlaying() && shown() == (QList<int>{64, 64, 64, 64}));
        grid()->colorPanel()->hide();
        return;
    }
    m_page->onRealPlay(m_flow.recorder(), channel, 0, 1);
    QTRY_VERIFY(([this, channel] {
        bool there = false;
        for (const PlayWndRecord& r : CGlobalData::instance()->playingList())
            there = there || (r.WndNo == 0 && r.Channel == channel && r.Stream == 0);
        return there && pane(0)->isPlaying();
    }()));
    if (kept) {
        // Sent again behind the open: applied when the library's monitor thread comes to it.
        QTRY_COMPARE(colourOf(0), adjusted);
        QTRY_COMPARE(shown(), adjusted);
    } else {
        QTest::qWait(500);  // nothing sent behind the opens adjusts the other channel
        QCOMPARE(colourOf(0), (QList<int>{64, 64, 64, 64}));
        QCOMPARE(shown(), (QList<int>{64, 64, 64, 64}));
    }
    grid()->colorPanel()->hide();
    stopAll();
}

void TestLivePageFlow::soundFollowsTheActivePane()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QVERIFY(playIn(1, m_flow.recorder(), 1));
    QVERIFY(playIn(2, m_flow.camera(), 0));
    auto sounding = [](int window) { return Kalvo_Client_isSounding(window) == 1; };
    auto click = [this](int index) {
        QTest::mouseClick(pane(index)->surface()->frame(), Qt::LeftButton, {}, QPoint(20, 30));
        QCOMPARE(grid()->activeIndex(), index);
    };
    auto* first = qobject_cast<CMonitorWidget*>(pane(0));
    auto* second = qobject_cast<CMonitorWidget*>(pane(1));
    click(0);
    first->audioButton()->click();
    QTRY_VERIFY(sounding(0));
    QVERIFY(first->isAudio());

    // Away to a pane without sound: the sound stops and none starts.
    click(2);
    QTRY_VERIFY(!sounding(0));
    QVERIFY(!sounding(2));
    click(1);
    second->audioButton()->click();
    QTRY_VERIFY(sounding(1));
    // Back to the first pane: its sound again, the second's stops.
    click(0);
    QTRY_VERIFY(sounding(0));
    QTRY_VERIFY(!sounding(1));
    QVERIFY(second->isAudio());
    // The audio button switches the active pane's sound off.
    first->audioButton()->click();
    QTRY_VERIFY(!sounding(0));
    click(1);
    QTRY_VERIFY(sounding(1));
    QVERIFY(!sounding(0));
    second->audioButton()->click();
    QTRY_VERIFY(!sounding(1));
}

void TestLivePageFlow::talk()
{
    auto talking = [this](int index) {
        return m_flow.sim().Control(QStringLiteral("TALK %1").arg(index)).value(0).contains("talking=1");
    };
    CGlobalData* data = CGlobalData::instance();
    m_page->onTalk(m_flow.recorder());
    QTRY_VERIFY(talking(0));
    QCOMPARE(data->getTalkDevice(), m_flow.recorder());
    m_page->onTalk(m_flow.recorder());
    QTRY_VERIFY(!talking(0));
    QCOMPARE(data->getTalkDevice(), -1);

    // A switch to a device the program does not know stops the old talk for good.
    m_page->onTalk(m_flow.recorder());
    QTRY_VERIFY(talking(0));
    m_page->onTalk(31337);
    QTRY_VERIFY(!talking(0));
    QCOMPARE(data->getTalkDevice(), -1);
    m_page->onTalk(m_flow.recorder());
    QTRY_VERIFY(talking(0));
    m_page->onTalk(m_flow.recorder());
    QTRY_VERIFY(!talking(0));
}

void TestLivePageFlow::reboot_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("reboots");
    QTest::newRow("no") << 1 << 0;
    QTest::newRow("escape") << -1 << 0;
    QTest::newRow("yes") << 0 << 1;
}

void TestLivePageFlow::reboot()
{
    QFETCH(int, answer);
    QFETCH(int, reboots);
    auto count = [this] {
        return m_flow.sim().Control("STATE 1").value(0).section("reboots=", 1).section(' ', 0, 0).toInt();
    };
    const int before = count();
    QString asked;
    CMessageBox::setAnswerHook([&](const QString&, const QString& text, const QStringList&) {
        asked = text;
        return answer;
    });
    m_page->onRebootDevice(m_flow.camera());
    QCOMPARE(asked, QStringLiteral("Are you sure to restart device:Yard camera ?"));
    if (reboots)
        QTRY_COMPARE(count(), before + 1);
    QTest::qWait(300);
    QCOMPARE(count(), before + reboots);
    if (reboots)
        QVERIFY(m_flow.waitConnected(30000));
}

void TestLivePageFlow::snapshots()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    CCaptureDialog* dialog = CSnapshotConfirmation::instance()->dialog();
    QStringList shown;
    // Save keeps the first, Cancel deletes the second, which waited for the first.
    int round = 0;
    bool busy = false;
    int waited = -1;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (busy || !dialog->isVisible())
            return;
        busy = true;
        shown << dialog->picturePath();
        if (round++ == 0) {
            qobject_cast<CMonitorWidget*>(pane(0))->snapshotButton()->click();
            QTRY_COMPARE(CSnapshotConfirmation::instance()->waiting(), 1);
            waited = CSnapshotConfirmation::instance()->waiting();
            dialog->saveButton()->click();
        } else {
            dialog->cancelButton()->click();
        }
        busy = false;
    });
    poll.start();
    qobject_cast<CMonitorWidget*>(pane(0))->snapshotButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, 20000);
    poll.stop();
    QCOMPARE(waited, 1);
    QVERIFY(shown[0] != shown[1]);
    QVERIFY(QFile::exists(shown[0]));
    QTRY_VERIFY(!QFile::exists(shown[1]));

    // A picture the program took by itself is kept without a question.
    const QString own = m_flow.filePath("own/taken.bmp");
    QDir().mkpath(QFileInfo(own).absolutePath());
    const QByteArray bytes = own.toLocal8Bit();
    // The spy hears the report after the confirmation did: a question would still be open.
    QSignalSpy taken(m_flow.logic(), &CGlobalLogic::capturePicture);
    m_flow.logic()->captureByWnd(0, 0, bytes.constData());
    QTRY_VERIFY(QFile::exists(own));
    QTRY_COMPARE(taken.size(), 1);
    QVERIFY(!dialog->isVisible());
    QVERIFY(QFile::exists(own));
}

void TestLivePageFlow::views()
{
    QVERIFY(playIn(0, m_flow.recorder(), 1));
    QVERIFY(playIn(2, m_flow.camera(), 0));
    m_page->setWindowMode(9);
    QSignalSpy added(m_flow.logic(), &CGlobalLogic::viewProjectAdded);
    m_page->onViewSaved(QStringLiteral("Gate and yard"));
    QCOMPARE(Toast(), QStringLiteral("View is added success"));
    QTRY_COMPARE(added.size(), 1);
    m_page->onViewSaved(QStringLiteral("Gate and yard"));
    QCOMPARE(Toast(), QStringLiteral("Edd view error,name is exist"));
    const int id = added.at(0).at(0).toInt();

    stopAll();
    m_page->setWindowMode(4);
    m_page->onViewSaved(QStringLiteral("Nothing"));
    QCOMPARE(Toast(), QStringLiteral("Edd view error,no video"));

    m_page->onPlayView(id);
    QCOMPARE(m_page->getWindowMode(), 9);
    QVERIFY(showsVideo(0));
    QVERIFY(showsVideo(2));
    QCOMPARE(grid()->wndBinding(grid()->wndHandle(0)), long(1) << 24 | m_flow.recorder());
    m_page->onPlayView(987654);
    QCOMPARE(Toast(), QStringLiteral("Read view info error"));

    // Removed from the tree's list once the library has removed it.
    CDeviceTreeWidget* tree = m_page->deviceTree();
    QAbstractItemModel* list = tree->viewList()->model();
    QModelIndex row;
    QTRY_VERIFY((row = list->match(list->index(0, 0), Qt::DisplayRole, QStringLiteral("Gate and yard"), 1,
                                   Qt::MatchExactly).value(0)).isValid());
    const int rows = list->rowCount();
    tree->onViewRowClicked(row);
    // Asked first: No, Escape and closing the box keep it.
    QString asked;
    for (int answer : {1, -1}) {
        CMessageBox::setAnswerHook([&](const QString&, const QString& text, const QStringList&) {
            asked = text;
            return answer;
        });
        tree->onViewCommand(0);
        QCOMPARE(asked, QStringLiteral("Are you sure to remove view:Gate and yard ?"));
        QCOMPARE(list->rowCount(), rows);
    }
    CMessageBox::setAnswerHook([](const QString&, const QString&, const QStringList&) { return 0; });
    tree->onViewCommand(0);
    CMessageBox::setAnswerHook({});
    QCOMPARE(list->rowCount(), rows - 1);
    Kalvo_ProjectInfo record{};
    QVERIFY(m_flow.logic()->getViewProject(id, &record) < 1);
}

// A group of its own for the simulator's third device: a group's time sync sets that
// device's clock alone, and removing the group asks first.
void TestLivePageFlow::groupsAskAndSyncOnlyTheirOwn()
{
    CGlobalLogic* logic = m_flow.logic();
    const int group = logic->addGroup(QStringLiteral("North"));
    QVERIFY(group >= 1);
    // The simulator's third camera is fresh from the factory: no password.
    const int north = logic->addDevice(group, 0, m_flow.sim().DeviceAddress(2), m_flow.sim().DevicePort(2), QString(),
                                       QStringLiteral("admin"), QString(), QStringLiteral("North camera"), 0);
    QVERIFY(north > 0);
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(0, north)
                                 && CModelManager::instance()->findDeviceItem(0, north)->data(CModelManager::RoleOnline).toInt() == 1,
                             20000);
    auto clockYear = [this](int index) {
        return m_flow.sim().Control(QStringLiteral("STATE %1").arg(index)).value(0).section("clock=", 1).left(4).toInt();
    };
    CSimHost* host = m_flow.sim().Host();
    m_flow.sim().OnHostThread([host] {
        for (CSimDevice* d : host->Devices())
            d->SetClock(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    });
    QCOMPARE(clockYear(2), 2001);
    m_page->onSyncDeviceTimeByGroup(group);
    QTRY_COMPARE_WITH_TIMEOUT(clockYear(2), QDate::currentDate().year(), 15000);
    QTest::qWait(500);
    QCOMPARE(clockYear(0), 2001);
    QCOMPARE(clockYear(1), 2001);

    // The box itself, as the operator sees it, answered No.
    AnswerBox("No", [](CMessageBox* box) { Save(Picture(box->panel()), "group-removal-question"); });
    m_page->onRemoveGroup(group);
    Kalvo_DeviceInfo kept{};
    QVERIFY(logic->getDeviceInfo(north, &kept) > 0);
    QString asked;
    for (int answer : {1, -1}) {
        CMessageBox::setAnswerHook([&](const QString&, const QString& text, const QStringList&) {
            asked = text;
            return answer;
        });
        m_page->onRemoveGroup(group);
        QCOMPARE(asked, QStringLiteral("Are you sure to remove group:North ?"));
        Kalvo_DeviceInfo still{};
        QVERIFY(logic->getDeviceInfo(north, &still) > 0);
    }
    QSignalSpy removed(logic, &CGlobalLogic::groupRemoved);
    CMessageBox::setAnswerHook([](const QString&, const QString&, const QStringList&) { return 0; });
    m_page->onRemoveGroup(group);
    CMessageBox::setAnswerHook({});
    QTRY_COMPARE(removed.size(), 1);
    Kalvo_DeviceInfo gone{};
    QVERIFY(logic->getDeviceInfo(north, &gone) <= 0);
    m_flow.sim().OnHostThread([host] {
        for (CSimDevice* d : host->Devices())
            d->SetClock(QDateTime::currentDateTime());
    });
}

void TestLivePageFlow::digitalZoom()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    CVideoWidget* p = pane(0);
    CVideoFrame* frame = p->surface()->frame();
    // A frame of 704 x 576.
    m_page->setWindowMode(1);
    p->surface()->setKeepAspect(false);
    QTRY_VERIFY(frame->width() > 0);
    frame->setFixedSize(704, 576);
    QTRY_COMPARE(frame->size(), QSize(704, 576));
    CDisplayWidget* area = m_page->displayArea();
    void* h = grid()->wndHandle(0);
    area->slot_SelectRegion(h, QPoint(176, 144), QPoint(527, 431), 704, 596);
    QCOMPARE(p->surface()->zoomRect(), QRect(QPoint(2048, 2048), QPoint(6132, 6129)));
    // A second drag selects inside the first; a reversed one is the same rectangle.
    area->slot_SelectRegion(h, QPoint(351, 287), QPoint(0, 0), 704, 596);
    const QRect inner = p->surface()->zoomRect();
    QCOMPARE(inner.topLeft(), QPoint(2048, 2048));
    QCOMPARE(inner.right(), 2048 + 352 * 4085 / 704);
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("page-zoomed")));

    // The band is drawn by the frame over the picture.
    area->slot_RectanglePoint(h, QPoint(10, 10), QPoint(200, 150));
    QImage drawn = frame->grab().toImage();
    QCOMPARE(QColor(drawn.pixel(100, 10)), QColor(255, 0, 0));
    area->slot_RectanglePoint(h, QPoint(0, 0), QPoint(0, 0));
    QVERIFY(frame->band().isEmpty());

    // Switching zoom off from the menu shows the whole picture again.
    QTimer* menu = WhenMenuShows([](QMenu* m) {
        QAction* zoom = m->actions().at(1);
        QVERIFY(zoom->isChecked());
        zoom->trigger();
    });
    Q_UNUSED(menu);
    p->setMouseMode(2);
    emit grid()->sig_OnRightMouseClick(h);
    QVERIFY(!p->isRegionMode());
    QCOMPARE(p->surface()->zoomRect(), QRect(QPoint(0, 0), QPoint(-1, -1)));
    frame->setMinimumSize(0, 0);
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TestLivePageFlow::tour()
{
    QCOMPARE(m_flow.logic()->getTourProjectsCount(), 0);
    m_page->onTriggerFunction(2);
    QCOMPARE(Toast(), QStringLiteral("No tour projects"));
    QVERIFY(!m_page->toolBar()->isTourShownRunning());

    QList<int> ids;
    const int modes[3] = {1, 4, 9};
    for (int i = 0; i < 3; ++i) {
        TourProjectInfo project{};
        project.TourIndex = i + 1;
        qstrncpy(project.Name, QByteArray("step ") + QByteArray::number(i), sizeof project.Name);
        project.StayTime = 1;
        project.WindowMode = modes[i];
        project.Windows[0].Valid = 1;
        project.Windows[0].DeviceID = m_flow.recorder();
        project.Windows[0].Channel = i;
        project.Windows[0].Stream = 1;
        const int id = m_flow.logic()->appendTourProject(&project);
        QVERIFY(id > 0);
        ids << id;
    }
    QSet<int> seen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { seen << m_page->getWindowMode(); });
    watch.start(20);
    m_page->onTriggerFunction(2);
    QVERIFY(m_page->toolBar()->isTourShownRunning());
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(1) && seen.contains(4) && seen.contains(9), 15000);
    QVERIFY(showsVideo(0));

    // A second page stops it, and its own start takes the announcements over.
    CRealPlayWidget second(nullptr, 64);
    second.resize(800, 600);
    second.show();
    second.onTriggerFunction(2);
    QVERIFY(!second.toolBar()->isTourShownRunning());
    QCOMPARE(m_flow.logic()->isTouring(), 0);
    QTRY_VERIFY(CGlobalData::instance()->playingList().isEmpty());
    second.onTriggerFunction(2);
    QVERIFY(second.toolBar()->isTourShownRunning());
    QCOMPARE(m_flow.logic()->m_tourPage, &second);
    m_page->setWindowMode(16);
    QSet<int> secondSeen;
    connect(&watch, &QTimer::timeout, this, [&] { secondSeen << second.getWindowMode(); });
    QTRY_VERIFY_WITH_TIMEOUT(secondSeen.contains(1) && secondSeen.contains(9), 15000);
    QCOMPARE(m_page->getWindowMode(), 16);
    second.onTriggerFunction(2);
    QVERIFY(!second.toolBar()->isTourShownRunning());
    QCOMPARE(m_flow.logic()->m_tourPage, nullptr);
    watch.stop();
    for (int id : ids)
        m_flow.logic()->removeTourProject(id);
}

void TestLivePageFlow::pagesOfTheManager()
{
    CProgramStart::registerLivePages();
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    auto* second = qobject_cast<CRealPlayWidget*>(manager->getFunctionWidget(FunctionId::LiveView2));
    QVERIFY(second);
    QCOMPARE(manager->getFunctionWidget(FunctionId::LiveView2), second);
    QCOMPARE(second->firstWindow(), 64);
    auto* fourth = qobject_cast<CRealPlayWidget*>(manager->getFunctionWidget(FunctionId::LiveView4));
    QVERIFY(fourth);
    QCOMPARE(fourth->firstWindow(), 192);
    QCOMPARE(fourth->displayArea()->createdWindows(), 4);

    // The resume and the tour start reach the page through the live-page interface.
    auto* live = dynamic_cast<ILiveViewPage*>(manager->existingFunctionWidget(FunctionId::LiveView2));
    QVERIFY(live);
    live->setWindowMode(9);
    QCOMPARE(live->getWindowMode(), 9);
    QCOMPARE(second->displayArea()->createdWindows(), 9);
    delete second;
    delete fourth;
}

void TestLivePageFlow::sixtyFourPanes()
{
    // A fleet of its own: one recorder of 64 channels, at a low frame rate to keep
    // 64 decoders light.
    CDevSim hall;
    SSimDeviceConfig config = corekit::SimDevice(8, 64, 0, 1);
    config.fps = 5;
    QVERIFY(corekit::StartSimulator(hall, {config}));
    CGlobalLogic* logic = m_flow.logic();
    const int device = corekit::AddSimDevice(logic, hall, 0, QStringLiteral("Hall recorder"));
    QVERIFY(device > 0);
    QTRY_VERIFY_WITH_TIMEOUT(([device] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, device);
        return item && item->data(CModelManager::RoleOnline).toInt() == 1 && item->rowCount() == 64;
    }()), 20000);

    m_page->resize(1600, 1000);
    m_page->setWindowMode(64);
    QCOMPARE(m_page->displayArea()->createdWindows(), 64);
    grid()->SetActiveWnd(grid()->wndHandle(0), true);
    m_page->onPlayDevice(device, 1);
    QTRY_COMPARE_WITH_TIMEOUT(CGlobalData::instance()->playingList().size(), 64, 20000);
    for (int index = 0; index < 64; ++index)
        QTRY_VERIFY_WITH_TIMEOUT(pane(index)->isPlaying(), 20000);
    QCOMPARE(grid()->wndBinding(grid()->wndHandle(63)), long(63) << 24 | device);
    for (int index : {0, 7, 36, 63})
        QVERIFY2(showsVideo(index, 20000), qPrintable(QString::number(index)));
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("page-64")));

    stopAll();
    QVERIFY(logic->removeDevice(device) >= 0);
    m_page->setWindowMode(4);
    hall.Stop();
}

void TestLivePageFlow::gallery()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    QVERIFY(playIn(1, m_flow.recorder(), 1));
    QVERIFY(playIn(2, m_flow.recorder(), 2));
    QVERIFY(playIn(3, m_flow.camera(), 0));
    grid()->setWndInfoText(grid()->wndHandle(0), QStringLiteral("Gate recorder-1"));
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("page-4")));
    for (int n : {1, 9, 16}) {
        m_page->setWindowMode(n);
        QVERIFY(showsVideo(0));
        QVERIFY(Save(Picture(m_page.get()), QStringLiteral("page-%1").arg(n)));
    }
    m_page->setWindowMode(4);
    QTest::mouseDClick(pane(1)->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(showsVideo(1));
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("page-maximised")));
    QTest::mouseDClick(pane(1)->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));

    // A pane's bar and its popups over the video, in a wide and a narrow pane.
    auto* live = qobject_cast<CMonitorWidget*>(pane(0));
    grid()->SetActiveWnd(grid()->wndHandle(0), true);
    grid()->setWndBtnState(grid()->wndHandle(0), BTN_RECORD, 1);
    // Just restored: until a picture of the new size comes the old one sits in a corner.
    CVideoFrame* frame = pane(0)->surface()->frame();
    QTRY_COMPARE(frame->LatestFrame().size(), frame->TargetSize());
    QVERIFY(Save(Picture(pane(0)), QStringLiteral("pane-bar-4")));
    QComboBox* box = live->proportionBox();
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    QVERIFY(Save(Picture(box->view()->window()), QStringLiteral("pane-proportion-popup")));
    QVERIFY(Save(Picture(m_page.get()), QStringLiteral("page-proportion-popup")));
    box->hidePopup();
    QTimer* menu = WhenMenuShows([](QMenu* m) { QVERIFY(Save(Picture(m), QStringLiteral("pane-menu-page"))); });
    Q_UNUSED(menu);
    emit grid()->sig_OnRightMouseClick(grid()->wndHandle(0));
    m_page->setWindowMode(16);
    QVERIFY(showsVideo(0));
    QTRY_COMPARE(frame->LatestFrame().size(), frame->TargetSize());
    QVERIFY(Save(Picture(pane(0)), QStringLiteral("pane-bar-16")));
    grid()->setWndBtnState(grid()->wndHandle(0), BTN_RECORD, 0);
}

// A press its camera keeps silent on is told once the library's wait has passed, one
// word for each press and none for its release or for a press answered.
void TestLivePageFlow::ptzUnansweredIsTold()
{
    QVERIFY(playIn(0, m_flow.recorder(), 0));
    const auto voiced = qScopeGuard([this] { m_flow.sim().Control(QStringLiteral("SILENT 0 off")); });
    const QString word = QStringLiteral("PTZ: CAM01 of Gate recorder did not answer");
    ToastLog toasts;
    auto told = [&] { return toasts.seen().count(word); };
    QCOMPARE(m_flow.sim().Control(QStringLiteral("SILENT 0 on")).value(0), QStringLiteral("OK"));
    CPtzCtrlPanel* panel = grid()->ptzPanel();
    // A hold of the pad, then a go-to: two presses, three commands.
    emit panel->ptzContral(2, 1);
    emit panel->ptzContral(2, 0);
    panel->presetBox()->setCurrentIndex(2);
    panel->actionButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(told() == 2, 60000);
    QVERIFY(Save(seenWithToast(), QStringLiteral("ptz-unanswered")));

    // Answered again: a hold that moves the head and a go-to that lands say nothing.
    m_flow.sim().Control(QStringLiteral("SILENT 0 off"));
    auto state = [this] { return m_flow.sim().Control(QStringLiteral("PTZ 0 0")).join('\n'); };
    emit panel->ptzContral(0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(state().contains(QStringLiteral("MOVING 0:")), 20000);
    emit panel->ptzContral(0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(state().contains(QStringLiteral("MOVING none")), 20000);
    QVERIFY2(toasts.seen().count(QStringLiteral("PTZ")) == 2 && told() == 2, qPrintable(toasts.seen()));
}

void TestLivePageFlow::ptzOfOtherMakers_data()
{
    QTest::addColumn<int>("maker");    // 0 the Dahua recorder, 1 the Hikvision camera
    QTest::addColumn<int>("control");  // the panel's action button; -1 the pad's up, pressed and released
    QTest::addColumn<bool>("told");    // "not supported"; otherwise the head moves
    QTest::newRow("Dahua go to preset") << 0 << 0 << true;
    QTest::newRow("Dahua set preset") << 0 << 1 << true;
    QTest::newRow("Dahua up") << 0 << -1 << false;
    QTest::newRow("Hikvision up") << 1 << -1 << true;
}

void TestLivePageFlow::ptzOfOtherMakers()
{
    QFETCH(int, maker);
    QFETCH(int, control);
    QFETCH(bool, told);
    if (m_makerDevices[0] == 0) {
        SSimDeviceConfig dahua = corekit::SimDevice(20, 4, 0, 0);
        dahua.vendor = 3;
        SSimDeviceConfig hik = corekit::SimDevice(21, 1, 0, 2);
        hik.vendor = 2;
        QVERIFY(corekit::StartSimulator(m_makers, {dahua, hik}));
        for (int i = 0; i < 2; ++i) {
            m_makerDevices[i] = m_flow.logic()->addDevice(0, 0, m_makers.DeviceAddress(i), m_makers.DevicePort(i),
                                                          QString(), QStringLiteral("admin"),
                                                          QString::fromLatin1(corekit::DevicePassword()),
                                                          i == 0 ? QStringLiteral("Dahua recorder")
                                                                 : QStringLiteral("Hikvision camera"),
                                                          i == 0 ? 3 : 2);
            QVERIFY(m_makerDevices[i] > 0);
        }
    }
    const int device = m_makerDevices[maker];
    QTRY_VERIFY_WITH_TIMEOUT(([device] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, device);
        return item && item->data(CModelManager::RoleOnline).toInt() == 1;
    }()), 20000);
    const int channel = maker == 0 ? 1 : 0;
    QVERIFY(playIn(0, device, channel));
    const QString state = QStringLiteral("PTZ %1 %2").arg(maker).arg(channel);
    auto moving = [&] { return m_makers.Control(state).filter(QRegularExpression("^MOVING ")).value(0); };
    ClearToast();
    qobject_cast<CMonitorWidget*>(pane(0))->ptzButton()->click();
    CPtzCtrlPanel* panel = grid()->ptzPanel();
    QVERIFY(panel->isVisible());
    if (control >= 0) {
        panel->presetBox()->setCurrentIndex(2);
        panel->actionButton(control)->click();
    } else {
        QTest::mousePress(panel->pad()->button(0), Qt::LeftButton, {}, QPoint(46, 8));
        if (!told)
            QTRY_COMPARE(moving(), QStringLiteral("MOVING 0:5"));
        QTest::mouseRelease(panel->pad()->button(0), Qt::LeftButton, {}, QPoint(46, 8));
    }
    if (told) {
        QTRY_COMPARE(Toast(), QStringLiteral("PTZ Function is not supported"));
        QVERIFY(Save(seenWithToast(), QStringLiteral("ptz-not-supported")));
        QVERIFY(Save(Picture(panel), QStringLiteral("ptz-panel")));
    } else {
        QTRY_COMPARE(moving(), QStringLiteral("MOVING none"));
        QCOMPARE(Toast(), QString());
    }
    // Nothing reached the head that the adapter could not carry.
    const QString head = m_makers.Control(state).join('\n');
    QVERIFY2(!head.contains("\nPRESET "), qPrintable(head));
    QCOMPARE(moving(), QStringLiteral("MOVING none"));
    panel->hide();
}

QTEST_MAIN(TestLivePageFlow)
#include "tst_livepageflow.moc"
