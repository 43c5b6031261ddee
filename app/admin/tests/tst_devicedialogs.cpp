/*
 * Works the group dialog, the device edit dialog and the address editor through their fields and
 * buttons, and compares toasts, field contents and the records the library holds afterwards. Most
 * cases are refusals: the wrong value is put in, the toast is read, and the input must still be
 * there with nothing stored. The dialogs start afresh in each case, but the logic and its stores
 * last for the whole run. Groups are removed again after each case; added devices are not, so
 * tests that add devices use addresses of their own and count rows from a starting value.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QToolButton>

#include "adminflow.h"
#include "admintexts.h"
#include "caddgroupdlg.h"
#include "cdeviceeditdlg.h"
#include "cdevicetabledelegates.h"
#include "cmodifyipwidget.h"
#include "gallery.h"
#include "recordtext.h"

namespace {

// The message speaks of 64, yet a text of 64 bytes already gets it; 63 bytes is the longest name
// the dialogs accept.
QString LimitText(const char* what)
{
    return QStringLiteral("%1 Maximum character limit is 64").arg(QLatin1String(what));
}

// Compares with case, and sees no more than admin::Groups() returns, which is capped at
// admin::kMaxGroups. False therefore does not prove that the library lacks the name, and
// groupRefusedByTheLibraryKeepsTheName() makes use of just that.
bool HasGroup(const QString& name)
{
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups())
        if (recordtext::Text(g.Name) == name)
            return true;
    return false;
}

}  // namespace

// The group dialog, the device edit dialog and the address editor over the real
// facade and library, with the simulator's devices.
class TestDeviceDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function and also after each data row, so a group added
    // for one row is gone before the next.
    void cleanup();
    void editDialogAddDefaultsAndVendors();
    void groupNames_data();
    void groupNames();
    void groupSaveAndContinueThenSave();
    void popupWidths_data();
    void popupWidths();
    void editDialogChecks_data();
    void editDialogChecks();
    void editDialogNameFollowsAddressAndFilter();
    void editDialogAddsAndRefuses();
    void editDialogKeepsIpv6AndUuidTypes();
    void editDialogKeys();
    void addressValidator_data();
    void addressValidator();
    void addressEditorRefusesIncompleteValues_data();
    void addressEditorRefusesIncompleteValues();
    void addressEditorGeometry_data();
    void addressEditorGeometry();
    void groupRefusedByTheLibraryKeepsTheName();

private:
    ShellFlow m_flow;
    // Ids of the groups present before the first test; cleanup() removes whatever is not among
    // them.
    QList<int32_t> m_startGroups;
};

void TestDeviceDialogs::initTestCase()
{
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups())
        m_startGroups << g.ID;
}

void TestDeviceDialogs::cleanup()
{
    // Every case starts from the groups of the start: the popup width and the duplicate
    // checks read the whole list, and a case may fill it beyond what the dialogs read.
    for (bool removed = true; removed;) {
        // One pass may not be enough, because the list is cut at 128 groups. With 130 in the
        // library the first pass can reach 128 at most, and the rest move into view for the
        // second. A pass that removes nothing ends the loop, so a group that refuses to go cannot
        // keep it running.
        removed = false;
        for (const Kalvo_DeviceGroupInfo& g : admin::Groups())
            if (!m_startGroups.contains(g.ID) && m_flow.logic()->removeGroup(g.ID) > 0)
                removed = true;
    }
}

void TestDeviceDialogs::cleanupTestCase()
{
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestDeviceDialogs::groupNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("toast");
    // True when the text must stay in the field for correction, false when the group was added and
    // the field emptied for the next name.
    QTest::addColumn<bool>("kept");
    const QString e = QString::fromUtf8("\xc3\xa9");  // two bytes in UTF-8
    QTest::newRow("empty") << QString() << "Input group name!" << true;
    QTest::newRow("63 bytes") << QString(63, 'g') << "Added Success!" << false;
    QTest::newRow("64 bytes") << QString(64, 'h') << LimitText("Group name") << true;
    // The limit counts bytes of UTF-8, not letters: 31 two-byte letters and one "a" make 63 bytes
    // and pass. The 32 letters of the next row make 64 and are refused, though they are far fewer
    // than 64 characters.
    QTest::newRow("63 bytes, two-byte letters") << e.repeated(31) + "a" << "Added Success!" << false;
    QTest::newRow("64 bytes, two-byte letters") << e.repeated(32) << LimitText("Group name") << true;
    QTest::newRow("single quote") << "Bob's" << "Group name can't contains American single quotes!" << true;
    QTest::newRow("default group") << "Default Group" << "Group name exist!" << true;
    // Names are compared with case, so this is a new group beside "Default Group".
    QTest::newRow("other case") << "default group" << "Added Success!" << false;
}

void TestDeviceDialogs::groupNames()
{
    QFETCH(QString, name);
    QFETCH(QString, toast);
    QFETCH(bool, kept);
    CAddGroupDlg dlg;
    dlg.nameEdit()->setText(name);
    ClearToast();
    QTest::mouseClick(dlg.saveAndContinueButton(), Qt::LeftButton);
    QCOMPARE(Toast(), toast);
    QCOMPARE(dlg.nameEdit()->text(), kept ? name : QString());
    // A refused name must not be in the list and an added one must be. "Default Group" is the
    // exception: it is refused because it was there before.
    QCOMPARE(HasGroup(name), !kept || name == "Default Group");
}

void TestDeviceDialogs::groupSaveAndContinueThenSave()
{
    CAddGroupDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(Save(Picture(&dlg), "CAddGroupDlg"));
    QSignalSpy added(m_flow.logic(), &CGlobalLogic::groupAdded);
    for (const char* name : {"North yard", "South yard"}) {
        dlg.nameEdit()->setText(name);
        QTest::mouseClick(dlg.saveAndContinueButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.nameEdit()->text().isEmpty());
    }
    // One signal for each of the two names; the dialog stayed open in between.
    QCOMPARE(added.size(), 2);
    // "Save" closes after the existing-name message too.
    dlg.nameEdit()->setText("North yard");
    ClearToast();
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Group name exist!"));
    QVERIFY(!dlg.isVisible());
    // A check that fails first keeps it open.
    dlg.show();
    dlg.nameEdit()->clear();
    QTest::mouseClick(dlg.saveButton(), Qt::LeftButton);
    QVERIFY(dlg.isVisible());
}

void TestDeviceDialogs::groupRefusedByTheLibraryKeepsTheName()
{
    // Only the first 128 groups take part in the dialog's own duplicate check; the
    // library still refuses a name it holds further down.
    QList<Kalvo_DeviceGroupInfo> groups = admin::Groups();
    // The list was read once before the loop, so size plus i is the number of groups the library
    // holds. Adding stops at 130, two more than the dialog's list can show. The padding to three
    // digits gives names such as "Bulk 007".
    for (int i = 0; groups.size() + i < 130; ++i)
        QVERIFY(m_flow.logic()->addGroup(QStringLiteral("Bulk %1").arg(i, 3, 10, QLatin1Char('0'))) > 0);
    groups = admin::Groups();
    QCOMPARE(groups.size(), admin::kMaxGroups);
    QString beyond;
    // Looks for the first added name that the capped list leaves out. It is searched for rather
    // than assumed, so the test does not depend on the order in which the library returns its
    // groups.
    for (int i = 0; i < 200 && beyond.isEmpty(); ++i) {
        const QString name = QStringLiteral("Bulk %1").arg(i, 3, 10, QLatin1Char('0'));
        if (!HasGroup(name))
            beyond = name;
    }
    QVERIFY(!beyond.isEmpty());
    CAddGroupDlg dlg;
    dlg.nameEdit()->setText(beyond);
    ClearToast();
    QTest::mouseClick(dlg.saveAndContinueButton(), Qt::LeftButton);
    // The dialog's own check would have said "Group name exist!". The text for -1 shows that the
    // name passed that check and was refused by the library.
    QCOMPARE(Toast(), CGlobalLogic::errorString(-1));
    QCOMPARE(dlg.nameEdit()->text(), beyond);
}

void TestDeviceDialogs::popupWidths_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("width");
    // The byte count is that of the longest group name. The pairs 25 and 26, 55 and 56 sit on
    // either side of a step in width.
    QTest::newRow("none") << 0 << 250;
    QTest::newRow("25") << 25 << 250;
    QTest::newRow("26") << 26 << 350;
    QTest::newRow("30") << 30 << 350;
    QTest::newRow("45") << 45 << 450;
    QTest::newRow("55") << 55 << 550;
    QTest::newRow("56") << 56 << 650;
    QTest::newRow("63") << 63 << 650;
}

void TestDeviceDialogs::popupWidths()
{
    QFETCH(int, bytes);
    QFETCH(int, width);
    QCOMPARE(admin::GroupPopupWidth(bytes), width);
}

void TestDeviceDialogs::editDialogAddDefaultsAndVendors()
{
    // The vendor box is compared entry by entry further down, so a library with a different mask
    // is caught here first.
    QCOMPARE(m_flow.logic()->getVendorCap(), 143);
    CDeviceEditDlg dlg;
    // -1 puts the dialog into add mode; a device's id makes it an edit.
    dlg.setDeviceId(-1);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QStringList vendors;
    for (int i = 0; i < dlg.vendorBox()->count(); ++i)
        vendors << dlg.vendorBox()->itemText(i) + "=" + dlg.vendorBox()->itemData(i).toString();
    QCOMPARE(vendors, (QStringList{"Ordel=0", "HK=2", "DH=3", "Onvif=1"}));
    QCOMPARE(dlg.windowTitle(), QString("Add Device"));
    QCOMPARE(dlg.portEdit()->text(), QString("34567"));
    QCOMPARE(dlg.userEdit()->text(), QString("admin"));
    QVERIFY(dlg.saveAndContinueButton()->isVisible());
    QVERIFY(dlg.addressEdit()->isVisible() && !dlg.cloudEdit()->isVisible());
    QVERIFY(Save(Picture(&dlg), "CDeviceEditDlg_add_address"));
    // Entry 1 is the cloud login: the serial field replaces both the address and the port.
    dlg.loginTypeBox()->setCurrentIndex(1);
    QVERIFY(!dlg.addressEdit()->isVisible() && !dlg.portEdit()->isVisible() && dlg.cloudEdit()->isVisible());
    QVERIFY(Save(Picture(&dlg), "CDeviceEditDlg_add_cloud"));
    // A long group name widens the popup.
    QVERIFY(m_flow.logic()->addGroup(QString(30, 'w')) > 0);
    // The popup's width is brought up to date when the dialog is shown, so a group added while it
    // is open needs a new show to count. The 30-byte name calls for 350 pixels, as in the width
    // table.
    dlg.hide();
    dlg.show();
    QCOMPARE(dlg.groupPopupWidth(), 350);
    QCOMPARE(dlg.groupBox()->view()->width(), 350);
    // Every show starts from the add defaults again.
    QCOMPARE(dlg.loginTypeBox()->currentIndex(), 0);
}

void TestDeviceDialogs::editDialogChecks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");  // the address or the serial
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no name") << 0 << "" << "10.1.1.1" << "34567" << "Device name is Empty!";
    // 22 three-byte letters fit the field's 31 characters yet not the stored 63 bytes.
    QTest::newRow("66-byte name") << 0 << QString::fromUtf8("\xe2\x82\xac").repeated(22) << "10.1.1.1" << "34567"
                                  << LimitText("Device name");
    QTest::newRow("no address") << 0 << "Porch" << "" << "34567" << "Input IP or Domain!";
    QTest::newRow("port 0") << 0 << "Porch" << "10.1.1.1" << "0" << "Port must be 1 to 65535!";
    QTest::newRow("port 99999") << 0 << "Porch" << "10.1.1.1" << "99999" << "Port must be 1 to 65535!";
    // A type of 2 sends the value to the serial field. Eleven digits are one short of the twelve
    // that editDialogAddsAndRefuses() stores.
    QTest::newRow("serial of 11") << 2 << "Porch" << "0123456789a" << "34567" << "Wrong serial format!";
}

void TestDeviceDialogs::editDialogChecks()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, port);
    QFETCH(QString, toast);
    CDeviceEditDlg dlg;
    // Shown before the fields are filled, because a show puts the add defaults back and would wipe
    // them.
    dlg.show();
    dlg.loginTypeBox()->setCurrentIndex(type == 2 ? 1 : 0);
    // setText() is not held back by a validator, so values that could not be typed also reach the
    // checks made on saving.
    dlg.nameEdit()->setText(name);
    (type == 2 ? dlg.cloudEdit() : dlg.addressEdit())->setText(value);
    dlg.portEdit()->setText(port);
    const int rows = CModelManager::instance()->getModel(CModelManager::DeviceList)->rowCount();
    ClearToast();
    // Called directly for its return value; a refusal gives false and must not add a row.
    QVERIFY(!dlg.onSaveDeviceInfo());
    QCOMPARE(Toast(), toast);
    QCOMPARE(CModelManager::instance()->getModel(CModelManager::DeviceList)->rowCount(), rows);
}

void TestDeviceDialogs::editDialogNameFollowsAddressAndFilter()
{
    CDeviceEditDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(dlg.addressEdit(), "10.0.0.7");
    QCOMPARE(dlg.nameEdit()->text(), QString("10.0.0.7"));
    dlg.nameEdit()->setText("Porch");
    QTest::keyClicks(dlg.addressEdit(), "1");
    QCOMPARE(dlg.nameEdit()->text(), QString("Porch"));
    ClearToast();
    QTest::keyClicks(dlg.nameEdit(), "/");
    QCOMPARE(Toast(), QString("Device name can't contains ?\\/*\"<>|'"));
    QCOMPARE(dlg.nameEdit()->text(), QString("Porch"));
    // Only hexadecimal digits reach the serial.
    dlg.loginTypeBox()->setCurrentIndex(1);
    // The two z and the G are dropped one by one and the rest moves together: 12, 3, 4 and f leave
    // "1234f".
    QTest::keyClicks(dlg.cloudEdit(), "12zz3G4f");
    QCOMPARE(dlg.cloudEdit()->text(), QString("1234f"));
}

void TestDeviceDialogs::editDialogAddsAndRefuses()
{
    QStandardItemModel* devices = CModelManager::instance()->getModel(CModelManager::DeviceList);
    CDeviceEditDlg dlg;
    dlg.show();
    // Two in one opening; the form comes back with the add defaults after each.
    const int before = devices->rowCount();
    // No name is typed: it follows the address, which is enough to pass the empty-name check.
    for (const char* address : {"10.9.0.1", "10.9.0.2"}) {
        QTest::keyClicks(dlg.addressEdit(), address);
        QTest::mouseClick(dlg.saveAndContinueButton(), Qt::LeftButton);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.nameEdit()->text().isEmpty() && dlg.addressEdit()->text().isEmpty());
    }
    QCOMPARE(devices->rowCount(), before + 2);

    // The library's own reason, not one text for every refusal.
    QTest::keyClicks(dlg.addressEdit(), "10.9.0.1");
    dlg.nameEdit()->setText("Another name");
    ClearToast();
    QVERIFY(!dlg.onSaveDeviceInfo());
    QCOMPARE(Toast(), CGlobalLogic::errorString(-13));
    QCOMPARE(dlg.addressEdit()->text(), QString("10.9.0.1"));

    // A 12-digit serial is added under the serial and twelve zeros.
    dlg.resetForm();
    dlg.loginTypeBox()->setCurrentIndex(1);
    QTest::keyClicks(dlg.cloudEdit(), "0123456789ab");
    QCOMPARE(dlg.nameEdit()->text(), QString("0123456789ab"));
    QSignalSpy added(m_flow.logic(), &CGlobalLogic::deviceAdded);
    QVERIFY(dlg.onSaveDeviceInfo());
    QCOMPARE(added.size(), 1);
    const auto record = added.first().first().value<Kalvo_DeviceInfo>();
    // The library keeps the serial part of the identifier text.
    QCOMPARE(QByteArray(record.CloudID), QByteArray("0123456789ab"));
    QCOMPARE(record.LoginType, 2);
    dlg.hide();
    // The id is set while the dialog is hidden, and the following show fills the form from that
    // device's record.
    dlg.setDeviceId(record.ID);
    dlg.show();
    QVERIFY(dlg.cloudEdit()->isVisible() && !dlg.addressEdit()->isVisible());
    QCOMPARE(dlg.cloudEdit()->text(), QString("0123456789ab"));
    QVERIFY(Save(Picture(&dlg), "CDeviceEditDlg_edit_cloud"));
}

void TestDeviceDialogs::editDialogKeepsIpv6AndUuidTypes()
{
    CGlobalLogic* logic = m_flow.logic();
    // The second argument is the login type: 5 takes the address field and 4 the identifier text.
    // Both are read back from the library before the dialog touches them, so a later change can be
    // blamed on the dialog.
    const int ipv6 = logic->addDevice(0, 5, "fe80::17", 34567, QString(), "admin", QString(), "Lobby v6", 0);
    const int uuid = logic->addDevice(0, 4, QString(), 34567, "uuid-0042", "admin", QString(), "Lobby uuid", 0);
    QVERIFY(ipv6 > 0 && uuid > 0);
    Kalvo_DeviceInfo record;
    QCOMPARE(logic->getDeviceInfo(ipv6, &record), 1);
    QCOMPARE(record.LoginType, 5);
    QCOMPARE(logic->getDeviceInfo(uuid, &record), 1);
    QCOMPARE(record.LoginType, 4);

    CDeviceEditDlg dlg;
    // An address device first: its hidden address must not end up in the next ones.
    dlg.setDeviceId(m_flow.camera());
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("Edit Device"));
    QVERIFY(!dlg.saveAndContinueButton()->isVisible());
    QVERIFY(Save(Picture(&dlg), "CDeviceEditDlg_edit_address"));
    dlg.hide();

    dlg.setDeviceId(ipv6);
    dlg.show();
    QVERIFY(dlg.ipv6Edit()->isVisible() && dlg.portEdit()->isVisible() && !dlg.addressEdit()->isVisible());
    QCOMPARE(dlg.ipv6Edit()->text(), QString("fe80::17"));
    QVERIFY(!dlg.loginTypeBox()->isEnabled());
    QVERIFY(Save(Picture(&dlg), "CDeviceEditDlg_edit_ipv6"));
    // Only the name is changed. Type 5 and the address have to come through the save as they were,
    // although the type box is locked and offers no choice.
    dlg.nameEdit()->setText("Lobby six");
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(logic->getDeviceInfo(ipv6, &record), 1);
    QCOMPARE(record.LoginType, 5);
    QCOMPARE(QByteArray(record.Address), QByteArray("fe80::17"));
    QCOMPARE(QByteArray(record.Name), QByteArray("Lobby six"));

    dlg.setDeviceId(uuid);
    dlg.show();
    QVERIFY(dlg.uuidEdit()->isVisible() && !dlg.portEdit()->isVisible());
    QCOMPARE(dlg.uuidEdit()->text(), QString("uuid-0042"));
    QVERIFY(Save(Picture(&dlg), "CDeviceEditDlg_edit_uuid"));
    dlg.uuidEdit()->clear();
    ClearToast();
    QVERIFY(!dlg.onSaveDeviceInfo());
    QCOMPARE(Toast(), QString("Input UUID!"));
    dlg.uuidEdit()->setText("uuid-0043");
    QVERIFY(dlg.onSaveDeviceInfo());
    QCOMPARE(logic->getDeviceInfo(uuid, &record), 1);
    QCOMPARE(record.LoginType, 4);
    QCOMPARE(QByteArray(record.CloudID), QByteArray("uuid-0043"));
    // Still empty after the save: the camera's address, loaded into the same dialog earlier, was
    // not carried over into this record.
    QCOMPARE(QByteArray(record.Address), QByteArray());
    dlg.hide();
}

void TestDeviceDialogs::editDialogKeys()
{
    CDeviceEditDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(dlg.addressEdit(), Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    // This address is not used by the other tests, so the library accepts it. The name follows it,
    // and Return can then save and close the dialog.
    QTest::keyClicks(dlg.addressEdit(), "10.9.0.5");
    QTest::keyClick(dlg.addressEdit(), Qt::Key_Return);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestDeviceDialogs::addressValidator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("shown");  // the field's text without the mask's blanks
    QTest::newRow("199") << "199.168.1.10" << true << "199.168.1.10";
    QTest::newRow("249") << "10.249.0.1" << true << "10.249.0.1";
    QTest::newRow("255") << "255.255.255.0" << true << "255.255.255.0";
    QTest::newRow("256") << "10.0.256.1" << false << "10.0.256.1";
    // A second dot typed right after a separator moves nothing on, so the 1 lands in the third
    // part and the fourth stays blank. The completeness check gets the raw text, not the one
    // shown.
    QTest::newRow("missing part") << "192.168..1" << false << "192.168.1.";
    QTest::newRow("three parts") << "192.168.1" << false << "192.168.1.";
}

void TestDeviceDialogs::addressValidator()
{
    QFETCH(QString, text);
    QFETCH(bool, complete);
    QFETCH(QString, shown);
    CModifyIPWidget w;
    // Typed as it stands, whatever it is: OK tells the operator.
    QTest::keyClick(w.ipEdit(), Qt::Key_Home);
    QTest::keyClicks(w.ipEdit(), text);
    QCOMPARE(w.ip(), shown);
    QCOMPARE(CModifyIPWidget::isCompleteAddress(text), complete);
}

void TestDeviceDialogs::addressEditorRefusesIncompleteValues_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("toast");
    QTest::newRow("mask with a gap") << "192.168..1" << "34567" << "Submask address error";
    QTest::newRow("mask part 256") << "255.255.256.0" << "34567" << "Submask address error";
    QTest::newRow("port 0") << "255.255.255.0" << "0" << "Port error";
    // The first value above the range of a port; 0 and an empty field are refused in the same way.
    QTest::newRow("port 65536") << "255.255.255.0" << "65536" << "Port error";
    QTest::newRow("port 99999") << "255.255.255.0" << "99999" << "Port error";
    QTest::newRow("no port") << "255.255.255.0" << "" << "Port error";
}

void TestDeviceDialogs::addressEditorRefusesIncompleteValues()
{
    QFETCH(QString, mask);
    QFETCH(QString, port);
    QFETCH(QString, toast);
    CModifyIPWidget w;
    w.setKey("SN-dev2_00:00:00:00:00:00");
    // Address and gateway are good in each row, so the refusal can only come from the mask or the
    // port under test.
    w.setIP("127.0.12.3");
    w.maskEdit()->setText(mask);
    w.portEdit()->setText(port);
    w.setGateway("127.0.12.254");
    QSignalSpy saved(&w, &CModifyIPWidget::ipSaved);
    ClearToast();
    QTest::mouseClick(w.okButton(), Qt::LeftButton);
    QCOMPARE(Toast(), toast);
    QCOMPARE(saved.size(), 0);
    // The editor keeps what was entered and does not bend it into range.
    QCOMPARE(w.portEdit()->text(), port);
}

void TestDeviceDialogs::addressEditorGeometry_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    // The editor is 170 pixels wide and centred on its cell, whose left edge is at 100. The halves
    // are cut toward zero: (101 - 170) / 2 gives -34 and (299 - 170) / 2 gives 64.
    QTest::newRow("101 px") << 101 << 100 - 34;
    QTest::newRow("299 px") << 299 << 100 + 64;
    QTest::newRow("170 px") << 170 << 100;
}

void TestDeviceDialogs::addressEditorGeometry()
{
    QFETCH(int, width);
    QFETCH(int, left);
    // The top edge stays at the cell's 40, and the size is 170 by 154 although the cell is just 24
    // high.
    QCOMPARE(CItemModifyIPDelegate::editorRect(QRect(100, 40, width, 24)), QRect(left, 40, 170, 154));
}

QTEST_MAIN(TestDeviceDialogs)
#include "tst_devicedialogs.moc"
