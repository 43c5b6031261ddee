/*
 * Files records into a CPlaybackRecordTime and checks which row they land in, which spans the rows
 * draw and which playRecords signals a seek or the play button sets off. Times are written as
 * seconds after one fixed midnight, so spans and clicks can be compared as plain numbers. A spied
 * playRecords carries the row, the records to play and the time to start from, in that order. The
 * panel is new for each test, while one ShellFlow lasts for the whole run and supplies the
 * recorder and camera ids.
 */
#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstring>

#include "cplaybackrecordtime.h"
#include "ctimeaxle.h"
#include "ctimepanel.h"
#include "ctimepanelitem.h"
#include "gallery.h"
#include "shellflow.h"

namespace {

const QDateTime kDay(QDate(2024, 3, 4), QTime(0, 0));

// The name is made from channel and start, such as ch1_3600.h264, so a test can tell from a played
// name which recording it was. Two records with the same channel and start therefore share a name.
Kalvo_RecordInfo Record(int device, int channel, int type, int startSec, int endSec)
{
    Kalvo_RecordInfo r;
    std::memset(&r, 0, sizeof r);
    r.DeviceID = device;
    r.Channel = channel;
    r.Source = 1;
    r.Type = type;
    r.StartTime = kDay.addSecs(startSec).toSecsSinceEpoch();
    r.EndTime = kDay.addSecs(endSec).toSecsSinceEpoch();
    std::snprintf(r.FileName, sizeof r.FileName, "ch%d_%d.h264", channel, startSec);
    return r;
}

QDateTime At(int sec)
{
    return kDay.addSecs(sec);
}

}  // namespace

// The time-mode panel: rows per channel, spans, clicks, the play button and synchronous play.
class TestCPlaybackRecordTime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void channelsFillRowsInArrivalOrder();
    void interleavedChannelsKeepTheirRows();
    void aTenthChannelIsDropped();
    void spansStopAtMidnightAndSameStartsReplace();
    void clicksPlayFromTheirTime_data();
    void clicksPlayFromTheirTime();
    void synchronousPlayActsOnEveryRow();
    void playButton();
    void directPlayShowsTheRecording();
    void aDirectRowBeyondTheOpenRowsIsHeld();
    void anEmptiedRowIsRepainted_data();
    void anEmptiedRowIsRepainted();
    void cleanupTestCase();

private:
    // Declared before the panel, so the panel is the first of the two to be destroyed.
    ShellFlow m_flow;
    std::unique_ptr<CPlaybackRecordTime> m_panel;
};

void TestCPlaybackRecordTime::initTestCase()
{
    QVERIFY(m_flow.start());
}

void TestCPlaybackRecordTime::init()
{
    m_panel = std::make_unique<CPlaybackRecordTime>(256, nullptr);
    m_panel->resize(900, 260);
    m_panel->show();
}

void TestCPlaybackRecordTime::channelsFillRowsInArrivalOrder()
{
    const int rec = m_flow.recorder();
    const int cam = m_flow.camera();
    // The first two arguments are 0 throughout these tests, yet the row shows the recorder's
    // channel 2: the row is chosen by the ids inside the record.
    m_panel->onRecordSearched(0, 0, Record(rec, 2, 3, 3600, 7200), 0);
    m_panel->onRecordSearched(0, 0, Record(rec, 2, 2, 10000, 12000), 0);
    m_panel->onRecordSearched(0, 0, Record(cam, 0, 4, 1800, 5000), 0);
    // A failed answer opens no row, so the last row stays at 1.
    m_panel->onRecordSearched(0, 0, Kalvo_RecordInfo{}, -1);
    CTimePanel* t = m_panel->timePanel();
    QCOMPARE(m_panel->lastRow(), 1);
    // Both numbers count from one: row 0 is labelled (1), and channel 2 is labelled 3.
    QCOMPARE(t->rowLabel(0), QString("(1) Gate recorder-3"));
    QCOMPARE(t->rowLabel(1), QString("(2) Yard camera-1"));
    QCOMPARE(t->row(0)->spans().size(), 2);
    QCOMPARE(t->row(0)->spans().at(1).color, CTimePanelItem::typeColor(2));
    // The axle must have moved to the day of the recordings.
    QCOMPARE(t->axle()->centreTime().date(), kDay.date());
    // Each row's marker sits at the earliest start filed when it got its last recording.
    QCOMPARE(t->row(0)->currentTime(), At(3600));
    QCOMPARE(t->row(1)->currentTime(), At(1800));
    QVERIFY(Save(Picture(m_panel.get()), "time-mode"));

    m_panel->onClearRecordList();
    // Clearing takes back the row count, the spans and the names, but the row itself stays in the
    // panel with its bare number.
    QCOMPARE(m_panel->lastRow(), -1);
    QCOMPARE(t->rowLabel(0), QString("(1)"));
    QVERIFY(t->row(0)->spans().isEmpty());
}

