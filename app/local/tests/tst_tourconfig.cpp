/*
 * Clicks and types through the tour projects page and its editor, then compares grid cells, pane
 * texts, toasts and records read back from the library. Qt Test runs the slots in their declared
 * order and they build on each other: the six tours of tilesSixToALine are the starting count of
 * newTourIsProposedAndSaved, whose tour refusedFormsAndLibraryRefusal later edits. The page lives
 * from initTestCase to cleanupTestCase. m_indexes notes the tours still stored, so that clearTours
 * can take them out again.
 */
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "crealplaywidget.h"
#include "ctourconfigwidget.h"
#include "ctourprojectconfig.h"
#include "cdevicetreeview.h"
#include "cdevicetreewidget.h"
#include "cmodelmanager.h"
#include "cvideownd.h"
#include "cvideowidget.h"
#include "recordtext.h"
#include "functionids.h"
#include "gallery.h"
#include "ilivepage.h"
#include "localflow.h"
#include "qsubwidget.h"

namespace {

// The braces zero the record, so the windows start with Valid 0 and a caller marks those it wants
// bound. qstrncpy cuts a name that is too long and still ends it with a zero byte.
TourProjectInfo Tour(const QByteArray& name, int stay, int mode)
{
    TourProjectInfo t{};
    qstrncpy(t.Name, name.constData(), sizeof t.Name);
    t.StayTime = stay;
    t.WindowMode = mode;
    return t;
}

// Where a widget sits in a grid: row, column, row span.
QList<int> Cell(QGridLayout* grid, QWidget* w)
{
    const int i = grid->indexOf(w);
    // indexOf gives -1 for a widget outside the grid. The empty list equals no expected triple, so
    // the comparison fails.
    if (i < 0)
        return {};
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(i, &row, &column, &rows, &columns);
    return {row, column, rows};
}

}  // namespace

// The tour projects page and its editor over the real facade, library and tour store.
class TestTourConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void emptyPageShowsOnlyTheAddButton();
    void tilesSixToALine();
    void layoutPictures_data();
    void layoutPictures();
    void newTourIsProposedAndSaved();
    void bindingRulesOfTheEditor();
    void viewTakeOver();
    void refusedFormsAndLibraryRefusal();
    void removingPacksTheTiles();
    void savedToursStepInTheLiveView();

private:
    // Goes from window number to handle to pane. The "?" for a missing pane differs from the texts
    // the tests expect, so the comparison fails with a readable value.
    QString paneText(int window) const
    {
        CVideoWnd* grid = m_page->editor()->videoGrid();
        CVideoWidget* pane = grid->videoWidget(grid->wndHandle(window));
        return pane ? pane->surface()->overlayText() : QStringLiteral("?");
    }
    void clearTours()
    {
        // The results are ignored, so a refused removal does not stop the rest.
        for (int index : m_indexes)
            m_flow.logic()->removeTourProject(index);
        m_indexes.clear();
    }
    // Works on a copy because appendTourProject takes a writable record and the new index is read
    // back from it. A refused tour gives -1 and is not noted in m_indexes.
    int add(const TourProjectInfo& tour)
    {
        TourProjectInfo t = tour;
        const int result = m_flow.logic()->appendTourProject(&t);
        if (result > 0)
            m_indexes << t.TourIndex;
        return result > 0 ? t.TourIndex : -1;
    }

    ShellFlow m_flow;
    CTourConfigWidget* m_page = nullptr;
    // In order of creation, so last() and takeLast() mean the newest tour. A test that removes a
    // tour itself also takes its index out of here.
    QList<int> m_indexes;
};

