// The playback page end to end: the real facade and library against the simulator's
// recorder (4 channels, 60-second recordings), pictures read back from the panes.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>

#include <QDir>
#include <QTimeEdit>

#include "cdesktopseams.h"
#include "cinisettings.h"
#include "cdisplaywidget.h"
#include "cplaybackrecordlist.h"
#include "cplaybackrecordtime.h"
#include "cplaybacksearchdevice.h"
#include "cplaybacktoolbtnpanel.h"
#include "cplaybackwidget.h"
#include "cplaybacksearchlocal.h"
#include "crealplaywidget.h"
#include "crecordsettings.h"
#include "ctimepanel.h"
#include "cvideownd.h"
#include "cvideowidget.h"
#include "cvideoframe.h"
#include "gallery.h"
#include "livepanes.h"
#include "qsubwidget.h"
#include "shellflow.h"
#include "userdatafolder.h"

// The page's playback windows.
constexpr std::array<int, 9> kAllWindows{256, 257, 258, 259, 260, 261, 262, 263, 264};

// What the library told of playbacks, in order: each position report and each open's
// answer, so that a check reads its own window's reports after its own request's answer,
// and none that an earlier case's playback left on the way.
class PlaybackLog
{
public:
    struct Entry
    {
        bool opened = false;  // else a position report
        int window = 0;
        long position = 0;
        long time = 0;
    };

    explicit PlaybackLog(CGlobalLogic* logic)
    {
        m_connections << QObject::connect(logic, &CGlobalLogic::playbackTimePos, logic,
                                          [this](long window, long position, long time) {
                                              m_entries << Entry{false, int(window), position, time};
                                          });
        m_connections << QObject::connect(logic, &CGlobalLogic::openPlaybackRsp, logic,
                                          [this](int window, long) { m_entries << Entry{true, window, 0, 0}; });
    }
    ~PlaybackLog()
    {
        for (const QMetaObject::Connection& c : std::as_const(m_connections))
            QObject::disconnect(c);
    }
    PlaybackLog(const PlaybackLog&) = delete;
    PlaybackLog& operator=(const PlaybackLog&) = delete;

    // The window's position reports; with afterOpen, only those after its first open's
    // answer.
    QList<Entry> reports(int window, bool afterOpen = false) const
    {
        QList<Entry> out;
        bool open = !afterOpen;
        for (const Entry& e : m_entries) {
            if (e.window != window)
                continue;
            if (e.opened)
                open = true;
            else if (open)
                out << e;
        }
        return out;
    }
    QString text(int window) const
    {
        QStringList out;
        for (const Entry& e : m_entries)
            if (e.window == window)
                out << (e.opened ? QStringLiteral("opened")
                                 : QStringLiteral("%1 at %2").arg(e.position).arg(
                                       QDateTime::fromSecsSinceEpoch(e.time).toString(Qt::ISODate)));
        return out.join(QLatin1String(", "));
    }

private:
    QList<Entry> m_entries;
    QList<QMetaObject::Connection> m_connections;
};

class TestCPlaybackWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startState();
    void modeSwitchKeepsHiddenPanelsHidden();
    void openFileRefusesLongPaths_data();
    void openFileRefusesLongPaths();
    void noticesActOnTheirOwnWindow();
    void aLateStartNoticeKeepsTheChannel();
    void sliderReleaseAtItsHandleSeeksNothing();
    void deviceSearchFillsBothPanels();
    void doubleClickPlaysIntoPaneZero();
    void positionsPauseSeekAndEnd();
    void timeModeClickPlaysFromThatTime();
    void syncPlayOverThreeRows();
    void directPlayWhileChannelsStillAnswer();
    void aNewSearchStopsPanesWithoutARow();
    void planRecordingPlaysFromAPcSearch();
    void cleanupTestCase();

