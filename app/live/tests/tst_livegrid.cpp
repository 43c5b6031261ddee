// The pane grid and its parts offscreen, with the real facade logged in (no device).
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "ccolorcontrolwidget.h"
#include "cglobaldata.h"
#include "cdisplaywidget.h"
#include "fancymessagebox.h"
#include "cptzctrlpanel.h"
#include "cinisettings.h"
#include "cmonitortoolbar.h"
#include "cmonitorwidget.h"
#include "cplayviewwidget.h"
#include "ctourviewwidget.h"
#include "cvideoframe.h"
#include "cvideowindow.h"
#include "cvideownd.h"
#include "gallery.h"
#include "qsubwidget.h"
#include "shellflow.h"
#include "userdatafolder.h"

namespace {

// A shown grid of `count` panes of a type.
struct Grid
{
    // The argument order differs from init(), which takes the maximum before the count is set.
    // Type 0 gives live panes, 2 playback panes and 5 tour panes. The constructor does not wait
    // for the window to be exposed, so a test that depends on a settled layout has to poll for it.
    explicit Grid(int type, int count = 1, int maxPanes = 64)
    {
        grid.init(type, maxPanes, type == 0 ? 6 : 5);
        grid.SetShowWndNum(count);
        grid.resize(640, 480);
        grid.show();
    }
    CVideoWnd grid;
};

// Keeps pane order, so comparing two results checks both that the handles are the same and that no
// pane has moved.
QList<void*> Handles(const CVideoWnd& grid)
{
    QList<void*> out;
    for (int i = 0; i < grid.wndCount(); ++i)
        out << grid.wndHandle(i);
    return out;
}

// Writes to the admin user's settings file, which outlives the grid under test. A test that turns
// the setting on therefore has to turn it off again before it ends.
void SetAutoStream(bool on)
{
    CIniSettings ini(torvik::UserDataFolder(QStringLiteral("admin"), 0) + QStringLiteral("/config.ini"));
    ini.SetValue(QStringLiteral("Monitor/AutoStream"), on);
    ini.Sync();
}

}  // namespace

// The tests share one logged-in ShellFlow but build their own grids. A test that logs in as
// someone else must log back in before it returns, or the tests after it would run with the wrong
// user.
class TestLiveGrid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // QSignalSpy stores arguments as QVariant, so the enum has to be known to the meta-type
        // system before a spy records it.
        qRegisterMetaType<Btn_Type_EX>();
        QVERIFY(m_flow.start(QByteArray(), false));
    }
    void cleanupTestCase() { m_flow.stop(); }

    void layoutPlacement_data();
    void layoutPlacement();
    void paneCounts();
    void maximiseAndRestore();
    void activation();
    void doubleClickStream_data();
    void doubleClickStream();
    void audioFlagBeforeSignal();
    void frameFitting_data();
    void frameFitting();
    void regionDrag_data();
    void regionDrag();
    void paneBasics();
    void livePane();
    void fishEyeItems_data();
    void fishEyeItems();
    void playbackAndTourPanes();
    void toolBar();
    void colourPanel();
    void paneMenus_data();
    void paneMenus();
    void ptzNeedsTheRight_data();
    void ptzNeedsTheRight();
    void keptColoursAreTheUsers();
    void gallery();

private:
    ShellFlow m_flow;
};

// The expected cell borrows QRect for four grid numbers: x is the column, y the row, and width and
// height are the spans. The counts 5, 6, 8, 13 and 20 have layouts with enlarged panes; the other
// counts here fill equal cells row by row.
void TestLiveGrid::layoutPlacement_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pane");
    QTest::addColumn<QRect>("cell");  // column, row, columns, rows
    // Pane 0 spans all four columns of the lower row, which leaves the upper row for panes 1 to 4.
    QTest::newRow("5 wide pane 0 at the bottom") << 5 << 0 << QRect(0, 1, 4, 1);
    QTest::newRow("5 pane 4") << 5 << 4 << QRect(3, 0, 1, 1);
    QTest::newRow("6 big") << 6 << 0 << QRect(0, 0, 2, 2);
    QTest::newRow("6 pane 2") << 6 << 2 << QRect(2, 1, 1, 1);
    QTest::newRow("6 pane 5") << 6 << 5 << QRect(2, 2, 1, 1);
    QTest::newRow("8 big") << 8 << 0 << QRect(0, 0, 3, 3);
    QTest::newRow("8 pane 3") << 8 << 3 << QRect(3, 2, 1, 1);
    QTest::newRow("8 pane 7") << 8 << 7 << QRect(3, 3, 1, 1);
    // Pane 0 takes the middle of a 4 by 4 grid and the other twelve run round it in reading order.
    // Panes 1 to 4 fill the top row, so 5 and 6 sit at the left and right ends of the next.
    QTest::newRow("13 centre block") << 13 << 0 << QRect(1, 1, 2, 2);
    QTest::newRow("13 pane 5") << 13 << 5 << QRect(0, 1, 1, 1);
    QTest::newRow("13 pane 6") << 13 << 6 << QRect(3, 1, 1, 1);
    QTest::newRow("13 pane 12") << 13 << 12 << QRect(3, 3, 1, 1);
    // Two blocks of 3 by 3 fill the top of a grid six columns wide, and 18 single cells follow
    // from row 3. Pane 19 is the last of them: 19 - 2 = 17, so it is 17 / 6 = 2 rows further down,
    // in column 17 % 6 = 5.
    QTest::newRow("20 first big") << 20 << 0 << QRect(0, 0, 3, 3);
    QTest::newRow("20 second big") << 20 << 1 << QRect(3, 0, 3, 3);
    QTest::newRow("20 pane 2") << 20 << 2 << QRect(0, 3, 1, 1);
    QTest::newRow("20 pane 19") << 20 << 19 << QRect(5, 5, 1, 1);
    QTest::newRow("2 one column") << 2 << 1 << QRect(0, 1, 1, 1);
    QTest::newRow("3 one column") << 3 << 2 << QRect(0, 2, 1, 1);
    QTest::newRow("4 square") << 4 << 3 << QRect(1, 1, 1, 1);
    // With two columns, pane 6 falls in row 6 / 2 = 3 and column 0, and the cell beside it stays
    // free.
    QTest::newRow("7 rows of two") << 7 << 6 << QRect(0, 3, 1, 1);
    QTest::newRow("9 square") << 9 << 8 << QRect(2, 2, 1, 1);
    QTest::newRow("16 square") << 16 << 15 << QRect(3, 3, 1, 1);
    QTest::newRow("64 square") << 64 << 63 << QRect(7, 7, 1, 1);
}

