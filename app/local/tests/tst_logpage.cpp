/*
 * Drives the log page through its own combo boxes, time fields and buttons, then checks the rows,
 * paging buttons and toasts that follow. One flow, one page and one set of stored operation rows
 * are made in initTestCase and shared by the tests, so a test that searches for rows first sets
 * its own type and time range. Client tab results are checked right after the click, while the
 * device tab's answers arrive later and are waited for. The tests that count device rows clear the
 * simulator's dev0 log first, so earlier tests do not change their numbers.
 */
#include <QComboBox>
#include <QDateTimeEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include "cloginfoclient.h"
#include "cloginfodevice.h"
#include "cloginfowidget.h"
#include "functionids.h"
#include "gallery.h"
#include "localflow.h"

// The log page over the real facade and log store, and the simulator's device logs.
class TestLogPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pageComesFromThePageManager();
    void deviceListIsTheLoggedInDevicesById();
    void beginNotBeforeEndIsRefused_data();
    void beginNotBeforeEndIsRefused();
    void subTypeOfExactlyOnePage();
    void allListsTourCodesAndStopsAtAShortPage();
    void allWithNothingFound();
    void cellsOfDeviceChannelAndRemark();
    void lastTrackedPageHasNoNext();
    void deviceLogRowsAndTexts();
    void deviceLogPagesAndFilterFollow();
    void answersOfAnEarlierQueryAreDropped();

private:
    // A missing item reads as an empty text, so a comparison with QString() passes for an unfilled
    // cell and for an absent row alike. Check the row count first where the difference matters.
    QString cell(QStandardItemModel* m, int row, int column) const
    {
        QStandardItem* item = m->item(row, column);
        return item ? item->text() : QString();
    }
    // Both ends lie in the same day, 00:00:00 to 23:59:59, so the rows initTestCase puts on other
    // days stay out of the search.
    void setDay(CLogInfoClient* tab, const QDate& day)
    {
        tab->beginEdit()->setDateTime(QDateTime(day, QTime(0, 0, 0)));
        tab->endEdit()->setDateTime(QDateTime(day, QTime(23, 59, 59)));
    }
    // Until the device tab's table holds n rows and stays so for a moment.
    bool waitRows(CLogInfoDevice* tab, int n)
    {
        // The first wait ends at n or more rows, and the exact comparison comes only after another
        // 300 ms. Rows that arrive late or too many therefore make this return false instead of
        // slipping past the caller.
        if (!QTest::qWaitFor([&] { return tab->model()->rowCount() >= n; }, 15000))
            return false;
        QTest::qWait(300);
        return tab->model()->rowCount() == n;
    }

    // The recorder's log of 300 entries of the usual kinds, its tab set to all of them.
    CLogInfoDevice* recorderWith300Entries()
    {
        // The log is emptied before it is filled so that it holds exactly 300 entries, which page
        // as 128 + 128 + 44. The helper only prepares the tab; the caller clicks search.
        m_flow.sim().Control("LOGCLEAR dev0");
        m_flow.sim().Control("LOGFILL dev0 300");
        // A tab change refills the device list, so the tab is turned before the recorder is looked
        // up. The lookup goes by device id because the recorder's position in the list depends on
        // how the ids compare.
        m_page->tabs()->setCurrentIndex(1);
        CLogInfoDevice* tab = m_page->deviceTab();
        tab->deviceCombo()->setCurrentIndex(tab->deviceCombo()->findData(m_flow.recorder()));
        tab->typeCombo()->setCurrentIndex(0);
        tab->beginEdit()->setDateTime(QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0, 0)));
        tab->endEdit()->setDateTime(QDateTime(QDate::currentDate().addDays(1), QTime(0, 0, 0)));
        return tab;
    }

    ShellFlow m_flow;
    // Handed out by CFuncWidgetManager and not deleted here; it must not be used after
    // cleanupTestCase has destroyed the manager.
    CLogInfoWidget* m_page = nullptr;
    QDate m_day;       // 128 "Open Sound" rows and the three tour rows
    QDate m_otherDay;  // the cell cases
};