private:
    CVideoWidget* pane(int index) const { return livepanes::Pane(m_page->displayArea()->grid(), index); }
    bool showsVideo(int index) const { return livepanes::ShowsVideo(m_page->displayArea()->grid(), index, 20000); }
    void tick(int count);
    // The device search tab over yesterday's first hours, with the first `channels` ticked.
    CPlaybackSearchDevice* searchYesterday(int channels);
    void releaseSliderAt(int x);
    static void doubleClick(QAbstractItemView* view, const QModelIndex& index);
    void stopAll();
    // Plays the list's row into the pane with a double click, as the operator does: true
    // once the pane shows it and the device's answer named its channel.
    bool playListRow(int row, int index);
    // The channel of each recording the simulator was asked to play since its last CLEAR.
    QMap<int, int> playsAskedPerChannel();

    ShellFlow m_flow;
    std::unique_ptr<CPlaybackWidget> m_page;
};

void TestCPlaybackWidget::initTestCase()
{
    // Recordings every 7.2 minutes: a day of a channel is four pages of the device's
    // answer, which comes late enough that the pages of channels searched together
    // arrive in turns.
    m_flow.editFleet = [](QList<SSimDeviceConfig>& devices) {
        devices[0].recordFiles = 200;
        devices[0].searchAnswerMs = 150;
    };
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    m_page = std::make_unique<CPlaybackWidget>(nullptr, 256);
    m_page->resize(1100, 760);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

void TestCPlaybackWidget::init()
{
    FancyMessageBox::instance()->setText(QString());
}

void TestCPlaybackWidget::tick(int count)
{
    QStandardItem* device = ChannelTreeDevice(4);
    QVERIFY(device);
    TickChannels(device, count);
}

CPlaybackSearchDevice* TestCPlaybackWidget::searchYesterday(int channels)
{
    m_page->searchTabs()->setCurrentIndex(1);
    CPlaybackSearchDevice* search = m_page->deviceSearch();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    search->beginEdit()->setDateTime(QDateTime(yesterday, QTime(0, 0)));
    search->endEdit()->setDateTime(QDateTime(yesterday, QTime(2, 30)));
    tick(channels);
    return search;
}

void TestCPlaybackWidget::releaseSliderAt(int x)
{
    QSlider* s = m_page->slider();
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(x, s->height() / 2));
}

// The view takes a double click only after a press on the same cell.
void TestCPlaybackWidget::doubleClick(QAbstractItemView* view, const QModelIndex& index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void TestCPlaybackWidget::stopAll()
{
    for (int w : kAllWindows)
        m_flow.logic()->stopPlayback(w);
    // The library has let every window go; what it told of them before is taken here,
    // not in the next case.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(kAllWindows.begin(), kAllWindows.end(),
                                         [this](int w) { return m_flow.logic()->getPlaybackStatus(w) == 0; }),
                             10000);
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i)
        m_page->displayArea()->onCloseVideo(256 + i);
    m_page->onActiveWnd(0);
}

bool TestCPlaybackWidget::playListRow(int row, int index)
{
    m_page->onActiveWnd(index);
    CPlaybackRecordList* list = m_page->listPanel();
    const Kalvo_RecordInfo record = list->recordOfRow(row);
    doubleClick(list->view(), list->model()->index(row, CPlaybackRecordList::ColDevice));
    const long binding = long(record.Channel) << 24 | long(record.DeviceID);
    return showsVideo(index)
           && QTest::qWaitFor([&] { return m_page->displayArea()->wndBinding(index) == binding; }, 20000);
}

QMap<int, int> TestCPlaybackWidget::playsAskedPerChannel()
{
    const QRegularExpression played(QStringLiteral("^PlayBy.* name=/ch(\\d\\d)/"));
    QMap<int, int> asked;
    for (const QString& line : m_flow.sim().Control(QStringLiteral("SENT 0")))
        if (const QRegularExpressionMatch m = played.match(line); m.hasMatch())
            ++asked[m.captured(1).toInt() - 1];
    return asked;
}

void TestCPlaybackWidget::startState()
{
    QCOMPARE(m_page->activeWindow(), 256);
    QCOMPARE(m_page->displayArea()->getWindowMode(), 4);
    QVERIFY(m_page->listPanel()->isHidden());
    QVERIFY(m_page->timePanel()->isHidden());
    QCOMPARE(m_page->currentRecordPanel(), m_page->listPanel());
    QVERIFY(!m_page->recordToggle()->isChecked());
    QVERIFY(!m_page->searchToggle()->isChecked());
    QVERIFY(m_page->slider()->isVisible());
    QCOMPARE(m_page->searchTabs()->currentIndex(), 0);
    QCOMPARE(m_page->searchTabs()->tabText(1), QString("Device"));
    // The search toggle hides the search tabs and gives them back.
    m_page->searchToggle()->click();
    QVERIFY(m_page->searchTabs()->isHidden());
    m_page->searchToggle()->click();
    QVERIFY(m_page->searchTabs()->isVisible());
}