void TestCPlaybackRecordTime::interleavedChannelsKeepTheirRows()
{
    // Channels searched together answer page by page, in turns.
    const int rec = m_flow.recorder();
    const int cam = m_flow.camera();
    // The recorder's channel 0 comes at positions 0, 2 and 5, its channel 1 at 1 and 4, and the
    // camera at 3 and 6, which gives the counts 3, 2 and 2 below. The camera also uses channel 0,
    // so the channel number alone would not keep the rows apart.
    const int order[][2] = {{rec, 0}, {rec, 1}, {rec, 0}, {cam, 0}, {rec, 1}, {rec, 0}, {cam, 0}};
    // Starts run from 600 to 4200 in steps of 600 and are all different, because a second
    // recording with the same start would replace the first and spoil the counts.
    for (size_t i = 0; i < std::size(order); ++i)
        m_panel->onRecordSearched(0, 0, Record(order[i][0], order[i][1], 3, 600 * int(i + 1), 600 * int(i + 1) + 60), 0);
    QCOMPARE(m_panel->lastRow(), 2);
    const struct { int device, channel, count; QString label; } rows[] = {
        {rec, 0, 3, "(1) Gate recorder-1"}, {rec, 1, 2, "(2) Gate recorder-2"}, {cam, 0, 2, "(3) Yard camera-1"}};
    for (int row = 0; row < 3; ++row) {
        const QList<Kalvo_RecordInfo> records = m_panel->recordsOfRow(row);
        QCOMPARE(records.size(), rows[row].count);
        for (const Kalvo_RecordInfo& r : records)
            QVERIFY(r.DeviceID == rows[row].device && r.Channel == rows[row].channel);
        QCOMPARE(m_panel->timePanel()->rowLabel(row), rows[row].label);
        QCOMPARE(m_panel->timePanel()->row(row)->spans().size(), rows[row].count);
    }
}

// The panel has nine rows. Ten different channels fill rows 0 to 8, and the last one finds no
// room.
void TestCPlaybackRecordTime::aTenthChannelIsDropped()
{
    const int rec = m_flow.recorder();
    for (int ch = 0; ch < 10; ++ch)
        m_panel->onRecordSearched(0, 0, Record(rec + ch * 1000, ch, 3, 3600, 7200), 0);
    // A channel that already has its row must still be filed when the panel is full, so row 8 ends
    // up with two recordings.
    m_panel->onRecordSearched(0, 0, Record(rec + 8000, 8, 3, 8000, 9000), 0);
    QCOMPARE(m_panel->lastRow(), 8);
    QCOMPARE(m_panel->timePanel()->rowCount(), 9);
    QCOMPARE(m_panel->recordsOfRow(8).size(), 2);
    // A row in the middle shows that the dropped channel was not put into another one.
    QCOMPARE(m_panel->timePanel()->row(4)->spans().size(), 1);
}

void TestCPlaybackRecordTime::spansStopAtMidnightAndSameStartsReplace()
{
    const int rec = m_flow.recorder();
    // 22:00 to 02:00 of the next day. The span drawn is cut to 23:59:59 of the first day.
    m_panel->onRecordSearched(0, 0, Record(rec, 0, 3, 22 * 3600, 26 * 3600), 0);
    QCOMPARE(m_panel->timePanel()->row(0)->spans().at(0).end, At(23 * 3600 + 59 * 60 + 59));
    Kalvo_RecordInfo second = Record(rec, 0, 2, 22 * 3600, 23 * 3600);
    // Without this both records would be named ch0_79200.h264, and the check could not tell which
    // of the two was kept.
    std::strcpy(second.FileName, "second.h264");
    m_panel->onRecordSearched(0, 0, second, 0);
    QCOMPARE(m_panel->recordsOfRow(0).size(), 1);
    QCOMPARE(QByteArray(m_panel->recordsOfRow(0).at(0).FileName), QByteArray("second.h264"));
}

// The recordings cover 3600 to 7200 and 10000 to 12000. A click plays from the recording it hits,
// or from the next one when it falls in the gap, and on to the last. Before the first recording
// nothing plays, although one would follow.
void TestCPlaybackRecordTime::clicksPlayFromTheirTime_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QStringList>("played");
    QTest::newRow("before the first") << 3000 << QStringList();
    QTest::newRow("inside the first") << 4000 << QStringList({"ch1_3600.h264", "ch1_10000.h264"});
    QTest::newRow("between the two") << 8000 << QStringList({"ch1_10000.h264"});
    QTest::newRow("after the last") << 13000 << QStringList();
}

