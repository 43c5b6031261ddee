/*
 * Calls the slots of a CPlaybackRecordList directly with hand-built records, then checks the model
 * cells, the row buttons, the message box text and the emitted signals. One ShellFlow runs for the
 * whole program and supplies the device ids, while the list itself is rebuilt before each test so
 * that no rows carry over. Downloads are simulated: a test sets the state role on a row and then
 * plays the part of the reporting side through the update slots. The message box and the file
 * opener are shared between tests, so what one test leaves there is still present when the next
 * begins.
 */
#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <cstring>

#include "cdesktopseams.h"
#include "citemprocessbardelegate.h"
#include "cplaybackrecordlist.h"
#include "gallery.h"
#include "recordtexts.h"
#include "shellflow.h"

namespace {

// Returns a record by value with the given fields set and the remaining ones zero. A name longer
// than the field is cut, not rejected.
Kalvo_RecordInfo Record(int device, int channel, int source, int type, int sizeKb, qint64 start, qint64 end,
                        const QByteArray& name)
{
    Kalvo_RecordInfo r;
    // Must come before the copy of the name: strncpy is given one byte less than the field, so for
    // a name that fills it the closing zero is the one written here.
    std::memset(&r, 0, sizeof r);
    r.DeviceID = device;
    r.Channel = channel;
    r.Source = source;
    r.Type = type;
    r.FileSize = sizeKb;
    r.StartTime = start;
    r.EndTime = end;
    std::strncpy(r.FileName, name.constData(), sizeof r.FileName - 1);
    return r;
}

// QDateTime without a time zone means local time, so the cells checked below read 10:00:00
// wherever the test runs, provided the list formats in local time too.
const qint64 kStart = QDateTime(QDate(2024, 3, 4), QTime(10, 0)).toSecsSinceEpoch();

}  // namespace

// The file-mode list over the real facade: its rows and buttons, the texts, playing,
// revealing a PC file, and the download bookkeeping driven by the facade's reports.
class TestCPlaybackRecordList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void sizeTexts_data();
    void sizeTexts();
    void lengthTexts_data();
    void lengthTexts();
    void rowsShowTheRecording();
    void buttonsFollowTheRecordsOwnFlag();
    void failedSearchesAreToldPerChannel_data();
    void failedSearchesAreToldPerChannel();
    void aRebuiltRecordKeepsTimesAndName();
    void doubleClickAndPlayButton();
    void playButtonWithoutSelection();
    void goToFileShowsThePcRecording();
    void timeDownloadFrames_data();
    void timeDownloadFrames();
    void fileDownloadReportsDriveTheRow();
    void stopNoticesResetEveryRunningRowOfThatName();
    void cleanupTestCase();

private:
    // Declared before the list, so that by C++ rules the list is destroyed first even if
    // cleanupTestCase() did not get to reset it.
    ShellFlow m_flow;
    std::unique_ptr<CPlaybackRecordList> m_list;
};

void TestCPlaybackRecordList::initTestCase()
{
    // QtTest runs none of the test functions when this check fails, so they can take device ids
    // from the flow without checking it again.
    QVERIFY(m_flow.start());
}

// QtTest calls this before every test function and again for every data row, so each one starts
// with an empty list.
void TestCPlaybackRecordList::init()
{
    m_list = std::make_unique<CPlaybackRecordList>(256, nullptr);
    m_list->resize(900, 200);
    m_list->show();
    // Replaces an opener left by an earlier test. Those lambdas hold a reference to a local string
    // that is gone once their test has returned.
    CDesktopSeams::setOpener({});
}

// The unit changes just above the limit, not at it: 1024 is still shown in KB, and 1025 / 1024 =
// 1.001 becomes "1.0MB". It is the same one step up, where 1048576 gives "1024.0MB" and 1048577
// gives "1.0GB". A size of zero has no text at all.
void TestCPlaybackRecordList::sizeTexts_data()
{
    QTest::addColumn<qint64>("kb");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "";
    QTest::newRow("1") << qint64(1) << "1KB";
    QTest::newRow("1024") << qint64(1024) << "1024KB";
    QTest::newRow("1025") << qint64(1025) << "1.0MB";
    QTest::newRow("1048576") << qint64(1048576) << "1024.0MB";
    QTest::newRow("1048577") << qint64(1048577) << "1.0GB";
}