void TestCPlaybackWidget::modeSwitchKeepsHiddenPanelsHidden()
{
    m_page->toolPanel()->modeChoice()->setCurrentIndex(1);
    QVERIFY(m_page->listPanel()->isHidden());
    QVERIFY(m_page->timePanel()->isHidden());
    QVERIFY(!m_page->slider()->isVisible());
    m_page->recordToggle()->click();
    QVERIFY(m_page->timePanel()->isVisible());
    QVERIFY(m_page->listPanel()->isHidden());
    // In time mode the slider is hidden and a position report never moves it.
    m_page->onPlayTimeChanged(256, 700, QDateTime::currentSecsSinceEpoch());
    QCOMPARE(m_page->slider()->value(), 0);
    m_page->toolPanel()->modeChoice()->setCurrentIndex(0);
    QVERIFY(m_page->listPanel()->isVisible());
    QVERIFY(m_page->timePanel()->isHidden());
    QVERIFY(m_page->slider()->isVisible());
    m_page->recordToggle()->click();
    QVERIFY(m_page->listPanel()->isHidden());
}

void TestCPlaybackWidget::openFileRefusesLongPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("toast");
    const QString tooLong = "Open file failed, the record file path was too long";
    QTest::newRow("108 characters") << "/tmp/" + QString(98, 'a') + ".h264" << QString();
    QTest::newRow("109 characters") << "/tmp/" + QString(99, 'a') + ".h264" << tooLong;
    // 62 characters, but 114 bytes in UTF-8: more than the name field holds.
    QTest::newRow("wide characters") << "/tmp/" + QString(52, QChar(0xe9)) + ".h264" << tooLong;
    QTest::newRow("cancelled") << QString() << QString();
}

void TestCPlaybackWidget::openFileRefusesLongPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, toast);
    QString caption;
    CDesktopSeams::setFileChooser([&](const QString& title, const QString&, const QString&) {
        caption = title;
        return path;
    });
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::OpenFile)->click();
    CDesktopSeams::setFileChooser({});
    QCOMPARE(caption, QString("Open File"));
    QCOMPARE(Toast(), toast);
}

void TestCPlaybackWidget::noticesActOnTheirOwnWindow()
{
    m_page->onActiveWnd(0);
    // A started playback marks the pane its notice names, not the active one.
    emit m_flow.logic()->playbackStoped(false, m_flow.recorder(), 0, 258);
    QVERIFY(pane(2)->isPlaying());
    QVERIFY(!pane(0)->isPlaying());
    QCOMPARE(m_page->displayArea()->wndBinding(2), long(m_flow.recorder()));
    m_page->onActiveWnd(2);
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::OpenFile)->click();
    QCOMPARE(Toast(), QString("this window is playing, please close video first"));
    m_page->onActiveWnd(0);
    // The end of a file in a pane that is not active clears it and resets the strip.
    m_page->displayArea()->onOpenVideo(257, m_flow.recorder());
    m_page->slider()->setValue(300);
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::Stop)->setEnabled(false);
    m_page->toolPanel()->onPlayOrPauseState(false);
    emit m_flow.logic()->playbackTimePos(257, -1, 0);
    QVERIFY(!pane(1)->isPlaying());
    QCOMPARE(m_page->slider()->value(), 0);
    QToolButton* play = m_page->toolPanel()->button(CPlaybackToolBtnPanel::PlayPause);
    QVERIFY(m_page->toolPanel()->button(CPlaybackToolBtnPanel::Stop)->isEnabled());
    QVERIFY(!play->isChecked());
    QCOMPARE(play->toolTip(), QString("Play"));
    // A report for another pane leaves the slider alone; the facade's own stop (window 0) touches no pane.
    emit m_flow.logic()->playbackTimePos(258, 400, 0);
    QCOMPARE(m_page->slider()->value(), 0);
    emit m_flow.logic()->playbackStoped(true, 0, 0, 0);
    QVERIFY(pane(2)->isPlaying());
    emit m_flow.logic()->playbackStoped(true, m_flow.recorder(), 0, 258);
    QVERIFY(!pane(2)->isPlaying());
}

