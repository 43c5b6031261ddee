/*
 * Drives a movable and resizable child widget with synthetic mouse events and checks which action
 * a point selects and where the widget ends up. Area gives every row a fresh 100 x 100 region, so
 * rows do not depend on each other. The hitTest rows fix the code and cursor of single points; the
 * move and resize rows hover, press, drag and release, then compare the final geometry. The
 * expected limits follow from the bounds, the starting size and a minimum side of 25.
 */
#include <QTest>
#include <QToolButton>

#include "cframelesswidget.h"
#include "mouse.h"
#include "cglobaldata.h"
#include "shelltesthome.h"

// The movable region: what a press at each point would do, moves and resizes
// clamped to the bounds and the minimum size, the close button and right presses.
class TestCFramelessWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void hitTest_data();
    void hitTest();
    void hoverSetsTheCursor();
    void movesStayInsideTheBounds_data();
    void movesStayInsideTheBounds();
    void resizesStopAtBoundsAndMinimum_data();
    void resizesStopAtBoundsAndMinimum();
    void closeButtonClosesAndRightPressDoesNothing();

private:
    // The parent deletes the region, so the plain pointer is valid as long as the Area is. The
    // parent is larger than the bounds, which shows that a drag stops at the bounds and not at the
    // parent's edge.
    struct Area
    {
        QWidget parent;
        CFramelessWidget* region;
        Area()
        {
            parent.resize(400, 300);
            region = new CFramelessWidget(QRect(10, 10, 300, 200), &parent, true);
            parent.show();
        }
    };
    std::unique_ptr<ShellTestHome> m_home;
};

void TestCFramelessWidget::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestCFramelessWidget::hitTest_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("region");
    QTest::addColumn<int>("cursor");
    // The rows fix these codes: 0 moves, 1 to 4 are the left, right, top and bottom edges, 6 is
    // bottom-left, 7 bottom-right and 8 top-right. The top-left corner has no resize of its own:
    // (1, 1) moves and (3, 3) counts as the left edge.
    QTest::newRow("interior") << QPoint(50, 50) << 0 << int(Qt::SizeAllCursor);
    QTest::newRow("top-left corner moves") << QPoint(1, 1) << 0 << int(Qt::SizeAllCursor);
    QTest::newRow("left edge") << QPoint(0, 50) << 1 << int(Qt::SizeHorCursor);
    QTest::newRow("left band at 3") << QPoint(3, 3) << 1 << int(Qt::SizeHorCursor);
    QTest::newRow("right edge") << QPoint(99, 50) << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("top edge") << QPoint(50, 0) << 3 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom edge") << QPoint(50, 98) << 4 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-right") << QPoint(99, 99) << 7 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left") << QPoint(1, 99) << 6 << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right") << QPoint(99, 1) << 8 << int(Qt::SizeBDiagCursor);
    // With (3, 3) in the left band and (4, 50) outside it, the band ends between columns 3 and 4.
    QTest::newRow("just inside the band") << QPoint(4, 50) << 0 << int(Qt::SizeAllCursor);
}

void TestCFramelessWidget::hitTest()
{
    QFETCH(QPoint, at);
    QFETCH(int, region);
    QFETCH(int, cursor);
    Area a;
    QCOMPARE(a.region->geometry(), QRect(10, 10, 100, 100));
    // hitCursor() takes no point, so it has to be asked after hitTest().
    QCOMPARE(a.region->hitTest(at), region);
    QCOMPARE(int(a.region->hitCursor()), cursor);
}

void TestCFramelessWidget::hoverSetsTheCursor()
{
    Area a;
    // No button is down, so the cursor must change on hovering alone.
    SendMouse(a.region, QEvent::MouseMove, QPoint(99, 50), Qt::NoButton, Qt::NoButton);
    QCOMPARE(a.region->cursor().shape(), Qt::SizeHorCursor);
    SendMouse(a.region, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::NoButton);
    QCOMPARE(a.region->cursor().shape(), Qt::SizeAllCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(a.region, &leave);
    QCOMPARE(a.region->cursor().shape(), Qt::ArrowCursor);
}

void TestCFramelessWidget::movesStayInsideTheBounds_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QPoint>("to");
    // Bounds (10, 10) to (309, 209), inclusive; the region is 100 x 100.
    QTest::newRow("inside") << QPoint(40, 30) << QPoint(50, 40);
    // The furthest position is the inclusive bound less the size: 309 - 100 = 209 across and 209 -
    // 100 = 109 down. The region's last column is then 308, one before the bound.
    QTest::newRow("past the right") << QPoint(500, 0) << QPoint(209, 10);
    QTest::newRow("past the bottom") << QPoint(20, 400) << QPoint(30, 109);
    QTest::newRow("past the left and top") << QPoint(-90, -60) << QPoint(10, 10);
}