void TestCPlaybackRecordList::sizeTexts()
{
    QFETCH(qint64, kb);
    QFETCH(QString, text);
    QCOMPARE(recordtexts::sizeText(kb), text);
}

// Here the larger unit begins exactly at its limit, unlike the sizes, and the remainder is
// dropped: 3599 / 60 = 59.98 gives 59 minutes, and 5400 / 3600 = 1.5 gives 1 hour. A negative
// length gives an empty text.
void TestCPlaybackRecordList::lengthTexts_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59") << qint64(59) << "59Seconds";
    QTest::newRow("60") << qint64(60) << "1Minutes";
    QTest::newRow("3599") << qint64(3599) << "59Minutes";
    QTest::newRow("3600") << qint64(3600) << "1Hours";
    QTest::newRow("5400") << qint64(5400) << "1Hours";
    QTest::newRow("end before start") << qint64(-5) << "";
}

void TestCPlaybackRecordList::lengthTexts()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(recordtexts::lengthText(seconds), text);
}

void TestCPlaybackRecordList::rowsShowTheRecording()
{
    const int dev = m_flow.recorder();
    // 2048 KB / 1024 gives "2.0MB", and 300 seconds give both the end at 10:05:00 and "5Minutes".
    // The second record has size 0 and a type without a text, to show what the cells hold then.
    m_list->onRecordSearched(dev, 1, Record(dev, 1, 1, 3, 2048, kStart, kStart + 300, "rec_1.h264"), 0);
    m_list->onRecordSearched(dev, 1, Record(dev, 1, 1, 7, 0, kStart, kStart + 59, "rec_2.h264"), 0);
    QStandardItemModel* model = m_list->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->item(0, 0)->text(), QString("Gate recorder"));
    QCOMPARE(model->item(0, 1)->text(), CModelManager::instance()->channelDisplayName(dev, 1));
    QCOMPARE(model->item(0, 2)->text(), QString("Regular"));
    QCOMPARE(model->item(0, 3)->text(), QString("2024-03-04,10:00:00"));
    QCOMPARE(model->item(0, 4)->text(), QString("2024-03-04,10:05:00"));
    QCOMPARE(model->item(0, 5)->text(), QString("2.0MB 5Minutes"));
    QCOMPARE(model->item(1, 2)->text(), QString());  // type 7
    // The empty size text still leaves its separating space in front of the length.
    QCOMPARE(model->item(1, 5)->text(), QString(" 59Seconds"));
    QCOMPARE(m_list->view()->rowHeight(0), 20);
    // The given widths, widened where a header or a length with its percentage needs it.
    QHeaderView* header = m_list->view()->horizontalHeader();
    // Indexed by column in the loop below, so it needs an entry for every column; adding a column
    // to the list means adding a width here.
    const int widths[] = {120, 120, 120, 150, 150, 120, 25};
    for (int c = 0; c < CPlaybackRecordList::ColumnCount; ++c) {
        QVERIFY(header->sectionSize(c) >= widths[c]);
        QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c), qPrintable(model->headerData(c, Qt::Horizontal).toString()));
    }
    // An exact match, in contrast to the lower bounds above: neither the header nor the contents
    // may widen this column.
    QCOMPARE(header->sectionSize(CPlaybackRecordList::ColDevice), 120);
    // 1000 is full progress, so this is the length text together with its percentage at the end of
    // a download.
    const QString full = CItemProcessbarDelegate::barText(model->item(0, 5)->text(), 1000);
    QVERIFY(header->sectionSize(CPlaybackRecordList::ColLength) > m_list->view()->fontMetrics().horizontalAdvance(full));
    QVERIFY(Save(Picture(m_list.get()), "record-list"));

    m_list->onClearRecordList();
    QCOMPARE(model->rowCount(), 0);
    // Once the rows are cleared, asking for a button must give null and not a leftover widget.
    QVERIFY(!m_list->fileButton(0));
}

