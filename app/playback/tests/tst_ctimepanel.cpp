/*
 * Checks how the time ruler converts between pixels and times, and how the panel around it turns
 * mouse and wheel input into panning, zooming and signals. The CTimeAxle tests use a bare ruler
 * and compare its numbers with the same arithmetic done by hand. The CTimePanel tests send events
 * to a row and then read the shared axis, since a drag or wheel step on one row changes the ruler
 * for the whole panel. Each test builds its own widgets, while the skin is applied once for all of
 * them.
 */
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include "ctimeaxle.h"
#include "ctimepanel.h"
#include "ctimepanelitem.h"
#include "gallery.h"
#include "shelltesthome.h"
#include "skincolortable.h"

namespace {

// The delta goes in as the vertical angle delta, 120 being one notch of a common wheel. sendEvent
// delivers at once, so the caller can check the result on its next line.
void Wheel(QWidget* target, int delta)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// A move event names no button of its own; the buttons held down go in the separate state
// argument, and that is what makes the move a drag. QTest::mouseMove takes no such argument.
void Move(QWidget* target, const QPoint& to, Qt::MouseButtons buttons)
{
    QMouseEvent event(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

// The ruler's arithmetic at width 600 and the panel's mouse rules on real widgets.
class TestCTimePanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void axisMapsTimesAndBack();
    void wholeTickDragsMoveWholeTickIntervals();
    void fiveZoomLevelsKeepTheCentre();
    void dragAndClickOnARow_data();
    void dragAndClickOnARow();
    void rightDragOnlyHovers();
    void rowsNamesAndClear();
    void unsetMarkerSitsAtTheFirstSecond();
    void typeColours_data();
    void typeColours();

private:
    // Held as a member so that it lives as long as the tests that rely on the skin.
    std::unique_ptr<ShellTestHome> m_home;
};

void TestCTimePanel::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestCTimePanel::axisMapsTimesAndBack()
{
    CTimeAxle axle;
    axle.resize(600, 30);
    axle.show();
    QCOMPARE(axle.span(), 86400.0);
    QCOMPARE(axle.tickInterval(), 7200.0);
    const double axisWidth = 600 - 2 * axle.halfLabelWidth();
    // A span of 86400 s with a tick every 7200 s gives 12 intervals. The spacing is rounded to
    // whole pixels: an axis of 550 px would give 45.83, so 46.
    QCOMPARE(axle.tickSpacing(), int(axisWidth / 12 + 0.5));

    const QDateTime reference = axle.referenceTime();
    QCOMPARE(reference.time(), QTime(12, 0));
    // positionOf puts the reference at centreX, while timeAt returns it at centreX + 2. That is
    // why the timeAt calls here add 2 and the positionOf checks don't.
    QCOMPARE(axle.positionOf(reference), axle.centreX());
    // At whole ticks the remainder makes the time exact, though the spacing is rounded.
    for (int k = -5; k <= 5; ++k)
        QCOMPARE(axle.timeAt(axle.centreX() + 2 + k * axle.tickSpacing()), reference.addSecs(k * 7200));
    // Between ticks time grows with x by the seconds of a pixel.
    const double spp = 86400 / axisWidth;
    const QDateTime a = axle.timeAt(axle.centreX() + 2 + 10);
    // One pixel is worth at least 144 s here (86400 / 600), so a tolerance of one second only
    // absorbs the rounding to whole seconds.
    QVERIFY(qAbs(reference.secsTo(a) - 10 * spp) <= 1);
    for (int k = -1; k <= 1; ++k)
        QVERIFY(qAbs(axle.positionOf(reference.addSecs(k * 7200)) - axle.centreX() - k * axle.tickSpacing()) <= 1);
    // A time without a date is taken on the centre's day.
    QCOMPARE(axle.positionOf(QDateTime(QDate(), QTime(14, 0))), axle.positionOf(reference.addSecs(7200)));
}

void TestCTimePanel::wholeTickDragsMoveWholeTickIntervals()
{
    CTimeAxle axle;
    axle.resize(600, 30);
    axle.show();
    const QDateTime reference = axle.referenceTime();
    for (int ticks : {1, 3, -2}) {
        // moveBy is relative, so the current offset is taken off first and each pass lands on its
        // own target: going from 1 tick to 3 moves by two spacings. A positive offset shows
        // earlier times, so 3 ticks put the centre 21600 s back.
        axle.moveBy(-axle.pixelOffset() + ticks * axle.tickSpacing());
        QCOMPARE(axle.pixelOffset(), ticks * axle.tickSpacing());
        QCOMPARE(reference.secsTo(axle.centreTime()), qint64(-ticks * 7200));
    }
    axle.moveBy(-axle.pixelOffset());
    QCOMPARE(axle.centreTime(), reference);
}

void TestCTimePanel::fiveZoomLevelsKeepTheCentre()
{
    CTimeAxle axle;
    axle.resize(600, 30);
    axle.show();
    // An offset of 37 px puts the centre away from the reference, so that keeping it through each
    // zoom step means something.
    axle.moveBy(37);
    const QDateTime centre = axle.centreTime();
    axle.zoomOut();
    QCOMPARE(axle.span(), 86400.0);
    // Each step halves the span, from 86400 down to 5400. The second 5400 is a step past the last
    // level, which must change nothing, just as the zoomOut above does at the widest level.
    const QList<double> spans = {43200, 21600, 10800, 5400, 5400};
    for (double span : spans) {
        axle.zoomIn();
        QCOMPARE(axle.span(), span);
        QCOMPARE(axle.tickInterval(), span / 12);
        QCOMPARE(axle.centreTime(), centre);
    }
    QCOMPARE(axle.tickInterval(), 450.0);
    // Four steps are enough to come back from the fifth level to the first, because the extra
    // zoomIn was not counted.
    for (int i = 0; i < 4; ++i)
        axle.zoomOut();
    QCOMPARE(axle.span(), 86400.0);
    QCOMPARE(axle.centreTime(), centre);
}

// A release within 4 px of the press still counts as a click and reports a time; from 5 px on it
// is a drag and reports none.
void TestCTimePanel::dragAndClickOnARow_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<bool>("emitted");
    QTest::newRow("still") << 0 << true;
    QTest::newRow("4 px") << 4 << true;
    QTest::newRow("5 px") << 5 << false;
    QTest::newRow("100 px drag") << 100 << false;
}

void TestCTimePanel::dragAndClickOnARow()
{
    QFETCH(int, dx);
    QFETCH(bool, emitted);
    CTimePanel panel;
    panel.resize(800, 160);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    CTimePanelItem* row = panel.row(2);
    QSignalSpy clicked(&panel, &CTimePanel::currentTimeChanged);
    const QDateTime centreBefore = panel.axle()->centreTime();
    const QPoint from(200, 10);
    Move(row, from, Qt::NoButton);
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, from);
    Move(row, from + QPoint(dx, 0), Qt::LeftButton);
    // Read after the move and before the release, because the move may already have panned the
    // axis, and the signal must carry the time now under the pointer.
    const QDateTime underMouse = panel.timeAt(from.x() + dx);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
    QCOMPARE(clicked.size(), emitted ? 1 : 0);
    if (emitted) {
        QCOMPARE(clicked.at(0).at(0).toInt(), 2);
        QCOMPARE(clicked.at(0).at(1).toDateTime(), underMouse);
    }
    // A left drag pans: the centre moves back in time by dx pixels' worth.
    const double spp = panel.axle()->span() / (panel.axle()->width() - 2 * panel.axle()->halfLabelWidth());
    // The tolerance is a whole tick interval. If a pixel were worth 120 s, a 4 px move would be
    // 480 s and far inside it, so the direction of the pan is checked only for the 100 px row.
    QVERIFY(qAbs(centreBefore.secsTo(panel.axle()->centreTime()) + dx * spp) <= 7200);
    if (dx == 100) {
        QVERIFY(centreBefore.secsTo(panel.axle()->centreTime()) < 0);
        // A click on the ruler itself plays nothing.
        QTest::mouseClick(panel.axle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
        QCOMPARE(clicked.size(), 0);
    }
}

void TestCTimePanel::rightDragOnlyHovers()
{
    CTimePanel panel;
    panel.resize(800, 160);
    panel.show();
    const QDateTime centre = panel.axle()->centreTime();
    QTest::mousePress(panel.row(0), Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    Move(panel.row(0), QPoint(250, 10), Qt::RightButton);
    QCOMPARE(panel.axle()->centreTime(), centre);
    QCOMPARE(panel.hoverText(), panel.timeAt(250).toString("hh:mm:ss"));
    // The wheel zooms and is not passed on.
    Wheel(panel.row(0), -120);
    QCOMPARE(panel.axle()->span(), 43200.0);
    Wheel(panel.row(0), 120);
    QCOMPARE(panel.axle()->span(), 86400.0);
}

// Rows are indexed from 0 but labelled from 1, so index 4 reads "(5)". Calls with an index beyond
// the last row, such as 9, 7 and 12 here, are ignored and neither add a row nor emit a signal.
void TestCTimePanel::rowsNamesAndClear()
{
    CTimePanel panel;
    QCOMPARE(panel.rowCount(), 4);
    QCOMPARE(panel.rowLabel(0), QString("(1)"));
    panel.addRow(QString());
    QCOMPARE(panel.rowLabel(4), QString("(5)"));
    panel.setRowText(4, "Gate recorder CH1");
    QCOMPARE(panel.rowLabel(4), QString("(5) Gate recorder CH1"));
    panel.setRowText(9, "ignored");
    const QDateTime t(QDate(2024, 3, 4), QTime(10, 0));
    panel.addTime(4, t, t.addSecs(600), Qt::blue);
    panel.addTime(7, t, t.addSecs(600), Qt::blue);
    panel.addHighlight(4, t, t.addSecs(60));
    panel.setCurrentTime(4, t);
    QCOMPARE(panel.row(4)->spans().size(), 1);
    // Clearing one row drops its spans, highlights and marker but keeps its name. Clearing without
    // an index also drops the name, yet the fifth row itself remains.
    panel.clear(4);
    QCOMPARE(panel.row(4)->spans().size(), 0);
    QCOMPARE(panel.row(4)->highlights().size(), 0);
    QVERIFY(panel.row(4)->currentTime().isNull());
    QCOMPARE(panel.rowLabel(4), QString("(5) Gate recorder CH1"));
    panel.clear();
    QCOMPARE(panel.rowLabel(4), QString("(5)"));

    QSignalSpy current(&panel, &CTimePanel::currentRowChanged);
    panel.setCurrentRow(3);
    QCOMPARE(current.size(), 1);
    QCOMPARE(current.at(0).at(0).toInt(), 3);
    panel.setCurrentRow(12);
    QCOMPARE(current.size(), 1);
}

void TestCTimePanel::unsetMarkerSitsAtTheFirstSecond()
{
    CTimePanel panel;
    panel.resize(800, 160);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QDateTime t(panel.axle()->centreTime().date(), QTime(11, 0));
    panel.addTime(0, t, t.addSecs(3600), CTimePanelItem::typeColor(3));
    // Row 1 gets a span from 09:00 to midnight but no current time. The span starts well after
    // 00:00:01, so it doesn't cover the place where the marker is looked for.
    panel.addTime(1, t.addSecs(-7200), QDateTime(t.date().addDays(1), QTime(0, 0)), CTimePanelItem::typeColor(2));
    panel.setCurrentTime(0, t.addSecs(1800));
    const QImage image = panel.row(1)->grab().toImage();
    // The marker's line is red at the place of 00:00:01 of the axis's day.
    const int x = panel.axle()->positionOf(QDateTime(t.date(), QTime(0, 0, 1)));
    // Checked before the pixel is read, since x comes from the axis and is used as a column of the
    // row's image.
    QVERIFY(x >= 0 && x < image.width());
    QCOMPARE(image.pixelColor(x, image.height() - 2), QColor(Qt::red));
    QVERIFY(Save(Picture(&panel), "time-panel"));
}

// Types 1 to 4 have their own entries; values outside that range, tried here with 0 and 5, fall
// back to the colour of type 4.
void TestCTimePanel::typeColours_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("colour");
    QTest::newRow("1 IO alarm") << 1 << int(RecordIOAlarm);
    QTest::newRow("2 motion") << 2 << int(RecordMotion);
    QTest::newRow("3 regular") << 3 << int(RecordRegular);
    QTest::newRow("4 manual") << 4 << int(RecordMannal);
    QTest::newRow("0") << 0 << int(RecordMannal);
    QTest::newRow("5") << 5 << int(RecordMannal);
}

void TestCTimePanel::typeColours()
{
    QFETCH(int, type);
    QFETCH(int, colour);
    QCOMPARE(CTimePanelItem::typeColor(type), SkinColorTable::color(colour));
}

QTEST_MAIN(TestCTimePanel)
#include "tst_ctimepanel.moc"
