/*
 * Clicks the buttons of a record list while a simulated recorder serves the files, then checks the
 * row's data roles, the button tips and pictures, and the files on disk. The slots run in their
 * declared order and share one flow, one folder and one list. Row 0 is downloaded whole, row 1 is
 * cancelled and row 2 gives a time span, so a test that needs a fresh row depends on which rows
 * the earlier ones used. The last test clears the list and searches again. Simulator rates decide
 * whether a download is still running when a check is made.
 */
#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "cdesktopseams.h"
#include "cdownloadbytimedialog.h"
#include "cdownloadbytimefinisheddialog.h"
#include "cplaybackrecordlist.h"
#include "gallery.h"
#include "answerbox.h"
#include "shellflow.h"

namespace {

// The bar's value is kept in the column 0 item: 0 when empty, 1000 when full. The row must exist,
// since item() gives null for one that doesn't.
int Progress(CPlaybackRecordList* list, int row)
{
    return list->model()->item(row, 0)->data(CPlaybackRecordList::RoleProgress).toInt();
}

}  // namespace

// Downloads from the list against the simulator's recorder: by file with its bar,
// the reveal, a cancel and the one-at-a-time rule, and by a time span.
class TestDownloads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fileDownloadReachesTheEnd();
    void cancelStopsAndEmptiesTheBar();
    void timeDownloadOfHalfARecording();
    void clearedListAndRefusedStartHoldNothing();
    void cleanupTestCase();

private:
    ShellFlow m_flow;
    // Every finished or partial file is expected under this folder. The last test points the
    // library elsewhere for a while and then sets this one again.
    QString m_folder;
    std::unique_ptr<CPlaybackRecordList> m_list;
};

void TestDownloads::initTestCase()
{
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    m_folder = m_flow.filePath("downloads");
    QDir().mkpath(m_folder);
    QCOMPARE(m_flow.logic()->setDownloadPath(m_folder), 1);
    m_list = std::make_unique<CPlaybackRecordList>(256, nullptr);
    m_list->onGetRecordSource(1);
    // Connected before the query is sent, so that no found record can arrive unheard. The
    // connection stays for the second search in the last test.
    connect(m_flow.logic(), &CGlobalLogic::recordSearched, m_list.get(), &CPlaybackRecordList::onRecordSearched);
    m_list->resize(900, 200);
    m_list->show();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    m_flow.logic()->queryDeviceRecord(m_flow.recorder(), 0, QDateTime(yesterday, QTime(0, 0)),
                                      QDateTime(yesterday, QTime(2, 30)), 0, 0);
    // The answers come in through the event loop. Three rows are the least the tests can work
    // with, since they use rows 0, 1 and 2.
    QTRY_VERIFY_WITH_TIMEOUT(m_list->model()->rowCount() >= 3, 20000);
    QVERIFY(Save(Picture(m_list.get()), "downloads-found"));
}

// Runs after each test, failed ones too. The openers set by the tests capture a local string by
// reference, so they must be gone once the test has returned.
void TestDownloads::cleanup()
{
    m_flow.sim().Control("RATE dev0 real");
    CDesktopSeams::setOpener({});
}

void TestDownloads::fileDownloadReachesTheEnd()
{
    m_flow.sim().Control("RATE dev0 max");
    m_list->fileButton(0)->click();
    // Checked with no wait: the list must count as downloading as soon as the click returns.
    QVERIFY(m_list->isDownloadRunning());
    QCOMPARE(m_list->fileButton(0)->toolTip(), QString("Cancel Download"));
    QTRY_COMPARE_WITH_TIMEOUT(Progress(m_list.get(), 0), 1000, 30000);
    QCOMPARE(m_list->fileButton(0)->toolTip(), QString("Go to File"));
    QVERIFY(Save(Picture(m_list.get()), "downloads-finished"));
    // The library closes a finished download itself: then another may start.
    QTRY_VERIFY_WITH_TIMEOUT(!m_list->isDownloadRunning(), 10000);
    const QString path = m_list->model()->item(0, 0)->data(CPlaybackRecordList::RoleDownloadPath).toString();
    QVERIFY2(path.startsWith(m_folder) && path.endsWith(".h264"), qPrintable(path));
    QVERIFY(QFileInfo(path).size() > 0);
    // While it is being written the file has ".part" at its end; a finished download leaves only
    // the whole name.
    QVERIFY(!QFileInfo::exists(path + ".part"));
    QString shown;
    // Takes the place of the desktop's opener and records the path. The same button that started
    // the download now reveals its file.
    CDesktopSeams::setOpener([&](const QString& p) { shown = p; });
    m_list->fileButton(0)->click();
    QCOMPARE(shown, path);
}