void TestLiveGrid::layoutPlacement()
{
    QFETCH(int, count);
    QFETCH(int, pane);
    QFETCH(QRect, cell);
    Grid g(2, count);
    CVideoWindow* page = g.grid.page(0);
    QGridLayout* layout = page->gridLayout();
    const int at = layout->indexOf(page->panes().at(pane));
    // indexOf() gives -1 for a widget outside the layout, and getItemPosition() would then leave
    // the four variables unset.
    QVERIFY(at >= 0);
    int row, column, rows, columns;
    layout->getItemPosition(at, &row, &column, &rows, &columns);
    QCOMPARE(QRect(column, row, columns, rows), cell);
    // The page may hold more panes than it shows. isVisibleTo() looks at the pane's state relative
    // to the page, so the result does not depend on the window being exposed yet.
    for (int i = 0; i < page->paneCount(); ++i)
        QCOMPARE(page->panes().at(i)->isVisibleTo(page), i < count);
}

void TestLiveGrid::paneCounts()
{
    Grid g(0, 9);
    QCOMPARE(g.grid.wndCount(), 9);
    const QList<void*> nine = Handles(g.grid);
    QCOMPARE(QSet<void*>(nine.begin(), nine.end()).size(), 9);

    // Showing fewer panes only hides the rest: the page shows 4 while the grid still has 9. Going
    // back to 9 must bring back the same handles in the same order, since callers hold on to them.
    g.grid.SetShowWndNum(4);
    QCOMPARE(g.grid.wndCountOfPage(0), 4);
    QCOMPARE(g.grid.wndCount(), 9);
    g.grid.SetShowWndNum(9);
    QCOMPARE(g.grid.wndMap().size(), 9);
    QCOMPARE(Handles(g.grid), nine);

    // Counts outside the range, here 65 with a maximum of 64 and then -1, are ignored and leave
    // the nine panes as they were.
    g.grid.SetShowWndNum(65);
    QCOMPARE(g.grid.wndCountOfPage(0), 9);
    g.grid.SetShowWndNum(-1);
    QCOMPARE(g.grid.wndCountOfPage(0), 9);
    g.grid.SetShowWndNum(64);
    QCOMPARE(g.grid.wndCount(), 64);
    QCOMPARE(g.grid.wndCountOfPage(0), 64);
    // Growing adds new panes behind the existing ones, so the first nine handles stay valid.
    QCOMPARE(Handles(g.grid).mid(0, 9), nine);

    // A grid limited to 8 panes keeps its count when asked for more.
    Grid small(2, 4, 8);
    small.grid.SetShowWndNum(9);
    QCOMPARE(small.grid.wndCountOfPage(0), 4);
    QCOMPARE(small.grid.wndCount(), 4);

    // A failed lookup has a fixed answer: -1 for an index, null for a handle and 0 for a binding.
    // Index 64 is one past the last pane. The made-up pointer shows that a handle is looked up and
    // never dereferenced.
    QCOMPARE(g.grid.wndIndex(nullptr), -1);
    QCOMPARE(g.grid.wndHandle(64), nullptr);
    QCOMPARE(g.grid.wndBinding(reinterpret_cast<void*>(1)), 0L);
}