// A busy machine can hand on the device's answer to an open before the notice the
// request gave as it left, which names the device alone: the pane keeps the channel the
// answer named, so the channel is not played again in another pane.
void TestCPlaybackWidget::aLateStartNoticeKeepsTheChannel()
{
    const long device = m_flow.recorder();
    const long third = long(2) << 24 | device;
    emit m_flow.logic()->openPlaybackRsp(258, third);
    emit m_flow.logic()->playbackStoped(false, device, 2, 258);
    QCOMPARE(m_page->displayArea()->wndBinding(2), third);
    QVERIFY(pane(2)->isPlaying());
    QVERIFY(m_page->displayArea()->isChannelPlaying(device, 2));
    emit m_flow.logic()->playbackStoped(true, device, 2, 258);
    QVERIFY(!pane(2)->isPlaying());
    QCOMPARE(m_page->displayArea()->wndBinding(2), 0L);
    // In their usual order the answer completes what the notice began.
    emit m_flow.logic()->playbackStoped(false, device, 2, 258);
    QCOMPARE(m_page->displayArea()->wndBinding(2), device);
    emit m_flow.logic()->openPlaybackRsp(258, third);
    QCOMPARE(m_page->displayArea()->wndBinding(2), third);
    emit m_flow.logic()->playbackStoped(true, device, 2, 258);
    QVERIFY(!pane(2)->isPlaying());
}

void TestCPlaybackWidget::sliderReleaseAtItsHandleSeeksNothing()
{
    QSlider* s = m_page->slider();
    const int x = s->width() / 2;
    const int value = int(double(x) / s->width() * 1000);
    s->setValue(value);
    QSignalSpy moved(s, &QSlider::valueChanged);
    releaseSliderAt(x);
    QCOMPARE(s->value(), value);
    QCOMPARE(moved.size(), 0);
    s->setValue(0);
}