void TestCPlaybackRecordTime::clicksPlayFromTheirTime()
{
    QFETCH(int, at);
    QFETCH(QStringList, played);
    const int rec = m_flow.recorder();
    // The later recording is filed first, so the expected names also show that playing goes by
    // start time and not by arrival.
    m_panel->onRecordSearched(0, 0, Record(rec, 1, 3, 10000, 12000), 0);
    m_panel->onRecordSearched(0, 0, Record(rec, 1, 3, 3600, 7200), 0);
    QSignalSpy spy(m_panel.get(), &CPlaybackRecordTime::playRecords);
    m_panel->onSeekTime(0, At(at));
    m_panel->onSeekTime(5, At(at));  // beyond the last row
    QCOMPARE(spy.size(), played.isEmpty() ? 0 : 1);
    if (played.isEmpty())
        return;
    QStringList names;
    for (const Kalvo_RecordInfo& r : spy.at(0).at(1).value<QList<Kalvo_RecordInfo>>())
        names << r.FileName;
    QCOMPARE(names, played);
    // The clicked time is passed on unchanged, even from the gap: a click at 8000 carries 8000,
    // not the 10000 at which the recording starts.
    QCOMPARE(spy.at(0).at(2).toDateTime(), At(at));
}

void TestCPlaybackRecordTime::synchronousPlayActsOnEveryRow()
{
    const int rec = m_flow.recorder();
    // The rows follow on from each other: 3600 to 7200, 7200 to 10800 and 10800 to 14400.
    for (int ch = 0; ch < 3; ++ch)
        m_panel->onRecordSearched(0, 0, Record(rec, ch, 3, 3600 * (ch + 1), 3600 * (ch + 2)), 0);
    // From here on a seek in one row acts on all of them. The value 0 at the end switches this off
    // again.
    m_panel->onSynPlayStateChanged(2);
    QSignalSpy spy(m_panel.get(), &CPlaybackRecordTime::playRecords);
    // 10790 seconds, ten before the border between rows 1 and 2.
    m_panel->onSeekTime(1, At(3 * 3600 - 10));
    // Row 0 ended before the time and row 2 starts after it: only row 1 plays.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 1);
    // Ten seconds later row 1 has ended and row 2 has begun.
    m_panel->onSeekTime(1, At(3 * 3600 + 10));
    QCOMPARE(spy.size(), 2);
    // The click was made in row 1, but the signal names the row that has something to play at that
    // time.
    QCOMPARE(spy.at(1).at(0).toInt(), 2);
    spy.clear();
    // The play button starts all three rows, as it has no clicked time to rule out a row.
    m_panel->onPlayRecord(0);
    QCOMPARE(spy.size(), 3);
    m_panel->onSynPlayStateChanged(0);
}

void TestCPlaybackRecordTime::playButton()
{
    QSignalSpy spy(m_panel.get(), &CPlaybackRecordTime::playRecords);
    m_panel->onPlayRecord(0);  // nothing filed yet
    QCOMPARE(spy.size(), 0);
    const int rec = m_flow.recorder();
    m_panel->onRecordSearched(0, 0, Record(rec, 0, 3, 3600, 7200), 0);
    m_panel->onRecordSearched(0, 0, Record(rec, 1, 3, 3600, 7200), 0);
    // The message box is shared between tests. Emptying it first means that any text found
    // afterwards came from playing the empty row 4.
    FancyMessageBox::instance()->setText(QString());
    m_panel->onPlayRecord(4);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(FancyMessageBox::instance()->text(), QString());
    m_panel->onPlayRecord(1);
    QCOMPARE(spy.size(), 1);
    // A null time marks a start from the button, where no position was clicked.
    QVERIFY(spy.at(0).at(2).toDateTime().isNull());
}

void TestCPlaybackRecordTime::directPlayShowsTheRecording()
{
    const int rec = m_flow.recorder();
    // Rows run from 0 to 8, so row 9 must be ignored. The empty list that follows must leave row 2
    // without spans.
    m_panel->onPlayRecordsDirect(9, {Record(rec, 0, 3, 3600, 7200)});
    m_panel->onPlayRecordsDirect(2, {});
    QVERIFY(m_panel->timePanel()->row(2)->spans().isEmpty());
    m_panel->onPlayRecordsDirect(2, {Record(rec, 3, 3, 3600, 7200)});
    QCOMPARE(m_panel->timePanel()->row(2)->spans().size(), 1);
    // Row 2 takes the channel although rows 0 and 1 are still empty: a direct play names its own
    // row and does not wait for its turn.
    QCOMPARE(m_panel->timePanel()->rowLabel(2), QString("(3) Gate recorder-4"));
    QCOMPARE(m_panel->recordsOfRow(2).size(), 1);
}

