/*
 * Drives the batch upgrade page with mouse clicks and progress signals, then checks the rows of
 * the upgrade list, the toasts and the state of the upgrade button. The table test emits the
 * logic's progress signal itself; the batch test lets the simulator's devices cause it. One
 * ShellFlow, one file chooser and one upgrade list model serve the whole run and outlive the pages
 * built over them. A test that swaps the chooser or the logged-in user therefore puts the usual
 * one back before it ends.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "adminflow.h"
#include "cbatchupgradewidget.h"
#include "cdesktopseams.h"
#include "functionids.h"
#include "gallery.h"

namespace {

QStandardItemModel* Rows()
{
    return CModelManager::instance()->getModel(CModelManager::UpgradeList);
}

// Gives -1 when the list holds no such device. Several tests hand the result straight to item(),
// which returns null for row -1, so they ask for devices that initTestCase() has already seen
// connected.
int RowOf(int id)
{
    const QStandardItem* item = CModelManager::instance()->findDeviceItem(CModelManager::UpgradeList, id);
    return item ? item->row() : -1;
}

// What one row of the progress column showed, report by report.
struct Seen
{
    QString text;
    // The bar's value, read from Qt::UserRole of the same cell that shows the text. It counts ten
    // per percent: 45 percent is 450 and a full bar is 1000, while a failed upgrade shows as
    // -1000.
    int value;
};

}  // namespace

// The batch upgrade page over the real facade, the library's upgrade queue and the
// simulator's firmware upgrade.
class TestBatchUpgrade : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() first, then the tests in the order declared here, and
    // cleanupTestCase() last. The test that logs in a user without the upgrade right comes after
    // those that need the right.
    void initTestCase();
    void cleanupTestCase();
    void reportTable_data();
    void reportTable();
    void refusalsLeaveUpgradeEnabled();
    void batchRunsDeviceAfterDevice();
    void withoutTheDeviceManagersRightNothingStarts();

private:
    ShellFlow m_flow;
    int m_third = 0;
    QString m_firmware;
};

void TestBatchUpgrade::initTestCase()
{
    // A QVERIFY that fails in initTestCase() makes Qt Test skip all the tests, so none of them
    // runs without the connected site.
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    // The site's third camera is fresh from the factory: no password.
    m_third = m_flow.logic()->addDevice(0, 0, m_flow.sim().DeviceAddress(2), m_flow.sim().DevicePort(2), QString(),
                                        "admin", QString(), "Gate camera", 0);
    QVERIFY(m_third > 0);
    // A batch asks each device in turn: the third must be logged in before the batch reaches it.
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(0, m_third)
                                 && CModelManager::instance()->findDeviceItem(0, m_third)->data(CModelManager::RoleOnline).toInt() == 1,
                             20000);
    m_firmware = m_flow.filePath("fw.bin");
    QFile file(m_firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * 1024 * 1024, '\x5a'));  // several chunks: a rising bar
    file.close();
    // Answers the page's request for a file without opening a dialog. The function holds this and
    // reads m_firmware when it is called, so cleanupTestCase() replaces it with an empty one.
    CDesktopSeams::setFileChooser([this](const QString&, const QString&, const QString&) { return m_firmware; });
}

void TestBatchUpgrade::cleanupTestCase()
{
    CDesktopSeams::setFileChooser({});
    // The manager's pages go while the logic they listen to is still running; the flow stops after
    // them.
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestBatchUpgrade::reportTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("resultText");
    QTest::addColumn<QString>("toast");
    const QString before = "before";
    // The progress column is the percentage the signal carries, and value is what the bar must
    // hold afterwards: 12 becomes 120. "before" in the result column means that a running upgrade
    // leaves that cell alone.
    QTest::newRow("start") << 2 << 0 << 0 << "Start Upgrade" << 0 << before << "";
    QTest::newRow("downloading") << 3 << 12 << 0 << "Downloading" << 120 << before << "";
    QTest::newRow("send data") << 4 << 45 << 0 << "SendData" << 450 << before << "";
    QTest::newRow("upgrading") << 5 << 80 << 0 << "Upgrading" << 800 << before << "";
    QTest::newRow("success") << 1 << 100 << 0 << "Upgrade Success" << 1000 << "" << "Device:Gate camera Upgrade Success";
    // A failure puts -1000 into the bar whatever the progress was, here 30, and turns the result
    // code into text. A code without a text of its own falls back to the general one, as the next
    // row shows; its spelling has to match the page's exactly.
    QTest::newRow("failed") << 0 << 30 << -11805 << "Upgrade Failed" << -1000 << "Invalid Format"
                            << "Device:Gate camera Upgrade Failed";
    QTest::newRow("unknown code") << 0 << 0 << -4242 << "Upgrade Failed" << -1000 << "Unkown error"
                                  << "Device:Gate camera Upgrade Failed";
    // A state the page does not handle must leave the seeded cells, "old", 7 and "before", as they
    // were and raise no toast.
    QTest::newRow("other state") << 9 << 50 << 0 << "old" << 7 << before << "";
}

void TestBatchUpgrade::reportTable()
{
    QFETCH(int, state);
    QFETCH(int, progress);
    QFETCH(int, result);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, resultText);
    QFETCH(QString, toast);
    CBatchUpgradeWidget page;
    const int row = RowOf(m_third);
    QVERIFY(row >= 0);
    // Seeded with values that differ from the expected ones, so a cell the page failed to write,
    // or wrote without need, shows up in the comparisons.
    Rows()->setData(Rows()->index(row, 5), "old");
    Rows()->setData(Rows()->index(row, 5), 7, Qt::UserRole);
    Rows()->setData(Rows()->index(row, 6), "before");
    ClearToast();
    // Sent without any upgrade running. The arguments are the device, two more numbers, then
    // progress, state and result. The comparisons follow at once, so the page has to handle the
    // signal within the emit.
    emit m_flow.logic()->updateDeviceBatchUpgradeProgress(m_third, 0, 2, progress, state, result);
    QCOMPARE(Rows()->index(row, 5).data().toString(), text);
    QCOMPARE(Rows()->index(row, 5).data(Qt::UserRole).toInt(), value);
    QCOMPARE(Rows()->index(row, 6).data().toString(), resultText);
    QCOMPARE(Toast(), toast);
}

void TestBatchUpgrade::refusalsLeaveUpgradeEnabled()
{
    CBatchUpgradeWidget page;
    ClearToast();
    QTest::mouseClick(page.upgradeButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Please select one upgrade file"));

    QTest::mouseClick(page.browseButton(), Qt::LeftButton);
    QCOMPARE(page.pathEdit()->text(), m_firmware);
    // Ticked before it is unticked: a check box that is already clear would emit no change, and
    // rows ticked earlier would stay ticked.
    page.selectAllBox()->setChecked(true);
    page.selectAllBox()->setChecked(false);
    for (int r = 0; r < Rows()->rowCount(); ++r)
        QCOMPARE(Rows()->item(r, 0)->checkState(), Qt::Unchecked);
    QTest::mouseClick(page.upgradeButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Please select one device"));
    QVERIFY(page.upgradeButton()->isEnabled());

    // 256 characters pass the page, yet their 766 bytes do not fit the library's request.
    const QString longPath = "/" + QString::fromUtf8("\xe2\x82\xac").repeated(255);
    // One character more than longPath: 257 characters are refused by the page itself, while the
    // 256 of longPath (1 + 255) get through to the library.
    const QString tooLong = longPath + "q";
    CDesktopSeams::setFileChooser([&](const QString&, const QString&, const QString&) { return tooLong; });
    QTest::mouseClick(page.browseButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("The upgrade file path is too long!"));
    // The refused path does not replace the file chosen before.
    QCOMPARE(page.pathEdit()->text(), m_firmware);
    CDesktopSeams::setFileChooser([&](const QString&, const QString&, const QString&) { return longPath; });
    QTest::mouseClick(page.browseButton(), Qt::LeftButton);
    QCOMPARE(page.pathEdit()->text(), longPath);
    Rows()->item(RowOf(m_third), 0)->setCheckState(Qt::Checked);
    ClearToast();
    QTest::mouseClick(page.upgradeButton(), Qt::LeftButton);
    QCOMPARE(Toast(), CGlobalLogic::errorString(-1));
    QVERIFY(page.upgradeButton()->isEnabled());
    // The tick lives in the shared model, not in this page. Left on, it would still be there for
    // the next test, which compares the page's device list exactly. The chooser goes back too, as
    // the current one refers to a local string.
    Rows()->item(RowOf(m_third), 0)->setCheckState(Qt::Unchecked);
    CDesktopSeams::setFileChooser([this](const QString&, const QString&, const QString&) { return m_firmware; });
}

void TestBatchUpgrade::batchRunsDeviceAfterDevice()
{
    RegisterAdminPages();
    auto* page = qobject_cast<CBatchUpgradeWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::BatchUpgrade));
    QVERIFY(page);
    page->resize(1100, 420);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    QTest::mouseClick(page->browseButton(), Qt::LeftButton);
    // The camera refuses the file with the device's code; the others take it to the end.
    QCOMPARE(m_flow.sim().Control("FAULT dev1 upgrade fail code=-11805").value(0), QString("OK"));
    // The expected running order. The camera, whose upgrade is made to fail, stands in the middle,
    // so the third device also proves that a failure does not end the batch.
    const QList<int> order{m_flow.recorder(), m_flow.camera(), m_third};
    for (int id : order)
        Rows()->item(RowOf(id), 0)->setCheckState(Qt::Checked);

    QMap<int, QList<Seen>> seen;
    QList<int> reported;
    connect(m_flow.logic(), &CGlobalLogic::updateDeviceBatchUpgradeProgress, page,
            [&](long device, long, int, int, int, int) {
                // The report that closes the batch carries device -1 and belongs to no row.
                if (device < 0)
                    return;
                // Runs after the page's own slot: what the row shows now.
                const int row = RowOf(int(device));
                seen[int(device)].append({Rows()->index(row, 5).data().toString(),
                                          Rows()->index(row, 5).data(Qt::UserRole).toInt()});
                // Notes a device only when it differs from the one before: reports for A, A, B, C
                // give A, B, C. Two upgrades running at once would give A, B, A and fail the
                // comparison with the order.
                if (reported.isEmpty() || reported.last() != device)
                    reported << int(device);
            });
    QSignalSpy progress(m_flow.logic(), &CGlobalLogic::updateDeviceBatchUpgradeProgress);
    QTest::mouseClick(page->upgradeButton(), Qt::LeftButton);
    QCOMPARE(page->deviceIds(), order);
    QVERIFY(!page->upgradeButton()->isEnabled());
    // Writes the reports as device:progress:state:result, such as 3:45:4:0, for the message shown
    // when the wait below times out.
    auto reports = [&progress] {
        QStringList out;
        for (const QVariantList& r : progress)
            out << QStringLiteral("%1:%2:%3:%4").arg(r[0].toInt()).arg(r[3].toInt()).arg(r[4].toInt()).arg(r[5].toInt());
        return out.join(' ');
    };
    // Once the third device has reported twice, the other two have had their turn, so the picture
    // shows a finished, a failed and a running row together.
    QTRY_VERIFY2_WITH_TIMEOUT(seen.value(m_third).size() >= 2, qPrintable(reports()), 30000);
    QVERIFY(Save(Picture(page), "CBatchUpgradeWidget"));
    QTRY_VERIFY_WITH_TIMEOUT(page->upgradeButton()->isEnabled(), 60000);
    QCOMPARE(progress.last().first().toInt(), -1);
    for (const QVariantList& report : progress)
        QCOMPARE(report.at(2).toInt(), 2);

    QCOMPARE(reported, order);
    for (int id : {m_flow.recorder(), m_third}) {
        const QList<Seen>& rows = seen.value(id);
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.first().text, QString("Start Upgrade"));
        QList<int> sending;
        for (const Seen& s : rows)
            if (s.text == "SendData")
                sending << s.value;
        // The simulator reports the data sent as it arrives; the bar ends full.
        QVERIFY(!sending.isEmpty());
        // Equal neighbours pass, since two reports may carry the same percentage; a bar that moves
        // back does not.
        QVERIFY(std::is_sorted(sending.begin(), sending.end()));
        QCOMPARE(sending.last(), 1000);
        QVERIFY(std::any_of(rows.begin(), rows.end(), [](const Seen& s) { return s.text == "Upgrading"; }));
        QCOMPARE(rows.last().text, QString("Upgrade Success"));
        QCOMPARE(Rows()->index(RowOf(id), 6).data().toString(), QString());
    }
    const int failed = RowOf(m_flow.camera());
    QCOMPARE(Rows()->index(failed, 5).data().toString(), QString("Upgrade Failed"));
    QCOMPARE(Rows()->index(failed, 5).data(Qt::UserRole).toInt(), -1000);
    QCOMPARE(Rows()->index(failed, 6).data().toString(), QString("Invalid Format"));
    m_flow.sim().Control("FAULT dev1 off");
    QVERIFY(Save(Picture(page), "CBatchUpgradeWidget_done"));
}

// The page made for one user stays when another logs in: its actions ask each time.
void TestBatchUpgrade::withoutTheDeviceManagersRightNothingStarts()
{
    CBatchUpgradeWidget page;
    // The mask is 0xFFEF: sixteen bits set except bit 4. The check of right 37 below confirms that
    // this user lacks it.
    QVERIFY(m_flow.logic()->addUser(QStringLiteral("guard"), QStringLiteral("Guard-pass-1"), 0xFFFF & ~(1 << 4)) > 0);
    QCOMPARE(m_flow.logic()->userLogin(QStringLiteral("guard"), QStringLiteral("Guard-pass-1"), 0, QString()), 1);
    QVERIFY(!CFuncWidgetManager::checkPower(37));
    ClearToast();
    QTest::mouseClick(page.browseButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("No Power!"));
    QVERIFY(page.pathEdit()->text().isEmpty());
    // Set directly because browsing was refused. With a path and a ticked device in place, the
    // missing right is the one reason left for the refusal.
    page.pathEdit()->setText(m_firmware);
    Rows()->item(RowOf(m_third), 0)->setCheckState(Qt::Checked);
    QSignalSpy progress(m_flow.logic(), &CGlobalLogic::updateDeviceBatchUpgradeProgress);
    ClearToast();
    QTest::mouseClick(page.upgradeButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("No Power!"));
    QVERIFY(page.upgradeButton()->isEnabled());
    // Keeps the event loop turning for a moment, so a report from an upgrade started by mistake
    // would still reach the spy.
    QTest::qWait(300);
    QCOMPARE(progress.size(), 0);
    Rows()->item(RowOf(m_third), 0)->setCheckState(Qt::Unchecked);
    QVERIFY(corekit::LogIn(m_flow.logic()));
    QVERIFY(CFuncWidgetManager::checkPower(37));
}

QTEST_MAIN(TestBatchUpgrade)
#include "tst_batchupgrade.moc"