void TestCPlaybackWidget::deviceSearchFillsBothPanels()
{
    CPlaybackSearchDevice* search = searchYesterday(2);
    // Something left in the panels from before must go when the search begins.
    Kalvo_RecordInfo old{};
    old.DeviceID = m_flow.recorder();
    old.Channel = 3;
    old.Source = 1;
    old.StartTime = QDateTime(search->beginEdit()->date(), QTime(5, 0)).toSecsSinceEpoch();
    old.EndTime = old.StartTime + 60;
    m_page->timePanel()->onPlayRecordsDirect(5, {old});
    QVERIFY(!m_page->timePanel()->recordsOfRow(5).isEmpty());
    search->searchButton()->click();
    QVERIFY(m_page->recordToggle()->isChecked());
    QVERIFY(m_page->listPanel()->isVisible());
    QStandardItemModel* rows = m_page->listPanel()->model();
    // Each channel's answer comes on its own.
    auto channels = [&] {
        QSet<int> out;
        for (int r = 0; r < rows->rowCount(); ++r)
            out << m_page->listPanel()->recordOfRow(r).Channel;
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(channels(), QSet<int>({0, 1}), 20000);
    QVERIFY(rows->rowCount() >= 4);
    QTRY_VERIFY(!m_page->timePanel()->recordsOfRow(1).isEmpty());
    QVERIFY(!m_page->timePanel()->recordsOfRow(0).isEmpty());
    QVERIFY(m_page->timePanel()->recordsOfRow(5).isEmpty());
    QVERIFY(Save(Picture(m_page.get()), "playback-file-mode"));
}

void TestCPlaybackWidget::doubleClickPlaysIntoPaneZero()
{
    stopAll();
    QVERIFY(playListRow(0, 0));
    // The next pane takes the operator's next choice; the pane's row shows what it plays.
    QCOMPARE(m_page->activeWindow(), 257);
    QVERIFY(!m_page->timePanel()->recordsOfRow(0).isEmpty());
    // The same channel again is refused while pane 0 plays it.
    ToastLog toasts;
    doubleClick(m_page->listPanel()->view(), m_page->listPanel()->model()->index(0, CPlaybackRecordList::ColDevice));
    const int channel = m_page->listPanel()->recordOfRow(0).Channel + 1;
    const QString refused = QString("Device Gate recorder channel %1 is playing, close this channel first please").arg(channel);
    QVERIFY2(toasts.waitFor(refused, 10000), qPrintable(toasts.seen()));
    QCOMPARE(m_page->activeWindow(), 257);
    QVERIFY(!pane(1)->isPlaying());
    QVERIFY(Save(Picture(m_page.get()), "playback-playing"));
}

void TestCPlaybackWidget::positionsPauseSeekAndEnd()
{
    stopAll();
    QVERIFY(playListRow(0, 0));
    m_page->onActiveWnd(0);
    QSlider* s = m_page->slider();
    QTRY_VERIFY_WITH_TIMEOUT(s->value() > 0, 20000);
    // Pause, then play on.
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::PlayPause)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.logic()->getPlaybackStatus(256), 2, 10000);
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::PlayPause)->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.logic()->getPlaybackStatus(256), 1, 10000);
    // Half way along the slider seeks to the middle of the file: this window's reports
    // after the seek say so (those of the file's start may still be on the way).
    PlaybackLog log(m_flow.logic());
    releaseSliderAt(s->width() / 2);
    QCOMPARE(s->value(), int(double(s->width() / 2) / s->width() * 1000));
    const auto fromTheMiddle = [&] {
        const QList<PlaybackLog::Entry> reports = log.reports(256);
        return std::any_of(reports.begin(), reports.end(), [](const PlaybackLog::Entry& e) { return e.position >= 480; });
    };
    QVERIFY2(QTest::qWaitFor(fromTheMiddle, 10000), qPrintable(log.text(256)));
    // Near the end, the file runs out: the pane is cleared and the slider goes back.
    QSignalSpy closed(m_page.get(), &CPlaybackWidget::emitclosePlayWnd);
    releaseSliderAt(s->width() - 1);
    const auto ended = [&] {
        return std::any_of(closed.begin(), closed.end(), [](const QList<QVariant>& c) { return c.at(0).toInt() == 256; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 20000);
    QVERIFY(!pane(0)->isPlaying());
    QCOMPARE(s->value(), 0);
    QVERIFY(m_page->toolPanel()->button(CPlaybackToolBtnPanel::Stop)->isEnabled());
}

void TestCPlaybackWidget::timeModeClickPlaysFromThatTime()
{
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(1);
    QVERIFY(m_page->timePanel()->isVisible());
    const QList<Kalvo_RecordInfo> row1 = m_page->timePanel()->recordsOfRow(1);
    QVERIFY(!row1.isEmpty());
    const QDateTime inside = QDateTime::fromSecsSinceEpoch(row1.first().StartTime + 20);
    PlaybackLog log(m_flow.logic());
    m_page->timePanel()->onSeekTime(1, inside);
    QVERIFY(showsVideo(1));
    // The play's first report after the device's answer: from that time on, not from the
    // recording's start.
    QVERIFY2(QTest::qWaitFor([&] { return !log.reports(257, true).isEmpty(); }, 10000), qPrintable(log.text(257)));
    QVERIFY2(log.reports(257, true).first().time >= inside.toSecsSinceEpoch(), qPrintable(log.text(257)));
    QVERIFY(Save(Picture(m_page.get()), "playback-time-mode"));
    stopAll();
    // Synchronous play: one row's seek plays every row that has a recording at that time.
    m_page->toolPanel()->synPlay()->setChecked(true);
    const QList<Kalvo_RecordInfo> row0 = m_page->timePanel()->recordsOfRow(0);
    QVERIFY(!row0.isEmpty());
    m_page->timePanel()->onSeekTime(0, QDateTime::fromSecsSinceEpoch(row0.first().StartTime + 20));
    QVERIFY(showsVideo(0));
    QVERIFY(showsVideo(1));
    m_page->toolPanel()->synPlay()->setChecked(false);
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(0);
}

void TestCPlaybackWidget::syncPlayOverThreeRows()
{
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(1);
    // All of yesterday on three channels: their pages interleave.
    CPlaybackSearchDevice* search = searchYesterday(3);
    search->endEdit()->setDateTime(QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59)));
    QSignalSpy found(m_flow.logic(), &CGlobalLogic::recordSearched);
    search->searchButton()->click();
    // The channels in the order their records came.
    auto arrivals = [&] {
        QList<int> out;
        for (const QList<QVariant>& r : found)
            if (r.at(3).toInt() >= 0)
                out << r.at(2).value<Kalvo_RecordInfo>().Channel;
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(arrivals().size(), 600, 30000);
    int turns = 0;
    const QList<int> order = arrivals();
    for (int i = 1; i < order.size(); ++i)
        turns += order[i] != order[i - 1] ? 1 : 0;
    QVERIFY2(turns > 2, "the channels' pages did not interleave");
    CPlaybackRecordTime* time = m_page->timePanel();
    // The rows as the operator reads them: label, then records per channel.
    QStringList rows;
    for (int row = 0; row <= time->lastRow(); ++row) {
        QMap<int, int> perChannel;
        for (const Kalvo_RecordInfo& r : time->recordsOfRow(row))
            ++perChannel[r.Channel + 1];
        QStringList counts;
        for (auto it = perChannel.cbegin(); it != perChannel.cend(); ++it)
            counts << QStringLiteral("%1 of channel %2").arg(it.value()).arg(it.key());
        rows << time->timePanel()->rowLabel(row) + ": " + counts.join(", ");
    }
    qInfo("rows after a search of three channels: %s", qPrintable(rows.join("; ")));
    QSet<int> channels;
    for (int row = 0; row < 3; ++row) {
        const QList<Kalvo_RecordInfo> records = time->recordsOfRow(row);
        QCOMPARE(records.size(), 200);
        for (const Kalvo_RecordInfo& r : records)
            QCOMPARE(r.Channel, records.first().Channel);
        channels << records.first().Channel;
        QCOMPARE(time->timePanel()->rowLabel(row),
                 QStringLiteral("(%1) Gate recorder-%2").arg(row + 1).arg(records.first().Channel + 1));
    }
    QCOMPARE(channels, QSet<int>({0, 1, 2}));
    QCOMPARE(time->lastRow(), 2);
    QVERIFY(Save(Picture(m_page.get()), "playback-three-rows"));

    // Late in the day, from the last page of each channel: every row plays its own channel.
    m_page->toolPanel()->synPlay()->setChecked(true);
    m_flow.sim().Control(QStringLiteral("CLEAR 0"));
    const QList<Kalvo_RecordInfo> row2 = time->recordsOfRow(2);
    m_page->timePanel()->onSeekTime(2, QDateTime::fromSecsSinceEpoch(row2.last().StartTime + 20));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(showsVideo(i), qPrintable(QString::number(i)));
    // The device was asked for each of the three channels.
    const QRegularExpression played(QStringLiteral("^PlayBy.* name=/ch(\\d\\d)/"));
    QSet<int> asked;
    const QStringList sent = m_flow.sim().Control(QStringLiteral("SENT 0"));
    for (const QString& line : sent)
        if (const QRegularExpressionMatch m = played.match(line); m.hasMatch())
            asked << m.captured(1).toInt() - 1;
    QVERIFY2(asked == QSet<int>({0, 1, 2}), qPrintable(sent.filter(QStringLiteral("PlayBy")).join('\n')));
    QVERIFY(!pane(3)->isPlaying());
    QVERIFY(Save(Picture(m_page.get()), "playback-sync-three"));

    // The page's buttons act on every row's pane, whichever pane is active.
    m_page->onActiveWnd(1);
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::PlayPause)->click();
    for (int w = 256; w < 259; ++w)
        QTRY_COMPARE_WITH_TIMEOUT(m_flow.logic()->getPlaybackStatus(w), 2, 10000);
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::Stop)->click();
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(!pane(i)->isPlaying(), 10000);
    for (int w = 256; w < 259; ++w)
        QCOMPARE(m_flow.logic()->getPlaybackStatus(w), 0);
    m_page->toolPanel()->synPlay()->setChecked(false);
    m_page->toolPanel()->modeChoice()->setCurrentIndex(0);
    m_page->onActiveWnd(0);
}