// A pane further on than the rows the search opened so far: the channels answering after it
// fill the rows before it, and the synchronous play reaches it.
void TestCPlaybackRecordTime::aDirectRowBeyondTheOpenRowsIsHeld()
{
    const int rec = m_flow.recorder();
    m_panel->onRecordSearched(0, 0, Record(rec, 0, 3, 3600, 7200), 0);
    m_panel->onPlayRecordsDirect(4, {Record(rec, 3, 3, 3600, 7200)});
    for (int ch = 1; ch < 3; ++ch)
        m_panel->onRecordSearched(0, 0, Record(rec, ch, 3, 3600, 7200), 0);
    // Channels 1 and 2 take the next open rows, 1 and 2. Row 3 stays empty, written as -1, and the
    // direct recording keeps row 4.
    const int channelOfRow[] = {0, 1, 2, -1, 3};
    for (int row = 0; row < 5; ++row) {
        const QList<Kalvo_RecordInfo> records = m_panel->recordsOfRow(row);
        QCOMPARE(records.isEmpty() ? -1 : records.first().Channel, channelOfRow[row]);
        QVERIFY(records.size() <= 1);
    }
    m_panel->onSynPlayStateChanged(2);
    QSignalSpy spy(m_panel.get(), &CPlaybackRecordTime::playRecords);
    m_panel->onSeekTime(0, At(4000));
    QList<int> rows;
    for (const QList<QVariant>& emitted : spy)
        rows << emitted.at(0).toInt();
    // 4000 lies inside every recording filed here, so only the empty row 3 is left out. Row 4
    // behind the gap must still be reached.
    QCOMPARE(rows, QList<int>({0, 1, 2, 4}));
    m_panel->onSynPlayStateChanged(0);
}

// In the second case row 0 empties because a channel is held by one row at a time: playing channel
// 0 in pane 1 takes it away from row 0.
void TestCPlaybackRecordTime::anEmptiedRowIsRepainted_data()
{
    QTest::addColumn<bool>("newSearch");  // else the row's channel is played straight into another pane
    QTest::addColumn<int>("row");         // the row left without recordings
    QTest::newRow("a new search") << true << 1;
    QTest::newRow("its channel played in another pane") << false << 0;
}

// A row left without recordings shows none on the screen too: the spans it painted before
// were still there, a channel seen twice or the previous search's recordings in an empty row.
void TestCPlaybackRecordTime::anEmptiedRowIsRepainted()
{
    QFETCH(bool, newSearch);
    QFETCH(int, row);
    const int rec = m_flow.recorder();
    // The span runs from 10:00 to 13:00. The two times compared below are 11:30, inside it, and
    // 20:00, well outside.
    for (int ch = 0; ch < 2; ++ch)
        m_panel->onRecordSearched(0, 0, Record(rec, ch, 3, 36000, 46800), 0);
    CTimePanel* t = m_panel->timePanel();
    CTimePanelItem* item = t->row(row);
    // The pixels are read back from the screen, which holds nothing of the panel until its window
    // is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    // What the screen holds (not a fresh rendering) at a time inside the span and at one far
    // from it and from the marker, below the marker's text.
    const auto onScreen = [&](const QDateTime& at) {
        const QPoint p = item->mapTo(m_panel->window(), QPoint(t->axle()->positionOf(at), item->height() - 6));
        return m_panel->screen()->grabWindow(m_panel->window()->winId(), p.x(), p.y(), 1, 1).toImage().pixel(0, 0);
    };
    // Painting happens later in the event loop, so the check is repeated until it holds or times
    // out. It also proves that the two pixels differ while a span is drawn; otherwise their being
    // equal at the end would mean nothing.
    QTRY_VERIFY(onScreen(At(41400)) != onScreen(At(72000)));
    if (newSearch)
        m_panel->onClearRecordList();
    else
        m_panel->onPlayRecordsDirect(1, {Record(rec, 0, 3, 36000, 46800)});
    QVERIFY(m_panel->recordsOfRow(row).isEmpty());
    // Lets the event loop deliver the repaint. Read at once, the screen could still hold the old
    // span.
    QTest::qWait(100);
    QCOMPARE(onScreen(At(41400)), onScreen(At(72000)));
}

void TestCPlaybackRecordTime::cleanupTestCase()
{
    // The panel must be gone before the flow under it stops.
    m_panel.reset();
    m_flow.stop();
}

// Defines main(), as the other test file does too, so the two have to be built as separate
// programs.
QTEST_MAIN(TestCPlaybackRecordTime)
#include "tst_cplaybackrecordtime.moc"