// The list's own search source is left alone here, so the buttons can only differ through the
// records. Rows 0 and 1 carry source 0, rows 2 and 3 carry source 1.
void TestCPlaybackRecordList::buttonsFollowTheRecordsOwnFlag()
{
    const int dev = m_flow.recorder();
    m_list->onRecordSearched(dev, 0, Record(dev, 0, 0, 2, 100, kStart, kStart + 60, "/rec/a.h264"), 0);
    m_list->onRecordSearched(dev, 0, Record(dev, 0, 0, 4, 100, kStart, kStart + 60, "/rec/b.h264"), 0);
    m_list->onRecordSearched(dev, 0, Record(dev, 0, 1, 3, 0, kStart, kStart + 60, "c.h264"), 0);
    m_list->onRecordSearched(dev, 0, Record(dev, 0, 1, 3, 10, kStart, kStart + 60, "d.h264"), 0);
    // Apart from their names, rows 0 and 1 differ only in type, 2 against 4, and that decides
    // whether there is a file button.
    QVERIFY(!m_list->fileButton(0));
    QCOMPARE(m_list->fileButton(1)->toolTip(), QString("Go to File"));
    QVERIFY(!m_list->timeButton(1));
    QCOMPARE(m_list->fileButton(2)->toolTip(), QString("Download"));
    // Apart from their names, rows 2 and 3 differ only in size: with 0 KB the time download is not
    // offered, with 10 KB it is.
    QVERIFY(!m_list->timeButton(2));
    QCOMPARE(m_list->fileButton(3)->toolTip(), QString("Download"));
    QCOMPARE(m_list->timeButton(3)->toolTip(), QString("Time Download"));
    QCOMPARE(m_list->fileButton(3)->size(), QSize(18, 18));
}

// Only the text for -1 names the device and channel, and -25 has a fixed text of its own. The row
// for -4 stands for a code without its own text, which is shown as a number.
void TestCPlaybackRecordList::failedSearchesAreToldPerChannel_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("toast");
    QTest::newRow("-1") << -1 << "Gate recorderchannel:3no record file";
    QTest::newRow("-25") << -25 << "Function does not support";
    QTest::newRow("-4") << -4 << "Record search failed: -4";
}

void TestCPlaybackRecordList::failedSearchesAreToldPerChannel()
{
    QFETCH(int, result);
    QFETCH(QString, toast);
    Kalvo_RecordInfo empty;
    std::memset(&empty, 0, sizeof empty);
    // The record is all zeros, so the device and channel in the toast must come from the
    // arguments. Channel index 2 is told to the user as channel 3.
    m_list->onRecordSearched(m_flow.recorder(), 2, empty, result);
    QCOMPARE(m_list->model()->rowCount(), 0);
    QCOMPARE(FancyMessageBox::instance()->text(), toast);
}

void TestCPlaybackRecordList::aRebuiltRecordKeepsTimesAndName()
{
    // Past 2038 and a name of 111 bytes, the longest the field holds, with a
    // two-byte letter that must not be split.
    const qint64 start = qint64(1) << 32;
    // 9 + 96 + 2 + 4 = 111 bytes. The start time above is 4294967296, whose low 32 bits are all
    // zero, so a value squeezed through 32 bits anywhere on the way would come back as 0.
    QByteArray name = "/records/" + QByteArray(96, 'x') + "\xc3\xa9" ".h26";
    QCOMPARE(name.size(), 111);
    const int dev = m_flow.recorder();
    m_list->onRecordSearched(dev, 3, Record(dev, 3, 1, 3, 4096, start, start + 7200, name), 0);
    const Kalvo_RecordInfo r = m_list->recordOfRow(0);
    QCOMPARE(qint64(r.StartTime), start);
    QCOMPARE(qint64(r.EndTime), start + 7200);
    QCOMPARE(QByteArray(r.FileName), name);
    QCOMPARE(r.Channel, 3);
    QCOMPARE(r.Source, 0);  // the search source of the list, not the record's own flag
    QCOMPARE(r.FileSize, 4096);
}