void TestLiveGrid::maximiseAndRestore()
{
    Grid g(2, 4);
    CVideoWindow* page = g.grid.page(0);
    void* third = g.grid.wndHandle(2);
    // changeShowMode() works as a toggle. The first call hides the other panes and sets mode 2,
    // and a second call with the same handle restores the grid and mode 0.
    page->changeShowMode(third);
    QCOMPARE(page->showMode(), 2);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(page->panes().at(i)->isVisible(), i == 2);
    // The layout gives the remaining pane the full page only when events run, so the size is
    // polled.
    QTRY_COMPARE(page->panes().at(2)->size(), page->size());
    page->changeShowMode(third);
    QCOMPARE(page->showMode(), 0);
    for (int i = 0; i < 4; ++i)
        QVERIFY(page->panes().at(i)->isVisible());

    // A new count while maximised shows the whole new grid.
    page->changeShowMode(third);
    g.grid.SetShowWndNum(9);
    QCOMPARE(page->showMode(), 0);
    for (int i = 0; i < 9; ++i)
        QVERIFY(page->panes().at(i)->isVisible());

    // One pane: nothing to maximise.
    g.grid.SetShowWndNum(1);
    // A single pane has a mode of its own, 1, and the toggle must leave both the mode and the
    // pane's visibility alone.
    QCOMPARE(page->showMode(), 1);
    page->changeShowMode(g.grid.wndHandle(0));
    QCOMPARE(page->showMode(), 1);
    QVERIFY(page->panes().at(0)->isVisible());

    // Asking for more panes than the list holds clamps.
    CVideoWindow lone(nullptr);
    // This page was never given any panes, so a request for 5 comes down to 0.
    lone.SetShowWndNum(5);
    QCOMPARE(lone.shownCount(), 0);
}