// The channel that answered first (its row is the first) played straight into the third pane
// while every channel's pages still come: the pane's row is that channel's from then on, and
// the pages that come later keep out of it.
void TestCPlaybackWidget::directPlayWhileChannelsStillAnswer()
{
    stopAll();
    CPlaybackSearchDevice* search = searchYesterday(3);
    search->endEdit()->setDateTime(QDateTime(QDate::currentDate().addDays(-1), QTime(23, 59, 59)));
    QSignalSpy found(m_flow.logic(), &CGlobalLogic::recordSearched);
    search->searchButton()->click();
    auto arrived = [&](qsizetype from, int channel) {
        int n = 0;
        for (qsizetype i = from; i < found.size(); ++i)
            if (found.at(i).at(3).toInt() >= 0 && found.at(i).at(2).value<Kalvo_RecordInfo>().Channel == channel)
                ++n;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(arrived(0, 0) + arrived(0, 1) + arrived(0, 2) > 0, 20000);
    const int first = found.first().at(3).toInt() >= 0 ? found.first().at(2).value<Kalvo_RecordInfo>().Channel : -1;
    QVERIFY(first >= 0);
    CPlaybackRecordList* list = m_page->listPanel();
    int listRow = -1;
    for (int r = 0; r < list->model()->rowCount() && listRow < 0; ++r)
        if (list->recordOfRow(r).Channel == first)
            listRow = r;
    QVERIFY(listRow >= 0);
    m_page->onActiveWnd(2);
    doubleClick(list->view(), list->model()->index(listRow, CPlaybackRecordList::ColDevice));
    const qsizetype playedAt = found.size();
    QVERIFY(showsVideo(2));
    QTRY_COMPARE_WITH_TIMEOUT(arrived(0, 0) + arrived(0, 1) + arrived(0, 2), 600, 30000);
    for (int channel = 0; channel < 3; ++channel)
        QVERIFY2(arrived(playedAt, channel) > 0, "a channel had answered in full before the pane was played");

    CPlaybackRecordTime* time = m_page->timePanel();
    QList<int> channels;
    for (int row = 0; row <= time->lastRow(); ++row) {
        const QList<Kalvo_RecordInfo> records = time->recordsOfRow(row);
        if (records.isEmpty())
            continue;
        for (const Kalvo_RecordInfo& r : records)
            QVERIFY2(r.DeviceID == records.first().DeviceID && r.Channel == records.first().Channel,
                     qPrintable(QStringLiteral("row %1 holds channels %2 and %3").arg(row).arg(records.first().Channel + 1).arg(r.Channel + 1)));
        channels << records.first().Channel;
    }
    std::sort(channels.begin(), channels.end());
    QCOMPARE(channels, QList<int>({0, 1, 2}));
    QCOMPARE(time->recordsOfRow(2).first().Channel, first);

    // The play button in synchronous mode plays every row from its first recording.
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(1);
    m_page->toolPanel()->synPlay()->setChecked(true);
    m_flow.sim().Control(QStringLiteral("CLEAR 0"));
    m_page->toolPanel()->button(CPlaybackToolBtnPanel::PlayPause)->click();
    for (int i = 0; i < 3; ++i)
        QVERIFY2(showsVideo(i), qPrintable(QString::number(i)));
    QCOMPARE(playsAskedPerChannel(), (QMap<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    QVERIFY(Save(Picture(m_page.get()), "playback-direct-row"));
    m_page->toolPanel()->synPlay()->setChecked(false);
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(0);
}

// Synchronous play on, a pane plays what no row holds (as a file opened from disk does):
// a new search stops it with the rest, or its clock ran on in the emptied rows.
void TestCPlaybackWidget::aNewSearchStopsPanesWithoutARow()
{
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(1);
    m_page->toolPanel()->synPlay()->setChecked(true);
    CPlaybackSearchDevice* search = searchYesterday(3);
    search->searchButton()->click();
    CPlaybackRecordTime* time = m_page->timePanel();
    QTRY_VERIFY_WITH_TIMEOUT(!time->recordsOfRow(2).isEmpty(), 20000);
    QCOMPARE(time->lastRow(), 2);
    QVERIFY(m_flow.logic()->playbackByFile(259, {time->recordsOfRow(2).first()}, QDateTime()) > 0);
    QVERIFY(showsVideo(3));
    tick(1);
    search->searchButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.logic()->getPlaybackStatus(259), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!pane(3)->isPlaying(), 10000);
    m_page->toolPanel()->synPlay()->setChecked(false);
    stopAll();
    m_page->toolPanel()->modeChoice()->setCurrentIndex(0);
}

// The record settings page's plan makes a live pane record; the playback page's PC search
// then finds that recording and plays it from the list.
void TestCPlaybackWidget::planRecordingPlaysFromAPcSearch()
{
    stopAll();
    const QString root = QDir::cleanPath(m_flow.filePath("rec"));
    QVERIFY(QDir().mkpath(root));
    CRecordSettings::setMountSource([root] { return QStringList{root}; });
    CRecordSettings::setFreeSource([](const QString&) { return qint64(100) << 30; });
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);

    CRealPlayWidget live(nullptr, 0);
    live.resize(640, 480);
    live.show();
    CVideoWnd* liveGrid = live.displayArea()->grid();
    liveGrid->SetActiveWnd(liveGrid->wndHandle(0), true);
    live.onRealPlay(m_flow.recorder(), 0, 1, 1);
    QVERIFY(livepanes::ShowsVideo(liveGrid, 0, 20000));

    // The library measures the real disk that holds the folder and starts a plan only
    // where its reserve leaves room: with the page's default reserve of 5000 MB, a
    // machine whose disk is nearly full would never record.
    Kalvo_UserInfo user{};
    QCOMPARE(Kalvo_Client_GetLoginedUser(&user), 1);
    CIniSettings(torvik::UserDataFolder(QString::fromUtf8(user.Name), 0) + QStringLiteral("/config.ini"))
        .SetValue(QStringLiteral("Record/MinLeaveSpace"), 0);
    CRecordSettings settings;
    settings.show();
    settings.m_sbLeaveSpace->setValue(0);
    settings.rootBox(root)->setChecked(true);
    settings.comboBoxWindow->setCurrentIndex(1);  // window 0
    settings.m_ckbEnable->setChecked(true);
    settings.m_ckbEveryDay->setChecked(true);
    settings.m_teStart->setTime(QTime(0, 0, 0));
    settings.m_teEnd->setTime(QTime(23, 59, 59));
    ToastLog toasts;
    settings.m_btnApply->click();
    QVERIFY2(toasts.waitFor(QStringLiteral("Success!")), qPrintable(toasts.seen()));
    // The library's plan pass comes every few seconds; a loaded machine may take longer.
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.logic()->isRecording(0), 1, 60000);
    const QDir folder(root + "/Records/1");
    QTRY_VERIFY_WITH_TIMEOUT(!folder.entryList(QDir::Files).isEmpty(), 10000);
    const QString file = folder.filePath(folder.entryList(QDir::Files).first());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 64 * 1024, 20000);
    settings.m_ckbEnable->setChecked(false);
    settings.m_btnApply->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.logic()->isRecording(0), 0, 60000);
    m_flow.logic()->stopPreviewByWnd(0);

    m_page->searchTabs()->setCurrentIndex(0);
    CPlaybackSearchLocal* search = m_page->localSearch();
    search->beginEdit()->setDateTime(before);
    search->endEdit()->setDateTime(QDateTime::currentDateTime().addSecs(60));
    tick(1);
    search->searchButton()->click();
    QStandardItemModel* rows = m_page->listPanel()->model();
    QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() >= 1, 10000);
    const Kalvo_RecordInfo found = m_page->listPanel()->recordOfRow(0);
    QCOMPARE(QDir::cleanPath(QString::fromLocal8Bit(found.FileName)), QDir::cleanPath(file));
    QCOMPARE(found.Source, 0);
    doubleClick(m_page->listPanel()->view(), rows->index(0, CPlaybackRecordList::ColDevice));
    QVERIFY(showsVideo(0));
    QVERIFY(Save(Picture(m_page.get()), "playback-pc-recording"));

    stopAll();
    CRecordSettings::setMountSource({});
    CRecordSettings::setFreeSource({});
}

void TestCPlaybackWidget::cleanupTestCase()
{
    m_page.reset();
    m_flow.stop();
}

QTEST_MAIN(TestCPlaybackWidget)
#include "tst_cplaybackwidget.moc"