// The two ways to play end in different signals for the same type 2 row: a double click emits
// playAlarmRecord with a single record, the play button emits playRecords with a list of the
// selected ones.
void TestCPlaybackRecordList::doubleClickAndPlayButton()
{
    const int dev = m_flow.recorder();
    m_list->onRecordSearched(dev, 0, Record(dev, 0, 1, 2, 100, kStart, kStart + 60, "motion.h264"), 0);
    QSignalSpy alarm(m_list.get(), &CPlaybackRecordList::playAlarmRecord);
    QSignalSpy records(m_list.get(), &CPlaybackRecordList::playRecords);
    m_list->onDoubleClickedRow(m_list->model()->index(0, 2));
    QCOMPARE(alarm.size(), 1);
    QCOMPARE(records.size(), 0);
    QCOMPARE(QByteArray(alarm.at(0).at(0).value<Kalvo_RecordInfo>().FileName), QByteArray("motion.h264"));

    // onPlayRecord() works on the selection. Without this line it would take the path that
    // playButtonWithoutSelection() checks.
    m_list->view()->selectRow(0);
    m_list->onPlayRecord(0);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).at(0).value<QList<Kalvo_RecordInfo>>().size(), 1);
    QCOMPARE(alarm.size(), 1);
}

// With nothing selected the list asks for a selection and also emits one stop, carrying true, and
// one pause, but no play request.
void TestCPlaybackRecordList::playButtonWithoutSelection()
{
    QSignalSpy stopped(m_list.get(), &CPlaybackRecordList::playbackStoped);
    QSignalSpy paused(m_list.get(), &CPlaybackRecordList::playbackPaused);
    QSignalSpy records(m_list.get(), &CPlaybackRecordList::playRecords);
    m_list->onPlayRecord(0);
    QCOMPARE(FancyMessageBox::instance()->text(), QString("Please select a record file!"));
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(paused.size(), 1);
    QVERIFY(stopped.at(0).at(0).toBool());
    QCOMPARE(records.size(), 0);
}

void TestCPlaybackRecordList::goToFileShowsThePcRecording()
{
    QString shown;
    // The opener receives the path instead of the desktop. The click has to reach it
    // synchronously, because the string is compared straight afterwards.
    CDesktopSeams::setOpener([&](const QString& path) { shown = path; });
    const int dev = m_flow.recorder();
    m_list->onRecordSearched(dev, 0, Record(dev, 0, 0, 3, 100, kStart, kStart + 60, "/rec/Records/1/a.h264"), 0);
    m_list->fileButton(0)->click();
    QCOMPARE(shown, QString("/rec/Records/1/a.h264"));
}

// The expected frames fit sixteen equal steps over the requested share of the span. For 300 of 600
// the share ends at position 500, so a step is 500 / 16 = 31.25: 31 is still frame 1, 32 is frame
// 2, and 500 and beyond stay at 16. Position 1000 gives 0 instead of the last frame. A zero span
// counts as the whole, so a step is 62.5 and 400 / 62.5 = 6.4 falls in frame 7.
void TestCPlaybackRecordList::timeDownloadFrames_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("span");
    QTest::addColumn<int>("frame");
    QTest::newRow("half, 1") << 1 << 300 << 600 << 1;
    QTest::newRow("half, 31") << 31 << 300 << 600 << 1;
    QTest::newRow("half, 32") << 32 << 300 << 600 << 2;
    QTest::newRow("half, 500") << 500 << 300 << 600 << 16;
    QTest::newRow("half, 600") << 600 << 300 << 600 << 16;
    QTest::newRow("half, 1000: flag") << 1000 << 300 << 600 << 0;
    QTest::newRow("whole, 999") << 999 << 600 << 600 << 16;
    QTest::newRow("zero span") << 400 << 0 << 0 << 7;
}

void TestCPlaybackRecordList::timeDownloadFrames()
{
    QFETCH(int, position);
    QFETCH(int, requested);
    QFETCH(int, span);
    QFETCH(int, frame);
    QCOMPARE(CPlaybackRecordList::timeDownloadFrame(position, requested, span), frame);
}

