/*
 * Drives the tool manager container and its three tabs as a user would, against a device whose
 * records, faults and delays are set through ConfigFlow. A case typically stores the record it
 * needs, opens a tab, clicks, and then compares toasts, emitted signals, stored records or files
 * on disk. One flow serves the whole run: init binds device 0 again, and cleanup takes faults off,
 * waits for outstanding answers and resets the device. The folder and file choosers return two
 * members, so a case sets the wanted path before it clicks. Cases in which the device restarts
 * wait for its link to drop and return, since the next case talks to the same device.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "answerbox.h"
#include "cdesktopseams.h"
#include "cmessagebox.h"
#include "configflow.h"
#include "cothertoolfunctionconfig.h"
#include "cresumedefaultconfig.h"
#include "ctoolmanagerconfig.h"
#include "cusermanagerconfig.h"
#include "functionids.h"
#include "systempages.h"

using namespace DeviceConfig;

namespace {

// The upgrade part of the maintenance record as the device keeps it: record offsets less 96.
QByteArray UpgradeInfo(const QString& hardware, int y, int m, int d, int online, int enable, int newVersion,
                       const QString& name, const QString& date)
{
    // The record starts zero-filled and each replace swaps as many bytes as it puts in, so nothing
    // after it moves: "HW1" overwrites bytes 0 to 2 and byte 3 stays a terminating zero. The
    // caller keeps texts within their fields; the hardware text has 64 bytes before the year, and
    // the name has 128 before the date at 236.
    QByteArray r(kUpgradeInfoSize, '\0');
    r.replace(0, hardware.size(), hardware.toLatin1());
    r.replace(64, 4, I32Bytes(y));
    r.replace(68, 4, I32Bytes(m));
    r.replace(72, 4, I32Bytes(d));
    r.replace(96, 4, I32Bytes(online));
    // A single byte, unlike its neighbours: bytes 101 to 103 stay zero and the next number starts
    // at 104.
    r[100] = char(enable);
    r.replace(104, 4, I32Bytes(newVersion));
    r.replace(108, name.size(), name.toLatin1());
    r.replace(236, date.size(), date.toLatin1());
    return r;
}

// A button of the container itself, not one of a page or dialog inside it.
QAbstractButton* Own(QWidget* tools, const char* formName)
{
    // An empty name matches buttons of whatever objectName, so the choice rests on the formName
    // property. With no match the result is null.
    for (QAbstractButton* b : tools->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->property("formName").toString() == QLatin1String(formName))
            return b;
    return nullptr;
}

QStringList CfgFiles(const QString& folder)
{
    // Sorted by name, so the list does not depend on the order of the file system. A folder that
    // does not exist gives an empty list.
    return QDir(folder).entryList({"*.cfg"}, QDir::Files, QDir::Name);
}

// Whether a spy on the link status signal (device, status) has seen the device go down
// and come back after.
bool SeenBack(const QSignalSpy& links, long device)
{
    // Status 1 means the link is up. A 1 counts as "back" after another status has been seen, so
    // the reports 1, 0, 1 give true at the third, while a lone 1 from before the restart gives
    // false.
    bool dropped = false;
    for (const QList<QVariant>& report : links) {
        // The spy hears the reports of other devices too; their drops must not count for this one.
        if (report[0].toLongLong() != device)
            continue;
        if (report[1].toInt() != 1)
            dropped = true;
        else if (dropped)
            return true;
    }
    return false;
}

}  // namespace

// Qt Test runs the private slots as cases: initTestCase and cleanupTestCase once, init and cleanup
// around each case and each data row, and a slot ending in _data to supply the rows. The helpers
// further down are plain private methods, so they are not taken for cases.
class TestToolManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterSystemConfigPages();
        QVERIFY(m_flow.start());
        QVERIFY(m_folder.isValid());
        // The hooks read the members when a chooser is asked for, not now, so a case can change
        // the path between two clicks.
        CDesktopSeams::setFolderChooser([this](const QString&, const QString&) { return m_chosenFolder; });
        CDesktopSeams::setFileChooser([this](const QString&, const QString&, const QString&) { return m_chosenFile; });
    }
    void cleanupTestCase()
    {
        // The chooser hooks hold a pointer to this object, so they are taken out before it goes.
        CDesktopSeams::setFolderChooser({});
        CDesktopSeams::setFileChooser({});
        CMessageBox::setAnswerHook({});
        m_flow.stop();
    }
    void init()
    {
        // Some cases end with device 1 bound, so the binding is made afresh here instead of being
        // trusted to the case before.
        QVERIFY(m_flow.bind(0, 0));
        // Cases point this at a temporary folder of their own, which is deleted when they return.
        // m_chosenFile is not reset, so a case that clicks Import or Browse sets it first.
        m_chosenFolder = m_folder.path();
    }
    void cleanup()
    {
        // Qt Test calls this also after a failed check, which leaves the case early. The hook goes
        // first because the cases' lambdas refer to local variables that no longer exist by now.
        CMessageBox::setAnswerHook({});
        m_flow.control(QStringLiteral("FAULT 0 off"));
        m_flow.control(QStringLiteral("SAVEDELAY 0 0"));
        // No answer of this case reaches the next one.
        QVERIFY(m_flow.settled());
        // Comes after the wait for outstanding answers, so a save still on its way cannot write
        // into records that were just reset.
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.host()->onReturnMainPanel();
    }

    void containerOpensOnRestoreAndCancelSendsNothing();
    void relayReachesUserPageWhateverTab();
    void restoreOffered_data();
    void restoreOffered();
    void allDefaultAsksAndSendsOfferedGroups_data();
    void allDefaultAsksAndSendsOfferedGroups();
    void allDefaultFollowsCategories();
    void maintenanceOnlineRow_data();
    void maintenanceOnlineRow();
    void maintenanceBoardCheck();
    void maintenanceDaysAndSave();
    void exportNames_data();
    void exportNames();
    void exportWritesNewFiles();
    void exportFailures_data();
    void exportFailures();
    void exportHeldWhileOutstanding();
    void importRoundTripReboots();
    void importReadsAtMost64k();
    void importResultOfAnotherImportIgnored();
    void importEndedByTheQueueToldOnce();
    void importEndsForItsDevice_data();
    void importEndsForItsDevice();
    void localUpgradeRefusalsAndProgress();
    void onlineUpgradeSendsOfferedEntry();

private:
    // Opens the container, selects the tab and waits up to 30 seconds for that tab's page to
    // become enabled, which the cases take as the sign that its record has been read. Gives null
    // if the container does not open or the page stays disabled, so callers check the result
    // before using it.
    CToolManagerConfig* openTools(int tab)
    {
        auto* tools = m_flow.open<CToolManagerConfig>(ConfigFunctionId::ToolManager);
        if (!tools)
            return nullptr;
        tools->tabs()->setCurrentIndex(tab);
        auto* page = qobject_cast<CConfigPageBase*>(tools->tabs()->currentWidget());
        return QTest::qWaitFor([&] { return page->isEnabled(); }, 30000) ? tools : nullptr;
    }
    // Index 2 is the "Other Function" tab. The null of openTools is passed on to the caller.
    COtherToolFunctionConfig* openMaintenance()
    {
        CToolManagerConfig* tools = openTools(2);
        return tools ? tools->otherFunctionPage() : nullptr;
    }
    int reboots()
    {
        // Takes the number out of the device's state line, "reboots=3" giving 3; without a match
        // the capture is empty and the result is 0. Callers compare with a count taken before the
        // action, because earlier cases restart the device as well.
        const QString state = m_flow.control(QStringLiteral("STATE 0")).value(0);
        return QRegularExpression("reboots=(\\d+)").match(state).captured(1).toInt();
    }
    // The configuration the page exports into the folder: its file, or an empty path.
    QString exported(COtherToolFunctionConfig* page, const QString& folder)
    {
        m_chosenFolder = folder;
        ClearToast();
        QTest::mouseClick(Child<QToolButton>(page, "toolButtonExportConfig"), Qt::LeftButton);
        // The folder is listed once the success toast has been seen. Exactly one file must be
        // there, so the caller passes a folder without earlier .cfg files; with two, the new one
        // could not be told apart and the path is empty.
        const QStringList files = ConfigFlow::waitToast("Export Config Success!") ? CfgFiles(folder) : QStringList();
        return files.size() == 1 ? QDir(folder).filePath(files.first()) : QString();
    }
    bool sentSet(uint32_t command)
    {
        // Looks through what the device has received since the last CLEAR. The space after the
        // number ends it, so a search for command 12 does not match 120.
        for (const QString& line : m_flow.control(QStringLiteral("SENT 0")))
            if (line.startsWith(QStringLiteral("ConfigSet command=%1 ").arg(command)))
                return true;
        return false;
    }

    // Shared by the whole run: started in initTestCase, stopped in cleanupTestCase.
    ConfigFlow m_flow;
    // The default export folder, for cases that set none of their own. Qt deletes it with this
    // object.
    QTemporaryDir m_folder;
    QString m_chosenFolder;
    QString m_chosenFile;
};

void TestToolManager::containerOpensOnRestoreAndCancelSendsNothing()
{
    // The first opening leaves the user tab current on purpose: the second one must start on tab 0
    // nevertheless.
    CToolManagerConfig* tools = openTools(1);
    QVERIFY(tools);
    m_flow.host()->onReturnMainPanel();
    // Cleared after the first opening, which did read the user record; that request would
    // otherwise fail the search of the log below.
    m_flow.control(QStringLiteral("CLEAR 0"));
    tools = m_flow.open<CToolManagerConfig>(ConfigFunctionId::ToolManager);
    QVERIFY(tools);
    QCOMPARE(tools->tabs()->currentIndex(), 0);
    // Only the first tab's record is read: the tab left current is not asked again.
    QVERIFY(QTest::qWaitFor([&] { return tools->resumeDefaultPage()->isEnabled(); }, 30000));
    QVERIFY(tools->userManagerPage()->isHidden() || !tools->userManagerPage()->isVisible());
    for (const QString& line : m_flow.control(QStringLiteral("SENT 0")))
        QVERIFY2(!line.startsWith(QStringLiteral("ConfigGet command=%1 ").arg(kCmdUserManager)), qPrintable(line));
    QCOMPARE(tools->tabs()->tabText(0), QString("Resume Default"));
    QCOMPARE(tools->tabs()->tabText(1), QString("User Manager"));
    QCOMPARE(tools->tabs()->tabText(2), QString("Other Function"));
    QVERIFY(QTest::qWaitFor([&] { return tools->resumeDefaultPage()->isEnabled(); }, 30000));
    ConfigFlow::picture(tools, "tool-resume-default");

    // Apply and OK on the user tab send nothing; Cancel on any tab neither.
    m_flow.control(QStringLiteral("CLEAR 0"));
    // This time the user tab is selected, so its read is expected, and the check at the end looks
    // for saves alone.
    tools->tabs()->setCurrentIndex(1);
    QVERIFY(QTest::qWaitFor([&] { return tools->userManagerPage()->isEnabled(); }, 30000));
    QTest::mouseClick(Own(tools, "toolButtonApply"), Qt::LeftButton);
    QTest::mouseClick(Own(tools, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
    // OK has closed the container, so it is opened again to try Cancel, now from the third tab.
    tools = openTools(2);
    QTest::mouseClick(Own(tools, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
    QTest::qWait(200);  // a save would have reached the device by now
    // The log was last cleared before the clicks on Apply and OK, so this covers both of them and
    // Cancel, for the records of the three tabs.
    QVERIFY(!sentSet(kCmdUserManager) && !sentSet(kCmdAutoMaintain) && !sentSet(kCmdDefaults));
}

void TestToolManager::relayReachesUserPageWhateverTab()
{
    // The third tab is current, so the user page is in the background when the result arrives and
    // has to report it all the same.
    CToolManagerConfig* tools = openTools(2);
    QVERIFY(tools);
    ClearToast();
    // The last argument, 0, is the failed outcome. The toast is read straight after the emit
    // without waiting, so it must have been shown by the time the emit returns.
    emit m_flow.host()->updateUserManagerResult(m_flow.deviceId(0), 0, ConfigType::kDeleteUser, 0);
    QCOMPARE(Toast(), QString("Delete User Failed!"));
}

void TestToolManager::restoreOffered_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("all offered") << QByteArray("\x01\x01\x01", 3) << QStringList();
    // The names are listed in sorted order because the case sorts what it finds before comparing.
    QTest::newRow("none offered") << QByteArray(3, '\0')
                                  << QStringList{"checkBoxCameraPara", "checkBoxCommConfig", "checkBoxEncodeConfig"};
    // The length has to be given: without it the array would end at the first zero byte and hold
    // one byte instead of three. Byte 1 stands for the camera group.
    QTest::newRow("camera only missing") << QByteArray("\x01\x00\x01", 3) << QStringList{"checkBoxCameraPara"};
}

void TestToolManager::restoreOffered()
{
    QFETCH(QByteArray, offered);
    QFETCH(QStringList, hidden);
    // Stored before the tab opens, since the page decides which boxes to show from the record it
    // reads then.
    QVERIFY(m_flow.setStored(0, kCmdDefaults, -1, 0, offered));
    CToolManagerConfig* tools = openTools(0);
    QVERIFY(tools);
    QStringList seen;
    for (QCheckBox* box : tools->resumeDefaultPage()->findChildren<QCheckBox*>()) {
        QVERIFY(!box->isChecked());
        // isHidden tells whether the box itself was hidden. isVisible would also be false for a
        // box whose parent is not on screen.
        if (box->isHidden())
            seen << box->objectName();
    }
    seen.sort();
    QCOMPARE(seen, hidden);
}

void TestToolManager::allDefaultAsksAndSendsOfferedGroups_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QByteArray>("sent");  // bytes 3 to 12, empty when nothing goes out
    // Ten categories, one byte each. "All Default" itself has no byte of its own.
    QTest::newRow("all offered, yes") << QByteArray("\x01\x01\x01", 3) << "Yes" << QByteArray(10, '\x01');
    // Hidden groups are never asked of the device, although "All Default" ticks them.
    QTest::newRow("encode and camera missing")
        << QByteArray("\x01\x00\x00", 3) << "Yes" << QByteArray("\x01\x00\x01\x01\x01\x01\x01\x01\x01\x00", 10);
    // The empty array makes the case end once it has seen the question and no save.
    QTest::newRow("answered no") << QByteArray("\x01\x01\x01", 3) << "No" << QByteArray();
}

void TestToolManager::allDefaultAsksAndSendsOfferedGroups()
{
    QFETCH(QByteArray, offered);
    QFETCH(QString, answer);
    QFETCH(QByteArray, sent);
    // Makes up the whole 14-byte record: 3 bytes of offered groups, 10 of choices and a last byte
    // 0x5a. That last byte is a marker which the page has to send back unchanged.
    QVERIFY(m_flow.setStored(0, kCmdDefaults, -1, 0, offered + QByteArray(10, '\0') + "\x5a"));
    // 4800 and 77 differ from the defaults 9600 and 10 expected at the end, so a restore that did
    // nothing would be noticed.
    QVERIFY(m_flow.setStored(0, kCmdUart, -1, 48, I32Bytes(4800)));
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, 8732, I32Bytes(77)));
    CToolManagerConfig* tools = openTools(0);
    QVERIFY(tools);
    CResumeDefaultConfig* page = tools->resumeDefaultPage();
    auto* all = Child<QCheckBox>(page, "checkBoxAllDefault");
    // Ticks the boxes through the page's own handling. The loop below includes hidden boxes, which
    // are ticked too although their groups are not sent.
    all->click();
    for (QCheckBox* box : page->findChildren<QCheckBox*>())
        QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
    // Turns the row name into a file name: "all offered, yes" becomes "all-offered-yes".
    ConfigFlow::picture(page, "tool-resume-all-default-" + QString(QTest::currentDataTag()).replace(' ', '-').remove(','));

    QStringList asked;
    CMessageBox::setAnswerHook([&](const QString& title, const QString& text, const QStringList& buttons) {
        asked << title << text;
        // Answers by the button's text, so the case does not depend on the order of the buttons.
        return buttons.indexOf(answer);
    });
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    ClearToast();
    QTest::mouseClick(Own(tools, "toolButtonApply"), Qt::LeftButton);
    QCOMPARE(asked.value(0), QString("Prompt"));
    if (sent.isEmpty()) {
        QCOMPARE(saves.count(), 0);
        return;
    }
    QCOMPARE(saves.count(), 1);
    // The spy keeps just the pointer that the signal carried, so the bytes are copied here, before
    // the wait for the toast runs further events.
    const QByteArray record(saves[0][1].value<char*>(), 14);
    QCOMPARE(record.mid(0, 3), offered);
    QCOMPARE(record.mid(3, 10), sent);
    QCOMPARE(record[13], '\x5a');
    QVERIFY(ConfigFlow::waitToast(" Save Config Success"));
    // General Config went back to the defaults; Alarm Config (the serial line) too.
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), 8732), 10);
    QCOMPARE(I32(m_flow.stored(0, kCmdUart, -1), 48), 9600);
}

void TestToolManager::allDefaultFollowsCategories()
{
    // The zero in byte 1 hides the camera box, leaving nine categories that a user can reach.
    QVERIFY(m_flow.setStored(0, kCmdDefaults, -1, 0, QByteArray("\x01\x00\x01", 3)));
    CToolManagerConfig* tools = openTools(0);
    QVERIFY(tools);
    CResumeDefaultConfig* page = tools->resumeDefaultPage();
    auto* all = Child<QCheckBox>(page, "checkBoxAllDefault");
    QList<QCheckBox*> categories = page->findChildren<QCheckBox*>();
    categories.removeOne(all);
    // "All Default" was taken out of the list first, so eleven boxes in total are expected on the
    // page.
    QCOMPARE(categories.size(), 10);
    // With the hidden camera box unticked, ticking the other nine leaves "All Default" off.
    for (QCheckBox* box : categories)
        if (!box->isHidden())
            box->setChecked(true);
    QVERIFY(!all->isChecked());
    // The hidden box still counts: with nine ticked "All Default" stays off, and the tenth turns
    // it on. The box cannot be clicked while hidden, so it is set from code.
    Child<QCheckBox>(page, "checkBoxCameraPara")->setChecked(true);
    QVERIFY(all->isChecked());
    Child<QCheckBox>(page, "checkBoxNetService")->setChecked(false);
    QVERIFY(!all->isChecked());
    Child<QCheckBox>(page, "checkBoxNetService")->setChecked(true);
    QVERIFY(all->isChecked());

    // No box ticked: bytes 3 to 12 all zero, and no question.
    all->click();
    // One click on a ticked "All Default" clears the categories along with it, which gives the
    // empty choice needed here.
    QVERIFY(!all->isChecked());
    bool asked = false;
    // The comma expression notes that a question came and still returns 1 as the answer, so an
    // unexpected question fails the check below instead of blocking the run.
    CMessageBox::setAnswerHook([&](const QString&, const QString&, const QStringList&) { return asked = true, 1; });
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QTest::mouseClick(Own(tools, "toolButtonOK"), Qt::LeftButton);
    QVERIFY(!asked);
    // Having nothing ticked suppresses the question but not the save: a record still goes out, and
    // OK still returns to the main panel.
    QCOMPARE(saves.count(), 1);
    // Skips the 3 bytes of offered groups to reach the ten choices.
    QCOMPARE(QByteArray(saves[0][1].value<char*>() + 3, 10), QByteArray(10, '\0'));
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
}

void TestToolManager::maintenanceOnlineRow_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<bool>("rowShown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("button");
    // The first date is that of the running build, the last one that of the offered version. Equal
    // days mean nothing newer, so the button stays hidden although the record says there is a new
    // version.
    QTest::newRow("offered the same day")
        << UpgradeInfo("HW1", 2024, 6, 1, 1, 1, 1, "NVR_V4.3.0.2.R", "2024-06-01") << true << "Online Version New" << false;
    // One day later is enough to offer it. The label drops "NVR_" and starts at the version,
    // "V4.3.0.2.R"; the next row has no such part and shows its name in full.
    QTest::newRow("offered a day later")
        << UpgradeInfo("HW1", 2024, 6, 1, 1, 1, 1, "NVR_V4.3.0.2.R", "2024-06-02") << true << "V4.3.0.2.R" << true;
    QTest::newRow("name without a version mark")
        << UpgradeInfo("HW1", 2024, 6, 1, 1, 1, 1, "NVR-4302", "2025-01-01") << true << "NVR-4302" << true;
    QTest::newRow("nothing new") << UpgradeInfo("HW1", 2024, 6, 1, 1, 1, 0, "", "") << true << "Online Version New"
                                 << false;
    // Being out of reach wins over the offer: the date is years later, yet the label reports the
    // failure and there is no button.
    QTest::newRow("service out of reach")
        << UpgradeInfo("HW1", 2024, 6, 1, 0, 1, 1, "NVR_V9", "2030-01-01") << true << "Online Failed" << false;
    // With the enable byte at 0 the row disappears, whatever else the record offers.
    QTest::newRow("online upgrade off") << UpgradeInfo("HW1", 2024, 6, 1, 1, 0, 1, "NVR_V9", "2030-01-01") << false
                                        << "" << false;
}

void TestToolManager::maintenanceOnlineRow()
{
    QFETCH(QByteArray, info);
    QFETCH(bool, rowShown);
    QFETCH(QString, label);
    QFETCH(bool, button);
    QVERIFY(m_flow.setStored(0, kCmdUpgradeInfo, -1, 0, info));
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    auto* version = Child<QLabel>(page, "labelOnlineUpgradeVersion");
    QCOMPARE(!version->isHidden(), rowShown);
    QCOMPARE(!Child<QLabel>(page, "labelUpgradeOnlineUpgrade")->isHidden(), rowShown);
    // The last row gives no text, so the label is compared just when the row is shown.
    if (rowShown)
        QCOMPARE(version->text(), label);
    QCOMPARE(!Child<QToolButton>(page, "toolButtonOnlineUpgrade")->isHidden(), button);
    if (QByteArray(QTest::currentDataTag()) == "offered a day later")
        ConfigFlow::picture(page, "tool-maintenance");
}

void TestToolManager::maintenanceBoardCheck()
{
    // The board name stands in the middle of a longer hardware text, so the page has to search for
    // it instead of comparing the whole. Together with the build date 2014-09-26 it hides the
    // local upgrade controls.
    QVERIFY(m_flow.setStored(0, kCmdUpgradeInfo, -1, 0,
                             UpgradeInfo("X_HI3518E_72K04Q_T81_Y", 2014, 9, 26, 1, 1, 0, "", "")));
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    QVERIFY(Child<QGroupBox>(page, "groupBoxUpgrade")->isHidden());
    QVERIFY(Child<QLineEdit>(page, "lineEditFilePath")->isHidden());
    // Another device, or the same board of another build, shows it again.
    QVERIFY(m_flow.bind(1, 0));
    page = openMaintenance();
    QVERIFY(page);
    QVERIFY(!Child<QGroupBox>(page, "groupBoxUpgrade")->isHidden());
    QVERIFY(!Child<QLineEdit>(page, "lineEditFilePath")->isHidden());
}

void TestToolManager::maintenanceDaysAndSave()
{
    QByteArray maintain(kAutoMaintainSize, '\0');
    // Fills the record with values from 0x40 to 0x71, none of them zero, so a byte the page clears
    // or fails to carry over shows up in the comparison after the save.
    for (int i = 0; i < maintain.size(); ++i)
        maintain[i] = char(0x40 + i % 50);
    maintain.replace(4, 4, I32Bytes(0));    // never
    maintain.replace(8, 4, I32Bytes(5));    // 05:00
    maintain.replace(12, 4, I32Bytes(300)); // beyond the field
    maintain[0] = 1;
    maintain[16] = 1;
    // The tick for automatic upgrade: 0 here, and 1 once the box has been ticked and saved.
    maintain[84] = 0;
    QVERIFY(m_flow.setStored(0, kCmdAutoMaintain, -1, 0, maintain));
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    auto* day = Child<QComboBox>(page, "comboBoxAutoReboot");
    auto* hour = Child<QComboBox>(page, "comboBoxAtTime");
    auto* deleting = Child<QComboBox>(page, "comboBoxAutoDelete");
    auto* days = Child<QLineEdit>(page, "lineEditDaysAgo");
    auto* autoUpgrade = Child<QCheckBox>(page, "checkBoxAutoUpgrade");
    QCOMPARE(day->currentText(), QString("Never"));
    // The hour is hidden for "Never" but still loaded, which is what lets the save keep it.
    QVERIFY(hour->isHidden() && Child<QLabel>(page, "labelAt")->isHidden());
    QCOMPARE(hour->currentText(), QString("05:00"));
    // Index 0 is "DeleteNever"; a number of days other than 0 selects index 1 and shows the field.
    QCOMPARE(deleting->currentIndex(), 1);
    // 300 is brought down to the limit on loading, before anything is typed.
    QCOMPARE(days->text(), QString("255"));
    QVERIFY(!autoUpgrade->isHidden() && !autoUpgrade->isChecked());

    // Typing 0 or clearing the field gives 1, typing beyond 255 gives 255.
    days->clear();
    QCOMPARE(days->text(), QString("1"));
    days->selectAll();
    QTest::keyClicks(days, "0");
    QCOMPARE(days->text(), QString("1"));
    days->selectAll();
    // Typed key by key over the selection: 2 and 25 are accepted, and the third key makes 256,
    // which is cut to 255.
    QTest::keyClicks(days, "256");
    QCOMPARE(days->text(), QString("255"));
    autoUpgrade->setChecked(true);
    ClearToast();
    // Apply belongs to the container and not to the page, so the container is fetched from the
    // host.
    CToolManagerConfig* tools = qobject_cast<CToolManagerConfig*>(m_flow.host()->page(ConfigFunctionId::ToolManager));
    QTest::mouseClick(Own(tools, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Auto Maintain Save Config Success"));
    QByteArray stored = m_flow.stored(0, kCmdAutoMaintain, -1);
    // 300 is stored low byte first as 2C 01 and 255 as FF 00, so bytes 12 and 13 both change; byte
    // 84 is the new tick. The rest of the record must come back as it was read.
    QCOMPARE(ConfigFlow::diff(stored, maintain), (QList<int>{12, 13, 84}));
    QCOMPARE(I32(stored, 8), 5);  // the hour of a "Never" is kept
    QCOMPARE(I32(stored, 12), 255);
    QCOMPARE(stored[84], '\x01');

    // "DeleteNever" saves 0 whatever the hidden field holds; the days field goes with it.
    deleting->setCurrentIndex(0);
    QVERIFY(days->isHidden());
    // The index is also the number stored: 3 is expected at offset 4 below, and 0 is "Never".
    day->setCurrentIndex(3);
    QVERIFY(!hour->isHidden());
    ClearToast();
    QTest::mouseClick(Own(tools, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Auto Maintain Save Config Success"));
    stored = m_flow.stored(0, kCmdAutoMaintain, -1);
    QCOMPARE(I32(stored, 4), 3);
    // The hidden field still held 255, so the 0 comes from the choice in the box.
    QCOMPARE(I32(stored, 12), 0);
}

void TestToolManager::exportNames_data()
{
    QTest::addColumn<QString>("exportName");
    QTest::addColumn<QString>("file");
    // The stamp is year, month, day, hour and minute. The case passes 23:05:41, and the 41 seconds
    // do not appear in the name.
    QTest::newRow("plain") << "NVR08" << "Cfg_NVR08_202612172305_.cfg";
    QTest::newRow("parent folder") << "../x" << "Cfg_.._x_202612172305_.cfg";
    QTest::newRow("sub folder") << "a/b" << "Cfg_a_b_202612172305_.cfg";
    QTest::newRow("back slash") << "a\\b" << "Cfg_a_b_202612172305_.cfg";
    QTest::newRow("drive") << "C:" << "Cfg_C__202612172305_.cfg";
    // The name ".." as a whole becomes one underscore, which with the one after "Cfg" and the one
    // before the stamp makes three. An empty name leaves two. Dots inside a longer name are kept,
    // as in ".._x".
    QTest::newRow("only dots") << ".." << "Cfg___202612172305_.cfg";
    QTest::newRow("empty") << "" << "Cfg__202612172305_.cfg";
}

void TestToolManager::exportNames()
{
    QFETCH(QString, exportName);
    QFETCH(QString, file);
    const QDateTime when(QDate(2026, 12, 17), QTime(23, 5, 41));
    const QString name = COtherToolFunctionConfig::exportFileName(exportName, when);
    QCOMPARE(name, file);
    // Checks the joined path as text, so the folder need not exist. A slash left in "a/b" would
    // make the parent "/tmp/chosen/Cfg_a" and fail here.
    QCOMPARE(QFileInfo(QDir("/tmp/chosen").filePath(name)).absolutePath(), QString("/tmp/chosen"));
}

void TestToolManager::exportWritesNewFiles()
{
    QTemporaryDir folder;
    // A folder of its own, so that the file counts below are exact.
    m_chosenFolder = folder.path();
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonExportConfig"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Export Config Success!"));
    QStringList files = CfgFiles(folder.path());
    QCOMPARE(files.size(), 1);
    const QRegularExpression shape("^Cfg_Gate recorder_(\\d{12})_\\.cfg$");
    QVERIFY2(shape.match(files[0]).hasMatch(), qPrintable(files[0]));
    QFile first(folder.filePath(files[0]));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = first.readAll();
    first.close();
    const QByteArray record = m_flow.stored(0, kCmdConfigFile, -1);
    // The record holds the length in bytes 0 to 3, the export name from byte 4 and the data from
    // byte 68. The file must contain exactly that many data bytes, without the header or the
    // unused rest.
    QCOMPARE(firstBytes, record.mid(68, I32(record, 0)));

    // A second export never adds to the first, also within the same minute.
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonExportConfig"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Export Config Success!"));
    files = CfgFiles(folder.path());
    // The stamp goes down to the minute, so two exports in a row usually want the same name; the
    // second has to find another one instead of replacing or extending the first.
    QCOMPARE(files.size(), 2);
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), firstBytes);

    // An answer of length 0 makes an empty file.
    QByteArray empty(65604, '\0');
    // 65,604 bytes are the 68 of the header and 65,536 of data. The name put at byte 4 ends up in
    // the file name, which is how the empty file is found among the others.
    empty.replace(4, 5, "blank");
    // Set while the page is already open: the record is fetched at the click on Export, not when
    // the tab opens.
    QVERIFY(m_flow.setStored(0, kCmdConfigFile, -1, 0, empty));
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonExportConfig"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Export Config Success!"));
    const QStringList blank = QDir(folder.path()).entryList({"Cfg_blank_*"});
    QCOMPARE(blank.size(), 1);
    QCOMPARE(QFileInfo(folder.filePath(blank[0])).size(), 0);
}

void TestToolManager::exportFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("badFolder");
    // The rows with a fault carry the valid length 10, and those with a bad length carry no fault,
    // so a failure has one possible cause. 65,537 is one more than the data area holds.
    QTest::newRow("device refuses") << QStringLiteral("FAULT 0 get fail cmd=%1").arg(kCmdConfigFile) << 10 << false;
    QTest::newRow("answer cut short") << QStringLiteral("FAULT 0 get short cmd=%1").arg(kCmdConfigFile) << 10 << false;
    QTest::newRow("answer longer than the record") << QStringLiteral("FAULT 0 get long cmd=%1").arg(kCmdConfigFile) << 10
                                                   << false;
    QTest::newRow("length above 64k") << QString() << 65537 << false;
    QTest::newRow("negative length") << QString() << -1 << false;
    QTest::newRow("folder cannot be written") << QString() << 10 << true;
}

void TestToolManager::exportFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, length);
    QFETCH(bool, badFolder);
    QTemporaryDir folder;
    // The parent "missing" does not exist, so a file cannot be created there.
    m_chosenFolder = badFolder ? folder.filePath("missing/deeper") : folder.path();
    // The device must confirm the fault, otherwise the row would test an ordinary export. The
    // fault names the configuration file command, so the reads that open the page still succeed.
    if (!fault.isEmpty())
        QCOMPARE(m_flow.control(fault).value(0), QString("OK"));
    QByteArray record(65604, '\0');
    record.replace(0, 4, I32Bytes(length));
    record.replace(4, 3, "bad");
    QVERIFY(m_flow.setStored(0, kCmdConfigFile, -1, 0, record));
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonExportConfig"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Export Config Failed!"));
    QVERIFY(CfgFiles(folder.path()).isEmpty());
    // A failed export has to free both buttons, or the user could not try again.
    QVERIFY(Child<QToolButton>(page, "toolButtonExportConfig")->isEnabled());
    QVERIFY(Child<QToolButton>(page, "toolButtonImportConfig")->isEnabled());
}

void TestToolManager::exportHeldWhileOutstanding()
{
    QTemporaryDir folder;
    m_chosenFolder = folder.path();
    // Set before the page opens but limited to the configuration file command, so the request sent
    // by the click is the one left without an answer.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 get stall cmd=%1").arg(kCmdConfigFile)).value(0), QString("OK"));
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    auto* exporting = Child<QToolButton>(page, "toolButtonExportConfig");
    auto* importing = Child<QToolButton>(page, "toolButtonImportConfig");
    QTest::mouseClick(exporting, Qt::LeftButton);
    QVERIFY(!exporting->isEnabled() && !importing->isEnabled());
    // An answer that is not this page's request's does nothing.
    QByteArray foreign(65604, '\0');
    // A well-formed record of 3 bytes for the same device: a page that went by the device alone
    // would write a file and free its buttons.
    foreign.replace(0, 4, I32Bytes(3));
    emit m_flow.host()->updateDeviceExportConfig(m_flow.deviceId(0), 0, 67, foreign.data(), 1);
    QVERIFY(CfgFiles(folder.path()).isEmpty());
    QVERIFY(!exporting->isEnabled());
    // Binding another device frees the page: the stalled answer can no longer come.
    QVERIFY(m_flow.bind(1, 0));
    page = openMaintenance();
    // The button pointers were taken before the switch and are still used here, because binding
    // another device keeps the page's widgets.
    QVERIFY(exporting->isEnabled() && importing->isEnabled());
}

void TestToolManager::importRoundTripReboots()
{
    QTemporaryDir folder;
    m_chosenFolder = folder.path();
    QVERIFY(m_flow.setStored(0, kCmdUart, -1, 48, I32Bytes(19200)));
    // The zeros pad the text to 8 bytes, and the length is given because they would otherwise be
    // dropped. The text sits deep inside the user record, and the whole record is compared after
    // the import.
    QVERIFY(m_flow.setStored(0, kCmdUserManager, -1, 329812 + 6436, QByteArray("saved\0\0\0", 8)));
    const QByteArray users = m_flow.stored(0, kCmdUserManager, -1);
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonExportConfig"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Export Config Success!"));
    const QStringList files = CfgFiles(folder.path());
    QCOMPARE(files.size(), 1);

    // Changed after the export, then the file is imported back.
    QVERIFY(m_flow.setStored(0, kCmdUart, -1, 48, I32Bytes(2400)));
    // Both the serial speed and the user record now differ from the export, so finding the old
    // values later proves that the import wrote them.
    QVERIFY(m_flow.setStored(0, kCmdUserManager, -1, 329812 + 6436, QByteArray("later", 5)));
    m_chosenFile = folder.filePath(files[0]);
    const int before = reboots();
    // Must listen before the import starts, or the drop at the restart could pass unseen and
    // SeenBack would wait in vain.
    QSignalSpy links(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonImportConfig"), Qt::LeftButton);
    // Checked right after the click: Export is blocked while an import is under way, and is free
    // again once it has ended.
    QVERIFY(!Child<QToolButton>(page, "toolButtonExportConfig")->isEnabled());
    QVERIFY(ConfigFlow::waitToast("Import Config Success!"));
    QTRY_COMPARE_WITH_TIMEOUT(reboots(), before + 1, 10000);
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
    QCOMPARE(I32(m_flow.stored(0, kCmdUart, -1), 48), 19200);
    QCOMPARE(m_flow.stored(0, kCmdUserManager, -1), users);
    QVERIFY(Child<QToolButton>(page, "toolButtonExportConfig")->isEnabled());

    // A file that is no export of a device is refused.
    QFile bogus(folder.filePath("bogus.cfg"));
    // The content is readable but not in the device's format, so the refusal comes from the import
    // itself and not from opening the file.
    QVERIFY(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a configuration");
    bogus.close();
    // The device comes back from its restart before it is asked again.
    QVERIFY(QTest::qWaitFor([&] { return SeenBack(links, m_flow.deviceId(0)); }, 20000));
    QVERIFY(m_flow.bind(0, 0));
    page = openMaintenance();
    QVERIFY(page);
    m_chosenFile = bogus.fileName();
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonImportConfig"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Import Config Failed!"));
    // A refused import must neither restart the device nor change what the first import restored.
    QCOMPARE(reboots(), before + 1);
    QCOMPARE(I32(m_flow.stored(0, kCmdUart, -1), 48), 19200);
}

void TestToolManager::importReadsAtMost64k()
{
    QTemporaryDir folder;
    QByteArray big(70000, '\0');
    // The values step by 7 and wrap at 256, repeating after 256 bytes, so data read from a
    // slightly wrong position would not match.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    QFile file(folder.filePath("big.cfg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();
    QByteArray data(65536, '\0');
    // Starts at a value that no read can give, so the count seen below was written by
    // readConfigFile.
    int count = -1;
    QVERIFY(COtherToolFunctionConfig::readConfigFile(file.fileName(), data.data(), count));
    QCOMPARE(count, 65536);
    QCOMPARE(data, big.left(65536));
    QFile empty(folder.filePath("empty.cfg"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // An empty file is a success with count 0, while a file that does not exist is a failure.
    QVERIFY(COtherToolFunctionConfig::readConfigFile(empty.fileName(), data.data(), count));
    QCOMPARE(count, 0);
    QVERIFY(!COtherToolFunctionConfig::readConfigFile(folder.filePath("none.cfg"), data.data(), count));

    // The page sends the cut file whole: the device's record holds 65,536 bytes.
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    m_chosenFile = file.fileName();
    m_flow.control(QStringLiteral("CLEAR 0"));
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonImportConfig"), Qt::LeftButton);
    // The pattern is not a configuration, so a failure is expected; what matters is that the
    // request went out, which the log shows next.
    QVERIFY(ConfigFlow::waitToast("Import Config Failed!"));
    QVERIFY(sentSet(kCmdConfigFile));
}

void TestToolManager::importResultOfAnotherImportIgnored()
{
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    // No import was started here, so the page is not waiting for a result and must ignore both a
    // failed and a successful one: no toast, no restart and no return to the main panel.
    const int before = reboots();
    ClearToast();
    emit m_flow.host()->updateDeviceImportConfigResult(m_flow.deviceId(0), 0, 67, -100);
    emit m_flow.host()->updateDeviceImportConfigResult(m_flow.deviceId(0), 0, 67, 1);
    QTest::qWait(200);  // a reboot would have been asked by now
    QCOMPARE(Toast(), QString());
    QCOMPARE(reboots(), before);
    QCOMPARE(m_flow.host()->currentPage(), m_flow.host()->page(ConfigFunctionId::ToolManager));
}

// An import the queue ends at its deadline is told once, in the queue's words, and its
// answer when it comes; the page adds no word of its own, and can import again.
void TestToolManager::importEndedByTheQueueToldOnce()
{
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    // The queue gives up after 1000 while the device answers after 3000, so the timeout is
    // reported well before the answer arrives.
    timings.answerWithin(m_flow.deviceId(0), ConfigType::kConfigFile, 1000);
    QTemporaryDir folder;
    QFile bogus(folder.filePath("bogus.cfg"));
    QVERIFY(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a configuration");
    bogus.close();
    m_chosenFile = bogus.fileName();
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 0 3000")).value(0), QStringLiteral("OK"));
    // Created before the click so that it records the first toast too; it keeps the whole series,
    // where a single look would show one.
    ToastLog toasts;
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonImportConfig"), Qt::LeftButton);
    const QString ended = QStringLiteral("Import Config Save Config timed out: Gate recorder did not answer");
    QVERIFY2(toasts.waitFor(ended), qPrintable(toasts.seen()));
    // Import is free at the timeout already, without waiting for the late answer.
    QVERIFY(Child<QToolButton>(page, "toolButtonImportConfig")->isEnabled());
    // The queue is idle once the late answer has arrived, so the count of toasts below is final.
    QTRY_VERIFY_WITH_TIMEOUT(queue->idle(m_flow.deviceId(0)), 20000);
    QVERIFY2(toasts.waitFor(QStringLiteral("Import Config Save Config answered late: %1")
                                .arg(CGlobalLogic::errorString(KALVO_ERR_DEVICE_10))),
             qPrintable(toasts.seen()));
    // The log is joined with " | ", so two parts mean the timeout and the late answer. A third
    // would be a toast of the page's own.
    QCOMPARE(toasts.seen().split(QStringLiteral(" | ")).size(), 2);
}

void TestToolManager::importEndsForItsDevice_data()
{
    QTest::addColumn<bool>("switched");  // another device is shown when the answer comes
    QTest::addColumn<int>("deadline");   // the queue's deadline for the answer, 0 its own
    QTest::addColumn<QString>("told");
    // The text begins with the device's name, since the screen shows another device when it
    // appears.
    QTest::newRow("answered while another device is shown") << true << 0 << "Gate recorder: Import Config Success!";
    QTest::newRow("answered after its deadline") << false << 1000
                                                 << "Import Config Save Config answered late: "
                                                    "Success,Take effect affter reboot device";
}

// An import the device took is told, and the device restarts to apply it, as the page
// does for an answer in time: also when the answer comes while another device is shown
// or after the queue's deadline. Nobody is asked.
void TestToolManager::importEndsForItsDevice()
{
    QFETCH(bool, switched);
    QFETCH(int, deadline);
    QFETCH(QString, told);
    QTemporaryDir folder;
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    // A real export of this device, because the import must succeed for the restart to follow.
    m_chosenFile = exported(page, folder.path());
    QVERIFY(!m_chosenFile.isEmpty());
    QueueTimings timings;
    // With 0 the deadline is left alone, and the delayed answer then counts as in time.
    if (deadline > 0)
        timings.answerWithin(m_flow.deviceId(0), ConfigType::kConfigFile, deadline);
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 0 3000")).value(0), QStringLiteral("OK"));
    int asked = 0;
    // Answers "No", so if the restart did depend on a question it would not happen, and the count
    // would show that one was asked.
    CMessageBox::setAnswerHook([&asked](const QString&, const QString&, const QStringList& buttons) {
        ++asked;
        return int(buttons.indexOf(QStringLiteral("No")));
    });
    const int before = reboots();
    QSignalSpy links(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    ToastLog toasts;
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonImportConfig"), Qt::LeftButton);
    if (switched) {
        // The answer is held for 3000, so the switch to device 1 takes place while the import on
        // device 0 is still open.
        QVERIFY(m_flow.bind(1, 0));
        QVERIFY(openMaintenance());
    }
    QVERIFY2(toasts.waitFor(told), qPrintable(toasts.seen()));
    // The count is read from device 0, also when device 1 is the one on screen.
    QTRY_COMPARE_WITH_TIMEOUT(reboots(), before + 1, 20000);
    QCOMPARE(asked, 0);
    // The late row has two toasts naming the import, the timeout and the late answer; the switched
    // row has just the one for success.
    QVERIFY2(toasts.seen().count(QStringLiteral("Import Config")) == (switched ? 1 : 2), qPrintable(toasts.seen()));
    ToastPicture(switched ? "tool-import-of-another-device" : "tool-import-late-restart", told);
    // Back from its restart before the next case asks it.
    QVERIFY(QTest::qWaitFor([&] { return SeenBack(links, m_flow.deviceId(0)); }, 30000));
}

void TestToolManager::localUpgradeRefusalsAndProgress()
{
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    auto* path = Child<QLineEdit>(page, "lineEditFilePath");
    auto* upgrade = Child<QToolButton>(page, "toolButtonLocalUpgrade");
    // Stays at 0 through the refusals below and reaches 1 with the real file.
    QSignalSpy asked(page, &COtherToolFunctionConfig::startUpgrade);
    ClearToast();
    QTest::mouseClick(upgrade, Qt::LeftButton);
    QCOMPARE(Toast(), QString("Please select a upgrade file!"));
    // One slash, 252 letters and the 4 of ".bin" make 257, one above the limit of 256.
    const QString tooLong = "/" + QString(252, 'a') + ".bin";  // 257 characters
    m_chosenFile = tooLong;
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonBrowse"), Qt::LeftButton);
    QCOMPARE(Toast(), QString("The upgrade filepath is too long!"));
    // The refused path is not put into the field.
    QCOMPARE(path->text(), QString());
    // Writes the path past the Browse button, so the upgrade button has to check the length
    // itself.
    path->setText(tooLong);
    ClearToast();
    QTest::mouseClick(upgrade, Qt::LeftButton);
    QCOMPARE(Toast(), QString("The upgrade filepath is too long!"));
    // Dropping the slash leaves exactly 256 characters, the longest that is accepted.
    m_chosenFile = tooLong.mid(1);  // 256 characters
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonBrowse"), Qt::LeftButton);
    QCOMPARE(path->text(), m_chosenFile);
    QCOMPARE(asked.count(), 0);

    // A real file: the panel shows the device's progress.
    QTemporaryDir folder;
    const QString firmware = folder.filePath("fw.bin");
    QFile file(firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(512 * 1024, '\x5a'));
    file.close();
    path->setText(firmware);
    // Both spies are set up before the click, so that early progress reports and the drop of the
    // link are not missed.
    QSignalSpy progress(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceUpgradeProgress);
    QSignalSpy links(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    QTest::mouseClick(upgrade, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    // The signal carries the path with its length; the third argument is 0 for a local file and 1
    // for an online upgrade.
    QCOMPARE(asked[0][1].toInt(), int(firmware.size()));
    QCOMPARE(asked[0][2].toInt(), 0);
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
    bool pictured = false;
    // Polled until a report for this device has state 1, the end of the upgrade. States 4 and 5
    // count as under way, and one picture is taken if a poll sees them before the end.
    QVERIFY(QTest::qWaitFor([&] {
        bool upgrading = false, done = false;
        // Copies: taking a picture runs events, and a report then lands in the spy.
        const QList<QList<QVariant>> reports = progress;
        for (const QList<QVariant>& report : reports) {
            if (report[0].toLongLong() != m_flow.deviceId(0))
                continue;
            upgrading = upgrading || report[4].toInt() == 4 || report[4].toInt() == 5;
            done = done || report[4].toInt() == 1;
        }
        if (upgrading && !pictured && !done) {
            ConfigFlow::picture(m_flow.host(), "tool-upgrade-progress");
            pictured = true;
        }
        return done;
    }, 30000));
    // The device restarts with its new firmware: back before the next case asks it.
    QVERIFY(QTest::qWaitFor([&] { return SeenDown(links, m_flow.deviceId(0)); }, 30000));
    QVERIFY(m_flow.shell().waitConnected());
}

void TestToolManager::onlineUpgradeSendsOfferedEntry()
{
    COtherToolFunctionConfig* page = openMaintenance();
    QVERIFY(page);
    auto* button = Child<QToolButton>(page, "toolButtonOnlineUpgrade");
    // Nothing is stored by this case: the device's own record after a reset must already offer an
    // upgrade.
    QVERIFY(!button->isHidden());
    QSignalSpy asked(page, &COtherToolFunctionConfig::startUpgrade);
    QByteArray entry;
    // The spy keeps the pointer and not the bytes, so the entry is copied while the signal is
    // being delivered.
    connect(page, &COtherToolFunctionConfig::startUpgrade, this,
            [&](char* data, int length, int) { entry = QByteArray(data, length); });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0][1].toInt(), 144);
    QCOMPARE(asked[0][2].toInt(), 1);
    // The 144 bytes from offset 108 are the 128 of the name and, from 236, the 16 that follow with
    // the date. They must be sent as the device holds them.
    QCOMPARE(entry, m_flow.stored(0, kCmdUpgradeInfo, -1).mid(108, 144));
}

// Supplies main with an application object, which widgets need. The class is declared in a source
// file, so its moc output is included after it.
QTEST_MAIN(TestToolManager)
#include "tst_toolmanager.moc"