void TestTourConfig::initTestCase()
{
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    RegisterLocalPages();
    m_page = qobject_cast<CTourConfigWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::TourConfig));
    QVERIFY(m_page);
    m_page->resize(1100, 520);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestTourConfig::cleanupTestCase()
{
    // The tours go while the library still runs, and the pages are destroyed before the flow under
    // them stops.
    clearTours();
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestTourConfig::emptyPageShowsOnlyTheAddButton()
{
    QVERIFY(m_page->tiles().empty());
    // A line of tiles takes two grid rows and the button sits in the lower one, hence row 1 on an
    // empty page.
    QCOMPARE(Cell(m_page->tileGrid(), m_page->addButton()), (QList<int>{1, 0, 1}));
}

// With n tiles the button stands at row n / 6 * 2 + 1, column n % 6: six tiles give row 3, column
// 0, and seven give row 3, column 1. A tile spans both rows of its line, so the seventh starts at
// row 2.
void TestTourConfig::tilesSixToALine()
{
    add(Tour("Lobby", 20, 4));
    const QList<int> modes{15, 6, 8, 9, 16};
    for (int i = 0; i < 5; ++i)
        add(Tour("Project " + QByteArray::number(i + 2), 15 + i, modes[i]));
    QCOMPARE(int(m_page->tiles().size()), 6);
    // The tiles are ordered by tour index, so begin() is the tour added first and rbegin() the
    // newest.
    CTourNodeWidget* first = m_page->tiles().begin()->second;
    QCOMPARE(first->caption()->text(), QStringLiteral("Lobby--Stay 20 S"));
    QCOMPARE(Cell(m_page->tileGrid(), first), (QList<int>{0, 0, 2}));
    QCOMPARE(Cell(m_page->tileGrid(), m_page->addButton()), (QList<int>{3, 0, 1}));
    QVERIFY(Save(PagePicture(m_page), "tour_projects"));
    add(Tour("Seventh", 30, 1));
    QCOMPARE(Cell(m_page->tileGrid(), m_page->tiles().rbegin()->second), (QList<int>{2, 0, 2}));
    QCOMPARE(Cell(m_page->tileGrid(), m_page->addButton()), (QList<int>{3, 1, 1}));
    // takeLast also drops the index from m_indexes, which leaves six tours for the slots that
    // follow.
    m_flow.logic()->removeTourProject(m_indexes.takeLast());
    QCOMPARE(Cell(m_page->tileGrid(), m_page->addButton()), (QList<int>{3, 0, 1}));
}

// The points are pixels of a 100 by 100 picture. In mode 6 the big cell takes two thirds of the
// width, so its edge is at 66 and its middle at 33; in mode 8 it takes three quarters, giving 75
// and 37.
void TestTourConfig::layoutPictures_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("lineAt");   // white
    QTest::addColumn<QPoint>("greyAt");   // inside a cell
    // A negative point means there is no dividing line to look for.
    QTest::newRow("1: plain grey") << 1 << QPoint(-1, -1) << QPoint(50, 50);
    QTest::newRow("4: halves") << 4 << QPoint(50, 0) << QPoint(25, 25);
    QTest::newRow("6: big cell top left") << 6 << QPoint(66, 10) << QPoint(33, 33);
    QTest::newRow("8: big cell, four small") << 8 << QPoint(75, 10) << QPoint(37, 37);
}

void TestTourConfig::layoutPictures()
{
    QFETCH(int, mode);
    QFETCH(QPoint, lineAt);
    QFETCH(QPoint, greyAt);
    CTourNodeWnd picture;
    picture.setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    picture.resize(100, 100);
    picture.setWindowMode(mode);
    // RGB32 has no alpha channel, so the sampled colours are opaque and can equal Qt::gray and
    // Qt::white.
    QImage image(picture.size(), QImage::Format_RGB32);
    picture.render(&image);
    QCOMPARE(image.pixelColor(greyAt), QColor(Qt::gray));
    // Without a line the diagonal is sampled instead: 15 pixels from 0 to 98 must be grey.
    if (lineAt.x() >= 0)
        QCOMPARE(image.pixelColor(lineAt), QColor(Qt::white));
    else
        for (int x = 0; x < 100; x += 7)
            QCOMPARE(image.pixelColor(x, x), QColor(Qt::gray));
}