void TestCFramelessWidget::movesStayInsideTheBounds()
{
    QFETCH(QPoint, by);
    QFETCH(QPoint, to);
    Area a;
    Gesture g(a.region);
    SendMouse(a.region, QEvent::MouseMove, QPoint(50, 50), Qt::NoButton, Qt::NoButton);
    g.press(QPoint(50, 50));
    // The distance counts from the press point, not from the previous move. Adding up both moves
    // would take the first row to (70, 55) instead of (50, 40).
    g.move(QPoint(50, 50) + by / 2);
    g.move(QPoint(50, 50) + by);
    g.release(QPoint(50, 50) + by);
    QCOMPARE(a.region->pos(), to);
    QCOMPARE(a.region->size(), QSize(100, 100));
    // The release resets the cursor even though the pointer is still where the drag ended.
    QCOMPARE(a.region->cursor().shape(), Qt::ArrowCursor);
}

void TestCFramelessWidget::resizesStopAtBoundsAndMinimum_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("geometry");
    // Right and bottom drags add the distance to the size, 100 + 50 = 150. Past the bound the
    // width stops at 309 - 10 = 299, and a long drag inwards stops at 25.
    QTest::newRow("right edge wider") << QPoint(99, 50) << QPoint(50, 0) << QRect(10, 10, 150, 100);
    QTest::newRow("right edge past the bound") << QPoint(99, 50) << QPoint(900, 0) << QRect(10, 10, 299, 100);
    QTest::newRow("right edge to the minimum") << QPoint(99, 50) << QPoint(-300, 0) << QRect(10, 10, 25, 100);
    QTest::newRow("bottom edge past the bound") << QPoint(50, 98) << QPoint(0, 900) << QRect(10, 10, 100, 199);
    // Left and top drags hold the opposite edge. That edge is at 10 + 100 = 110, so at the minimum
    // width x is 110 - 25 = 85.
    QTest::newRow("left edge to the right stops 25 before the right") << QPoint(0, 50) << QPoint(200, 0) << QRect(85, 10, 25, 100);
    QTest::newRow("left edge past the bound") << QPoint(0, 50) << QPoint(-50, 0) << QRect(10, 10, 100, 100);
    QTest::newRow("top edge down") << QPoint(50, 0) << QPoint(0, 40) << QRect(10, 50, 100, 60);
    QTest::newRow("bottom-right both") << QPoint(99, 99) << QPoint(30, 20) << QRect(10, 10, 130, 120);
    // A corner limits each axis separately: the width grows to 130 while the top edge stops at 110
    // - 25 = 85.
    QTest::newRow("top-right both") << QPoint(99, 1) << QPoint(30, 200) << QRect(10, 85, 130, 25);
    QTest::newRow("bottom-left both") << QPoint(1, 99) << QPoint(20, -200) << QRect(30, 10, 80, 25);
}

void TestCFramelessWidget::resizesStopAtBoundsAndMinimum()
{
    QFETCH(QPoint, at);
    QFETCH(QPoint, by);
    QFETCH(QRect, geometry);
    Area a;
    Gesture g(a.region);
    SendMouse(a.region, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    g.press(at);
    g.move(at + by);
    g.release(at + by);
    QCOMPARE(a.region->geometry(), geometry);
    // The button keeps its place in the region's own coordinates, also when the left or top edge
    // has moved.
    QCOMPARE(a.region->closeButton()->pos(), QPoint(0, 0));
}

void TestCFramelessWidget::closeButtonClosesAndRightPressDoesNothing()
{
    Area a;
    QToolButton* close = a.region->closeButton();
    QCOMPARE(close->size(), QSize(20, 20));
    QVERIFY(close->styleSheet().contains(getSkinPath() + "/buttons/sys_cls.png"));
    Gesture g(a.region);
    g.press(QPoint(50, 50), Qt::RightButton);
    g.move(QPoint(90, 90));
    g.release(QPoint(90, 90), Qt::RightButton);
    QCOMPARE(a.region->pos(), QPoint(10, 10));
    QTest::mouseClick(close, Qt::LeftButton);
    // isHidden() is about the region itself, so it does not depend on whether the parent is shown.
    QVERIFY(a.region->isHidden());
    // Declared after the Area, so it is destroyed first and leaves the parent's child list before
    // the parent deletes its children.
    CFramelessWidget bare(QRect(0, 0, 50, 50), &a.parent, false);
    QCOMPARE(bare.closeButton(), nullptr);
}

QTEST_MAIN(TestCFramelessWidget)
#include "tst_cframelesswidget.moc"