void TestLiveGrid::activation()
{
    Grid g(0, 4);
    QSignalSpy byNumber(&g.grid, qOverload<int>(&CVideoWnd::activeWnd));
    QSignalSpy sound(&g.grid, &CVideoWnd::soundWndChanged);
    g.grid.SetActiveWnd(0);
    // The first activation may already have told the sound signal, so only the change after this
    // point is compared. Activating the pane that is active already must emit nothing, even with
    // the second argument true.
    const int soundBefore = sound.size();
    g.grid.SetActiveWnd(g.grid.wndHandle(0), true);
    QCOMPARE(byNumber.size(), 0);
    QCOMPARE(sound.size(), soundBefore);

    // A click makes a pane active and tells both panes.
    auto* second = g.grid.videoWidget(g.grid.wndHandle(1));
    // The click goes to the inner frame, where a real one would land, and has to travel up through
    // the surface and the pane to the grid. The last soundWndChanged names pane 0, the one that
    // has lost the activation.
    QTest::mouseClick(second->surface()->frame(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(g.grid.activeIndex(), 1);
    QCOMPARE(byNumber.takeLast().at(0).toInt(), 1);
    QCOMPARE(sound.last().at(0).value<void*>(), g.grid.wndHandle(0));
    QVERIFY(second->isActive());
    QVERIFY(!g.grid.videoWidget(g.grid.wndHandle(0))->isActive());

    // ActiveNext() wraps round: from pane 3 of 4 it goes to 0, then to 1. Unlike SetActiveWnd()
    // with a number, it announces the new pane through activeWnd.
    g.grid.SetActiveWnd(3);
    g.grid.ActiveNext();
    QCOMPARE(g.grid.activeIndex(), 0);
    QCOMPARE(byNumber.last().at(0).toInt(), 0);
    g.grid.ActiveNext();
    QCOMPARE(g.grid.activeIndex(), 1);

    // While one pane is maximised the others are hidden, so ActiveNext() has to stay where it is.
    g.grid.page(0)->changeShowMode(g.grid.wndHandle(1));
    g.grid.ActiveNext();
    QCOMPARE(g.grid.activeIndex(), 1);
}

void TestLiveGrid::doubleClickStream_data()
{
    QTest::addColumn<bool>("autoStream");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestLiveGrid::doubleClickStream()
{
    QFETCH(bool, autoStream);
    // The setting is written before the grid is built, so the grid meets it from the start. Both
    // rows set it explicitly and do not rely on what an earlier test left.
    SetAutoStream(autoStream);
    Grid g(0, 4);
    QSignalSpy stream(&g.grid, &CVideoWnd::sig_DoubleClickChangedStreamType);
    QSubWidget* surface = g.grid.videoWidget(g.grid.wndHandle(1))->surface();
    // The first double click maximises the pane and the second restores the grid, whatever the
    // setting. The setting decides only whether the stream signal goes out as well.
    QTest::mouseDClick(surface->frame(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(g.grid.page(0)->showMode(), 2);
    QTest::mouseDClick(surface->frame(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(g.grid.page(0)->showMode(), 0);
    if (!autoStream) {
        QCOMPARE(stream.size(), 0);
        return;
    }
    // Each signal carries the pane's handle and the page's mode after the change, so the pair
    // reads 2 and then 0.
    QCOMPARE(stream.size(), 2);
    QCOMPARE(stream.at(0).at(0).value<void*>(), g.grid.wndHandle(1));
    QCOMPARE(stream.at(0).at(1).toInt(), 2);
    QCOMPARE(stream.at(1).at(1).toInt(), 0);
    SetAutoStream(false);
}

// A receiver of wndBtnClicked asks the grid for the audio state at once, so the flag must be
// switched before the signal is emitted. Two audio clicks therefore read true and then false, and
// a capture click leaves the flag at false.
void TestLiveGrid::audioFlagBeforeSignal()
{
    Grid g(0, 2);
    void* h = g.grid.wndHandle(1);
    QList<bool> seen;
    connect(&g.grid, &CVideoWnd::wndBtnClicked, this,
            [&](void* hWnd, Btn_Type_EX) { seen << g.grid.isWndAudio(hWnd); });
    g.grid.slot_OnWndBtnClicked(h, BTN_AUDIO);
    g.grid.slot_OnWndBtnClicked(h, BTN_AUDIO);
    g.grid.slot_OnWndBtnClicked(h, BTN_CAPTURE);
    QCOMPARE(seen, (QList<bool>{true, false, false}));
}

// The bar takes the top 20 pixels, so a 400 by 420 surface leaves 400 by 400. At 16:9 a width of
// 400 gives 225, and the expected height is 20 less, 205. Centring gives (400 - 205) / 2 = 97, and
// the bar's 20 brings the top to 117.
void TestLiveGrid::frameFitting_data()
{
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<double>("proportion");
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<QRect>("frame");
    QTest::newRow("16:9 in a tall surface") << true << 16.0 / 9.0 << QSize(400, 420) << QRect(0, 117, 400, 205);
    // Here the height is the limit: 300 pixels at 4:3 make 400 wide, and (800 - 400) / 2 = 200 on
    // each side stays free.
    QTest::newRow("4:3 in a wide surface") << true << 4.0 / 3.0 << QSize(800, 320) << QRect(200, 20, 400, 300);
    QTest::newRow("proportion 0 fills") << true << 0.0 << QSize(400, 420) << QRect(0, 20, 400, 400);
    QTest::newRow("aspect off fills") << false << 16.0 / 9.0 << QSize(400, 420) << QRect(0, 20, 400, 400);
}

void TestLiveGrid::frameFitting()
{
    QFETCH(bool, keepAspect);
    QFETCH(double, proportion);
    QFETCH(QSize, surface);
    QFETCH(QRect, frame);
    QWidget top;
    top.resize(surface);
    QSubWidget s(&top, 0);
    s.resize(surface);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // Both setters take effect at once: the geometry is read straight after them, with no resize
    // or event in between.
    s.setKeepAspect(keepAspect);
    s.setProportion(proportion);
    QCOMPARE(s.frame()->geometry(), frame);
}

// Drags start at (100, 100), and the row names give the distance covered. A drag is dropped only
// when it is small in both directions, so 4 x 100 still counts. A drag up and to the left counts
// as well.
void TestLiveGrid::regionDrag_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("4 x 4") << QPoint(104, 104) << false;
    QTest::newRow("4 x 100") << QPoint(104, 200) << true;
    QTest::newRow("100 x 4") << QPoint(200, 104) << true;
    QTest::newRow("a click") << QPoint(100, 100) << false;
    QTest::newRow("reversed") << QPoint(40, 30) << true;
}

void TestLiveGrid::regionDrag()
{
    QFETCH(QPoint, to);
    QFETCH(bool, emitted);
    QWidget top;
    QSubWidget s(&top, 0);
    s.resize(400, 320);
    top.resize(400, 320);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    QSignalSpy region(&s, &QSubWidget::sig_selectRegion);
    QSignalSpy band(&s, &QSubWidget::sig_RectanglePoint);
    // Mode 2 switches the region drag on; it has to be set before the press.
    s.setMouseMode(2);
    QVERIFY(s.isRegionMode());
    CVideoFrame* f = s.frame();
    const QPoint from(100, 100);
    QTest::mousePress(f, Qt::LeftButton, {}, from);
    if (to != from) {
        // The move is built by hand so that it reports the left button as held. Its own button is
        // NoButton, because a move event is not caused by a button.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), f->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(f, &move);
        // The band signal may arrive later than the move itself, so the test polls for it before
        // it reads the points.
        QTRY_VERIFY(!band.isEmpty());
        QCOMPARE(band.last().at(1).toPoint(), from);
        QCOMPARE(band.last().at(2).toPoint(), to);
    }
    QTest::mouseRelease(f, Qt::LeftButton, {}, to);
    QCOMPARE(region.size(), emitted ? 1 : 0);
    if (emitted) {
        // The points keep the order of the drag. In the reversed row the second lies above and to
        // the left of the first, so a receiver cannot take the first as the top-left corner.
        QCOMPARE(region.at(0).at(1).toPoint(), from);
        QCOMPARE(region.at(0).at(2).toPoint(), to);
        QCOMPARE(region.at(0).at(3).toInt(), 400);
        // After a completed region the last band signal has two equal points, which describes an
        // empty rectangle.
        QCOMPARE(band.last().at(1).toPoint(), band.last().at(2).toPoint());
    }
    // A press and release without a move must not announce a band at all.
    if (to == from)
        QCOMPARE(band.size(), 0);
}

void TestLiveGrid::paneBasics()
{
    Grid g(2, 1);
    CVideoWidget* pane = g.grid.videoWidget(g.grid.wndHandle(0));
    // The grid gives the pane its real width only once the layout has run. From then on the info
    // bar follows each resize and stays 4 pixels narrower, so a width of 300 gives 296.
    QTRY_VERIFY(pane->width() > 100);
    QCOMPARE(pane->infoBar()->width(), pane->width() - 4);
    pane->resize(300, 200);
    QCOMPARE(pane->infoBar()->width(), 296);

    pane->setInfoText(QStringLiteral("before"));
    // This kind of pane ignores the position and speed messages; their texts reach neither the
    // label nor the overlay. Only the info message changes the label.
    pane->sendWndMessage(WND_MSG_POSITION, 5, QStringLiteral("x"));
    pane->sendWndMessage(WND_MSG_SPEED, 2, QStringLiteral("y"));
    QCOMPARE(pane->infoLabel()->text(), QStringLiteral("before"));
    QCOMPARE(pane->surface()->overlayText(), QString());
    pane->sendWndMessage(WND_MSG_INFO, 0, QStringLiteral("info"));
    QCOMPARE(pane->infoLabel()->text(), QStringLiteral("info"));
    // setWndText() writes the overlay on the surface, which is separate from the text in the info
    // bar.
    g.grid.setWndText(pane->windowHandle(), QStringLiteral("No video"));
    QCOMPARE(pane->surface()->overlayText(), QStringLiteral("No video"));

    // A second activation repaints and tells nothing.
    CVideoWidget lone(nullptr, 0, 5, 0);
    lone.OnActive(true, false);
    QVERIFY(lone.surface()->isActive());
    // The surface is switched off behind the pane's back. The pane still remembers itself as
    // active, so the second OnActive(true) stops early and the surface stays off, which makes the
    // early return visible.
    lone.surface()->setActive(false, false);
    lone.OnActive(true, false);
    QVERIFY(!lone.surface()->isActive());
}

void TestLiveGrid::livePane()
{
    Grid g(0, 2);
    auto* pane = qobject_cast<CMonitorWidget*>(g.grid.videoWidget(g.grid.wndHandle(1)));
    QVERIFY(pane);
    QSignalSpy clicked(&g.grid, &CVideoWnd::wndBtnClicked);
    QList<int> order;
    // Both signals write into one list to record their order. Adding 100 keeps pane numbers apart
    // from the button values, so 101 means that pane 1 became active.
    connect(&g.grid, qOverload<int>(&CVideoWnd::activeWnd), this, [&](int n) { order << 100 + n; });
    connect(&g.grid, &CVideoWnd::wndBtnClicked, this, [&](void*, Btn_Type_EX b) { order << int(b); });

    // The bar appears only while something plays.
    QVERIFY(!pane->infoBar()->isVisible());
    g.grid.setWndPlaying(pane->windowHandle(), 1);
    QVERIFY(pane->infoBar()->isVisible());
    // A button on a pane that is not active first activates the pane and then reports the click,
    // so a receiver that looks up the active pane finds the right one.
    pane->closeButton()->click();
    QCOMPARE(order, (QList<int>{101, BTN_STOP}));
    pane->recordButton()->click();
    pane->snapshotButton()->click();
    pane->audioButton()->click();
    QCOMPARE(clicked.size(), 4);
    QCOMPARE(clicked.at(1).at(1).value<Btn_Type_EX>(), BTN_RECORD);
    QCOMPARE(clicked.at(2).at(1).value<Btn_Type_EX>(), BTN_CAPTURE);
    QCOMPARE(clicked.at(3).at(1).value<Btn_Type_EX>(), BTN_AUDIO);

    g.grid.setWndBtnState(pane->windowHandle(), BTN_RECORD, 1);
    g.grid.setWndBtnState(pane->windowHandle(), BTN_AUDIO, 1);
    QVERIFY(pane->recordButton()->isChecked());
    // A reset clears the audio button but keeps the record button checked.
    g.grid.resetWnd(pane->windowHandle());
    QVERIFY(!pane->audioButton()->isChecked());
    QVERIFY(pane->recordButton()->isChecked());

    QSignalSpy ptz(&g.grid, &CVideoWnd::sig_onPtzClicked);
    pane->ptzButton()->click();
    QCOMPARE(ptz.size(), 1);
    // The button's click only goes out as sig_onPtzClicked. Emitting showPtzWidget here plays the
    // part of the receiver that agrees to open the panel.
    emit g.grid.showPtzWidget(true);
    QVERIFY(g.grid.ptzPanel()->isVisible());
    g.grid.ptzPanel()->hide();
    pane->colorButton()->click();
    QVERIFY(g.grid.colorPanel()->isVisible());
    g.grid.colorPanel()->hide();

    // Proportion choices reach the surface as ratios.
    pane->proportionBox()->setCurrentIndex(3);
    QCOMPARE(pane->surface()->proportion(), 16.0 / 9.0);
    g.grid.onRealResolutionChanged(1, 704, 576);
    pane->proportionBox()->setCurrentIndex(1);
    QCOMPARE(pane->surface()->proportion(), 704.0 / 576.0);
    pane->proportionBox()->setCurrentIndex(0);
    QCOMPARE(pane->surface()->proportion(), 0.0);

    g.grid.setWndPlaying(pane->windowHandle(), 0);
    QVERIFY(!pane->infoBar()->isVisible());
}

// Modes 0 to 3 share the ceiling list and select the entry of the same number, while 4 has a list
// of its own and selects entry 0. Mode -1 hides the box even when it is asked to show, whereas the
// unknown mode 9 leaves it visible but empty.
void TestLiveGrid::fishEyeItems_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("visible");
    const QStringList ceil{"Ceil_1O+3R", "Ceil_4R", "Ceil_2P", "Ceil_1O"};
    QTest::newRow("ceiling, hidden") << false << 2 << ceil << 2 << false;
    QTest::newRow("ceiling, shown") << true << 0 << ceil << 0 << true;
    QTest::newRow("wall") << true << 4 << QStringList{"Wall_P180"} << 0 << true;
    QTest::newRow("no lens") << true << -1 << QStringList{} << -1 << false;
    QTest::newRow("unknown") << true << 9 << QStringList{} << -1 << true;
}

void TestLiveGrid::fishEyeItems()
{
    QFETCH(bool, show);
    QFETCH(int, mode);
    QFETCH(QStringList, items);
    QFETCH(int, current);
    QFETCH(bool, visible);
    Grid g(0, 1);
    g.grid.setWndPlaying(g.grid.wndHandle(0), 1);
    auto* pane = qobject_cast<CMonitorWidget*>(g.grid.videoWidget(g.grid.wndHandle(0)));
    QSignalSpy fish(&g.grid, &CVideoWnd::sig_ChangeFishMode);
    // Filling the box once beforehand means that each row has to replace existing entries, so
    // leftovers from the earlier list would show up in the comparison.
    pane->setFishEyeModes(true, 1);
    pane->setFishEyeModes(show, mode);
    QStringList got;
    for (int i = 0; i < pane->fishEyeBox()->count(); ++i)
        got << pane->fishEyeBox()->itemText(i);
    QCOMPARE(got, items);
    QCOMPARE(pane->fishEyeBox()->currentIndex(), current);
    QCOMPARE(pane->fishEyeBox()->isVisibleTo(pane), visible);
    // Filling the box and selecting an entry from code must stay silent. Only the later change of
    // the index is reported, once, with the new mode as the second argument.
    QCOMPARE(fish.size(), 0);
    if (items.size() > 1) {
        pane->fishEyeBox()->setCurrentIndex(3);
        QCOMPARE(fish.size(), 1);
        QCOMPARE(fish.at(0).at(1).toInt(), 3);
    }
}

void TestLiveGrid::playbackAndTourPanes()
{
    Grid play(2, 4);
    auto* pane = qobject_cast<CPlayViewWidget*>(play.grid.videoWidget(play.grid.wndHandle(0)));
    QVERIFY(pane);
    play.grid.setWndPlaying(pane->windowHandle(), 1);
    // A playback pane keeps its bar at height 0 even while playing, yet the label inside still
    // takes the text.
    QCOMPARE(pane->infoBar()->height(), 0);
    pane->sendWndMessage(WND_MSG_INFO, 0, QStringLiteral("12:00"));
    QCOMPARE(pane->infoLabel()->text(), QStringLiteral("12:00"));

    Grid tour(5, 4);
    auto* first = qobject_cast<CTourViewWidget*>(tour.grid.videoWidget(tour.grid.wndHandle(0)));
    auto* second = qobject_cast<CTourViewWidget*>(tour.grid.videoWidget(tour.grid.wndHandle(1)));
    QVERIFY(first && second);
    // In a tour grid only the active pane shows its close button, so the button moves along with
    // the activation.
    tour.grid.SetActiveWnd(0);
    QVERIFY(first->closeButton()->isVisible());
    QVERIFY(!second->closeButton()->isVisible());
    QList<int> order;
    connect(&tour.grid, qOverload<int>(&CVideoWnd::activeWnd), this, [&](int n) { order << 100 + n; });
    connect(&tour.grid, &CVideoWnd::wndBtnClicked, this, [&](void*, Btn_Type_EX b) { order << int(b); });
    tour.grid.SetActiveWnd(1);
    QVERIFY(!first->closeButton()->isVisible());
    QVERIFY(second->closeButton()->isVisible());
    // Pane 2 is active when pane 1 is stopped, so the stop has to bring the activation back to
    // pane 1 before it is reported. The two SetActiveWnd() calls by number leave no entry in the
    // list.
    tour.grid.SetActiveWnd(2);
    second->slot_onStopClick();
    QCOMPARE(order, (QList<int>{101, BTN_STOP}));
    QCOMPARE(tour.grid.activeIndex(), 1);
}

void TestLiveGrid::toolBar()
{
    CMonitorToolBar bar;
    bar.resize(800, 25);
    bar.show();
    QSignalSpy pages(&bar, &CMonitorToolBar::changePageNum);
    QSignalSpy buttons(&bar, &CMonitorToolBar::wndBtnClicked);
    // Split button 4 stands for 9 panes, button 1 for 4 and the second extra action for 36.
    // Buttons and actions form one choice: picking 36 from the menu has to release the button for
    // 9.
    bar.SetShowWndNo(9);
    QVERIFY(bar.splitButton(4)->isChecked());
    bar.moreAction(1)->trigger();
    QCOMPARE(pages.last().at(0).toInt(), 36);
    QVERIFY(!bar.splitButton(4)->isChecked());
    bar.splitButton(1)->click();
    QCOMPARE(pages.last().at(0).toInt(), 4);
    // No button or action stands for 12, so nothing may stay checked.
    bar.SetShowWndNo(12);
    for (int i = 0; i < 6; ++i)
        QVERIFY(!bar.splitButton(i)->isChecked());
    QVERIFY(!bar.moreAction(0)->isChecked() && !bar.moreAction(1)->isChecked());

    bar.stopButton()->click();
    bar.captureButton()->click();
    bar.recordButton()->click();
    bar.audioButton()->click();
    // Four buttons are clicked but only three signals arrive: the audio click is not reported
    // through wndBtnClicked.
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0).at(0).value<Btn_Type_EX>(), BTN_STOP);
    QCOMPARE(buttons.at(1).at(0).value<Btn_Type_EX>(), BTN_CAPTURE);
    QCOMPARE(buttons.at(2).at(0).value<Btn_Type_EX>(), BTN_RECORD);
    bar.setWndBtnState(BTN_AUDIO, 0);
    QVERIFY(!bar.audioButton()->isChecked());
    // A state other than 0 counts as on, here 5.
    bar.setWndBtnState(BTN_RECORD, 5);
    QVERIFY(bar.recordButton()->isChecked());
}

void TestLiveGrid::colourPanel()
{
    CColorControlWidget panel;
    QSignalSpy changed(&panel, &CColorControlWidget::colorChanged);
    QSignalSpy reset(&panel, &CColorControlWidget::defaultColor);
    // The sliders start at 64, so the steps from 65 to 80 are 16 real changes with one signal
    // each. The signal carries all four values, and the untouched ones remain 64.
    for (int v = 65; v <= 80; ++v)
        panel.brightnessSlider()->setValue(v);
    QCOMPARE(changed.size(), 16);
    QCOMPARE(changed.last(), (QList<QVariant>{80, 64, 64, 64}));
    QCOMPARE(panel.findChild<QLabel*>("m_chromaValue")->text(), QStringLiteral("80"));

    panel.setColorValues(10, 20, 30, 40);
    // Setting values from code emits nothing, which is why the count is still 16. Values outside
    // the sliders' range of 1 to 128 are clamped: 200 becomes 128 and 0 becomes 1.
    panel.setColorValues(200, 0, 64, 64);
    QCOMPARE(changed.size(), 16);
    QCOMPARE(panel.brightnessSlider()->value(), 128);
    QCOMPARE(panel.contrastSlider()->value(), 1);

    panel.setColorValues(10, 20, 30, 40);
    changed.clear();
    // A reset moves four sliders but must send one combined colorChanged, followed through the
    // second spy by one defaultColor.
    panel.resetButton()->click();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0), (QList<QVariant>{64, 64, 64, 64}));
    QCOMPARE(reset.size(), 1);
    // A single move afterwards sends 64 for the other three, so the reset has really replaced 10,
    // 20 and 30.
    panel.hueSlider()->setValue(70);
    QCOMPARE(changed.last(), (QList<QVariant>{64, 64, 64, 70}));
}

// A star marks a checked entry, and the test switches both zoom and audio on. Digital Zoom appears
// only while the pane plays, and the audio entry only in the playback grid.
void TestLiveGrid::paneMenus_data()
{
    QTest::addColumn<int>("paneType");
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("live, idle") << 0 << 64 << false << QStringList{"Close All Video"};
    QTest::newRow("live, playing") << 0 << 64 << true << QStringList{"Close All Video", "*Digital Zoom"};
    QTest::newRow("playback, playing") << 2 << 256 << true << QStringList{"*Digital Zoom", "*Audio"};
}

void TestLiveGrid::paneMenus()
{
    QFETCH(int, paneType);
    QFETCH(int, first);
    QFETCH(bool, playing);
    QFETCH(QStringList, entries);
    CDisplayWidget area(nullptr, paneType, first, 4);
    area.resize(640, 480);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    CVideoWnd* grid = area.grid();
    void* h = grid->wndHandle(2);
    grid->SetActiveWnd(h, true);
    grid->setWndPlaying(h, playing ? 1 : 0);
    grid->setWndAudio(h, true);
    grid->videoWidget(h)->setMouseMode(2);
    QStringList shown;
    // The watcher has to be in place before the signal is emitted. The entries are compared
    // directly after the emit, so the menu must open, be read and close within it.
    QTimer* menu = WhenMenuShows([&](QMenu* m) {
        shown = MenuEntries(m);
        // Row names contain a comma and a space, which are replaced for the file name: "live,
        // idle" ends in "live-idle".
        Save(Picture(m), QStringLiteral("pane-menu-%1").arg(QTest::currentDataTag()).replace(", ", "-"));
    });
    Q_UNUSED(menu);
    emit grid->sig_OnRightMouseClick(h);
    QCOMPARE(shown, entries);
}

// Rights are a bit mask in which bit 2, value 4, is the PTZ right. The first row clears only that
// bit, 0xfffb, and the second sets nothing else, so no other right can influence the result.
void TestLiveGrid::ptzNeedsTheRight_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("panel");
    QTest::newRow("every right but PTZ") << (0xffff & ~(1 << 2)) << false;
    QTest::newRow("PTZ only") << (1 << 2) << true;
}