// The rows carry the flow's own device ids, so the flow is started before they are built, and the
// page is asked for only after RegisterLocalPages() and after the rows are stored.
void TestLogPage::initTestCase()
{
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    RegisterLocalPages();
    m_day = QDate::currentDate().addDays(-2);
    m_otherDay = QDate::currentDate().addDays(-1);
    QList<Kalvo_LogInfo> rows;
    // Exactly one full page: 128 rows ten seconds apart, from second 3600 (01:00:00) to 3600 + 127
    // * 10 = 4870 (01:21:10).
    for (int i = 0; i < 128; ++i)
        rows << OperationRecord(10, m_day, 3600 + i * 10, m_flow.camera(), 0);
    // These are later in the day than the 128 rows above, so a search for all kinds finds 131 rows
    // and leaves these three alone on the second page.
    rows << OperationRecord(19, m_day, 7200) << OperationRecord(20, m_day, 7201) << OperationRecord(21, m_day, 7202);
    // Three cases for the device and channel cells: a known device with channel 2, an id that
    // belongs to no device with channel -1, and device 0 with channel 0.
    rows << OperationRecord(3, m_otherDay, 100, m_flow.recorder(), 2, "remark 1")
         << OperationRecord(4, m_otherDay, 200, 987654, -1, "gone") << OperationRecord(16, m_otherDay, 300, 0, 0);
    QVERIFY(AddOperationRows(rows));
    m_page = qobject_cast<CLogInfoWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::Log));
    QVERIFY(m_page);
    m_page->resize(1200, 720);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestLogPage::cleanupTestCase()
{
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

// The pointer comparison shows that asking the manager again gives the same page and not a second
// one. Qt runs test slots in the order of their declaration, so the buttons are seen here before
// any search has touched them.
void TestLogPage::pageComesFromThePageManager()
{
    QCOMPARE(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::Log), m_page);
    QCOMPARE(m_page->tabs()->tabText(0), QStringLiteral("Client"));
    QCOMPARE(m_page->tabs()->tabText(1), QStringLiteral("Device"));
    CLogInfoClient* client = m_page->clientTab();
    // "All" at index 0 and 18 sub types after it. Other tests pick entries by index, such as 10
    // for "Open Sound", so a new entry in the middle breaks them too.
    QCOMPARE(client->subTypeCombo()->count(), 19);
    QCOMPARE(client->subTypeCombo()->itemText(0), QStringLiteral("All"));
    QCOMPARE(client->subTypeCombo()->itemText(18), QStringLiteral("Call View"));
    QVERIFY(!client->previousButton()->isEnabled());
    QVERIFY(!client->nextButton()->isEnabled());
}

void TestLogPage::deviceListIsTheLoggedInDevicesById()
{
    // Two tab changes give four signals, the first two carrying 0 and then 1. The client tab must
    // be current at the start, because setting the index a QTabWidget already has reports no
    // change.
    QSignalSpy refills(m_page, &CLogInfoWidget::updateDevicesInfo);
    m_page->tabs()->setCurrentIndex(1);
    m_page->tabs()->setCurrentIndex(0);
    QCOMPARE(refills.size(), 4);
    QCOMPARE(refills.at(0).at(0).toInt(), 0);
    QCOMPARE(refills.at(1).at(0).toInt(), 1);
    QComboBox* devices = m_page->deviceTab()->deviceCombo();
    QCOMPARE(devices->count(), 2);
    // The ids come from the flow, so the expected order is worked out with min and max instead of
    // assuming which device has the lower one.
    QCOMPARE(devices->itemData(0).toInt(), std::min(m_flow.recorder(), m_flow.camera()));
    QCOMPARE(devices->itemData(1).toInt(), std::max(m_flow.recorder(), m_flow.camera()));
    const int recorderAt = devices->findData(m_flow.recorder());
    QCOMPARE(devices->itemText(recorderAt), QStringLiteral("Gate recorder"));
}

void TestLogPage::beginNotBeforeEndIsRefused_data()
{
    QTest::addColumn<int>("tab");
    // Seconds added to the begin time of 12:00:00: 0 makes both times equal, -60 puts the end at
    // 11:59:00.
    QTest::addColumn<int>("endOffset");
    QTest::newRow("client, equal") << 0 << 0;
    QTest::newRow("client, end earlier") << 0 << -60;
    QTest::newRow("device, equal") << 1 << 0;
}