void TestTourConfig::newTourIsProposedAndSaved()
{
    QCOMPARE(m_flow.logic()->getTourProjectsCount(), 6);
    m_page->addButton()->click();
    CTourProjectConfig* editor = m_page->editor();
    QVERIFY(editor && editor->isVisible());
    QVERIFY(!editor->isModal());
    // The proposed number is the count of stored tours plus one.
    QCOMPARE(editor->nameEdit()->text(), QStringLiteral("Project 7"));
    QCOMPARE(editor->stayEdit()->text(), QStringLiteral("15"));
    QCOMPARE(editor->videoGrid()->wndCountOfPage(0), 4);
    for (int w = 0; w < 4; ++w)
        QCOMPARE(paneText(w), QStringLiteral("Unbinding Channel"));
    // From the device panel: the first window is active when the editor opens, so the
    // first double-click on a channel binds it; the next binds the next window.
    QCOMPARE(editor->videoGrid()->wndIndex(editor->videoGrid()->activeWnd()), 0);
    QStandardItem* channel = CModelManager::instance()->findChannelItem(0, m_flow.recorder(), 1, 2);
    QVERIFY(channel);
    // Sending the view's signal acts as the double-click without the row having to be in sight.
    // Channels count from 0 and the pane text from 1, so channel 1 reads as 2.
    emit editor->devicePanel()->tree()->view()->doubleClicked(channel->index());
    QCOMPARE(paneText(0), QStringLiteral("Gate recorder - 2 - Main Stream"));
    // This goes to window 1 because the first binding moved the active window on. Pane 0 is read
    // again to show that it was left alone.
    editor->onBindChannel(m_flow.camera(), 0, 1, 0);
    QCOMPARE(paneText(0), QStringLiteral("Gate recorder - 2 - Main Stream"));
    QCOMPARE(paneText(1), QStringLiteral("Yard camera - Sub Stream"));
    QCOMPARE(editor->videoGrid()->wndIndex(editor->videoGrid()->activeWnd()), 2);
    editor->nameEdit()->setText(QStringLiteral("Gate tour"));
    editor->stayEdit()->setText(QStringLiteral("25"));
    QVERIFY(Save(Picture(editor), "tour_editor"));
    editor->saveButton()->click();
    QVERIFY(!editor->isVisible());
    QCOMPARE(int(m_page->tiles().size()), 7);
    CTourNodeWidget* tile = m_page->tiles().rbegin()->second;
    QCOMPARE(tile->caption()->text(), QStringLiteral("Gate tour--Stay 25 S"));
    // The editor stored this tour, not add(), so its index is noted by hand for clearTours.
    m_indexes << tile->tourIndex();
    TourProjectInfo stored{};
    QCOMPARE(m_flow.logic()->getTourProject(tile->tourIndex(), &stored), 1);
    QCOMPARE(stored.StayTime, 25);
    QCOMPARE(stored.WindowMode, 4);
    QCOMPARE(int(stored.Windows[0].Valid), 1);
    QCOMPARE(stored.Windows[0].DeviceID, m_flow.recorder());
    QCOMPARE(stored.Windows[0].Channel, 1);
    QCOMPARE(stored.Windows[1].Stream, 1);
    QCOMPARE(int(stored.Windows[2].Valid), 0);
    // Opened again from its tile: the stored bindings.
    tile->picture()->click();
    QVERIFY(editor->isVisible());
    // The page opens the same editor object again, so the pointer taken earlier still serves.
    QCOMPARE(editor->tourIndex(), tile->tourIndex());
    QCOMPARE(paneText(0), QStringLiteral("Gate recorder - 2 - Main Stream"));
    QCOMPARE(paneText(2), QStringLiteral("Unbinding Channel"));
    editor->cancelButton()->click();
}