void TestDownloads::cancelStopsAndEmptiesTheBar()
{
    // No rate is set here: in a full run the cleanup after the test before has put the recorder
    // back to "real".
    m_list->fileButton(1)->click();
    QVERIFY(m_list->isDownloadRunning());
    QTRY_VERIFY_WITH_TIMEOUT(Progress(m_list.get(), 1) > 0, 20000);
    // One download at a time, whichever kind.
    m_list->fileButton(2)->click();
    QCOMPARE(FancyMessageBox::instance()->text(), QString("the record is downloading, please wait a moment"));
    m_list->timeButton(2)->click();
    QCOMPARE(FancyMessageBox::instance()->text(), QString("the record is downloading, please wait a moment"));
    // The answer comes back through the reference. Starting from false shows that the list wrote
    // the true.
    bool running = false;
    m_list->onIsDownloading(running);
    QVERIFY(running);

    // "No" and "Escape" must leave the download running, so "Yes", which ends it, comes last. Each
    // answer is prepared before the click that raises the question.
    for (const QString& answer : {QString("No"), QString("Escape"), QString("Yes")}) {
        AnswerBox(answer, [](CMessageBox* box) { Save(Picture(box->panel()), "downloads-cancel-question"); });
        m_list->fileButton(1)->click();
        if (answer != "Yes")
            QVERIFY(m_list->isDownloadRunning());
    }
    QTRY_COMPARE_WITH_TIMEOUT(Progress(m_list.get(), 1), 0, 20000);
    QCOMPARE(m_list->fileButton(1)->toolTip(), QString("Download"));
    QVERIFY(!m_list->isDownloadRunning());
    // Stopped: what came stays under the partial name, and nothing under the whole one.
    const QString partial = m_list->model()->item(1, 0)->data(CPlaybackRecordList::RoleDownloadPath).toString();
    QVERIFY2(partial.startsWith(m_folder) && partial.endsWith(".h264.part"), qPrintable(partial));
    QVERIFY(QFileInfo(partial).size() > 0);
    // Chopping five characters takes off ".part", so "a.h264.part" is looked up as "a.h264".
    QVERIFY(!QFileInfo::exists(partial.chopped(5)));
    QVERIFY(Save(Picture(m_list.get()), "downloads-stopped-partial"));
}

void TestDownloads::timeDownloadOfHalfARecording()
{
    m_flow.sim().Control("RATE dev0 4");
    const Kalvo_RecordInfo record = m_list->recordOfRow(2);
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(record.StartTime);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(record.EndTime);
    // Whole seconds: a record of 1801 s gives 900, and the span asked for is then begin to begin +
    // 900 s.
    const qint64 half = (record.EndTime - record.StartTime) / 2;
    // Set up before the click below that opens the dialog. The first onOK() is refused and leaves
    // it open, the second, with a valid span, lets the download start.
    WhenModalShows<CDownloadByTimeDialog>([&](CDownloadByTimeDialog* dialog) {
        QCOMPARE(dialog->beginDateTime(), begin);
        QCOMPARE(dialog->endDateTime(), end);
        QVERIFY(Save(Picture(dialog), "downloads-time-dialog"));
        // Outside the recording or ending before it begins is not taken.
        dialog->beginEdit()->setDateTime(begin.addSecs(-600));
        QCOMPARE(dialog->beginDateTime(), begin);
        // An end equal to the begin is refused as well, not only an earlier one.
        dialog->endEdit()->setDateTime(begin);
        dialog->onOK();
        QVERIFY(dialog->isVisible());
        QCOMPARE(FancyMessageBox::instance()->text(), QString("The begin time must be before the end time"));
        dialog->endEdit()->setDateTime(begin.addSecs(half));
        dialog->onOK();
    });
    QToolButton* button = m_list->timeButton(2);
    button->click();
    QStringList pictures;
    QElapsedTimer waited;
    waited.start();
    // Looks every 10 ms, for at most 30 s, until the time state is 2, and notes a picture only
    // when it differs from the last one. Pictures a, a, b, b are kept as a, b, which just meets
    // the two wanted below: the button must change while it works.
    while (m_list->model()->item(2, 0)->data(CPlaybackRecordList::RoleTimeState).toInt() != 2 &&
           waited.elapsed() < 30000) {
        const QString p = button->property("picture").toString();
        if (!p.isEmpty() && (pictures.isEmpty() || pictures.last() != p))
            pictures << p;
        QTest::qWait(10);
    }
    QCOMPARE(m_list->model()->item(2, 0)->data(CPlaybackRecordList::RoleTimeState).toInt(), 2);
    QCOMPARE(button->property("picture").toString(), QString("flag.png"));
    QVERIFY2(pictures.size() >= 2, qPrintable(pictures.join(",")));
    QVERIFY(!m_list->isDownloadRunning());

    // The finished dialog: closed by its title bar does nothing, "Open file path" shows the file.
    WhenModalShows<CDownloadByTimeFinishedDialog>([](CDownloadByTimeFinishedDialog* d) {
        QVERIFY(Save(Picture(d), "downloads-time-finished"));
        d->close();
    });
    QString shown;
    CDesktopSeams::setOpener([&](const QString& p) { shown = p; });
    button->click();
    QVERIFY(shown.isEmpty());
    WhenModalShows<CDownloadByTimeFinishedDialog>([](CDownloadByTimeFinishedDialog* d) { d->onOpenFileBtnClick(); });
    button->click();
    const QString name = m_list->model()->item(2, 0)->data(CPlaybackRecordList::RoleTimeFileName).toString();
    QCOMPARE(shown, QDir(m_folder).filePath(name));
    QVERIFY(QFileInfo(shown).size() > 0);
    QVERIFY(!QFileInfo::exists(shown + ".part"));
}