void TestLogPage::beginNotBeforeEndIsRefused()
{
    QFETCH(int, tab);
    QFETCH(int, endOffset);
    m_page->tabs()->setCurrentIndex(tab);
    QDateTimeEdit* begin = tab == 0 ? m_page->clientTab()->beginEdit() : m_page->deviceTab()->beginEdit();
    QDateTimeEdit* end = tab == 0 ? m_page->clientTab()->endEdit() : m_page->deviceTab()->endEdit();
    QStandardItemModel* model = tab == 0 ? m_page->clientTab()->model() : m_page->deviceTab()->model();
    QToolButton* search = tab == 0 ? m_page->clientTab()->searchButton() : m_page->deviceTab()->searchButton();
    const QDateTime b(m_day, QTime(12, 0, 0));
    begin->setDateTime(b);
    end->setDateTime(b.addSecs(endOffset));
    // A marker row: if the refused search cleared or refilled the table, the count or the text
    // would differ afterwards. The count of 1 also needs the table to be empty before this line.
    model->insertRow(0, new QStandardItem(QStringLiteral("kept")));
    ClearToast();
    search->click();
    QCOMPARE(Toast(), QStringLiteral("Begin time more than end time"));
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(cell(model, 0, 0), QStringLiteral("kept"));
    // Takes the marker out and returns to the client tab, so the next data row starts with an
    // empty table again.
    model->removeRows(0, model->rowCount());
    m_page->tabs()->setCurrentIndex(0);
}

// With exactly 128 matches the page is full, so the next button is offered although nothing
// follows. Clicking it gives an empty page, the "No logs" toast and a disabled next button, and
// the previous button leads back to the 128 rows.
void TestLogPage::subTypeOfExactlyOnePage()
{
    CLogInfoClient* tab = m_page->clientTab();
    setDay(tab, m_day);
    tab->subTypeCombo()->setCurrentIndex(10);  // "Open Sound"
    ClearToast();
    tab->searchButton()->click();
    QCOMPARE(tab->model()->rowCount(), 128);
    QCOMPARE(cell(tab->model(), 0, 0), QStringLiteral("1"));
    QCOMPARE(cell(tab->model(), 127, 0), QStringLiteral("128"));
    QCOMPARE(cell(tab->model(), 0, 3), QStringLiteral("Open Sound"));
    QCOMPARE(cell(tab->model(), 0, 2), QStringLiteral("admin"));
    QVERIFY(!tab->previousButton()->isEnabled());
    QVERIFY(tab->nextButton()->isEnabled());
    QCOMPARE(Toast(), QString());
    QVERIFY(Save(PagePicture(m_page), "log_client_page"));
    tab->nextButton()->click();
    QCOMPARE(tab->model()->rowCount(), 0);
    QCOMPARE(Toast(), QStringLiteral("No logs"));
    QVERIFY(tab->previousButton()->isEnabled());
    QVERIFY(!tab->nextButton()->isEnabled());
    tab->previousButton()->click();
    QCOMPARE(tab->model()->rowCount(), 128);
    QVERIFY(!tab->previousButton()->isEnabled());
}

void TestLogPage::allListsTourCodesAndStopsAtAShortPage()
{
    CLogInfoClient* tab = m_page->clientTab();
    setDay(tab, m_day);
    tab->subTypeCombo()->setCurrentIndex(0);
    ClearToast();
    tab->searchButton()->click();
    QCOMPARE(tab->model()->rowCount(), 128);
    QVERIFY(tab->nextButton()->isEnabled());
    tab->nextButton()->click();
    // 131 rows less the first 128. The number column starts again at 1 on each page, so it counts
    // within the page and not over the whole result.
    QCOMPARE(tab->model()->rowCount(), 3);
    QCOMPARE(cell(tab->model(), 0, 0), QStringLiteral("1"));
    QCOMPARE(cell(tab->model(), 0, 3), QStringLiteral("Save Tour Node"));
    QCOMPARE(cell(tab->model(), 1, 3), QStringLiteral("Remove Tour Node"));
    QCOMPARE(cell(tab->model(), 2, 3), QStringLiteral("Call Tour"));
    QCOMPARE(Toast(), QString());
    QVERIFY(tab->previousButton()->isEnabled());
    // A page shorter than 128 rows is the last one.
    QVERIFY(!tab->nextButton()->isEnabled());
    // The combo box has no entry for the tour kinds, yet their rows are listed and named; "All" is
    // the choice that brings them up.
    for (int i = 0; i < tab->subTypeCombo()->count(); ++i)
        QVERIFY(!tab->subTypeCombo()->itemText(i).contains(QLatin1String("Tour")));
}