void TestTourConfig::bindingRulesOfTheEditor()
{
    // -1 in place of a tour index opens the editor on a new tour.
    m_page->onEditProject(-1);
    CTourProjectConfig* editor = m_page->editor();
    QVERIFY(editor->bindWindow(0, m_flow.recorder(), 2, 0));
    ClearToast();
    // The other stream of channel 2 still counts as the same channel, so a second window may not
    // take it.
    QVERIFY(!editor->bindWindow(1, m_flow.recorder(), 2, 1));
    QCOMPARE(Toast(), QStringLiteral("Channel has been binded!"));
    // Window 0 holds the channel itself, so it may change the stream.
    QVERIFY(editor->bindWindow(0, m_flow.recorder(), 2, 1));
    QCOMPARE(paneText(0), QStringLiteral("Gate recorder - 3 - Sub Stream"));
    QVERIFY(!editor->bindWindow(1, 987654, 0, 0));
    // The active pane wraps from the last shown back to the first.
    editor->videoGrid()->SetActiveWnd(3);
    editor->onBindChannel(m_flow.recorder(), 3, 0, 0);
    QCOMPARE(editor->videoGrid()->wndIndex(editor->videoGrid()->activeWnd()), 0);
    // A pane's close button unbinds its window.
    CVideoWnd* grid = editor->videoGrid();
    editor->onVideoOpration(grid->wndHandle(3), BTN_STOP);
    QCOMPARE(paneText(3), QStringLiteral("Unbinding Channel"));
    // The editor's working record changes at once, before a save.
    QCOMPARE(int(editor->record().Windows[3].Valid), 0);
    QTest::keyClicks(editor->stayEdit(), "1");
    editor->stayEdit()->clear();
    // The third key is dropped. 12 can be typed although it is below the minimum of 15, which is
    // checked on saving.
    QTest::keyClicks(editor->stayEdit(), "121");
    QCOMPARE(editor->stayEdit()->text(), QStringLiteral("12"));
    editor->cancelButton()->click();
}

void TestTourConfig::viewTakeOver()
{
    CRealPlayWidget live(nullptr, 0);
    live.resize(800, 600);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    live.setWindowMode(9);
    for (int ch = 0; ch < 4; ++ch)
        QVERIFY(m_flow.logic()->startPreview(m_flow.recorder(), ch, ch, 0) > 0);
    // Previews start in the background, so the view project is made once four of them are listed
    // as playing.
    QTRY_COMPARE_WITH_TIMEOUT(CGlobalData::instance()->playingList().size(), 4, 15000);
    const int view = m_flow.logic()->createViewProject(QStringLiteral("Nine"), 0, 9);
    QVERIFY(view > 0);
    m_page->onEditProject(-1);
    CTourProjectConfig* editor = m_page->editor();
    editor->onBindView(view);
    QCOMPARE(editor->videoGrid()->wndCountOfPage(0), 9);
    // Window 2 carried channel 2, shown as 3. Window 5 had no preview and comes over unbound.
    QCOMPARE(paneText(2), QStringLiteral("Gate recorder - 3 - Main Stream"));
    QCOMPARE(paneText(5), QStringLiteral("Unbinding Channel"));
    // Stopped and removed so that neither the previews nor the view reach the later slots.
    m_flow.logic()->stopDevice(m_flow.recorder());
    m_flow.logic()->removeViewProject(view);
    editor->cancelButton()->click();
}