void TestLiveGrid::ptzNeedsTheRight()
{
    QFETCH(int, rights);
    QFETCH(bool, panel);
    CGlobalLogic* logic = m_flow.logic();
    // The mask is part of the name, which gives each row its own user, for example "viewer4".
    const QString name = QStringLiteral("viewer%1").arg(rights);
    QVERIFY(logic->addUser(name, QStringLiteral("View-pass-1"), rights) > 0);
    QCOMPARE(logic->userLogin(name, QStringLiteral("View-pass-1"), 0, QString()), 1);
    QCOMPARE(logic->getUserPower(2), panel);
    {
        // The area lives in an inner block, so it is destroyed while the test user is still logged
        // in and never sees the next login.
        CDisplayWidget area(nullptr, 0, 0, 4);
        area.resize(640, 480);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        CVideoWnd* grid = area.grid();
        auto* pane = qobject_cast<CMonitorWidget*>(grid->videoWidget(grid->wndHandle(0)));
        grid->setWndPlaying(grid->wndHandle(0), 1);
        FancyMessageBox::showMessage(QString());
        QSignalSpy shown(&area, &CDisplayWidget::showPtzWidget);
        // Without the right, the click gives the "No Power!" toast and neither the signal nor the
        // panel. With it, the signal and the panel come and the toast stays empty.
        pane->ptzButton()->click();
        QCOMPARE(shown.size(), panel ? 1 : 0);
        QCOMPARE(grid->ptzPanel()->isVisible(), panel);
        QCOMPARE(FancyMessageBox::instance()->text(), panel ? QString() : QStringLiteral("No Power!"));
    }
    // The usual user has to be back before the test user is removed, and the tests that follow
    // depend on that login too.
    QVERIFY(corekit::LogIn(logic));
    QVERIFY(logic->getUserPower(2));
    QVERIFY(logic->removeUser(name));
}