// Twenty days back lies before the stored rows. An empty first page of "All" stays silent, unlike
// the empty second page of a single sub type, which shows "No logs".
void TestLogPage::allWithNothingFound()
{
    CLogInfoClient* tab = m_page->clientTab();
    setDay(tab, QDate::currentDate().addDays(-20));
    tab->subTypeCombo()->setCurrentIndex(0);
    ClearToast();
    tab->searchButton()->click();
    QCOMPARE(tab->model()->rowCount(), 0);
    QCOMPARE(Toast(), QString());
    QVERIFY(!tab->previousButton()->isEnabled());
    QVERIFY(!tab->nextButton()->isEnabled());
}

void TestLogPage::cellsOfDeviceChannelAndRemark()
{
    CLogInfoClient* tab = m_page->clientTab();
    setDay(tab, m_otherDay);
    tab->subTypeCombo()->setCurrentIndex(0);
    tab->searchButton()->click();
    QCOMPARE(tab->model()->rowCount(), 3);
    // Second 100 of the day is 00:01:40, and the stored channel 2 is shown as 3 because channels
    // are stored from 0 and shown from 1.
    const QStringList first{"1", QDateTime(m_otherDay, QTime(0, 1, 40)).toString("yyyy-MM-dd hh:mm:ss"), "admin",
                            "Start Preview", "Gate recorder", "3", "remark 1"};
    for (int c = 0; c < 7; ++c)
        QCOMPARE(cell(tab->model(), 0, c), first[c]);
    // An unknown id gets a text of its own and channel -1 an empty cell. Device 0 in the next row
    // leaves the device cell empty, while its channel 0 still shows as 1.
    QCOMPARE(cell(tab->model(), 1, 4), QStringLiteral("Device Not Exist"));
    QCOMPARE(cell(tab->model(), 1, 5), QString());
    QCOMPARE(cell(tab->model(), 2, 3), QStringLiteral("Save View"));
    QCOMPARE(cell(tab->model(), 2, 4), QString());
    QCOMPARE(cell(tab->model(), 2, 5), QStringLiteral("1"));
    QCOMPARE(tab->model()->item(0, 4)->textAlignment(), Qt::AlignCenter);
}

// The store tracks 128 pages; on the last one there is no next page to offer.
void TestLogPage::lastTrackedPageHasNoNext()
{
    CLogInfoClient* tab = m_page->clientTab();
    setDay(tab, m_day);
    tab->subTypeCombo()->setCurrentIndex(10);
    tab->searchButton()->click();
    QCOMPARE(tab->model()->rowCount(), 128);
    // The result is handed straight to the slot, since searching up to this page would take 126 *
    // 128 = 16128 rows before it. Both calls differ only in the page index, so that alone turns
    // the next button off.
    tab->ongetQueryLogInfoNumResult(126, 128, 1, 128);
    QVERIFY(tab->nextButton()->isEnabled());
    tab->ongetQueryLogInfoNumResult(CSqlLogManager::kPageCount - 1, 128, 1, 128);
    QVERIFY(tab->previousButton()->isEnabled());
    QVERIFY(!tab->nextButton()->isEnabled());
}