void TestTourConfig::refusedFormsAndLibraryRefusal()
{
    m_page->onEditProject(-1);
    CTourProjectConfig* editor = m_page->editor();
    ClearToast();
    // 14 is one below the limit. The next attempt uses 15, so that the quote in the name is what
    // gets refused.
    editor->stayEdit()->setText(QStringLiteral("14"));
    editor->saveButton()->click();
    QCOMPARE(Toast(), QStringLiteral("stay time max more than 15 seconds"));
    QVERIFY(editor->isVisible());
    editor->stayEdit()->setText(QStringLiteral("15"));
    editor->nameEdit()->setText(QStringLiteral("Bob's tour"));
    editor->saveButton()->click();
    QCOMPARE(Toast(), QStringLiteral("name can't contains American single quotes!"));
    QVERIFY(editor->isVisible());
    // An edit of a tour the library no longer has: its error, the editor stays, the tile is untouched.
    const int index = m_indexes.last();
    m_page->onEditProject(index);
    QCOMPARE(editor->tourIndex(), index);
    const QString caption = m_page->tiles().at(index)->caption()->text();
    // Removed in the library directly, past the facade, so the page is not told and keeps its
    // tile.
    QCOMPARE(Kalvo_Client_RemoveTourProject(index), 1);
    editor->nameEdit()->setText(QStringLiteral("Renamed"));
    ClearToast();
    editor->saveButton()->click();
    QCOMPARE(Toast(), CGlobalLogic::errorString(0));
    QVERIFY(editor->isVisible());
    QCOMPARE(m_page->tiles().at(index)->caption()->text(), caption);
    // A failed save keeps the typed name here too, instead of proposing the next tour.
    editor->continueButton()->click();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->nameEdit()->text(), QStringLiteral("Renamed"));
    editor->cancelButton()->click();
    // The tile is left over from the direct removal, so the page is told by hand and the index is
    // forgotten.
    m_page->onProjectRemoved(index);
    m_indexes.removeAll(index);
    // "Save And Continue" that succeeds offers the next new tour.
    // A name of 32 two-byte characters: cut at a character within the 63 bytes.
    m_page->onEditProject(-1);
    editor->nameEdit()->setText(QString(32, QChar(0xE9)));
    editor->continueButton()->click();
    QVERIFY(editor->isVisible());
    QCOMPARE(editor->tourIndex(), -1);
    QCOMPARE(editor->nameEdit()->text(), QStringLiteral("Project %1").arg(m_flow.logic()->getTourProjectsCount() + 1));
    const int added = m_page->tiles().rbegin()->first;
    m_indexes << added;
    TourProjectInfo stored{};
    QCOMPARE(m_flow.logic()->getTourProject(added, &stored), 1);
    // 32 characters of two bytes make 64, one more than fits before the closing zero. 31
    // characters make 62; filling the 63rd byte would split a character.
    QCOMPARE(qstrnlen(stored.Name, sizeof stored.Name), 62u);
    QCOMPARE(QString::fromUtf8(stored.Name), QString(31, QChar(0xE9)));
    editor->cancelButton()->click();
}

void TestTourConfig::removingPacksTheTiles()
{
    const int count = int(m_page->tiles().size());
    // Takes the third tile. The index of the one behind it is read before the click, since the
    // removal invalidates the iterator.
    auto it = std::next(m_page->tiles().begin(), 2);
    const int middle = it->first;
    const int after = std::next(it)->first;
    it->second->closeButton()->click();
    m_indexes.removeAll(middle);
    QCOMPARE(int(m_page->tiles().size()), count - 1);
    QVERIFY(!m_page->tiles().count(middle));
    // The tile behind the gap moves up from column 3 to column 2.
    QCOMPARE(Cell(m_page->tileGrid(), m_page->tiles().at(after)), (QList<int>{0, 2, 2}));
}

void TestTourConfig::savedToursStepInTheLiveView()
{
    CRealPlayWidget live(nullptr, 0);
    live.resize(800, 600);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    // Only the two tours added below may remain, so that modes 1 and 9 are the ones the live view
    // steps through.
    clearTours();
    QTRY_VERIFY(m_page->tiles().empty());
    TourProjectInfo a = Tour("one", 15, 1);
    TourProjectInfo b = Tour("nine", 15, 9);
    // The loop runs over pointers so that a and b themselves are changed. Channel and stream stay
    // at the zero set by Tour().
    for (TourProjectInfo* t : {&a, &b}) {
        t->Windows[0].Valid = 1;
        t->Windows[0].DeviceID = m_flow.recorder();
        QVERIFY(add(*t) > 0);
    }
    QSet<int> seen;
    // Samples the window mode every 20 ms. Declared after seen and live, the timer is destroyed
    // before them, so its lambda does not outlive what it refers to.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { seen << live.getWindowMode(); });
    watch.start(20);
    live.onTriggerFunction(ILiveViewPage::kTourAction);
    QVERIFY(m_flow.logic()->isTouring());
    // While a tour runs no tile can be removed.
    ClearToast();
    m_page->tiles().begin()->second->closeButton()->click();
    QCOMPARE(Toast(), QStringLiteral("please stop tour first"));
    QCOMPARE(int(m_page->tiles().size()), 2);
    // Each tour stays 15 seconds, so seeing both takes at least one full stay; 40 seconds leave
    // room for two.
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains(1) && seen.contains(9), 40000);
    // The same action that started the tour stops it.
    live.onTriggerFunction(ILiveViewPage::kTourAction);
    QVERIFY(!m_flow.logic()->isTouring());
}

QTEST_MAIN(TestTourConfig)
#include "tst_tourconfig.moc"