// A pane's kept colours, and those kept for its return, are its user's: another user's
// login, whose devices may have the same ids, starts without them.
void TestLiveGrid::keptColoursAreTheUsers()
{
    CGlobalLogic* logic = m_flow.logic();
    const int32_t window = 9, device = 4321, channel = 1;
    const int32_t values[4] = {70, 61, 73, 65};
    // The steps build on each other: the colours are set for the window, the channel is noted as
    // playing there, and the device is then awaited. Only after this can the colours be asked for
    // by window and binding.
    logic->setColorInfo(window, values);
    CGlobalData::instance()->addPlaying(device, channel, window, 0, false, false);
    logic->awaitDevice(device);
    CGlobalData::instance()->removeReconnect(device, channel);
    // The binding packs the channel above the lowest 24 bits and the device below: 1 << 24 | 4321
    // is 16781537. The casts keep the shift unsigned.
    const long binding = long(uint32_t(channel) << 24 | uint32_t(device));
    int32_t kept[4] = {};
    QVERIFY(logic->returnColour(window, binding, kept));
    QVERIFY(logic->addUser(QStringLiteral("second"), QStringLiteral("Second-pass-1"), 0xffff) > 0);
    QCOMPARE(logic->userLogin(QStringLiteral("second"), QStringLiteral("Second-pass-1"), 0, QString()), 1);
    // The window and the binding are the same as in the successful call above, so only the change
    // of user can explain the refusal.
    QVERIFY(!logic->returnColour(window, binding, kept));
    QVERIFY(corekit::LogIn(logic));
    QVERIFY(logic->removeUser(QStringLiteral("second")));
}