void TestLogPage::deviceLogRowsAndTexts()
{
    CDevSim& sim = m_flow.sim();
    QCOMPARE(sim.Control("LOGCLEAR dev0").value(0), QStringLiteral("OK"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    // Each entry is a type, a detail, a third word and a time. The third word, System or admin,
    // gets no cell of its own in the rows expected below.
    const QStringList adds{"EventStop MotionDetect2 System " + today + "T08:00:01",
                           "TimeChanged x admin " + today + "T08:00:02",
                           "SaveConfig BlindDetect admin " + today + "T08:00:03",
                           "Record Timing,1 admin " + today + "T08:00:04",
                           "Mystery bob,something System " + today + "T08:00:05"};
    for (const QString& a : adds)
        QCOMPARE(sim.Control("LOGADD dev0 " + a).value(0), QStringLiteral("OK"));
    m_page->tabs()->setCurrentIndex(1);
    CLogInfoDevice* tab = m_page->deviceTab();
    tab->deviceCombo()->setCurrentIndex(tab->deviceCombo()->findData(m_flow.recorder()));
    tab->typeCombo()->setCurrentIndex(0);
    tab->beginEdit()->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    tab->endEdit()->setDateTime(QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    tab->searchButton()->click();
    QVERIFY(waitRows(tab, 5));
    // Type and detail together make the last cell: "Record" with "Timing,1" becomes
    // "[Record]Timing Record". A type the page does not know leaves the last two cells empty, and
    // the part of its detail before the comma, "bob", goes into the third cell.
    const QList<QStringList> expected{
        {"1", today + " 08:00:01", "", "AlarmEvent", "[Event Stop]Motion Detect2 Channel"},
        {"2", today + " 08:00:02", "", "SystemManager", "[Time Changed]Check Time"},
        {"3", today + " 08:00:03", "", "ConfigOperation", "[Save Config]Camera Masking"},
        {"4", today + " 08:00:04", "", "RecordOperation", "[Record]Timing Record"},
        {"5", today + " 08:00:05", "bob", "", ""}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            QCOMPARE(cell(tab->model(), r, c), expected[r][c]);
    // A short first page: no page report, both buttons stay off.
    QVERIFY(!tab->previousButton()->isEnabled());
    QVERIFY(!tab->nextButton()->isEnabled());
    QVERIFY(Save(PagePicture(m_page), "log_device_page"));
    // The refill on a tab change keeps the device and its rows.
    m_page->tabs()->setCurrentIndex(0);
    m_page->tabs()->setCurrentIndex(1);
    QCOMPARE(tab->deviceCombo()->currentData().toInt(), m_flow.recorder());
    QCOMPARE(tab->model()->rowCount(), 5);
    // Nothing in range: "No logs".
    ClearToast();
    tab->beginEdit()->setDateTime(QDateTime(QDate::currentDate().addDays(-5), QTime(0, 0, 0)));
    tab->endEdit()->setDateTime(QDateTime(QDate::currentDate().addDays(-5), QTime(1, 0, 0)));
    tab->searchButton()->click();
    // The toast comes only with the device's answer, so it is waited for before the row count is
    // read.
    QTRY_COMPARE_WITH_TIMEOUT(Toast(), QStringLiteral("No logs"), 15000);
    QCOMPARE(tab->model()->rowCount(), 0);
}

void TestLogPage::deviceLogPagesAndFilterFollow()
{
    CLogInfoDevice* tab = recorderWith300Entries();
    tab->searchButton()->click();
    // The click alone does not offer a next page; the button comes on once the device has
    // answered.
    QVERIFY(!tab->nextButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(tab->nextButton()->isEnabled(), 15000);
    QCOMPARE(tab->model()->rowCount(), 128);
    QVERIFY(!tab->previousButton()->isEnabled());
    // Another end time turns both off; the searched one brings the report back.
    const QDateTime end = tab->endEdit()->dateTime();
    tab->endEdit()->setDateTime(end.addSecs(60));
    QVERIFY(!tab->nextButton()->isEnabled());
    tab->endEdit()->setDateTime(end);
    QVERIFY(tab->nextButton()->isEnabled());
    tab->nextButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab->previousButton()->isEnabled(), 15000);
    QCOMPARE(tab->model()->rowCount(), 128);
    QCOMPARE(cell(tab->model(), 0, 0), QStringLiteral("1"));
    QVERIFY(tab->nextButton()->isEnabled());
    tab->nextButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(tab->previousButton()->isEnabled(), 15000);
    // 300 - 2 * 128 = 44 entries are left for the third page. That is short of 128, so there is no
    // next page.
    QVERIFY(waitRows(tab, 44));
    QVERIFY(!tab->nextButton()->isEnabled());
}

// A second search sent before the first one's rows came: only its own rows show.
void TestLogPage::answersOfAnEarlierQueryAreDropped()
{
    CLogInfoDevice* tab = recorderWith300Entries();
    tab->searchButton()->click();
    // No wait stands between the two searches, so the first one's answer is still due when the
    // second is sent. One in ten of 300 entries makes 30 rows; rows of the first search would
    // raise that count or show another type.
    tab->typeCombo()->setCurrentIndex(5);  // "RecordOperation": one entry in ten
    tab->searchButton()->click();
    QVERIFY(waitRows(tab, 30));
    for (int r = 0; r < 30; ++r)
        QCOMPARE(cell(tab->model(), r, 3), QStringLiteral("RecordOperation"));
    QCOMPARE(cell(tab->model(), 0, 0), QStringLiteral("1"));
    // 30 rows are a short page. A page report left over from the first search, with its 300
    // entries, would have turned this button on.
    QVERIFY(!tab->nextButton()->isEnabled());
}

QTEST_MAIN(TestLogPage)
#include "tst_logpage.moc"