// Neither a list cleared during a download nor a time download the library refuses
// keeps later downloads and searches waiting for the rest of the run.
void TestDownloads::clearedListAndRefusedStartHoldNothing()
{
    // Slow enough for the download to be still running when the list is cleared.
    m_flow.sim().Control("RATE dev0 1");
    m_list->fileButton(1)->click();
    QVERIFY(m_list->isDownloadRunning());
    m_list->onClearRecordList();
    QVERIFY(!m_list->isDownloadRunning());
    m_flow.sim().Control("RATE dev0 max");
    // Clearing took the rows away, so the same span is searched again to get a row 2 to click.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    m_flow.logic()->queryDeviceRecord(m_flow.recorder(), 0, QDateTime(yesterday, QTime(0, 0)),
                                      QDateTime(yesterday, QTime(2, 30)), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_list->model()->rowCount() >= 3, 20000);

    // A folder the library takes but then cannot name in a request (each of its bytes
    // reads back as three) makes it refuse the start.
    const QByteArray odd = m_folder.toLocal8Bit() + '/' + QByteArray(60, '\xff');
    // Given to the library directly, as 0xff bytes are not valid UTF-8 and might not survive a
    // QString. The 60 bytes read back as 180.
    QCOMPARE(Kalvo_Client_SetDownloadPath(odd.constData()), 1);
    bool asked = false;
    WhenModalShows<CDownloadByTimeDialog>([&](CDownloadByTimeDialog* dialog) {
        asked = true;
        dialog->onOK();
    });
    // Emptied so that the last check sees only messages raised from here on.
    FancyMessageBox::instance()->setText(QString());
    m_list->timeButton(2)->click();
    // Shows that the dialog was opened and accepted, so it was the start that failed and not an
    // earlier check in the list.
    QVERIFY(asked);
    QCOMPARE(m_list->model()->item(2, 0)->data(CPlaybackRecordList::RoleTimeState).toInt(), 0);
    QVERIFY(!m_list->isDownloadRunning());
    // Starts as true, so that the false must come from the list.
    bool running = true;
    m_list->onIsDownloading(running);
    QVERIFY(!running);
    QCOMPARE(m_flow.logic()->setDownloadPath(m_folder), 1);

    // The row asks again instead of saying it is downloading.
    asked = false;
    WhenModalShows<CDownloadByTimeDialog>([&](CDownloadByTimeDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    m_list->timeButton(2)->click();
    QVERIFY(asked);
    QVERIFY(FancyMessageBox::instance()->text() != QString("the record is downloading, please wait a moment"));
}

void TestDownloads::cleanupTestCase()
{
    // The list goes before the flow whose logic it is connected to.
    m_list.reset();
    m_flow.stop();
}

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