// Saves images of the grids, the toolbar and the colour panel, and passes when each Save()
// succeeds. Each window is exposed before it is grabbed, because its layout may not be settled
// earlier.
void TestLiveGrid::gallery()
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new CVideoWnd(&page);
    grid->init(0, 64, 6);
    grid->SetShowWndNum(4);
    layout->addWidget(grid);
    auto* bar = new CMonitorToolBar(&page);
    bar->SetShowWndNo(4);
    layout->addWidget(bar);
    page.resize(800, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Pane 1 is set playing first because a live pane shows its bar only then; otherwise the info
    // text would not be in the picture.
    grid->setWndPlaying(grid->wndHandle(1), 1);
    grid->SetActiveWnd(1);
    grid->setWndInfoText(grid->wndHandle(1), QStringLiteral("Gate recorder-1"));
    QVERIFY(Save(Picture(&page), QStringLiteral("grid-idle-toolbar")));

    // Playback is drawn with four panes and tour with nine. Pane 2 is made active in both, so the
    // picture includes the look of an active pane.
    for (int type : {2, 5}) {
        CVideoWnd other;
        other.init(type, 64, 5);
        other.SetShowWndNum(type == 2 ? 4 : 9);
        other.resize(640, 480);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.SetActiveWnd(2);
        QVERIFY(Save(Picture(&other), type == 2 ? QStringLiteral("grid-playback") : QStringLiteral("grid-tour")));
    }
    CColorControlWidget colour;
    colour.show();
    QVERIFY(QTest::qWaitForWindowExposed(&colour));
    QVERIFY(Save(Picture(&colour), QStringLiteral("colour-panel")));
}

QTEST_MAIN(TestLiveGrid)
#include "tst_livegrid.moc"