void TestCPlaybackRecordList::fileDownloadReportsDriveTheRow()
{
    // A non-ASCII name: reports and rows decode it alike.
    const int dev = m_flow.recorder();
    m_list->onGetRecordSource(1);
    m_list->onRecordSearched(dev, 1, Record(dev, 1, 1, 3, 100, kStart, kStart + 60, "Tür_1.h264"), 0);
    QStandardItem* item = m_list->model()->item(0, 0);
    // Marks the row as running by hand, since no real download is started. Progress and state are
    // kept as roles on the item in column 0.
    item->setData(1, CPlaybackRecordList::RoleDownloadState);

    QByteArray name = "Tür_1.h264";
    QByteArray path = "/dl/Gate recorder_2_x.h264";
    m_list->onUpdateDownloadFilesPos(dev, 1, 77, name.data(), path.data(), 455);
    QCOMPARE(item->data(CPlaybackRecordList::RoleProgress).toInt(), 455);
    // Progress is written to the length column as well as to column 0, while the task number is
    // read from column 0.
    QCOMPARE(m_list->model()->item(0, 5)->data(CPlaybackRecordList::RoleProgress).toInt(), 455);
    QCOMPARE(item->data(CPlaybackRecordList::RoleDownloadTask).toInt(), 77);
    // Another channel's report of the same name is not this row's.
    m_list->onUpdateDownloadFilesPos(dev, 2, 78, name.data(), path.data(), 900);
    QCOMPARE(item->data(CPlaybackRecordList::RoleProgress).toInt(), 455);

    // 1000 ends the download: the state returns to 0 and the button changes from downloading to
    // showing the file.
    m_list->onUpdateDownloadFilesPos(dev, 1, 77, name.data(), path.data(), 1000);
    QCOMPARE(item->data(CPlaybackRecordList::RoleDownloadState).toInt(), 0);
    QCOMPARE(m_list->fileButton(0)->toolTip(), QString("Go to File"));
    QVERIFY(Save(Picture(m_list.get()), "record-list-downloaded"));
    QString shown;
    CDesktopSeams::setOpener([&](const QString& p) { shown = p; });
    m_list->fileButton(0)->click();
    // The button opens the path given in the report, not the name the recorder uses.
    QCOMPARE(shown, QString(path));
    // The library's close of the finished download leaves the row finished.
    m_list->onUpdateDownloadFileState(dev, 1, name.constData(), -2);
    // The same -2 sets running rows back to 0 in the next test. This row is no longer running, so
    // its progress stays.
    QCOMPARE(item->data(CPlaybackRecordList::RoleProgress).toInt(), 1000);
}

// Two channels hold a file of the same name. A notice of -1 touches only the row of its own
// channel, while -2 resets both rows, although it names channel 0 alone.
void TestCPlaybackRecordList::stopNoticesResetEveryRunningRowOfThatName()
{
    const int dev = m_flow.recorder();
    m_list->onGetRecordSource(1);
    for (int ch : {0, 1})
        m_list->onRecordSearched(dev, ch, Record(dev, ch, 1, 3, 100, kStart, kStart + 60, "same.h264"), 0);
    for (int row : {0, 1}) {
        m_list->model()->item(row, 0)->setData(1, CPlaybackRecordList::RoleDownloadState);
        m_list->model()->item(row, 0)->setData(300, CPlaybackRecordList::RoleProgress);
    }
    m_list->onUpdateDownloadFileState(dev, 0, "same.h264", -1);
    QCOMPARE(m_list->model()->item(0, 0)->data(CPlaybackRecordList::RoleDownloadState).toInt(), -1);
    QCOMPARE(m_list->model()->item(1, 0)->data(CPlaybackRecordList::RoleDownloadState).toInt(), 1);
    QCOMPARE(FancyMessageBox::instance()->text(), QString("The current channel is being downloaded, please waiting!"));

    // The first notice left row 0 at -1. It has to be running again for the second notice to find
    // two running rows.
    m_list->model()->item(0, 0)->setData(1, CPlaybackRecordList::RoleDownloadState);
    m_list->onUpdateDownloadFileState(dev, 0, "same.h264", -2);
    for (int row : {0, 1}) {
        QCOMPARE(m_list->model()->item(row, 0)->data(CPlaybackRecordList::RoleDownloadState).toInt(), -1);
        QCOMPARE(m_list->model()->item(row, 0)->data(CPlaybackRecordList::RoleProgress).toInt(), 0);
        QCOMPARE(m_list->fileButton(row)->toolTip(), QString("Download"));
    }
    // Starts as true so that the check fails if the slot leaves it untouched. The answer comes
    // back through the argument, and both rows have been stopped by now.
    bool running = true;
    m_list->onIsDownloading(running);
    QVERIFY(!running);
}

void TestCPlaybackRecordList::cleanupTestCase()
{
    // The list must be gone before the flow under it stops.
    m_list.reset();
    m_flow.stop();
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestCPlaybackRecordList)
#include "tst_cplaybackrecordlist.moc"
