/*
 * Takes the device manager page through one long session: it searches the simulated site, adds
 * what was found, changes, renames and removes stored devices, and ends with a cloud account. The
 * tests build on each other: found rows, the "Car park" group, the devices at 10.7.0.x and the
 * moved camera's port are left by one test for later ones, so the declared order matters. Results
 * are read from the two shared models and, where it counts, from the library's own records. Modal
 * dialogs are handled by callbacks that are set up before the click that opens them.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "adminflow.h"
#include "admintexts.h"
#include "caddgroupdlg.h"
#include "cdeviceeditdlg.h"
#include "cdevicemanagerwidget.h"
#include "cdevicetabledelegates.h"
#include "cloadingtableview.h"
#include "cmessagebox.h"
#include "cmodifyipwidget.h"
#include "csearchdevicethread.h"
#include "functionids.h"
#include "gallery.h"
#include "modalbox.h"
#include "recordtext.h"

namespace {

QStandardItemModel* Found()
{
    return CModelManager::instance()->getModel(CModelManager::LanSearchList);
}

QStandardItemModel* Stored()
{
    return CModelManager::instance()->getModel(CModelManager::DeviceList);
}

// -1 means that the device is not in the list; removeAsksFirst() uses this to tell whether a
// removal took place.
int StoredRow(int id)
{
    const QStandardItem* item = CModelManager::instance()->findDeviceItem(CModelManager::DeviceList, id);
    return item ? item->row() : -1;
}

// Rows are found by the address in column 0, since their order depends on which device answered
// first. The result has to be looked up again once rows were added, removed or given another
// address.
int FoundRow(const QString& address)
{
    for (int r = 0; r < Found()->rowCount(); ++r)
        if (Found()->item(r, 0)->data(CModelManager::RoleAddress).toString() == address)
            return r;
    return -1;
}

// Asks the library and not the model, so a rename that changed nothing but the table's text is
// noticed.
QString StoredName(int id)
{
    Kalvo_DeviceInfo record;
    CGlobalLogic::instance()->getDeviceInfo(id, &record);
    return QString::fromLocal8Bit(record.Name);
}

// The search thread's state changes, heard on this thread: a spy would be filled on the
// search thread while this one reads it.
class CSearchStates : public QObject
{
public:
    explicit CSearchStates(CSearchDeviceThread* thread)
    {
        // Queued with this object as the receiver: the lambda runs on the thread that created it,
        // when its event loop turns. The list is thus written and read on the same thread.
        connect(thread, &CSearchDeviceThread::searchStateChanged, this, [this](bool on) { seen << on; },
                Qt::QueuedConnection);
    }
    // True once the start and the end have both arrived: [true] is still running, [true, false]
    // has ended.
    bool Ended() const { return seen.size() >= 2 && !seen.last(); }
    QList<bool> seen;
};

}  // namespace

// The device manager page over the real facade and library: a LAN search of the
// simulated site, adds, edits, renames, removals, groups and readdressing.
class TestDeviceManager : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these in the order given. The search fills the list that the next tests take
    // from, and quittingMidSearchEndsCleanly() destroys the page, which leaves the cloud test to
    // build its own.
    void initTestCase();
    void cleanupTestCase();
    void searchListsTheUnstoredFleetOnce();
    void addsTickedFoundDevices();
    void groupIsOfferedAndUsed();
    void readdressesAFoundDevice();
    void manualAddAndEditThroughTheDialog();
    void renamesInPlace_data();
    void renamesInPlace();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void frozenColumnsAndPictures();
    void ipv6SearchAddsByAddress();
    void quittingMidSearchEndsCleanly();
    void cloudAccountLocksGroupsAndLoginType();

private:
    void search();
    ShellFlow m_flow;
    // Belongs to the function widget manager, which deletes it in destroy(). It is null from then
    // on.
    CDeviceManagerWidget* m_page = nullptr;
    int m_movedPort = 0;  // the readdressed camera's port, free when it moved
};

void TestDeviceManager::initTestCase()
{
    // Only the fourth camera answers the IPv6 search; it stays unstored to the end.
    m_flow.editFleet = [](QList<SSimDeviceConfig>& devices) {
        devices[3].ipv6Address = "fd00:12::4";
        devices[3].ipv6Prefix = "64";
        devices[3].ipv6Gateway = "fd00:12::1";
    };
    QVERIFY(m_flow.start(QByteArray(), true, 4));
    QVERIFY(m_flow.waitConnected());
    RegisterAdminPages();
    m_page = qobject_cast<CDeviceManagerWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::DeviceManager));
    QVERIFY(m_page);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestDeviceManager::cleanupTestCase()
{
    CMessageBox::setAnswerHook(nullptr);
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestDeviceManager::search()
{
    CSearchDeviceThread* thread = CFuncWidgetManager::instance()->searchDeviceThread();
    QSignalSpy ended(thread, &CSearchDeviceThread::searchStateChanged);
    QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() && !ended.last().first().toBool(), 20000);
    QTRY_VERIFY(m_page->searchButton()->isEnabled());
}

void TestDeviceManager::searchListsTheUnstoredFleetOnce()
{
    // The library's mask names more vendors than the own: a vendor column, groups in 5.
    QCOMPARE(Found()->headerData(4, Qt::Horizontal).toString(), QString("Vendor"));
    QCOMPARE(CDeviceManagerWidget::groupColumn(), 5);
    // The frozen column stays hidden while the table is empty; it appears with the first results,
    // as checked at the end.
    QVERIFY(m_page->foundFrozen()->isHidden());

    CSearchDeviceThread* thread = CFuncWidgetManager::instance()->searchDeviceThread();
    QSignalSpy started(m_flow.logic(), &CGlobalLogic::searchDeviceStarted);
    CSearchStates state(thread);
    // Two clicks in a row: the second lands before the button is disabled and must not start
    // another search. One start signal and exactly two state changes at the end prove it.
    QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
    QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);  // before the first run says it is busy
    QTRY_VERIFY(!m_page->searchButton()->isEnabled());
    // The table is locked when the page hears the search start, which can come later.
    QTRY_VERIFY(!m_page->foundTable()->isEnabled());
    QTRY_VERIFY(m_page->foundTable()->overlay()->isVisible());
    QVERIFY(Save(Picture(m_page), "CDeviceManagerWidget_searching"));
    QTRY_VERIFY_WITH_TIMEOUT(state.Ended(), 20000);
    QTRY_VERIFY(m_page->searchButton()->isEnabled() && m_page->foundTable()->isEnabled());
    // Waits for the thread itself to finish before counting, so a second run could not begin
    // unnoticed after the checks.
    QVERIFY(!thread->isRunning() || thread->wait(5000));
    QCOMPARE(started.size(), 1);
    QCOMPARE(state.seen.size(), 2);

    QStringList addresses;
    for (int r = 0; r < Found()->rowCount(); ++r)
        addresses << Found()->item(r, 0)->data(CModelManager::RoleAddress).toString();
    // Devices answer in no fixed order, so the addresses are sorted before the comparison. The
    // four expected ones leave out indexes 0 and 1, which are stored already.
    addresses.sort();
    QStringList wanted;
    for (int i = 2; i < 6; ++i)
        wanted << m_flow.sim().DeviceAddress(i);
    QCOMPARE(addresses, wanted);
    QVERIFY(m_page->foundFrozen()->isVisible());
}

void TestDeviceManager::addsTickedFoundDevices()
{
    const QString a = m_flow.sim().DeviceAddress(2), b = m_flow.sim().DeviceAddress(3),
                  c = m_flow.sim().DeviceAddress(4);
    QVERIFY(FoundRow(a) >= 0 && FoundRow(b) >= 0 && FoundRow(c) >= 0);
    ClearToast();
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Please select one item in the left!"));

    for (const QString& address : {a, b, c})
        Found()->item(FoundRow(address), 0)->setCheckState(Qt::Checked);
    // The second goes under a name the store already has.
    Found()->item(FoundRow(b), 1)->setText("Gate recorder");
    const int before = Stored()->rowCount();
    QSignalSpy added(m_flow.logic(), &CGlobalLogic::deviceAdded);
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QCOMPARE(added.size(), 2);
    QCOMPARE(Stored()->rowCount(), before + 2);
    QCOMPARE(Toast(), CGlobalLogic::errorString(-12));
    // Added devices leave the found list. The refused one stays and keeps its tick, ready for
    // another try.
    QCOMPARE(FoundRow(a), -1);
    QCOMPARE(FoundRow(c), -1);
    QVERIFY(FoundRow(b) >= 0);
    QCOMPARE(Found()->item(FoundRow(b), 0)->checkState(), Qt::Checked);
    // Unticked so that the next test's click on the add button takes only the row that test chose.
    Found()->item(FoundRow(b), 0)->setCheckState(Qt::Unchecked);

    // Each new row has its edit button in the group, under its device id; both log in.
    for (const QVariantList& args : added) {
        const int id = args.first().value<Kalvo_DeviceInfo>().ID;
        QVERIFY(m_page->editButtons()->button(id));
        // The item is looked up before its online state is read, since the lookup gives null for a
        // device that is not in the list.
        QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(0, id)
                                     && CModelManager::instance()->findDeviceItem(0, id)->data(CModelManager::RoleOnline).toInt() == 1,
                                 20000);
    }
}

void TestDeviceManager::groupIsOfferedAndUsed()
{
    // Registered before the click, because the click does not return until the modal dialog has
    // closed.
    WhenModalShows<CAddGroupDlg>([](CAddGroupDlg* dlg) {
        dlg->nameEdit()->setText("Car park");
        QTest::mouseClick(dlg->saveButton(), Qt::LeftButton);
    });
    QTest::mouseClick(m_page->addGroupButton(), Qt::LeftButton);
    int group = -1;
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups())
        if (QByteArray(g.Name) == "Car park")
            group = g.ID;
    QVERIFY(group > 0);

    // Offered by the found-devices table's chooser ...
    const int row = FoundRow(m_flow.sim().DeviceAddress(5));
    QVERIFY(row >= 0);
    const QModelIndex cell = Found()->index(row, CDeviceManagerWidget::groupColumn());
    m_page->foundTable()->setCurrentIndex(cell);
    m_page->foundTable()->edit(cell);
    // The chooser exists only while the cell is being edited; the delegate makes it as a child of
    // the table's viewport.
    auto* box = m_page->foundTable()->viewport()->findChild<QComboBox*>();
    QVERIFY(box);
    QCOMPARE(box->currentText(), QString("Default Group"));
    const int item = box->findText("Car park");
    QVERIFY(item >= 0);
    box->setCurrentIndex(item);
    m_page->foundTable()->setCurrentIndex(Found()->index(row, 1));  // leaving the cell commits it
    // The choice is stored as an id under RoleGroupId, which the add uses, and as the text the
    // cell displays.
    QTRY_COMPARE(Found()->data(cell, CModelManager::RoleGroupId).toInt(), group);
    QCOMPARE(Found()->data(cell).toString(), QString("Car park"));
    // ... and by the edit dialog's.
    m_page->editDialog()->setDeviceId(-1);
    // Fills the group box again without showing the dialog.
    m_page->editDialog()->resetForm();
    QVERIFY(m_page->editDialog()->groupBox()->findData(group) >= 0);

    // The add uses the chosen group.
    Found()->item(row, 0)->setCheckState(Qt::Checked);
    QSignalSpy added(m_flow.logic(), &CGlobalLogic::deviceAdded);
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().first().value<Kalvo_DeviceInfo>().GroupID, group);
}

void TestDeviceManager::readdressesAFoundDevice()
{
    const QString old = m_flow.sim().DeviceAddress(3);
    int row = FoundRow(old);
    QVERIFY(row >= 0);
    QCOMPARE(Found()->item(row, 1)->text(), QString("Gate recorder"));  // named in an earlier test
    // The name is put back to the address. A name that still equals the old address has to follow
    // the new one, which is checked after the move.
    Found()->item(row, 1)->setText(old);
    const QModelIndex cell = Found()->index(row, 3);
    m_page->foundTable()->scrollTo(cell);
    m_page->foundTable()->setCurrentIndex(cell);
    m_page->foundTable()->edit(cell);
    // Searched for on the page and not in the viewport: the editor is larger than its cell and
    // lies over the page, so its expected place is mapped to page coordinates below.
    auto* editor = m_page->findChild<CModifyIPWidget*>();
    QVERIFY(editor);
    QCOMPARE(editor->ip(), old);
    QCOMPARE(editor->port(), int(m_flow.sim().DevicePort(3)));
    QCOMPARE(editor->key(), QString("SN-dev3_00:11:22:33:44:13"));
    QCOMPARE(editor->subMask(), QString("255.0.0.0"));
    QCOMPARE(editor->gateway(), QString("127.0.0.1"));
    // Over its cell, on the page.
    const QRect onPage(m_page->foundTable()->viewport()->mapTo(m_page, m_page->foundTable()->visualRect(cell).topLeft()),
                       m_page->foundTable()->visualRect(cell).size());
    QCOMPARE(editor->geometry(), CItemModifyIPDelegate::editorRect(onPage));
    QVERIFY(Save(Picture(m_page), "CDeviceManagerWidget_address_editor"));

    // The device's own password is asked: a wrong one changes nothing.
    editor->passwordEdit()->setText("not-it");
    editor->setIP("127.0.12.60");
    ClearToast();
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    // The device's answer comes some time after the click, so the test waits for the toast that
    // was cleared just before.
    QTRY_VERIFY_WITH_TIMEOUT(!Toast().isEmpty(), 10000);
    QCOMPARE(Toast(), CGlobalLogic::errorString(-7));
    QCOMPARE(Found()->item(row, 3)->text(), QString("%1:%2").arg(old).arg(m_flow.sim().DevicePort(3)));

    editor->passwordEdit()->clear();
    // A port of this run's own, so a second suite on the machine never asks for the same one.
    {
        // Listening on port 0 makes the system pick a free port. The block closes the probe again,
        // so the port is free when the camera moves there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress("127.0.12.60"), 0));
        m_movedPort = probe.serverPort();
    }
    editor->portEdit()->setText(QString::number(m_movedPort));
    ClearToast();
    QTest::mouseClick(editor->okButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Toast().isEmpty(), 10000);
    QCOMPARE(Toast(), QString("Success!"));
    // Looked up by the new address; the old one no longer finds the row.
    row = FoundRow("127.0.12.60");
    QVERIFY(row >= 0);
    QCOMPARE(Found()->item(row, 3)->text(), QString("127.0.12.60:%1").arg(m_movedPort));
    QCOMPARE(Found()->item(row, 3)->data(CModelManager::RolePort).toInt(), m_movedPort);
    QCOMPARE(Found()->item(row, 1)->text(), QString("127.0.12.60"));  // it was still the address
    // The table alone could be wrong, so the simulator is asked whether the camera really listens
    // at the new address.
    QTRY_VERIFY_WITH_TIMEOUT(m_flow.sim().Control("LIST").join('\n').contains(QString("127.0.12.60 %1").arg(m_movedPort)), 10000);
    // Leaving the cell closes the editor, so it does not stay open over the page in the following
    // tests.
    m_page->foundTable()->setCurrentIndex(Found()->index(row, 0));
}

void TestDeviceManager::manualAddAndEditThroughTheDialog()
{
    const int before = Stored()->rowCount();
    WhenModalShows<CDeviceEditDlg>([](CDeviceEditDlg* dlg) {
        for (const char* address : {"10.7.0.1", "10.7.0.2"}) {
            QTest::keyClicks(dlg->addressEdit(), address);
            QTest::mouseClick(dlg->saveAndContinueButton(), Qt::LeftButton);
        }
        QTest::mouseClick(dlg->cancelButton(), Qt::LeftButton);
    });
    QTest::mouseClick(m_page->manualAddButton(), Qt::LeftButton);
    QCOMPARE(Stored()->rowCount(), before + 2);
    // The frozen column of the stored table has to gain the same two rows.
    QCOMPARE(m_page->addedFrozen()->model()->rowCount(), before + 2);

    // The row's edit button opens the dialog for that device: name, port and group.
    const int id = m_flow.camera();
    // The group comes from groupIsOfferedAndUsed(), and its id is passed by value into the
    // callback below.
    int group = 0;
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups())
        if (QByteArray(g.Name) == "Car park")
            group = g.ID;
    WhenModalShows<CDeviceEditDlg>([group](CDeviceEditDlg* dlg) {
        QCOMPARE(dlg->nameEdit()->text(), QString("Yard camera"));
        dlg->nameEdit()->setText("Yard camera 2");
        dlg->portEdit()->setText("34568");
        dlg->groupBox()->setCurrentIndex(dlg->groupBox()->findData(group));
        QTest::mouseClick(dlg->okButton(), Qt::LeftButton);
    });
    // The edit buttons are kept in their group under the device id, so the id leads to the button
    // of the right row.
    m_page->editButtons()->button(id)->click();
    Kalvo_DeviceInfo record;
    QCOMPARE(m_flow.logic()->getDeviceInfo(id, &record), 1);
    QCOMPARE(QByteArray(record.Name), QByteArray("Yard camera 2"));
    QCOMPARE(record.Port, 34568);
    QCOMPARE(record.GroupID, group);
    // Name and port go back to what the simulator uses. The rename test needs a stored "Yard
    // camera" for its name clash, and the device could not be reached at port 34568.
    record.Port = m_flow.sim().DevicePort(1);
    recordtext::Set(record.Name, "Yard camera");
    QCOMPARE(m_flow.logic()->editDevice(id, &record), 1);
}

void TestDeviceManager::renamesInPlace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("toast");
    const QString limit = "Device name Maximum character limit is 64";
    // The rows run in this order on one device: the first renames it, the second puts "Gate
    // recorder" back, and the others expect to find and keep that name.
    QTest::newRow("new name") << "Gate 1" << false << "Gate 1" << "";
    QTest::newRow("back") << "Gate recorder" << false << "Gate recorder" << "";
    QTest::newRow("unchanged") << "Gate recorder" << false << "Gate recorder" << "";
    QTest::newRow("escape") << "Not kept" << true << "Gate recorder" << "";
    QTest::newRow("bar") << "Gate|1" << false << "Gate recorder" << "Device name can't contains ?\\/*\"<>|'";
    QTest::newRow("64 bytes") << QString(64, 'x') << false << "Gate recorder" << limit;
    // Two-byte letters: never cut inside one.
    QTest::newRow("65 bytes of two-byte letters") << QString::fromUtf8("\xc3\xa9").repeated(32) + "a" << false
                                                  << "Gate recorder" << limit;
    QTest::newRow("another device's name") << "Yard camera" << false << "Gate recorder" << CGlobalLogic::errorString(-12);
}

void TestDeviceManager::renamesInPlace()
{
    QFETCH(QString, typed);
    QFETCH(bool, escape);
    QFETCH(QString, stored);
    QFETCH(QString, toast);
    const int id = m_flow.recorder();
    const int row = StoredRow(id);
    QTableView* table = m_page->addedTable();
    const QModelIndex cell = Stored()->index(row, 1);
    table->scrollTo(cell);
    table->setCurrentIndex(cell);
    table->edit(cell);
    // The QPointer turns null when the view deletes the editor, which is how the test sees that
    // editing has ended.
    QPointer<QLineEdit> editor = table->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->placeholderText(), QString::number(row));
    editor->setText(typed);
    ClearToast();
    QTest::keyClick(editor, escape ? Qt::Key_Escape : Qt::Key_Return);
    QTRY_VERIFY(!editor);  // Return commits and closes queued
    QCOMPARE(Toast(), toast);
    QCOMPARE(StoredName(id), stored);
    // The library's record and the table's text are checked separately, because a refused name has
    // to vanish from the cell as well.
    QTRY_COMPARE(Stored()->item(StoredRow(id), 1)->text(), stored);
}

void TestDeviceManager::removeAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("removed");
    // The answer is the position of the chosen button: 0 agrees and 1 declines, while -1 stands
    // for Escape. The agreeing row comes last, as it removes the device the other two need.
    QTest::newRow("no") << 1 << false;
    QTest::newRow("escape") << -1 << false;
    QTest::newRow("yes") << 0 << true;
}

void TestDeviceManager::removeAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, removed);
    QStandardItem* first = nullptr;
    int id = 0;
    // Finds the device that manualAddAndEditThroughTheDialog() stored as 10.7.0.1. When the loop
    // ends early, id belongs to the row it found.
    for (int r = 0; r < Stored()->rowCount() && !first; ++r) {
        id = Stored()->item(r, 0)->data(CModelManager::RoleId).toInt();
        if (StoredName(id) == "10.7.0.1")
            first = Stored()->item(r, 0);
    }
    QVERIFY(first);
    first->setCheckState(Qt::Checked);
    QStringList asked;
    // Answers in place of the message box and records the question. It refers to local variables,
    // so it is taken away right after the click.
    CMessageBox::setAnswerHook([&](const QString&, const QString& text, const QStringList&) {
        asked << text;
        return answer;
    });
    QTest::mouseClick(m_page->removeButton(), Qt::LeftButton);
    CMessageBox::setAnswerHook(nullptr);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(StoredRow(id) < 0, removed);
    // The edit button must go together with its row, and must still be there when the removal was
    // declined.
    QCOMPARE(m_page->editButtons()->button(id) == nullptr, removed);
    if (!removed)
        first->setCheckState(Qt::Unchecked);
    else {
        ClearToast();
        QTest::mouseClick(m_page->removeButton(), Qt::LeftButton);
        QCOMPARE(Toast(), QString("Please select one item in the right!"));
    }
}

void TestDeviceManager::frozenColumnsAndPictures()
{
    m_page->resize(1115, 578);
    // The cast gives both entries the same pointer type, which the list in the loop needs.
    for (QTableView* table : {static_cast<QTableView*>(m_page->foundTable()), m_page->addedTable()}) {
        QTableView* frozen = table == m_page->addedTable() ? m_page->addedFrozen() : m_page->foundFrozen();
        table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
        // With the table scrolled to its right end, the frozen view still starts just after the
        // frame and the row header, so column 0 stays in sight.
        QTRY_COMPARE(frozen->geometry().x(), table->frameWidth() + table->verticalHeader()->width());
        QCOMPARE(frozen->columnWidth(0), table->columnWidth(0));
        for (int c = 1; c < table->model()->columnCount(); ++c)
            QVERIFY(frozen->isColumnHidden(c));
        // A new width of column 0 has to reach the frozen column and the frozen view itself;
        // otherwise the view would cover part of column 1 or leave a gap.
        table->setColumnWidth(0, 40);
        QCOMPARE(frozen->columnWidth(0), 40);
        QCOMPARE(frozen->width(), 40);
        table->setColumnWidth(0, 23);
    }
    QVERIFY(Save(Picture(m_page), "CDeviceManagerWidget_scrolled"));
    m_page->selectAllFound()->setChecked(true);
    for (int r = 0; r < Found()->rowCount(); ++r)
        QCOMPARE(Found()->item(r, 0)->checkState(), Qt::Checked);
    m_page->selectAllFound()->setChecked(false);
    for (int r = 0; r < Found()->rowCount(); ++r)
        QCOMPARE(Found()->item(r, 0)->checkState(), Qt::Unchecked);
    for (QTableView* table : {static_cast<QTableView*>(m_page->foundTable()), m_page->addedTable()})
        table->horizontalScrollBar()->setValue(0);
    // The operation column is narrow by design, yet its title shows whole.
    QHeaderView* header = m_page->addedTable()->horizontalHeader();
    QVERIFY(header->sectionSize(6) >= header->sectionSizeHint(6));
    QVERIFY(Save(Picture(m_page), "CDeviceManagerWidget"));
}

void TestDeviceManager::ipv6SearchAddsByAddress()
{
    // The button is hidden; its slot still runs the search with the IPv6 flag.
    CSearchDeviceThread* thread = CFuncWidgetManager::instance()->searchDeviceThread();
    CSearchStates state(thread);
    // Called by its name through the meta-object system; the call returns false if the page has no
    // such slot.
    QVERIFY(QMetaObject::invokeMethod(m_page, "onIPV6Search"));
    QTRY_VERIFY_WITH_TIMEOUT(state.Ended(), 20000);
    QTRY_VERIFY(m_page->searchButton()->isEnabled());
    // The earlier results are gone from the list, and just the one camera given an IPv6 address
    // answered.
    QCOMPARE(Found()->rowCount(), 1);
    const QString v6 = "fd00:12::4";
    QStandardItem* first = Found()->item(0, 0);
    QCOMPARE(first->data(CModelManager::RoleAddress).toString(), v6);
    QCOMPARE(first->data(CModelManager::RoleMask).toString(), QString("64"));
    QCOMPARE(first->data(CModelManager::RoleGateway).toString(), QString("fd00:12::1"));
    QCOMPARE(Found()->item(0, 1)->text(), v6);
    // It is the camera that readdressesAFoundDevice() moved, so it answers with the port chosen
    // there.
    QCOMPARE(Found()->item(0, 3)->text(), QString("%1:%2").arg(v6).arg(m_movedPort));
    QVERIFY(Save(Picture(m_page), "CDeviceManagerWidget_ipv6"));

    // Added by its address with the IPv6 login type.
    first->setCheckState(Qt::Checked);
    QSignalSpy added(m_flow.logic(), &CGlobalLogic::deviceAdded);
    QTest::mouseClick(m_page->addButton(), Qt::LeftButton);
    QCOMPARE(added.size(), 1);
    Kalvo_DeviceInfo record;
    QCOMPARE(m_flow.logic()->getDeviceInfo(added.first().first().value<Kalvo_DeviceInfo>().ID, &record), 1);
    QCOMPARE(record.LoginType, 5);
    QCOMPARE(QByteArray(record.Address), v6.toLatin1());
    QCOMPARE(record.Port, m_movedPort);
    QCOMPARE(Found()->rowCount(), 0);
}

void TestDeviceManager::quittingMidSearchEndsCleanly()
{
    QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
    // The thread has to be running before the manager is destroyed, or the test would not meet a
    // search in progress.
    QTRY_VERIFY(CFuncWidgetManager::instance()->searchDeviceThread()->isRunning());
    // The page and the manager go while the library searches: both wait for its time-out.
    CFuncWidgetManager::destroy();
    // The manager deleted the page, so the pointer is cleared to keep it from being used again.
    m_page = nullptr;
    QVERIFY(!CFuncWidgetManager::current());
}

void TestDeviceManager::cloudAccountLocksGroupsAndLoginType()
{
    // The administrator is logged in: the cloud account is the run's second login. The
    // models then start again from its stores, as after a start with that account.
    QVERIFY(corekit::StartCloud(m_flow.sim(), m_flow.filePath("config.ini"), "alice", "s3cret",
                                {{"A1B2C3D4E5F6", "Porch", "admin", "pw", {}, {}}}));
    QVERIFY(corekit::LogInAs(m_flow.logic(), "alice", "s3cret", 1));
    QVERIFY(admin::CloudAccount());
    // Dropping the models and asking for the instance makes empty ones, which getAllDevices() then
    // fills from the account. Pointers to the old models or their items end here; Stored() fetches
    // the model on each call and stays usable.
    CModelManager::release();
    CModelManager::instance();
    m_flow.logic()->getAllDevices();
    QCOMPARE(Stored()->rowCount(), 1);

    // The manager was destroyed by the test before, so this page is a local one and ends with the
    // test.
    CDeviceManagerWidget page;
    page.resize(1115, 578);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.addGroupButton()->isHidden());
    QVERIFY(page.manualAddButton()->isVisible());
    const int id = Stored()->item(0, 0)->data(CModelManager::RoleId).toInt();
    auto* cloud = page.findChild<QToolButton*>("CloudButton");
    QVERIFY(cloud);
    QVERIFY(cloud->isCheckable() && cloud->isChecked());
    QCOMPARE(cloud->toolTip(), QString("Device Has been Added to My Cloud"));
    QVERIFY(page.editButtons()->button(id));
    page.addedTable()->horizontalScrollBar()->setValue(page.addedTable()->horizontalScrollBar()->maximum());
    QVERIFY(Save(Picture(&page), "CDeviceManagerWidget_cloud"));

    CDeviceEditDlg* dlg = page.editDialog();
    // -1 stands for adding and id for editing. A cloud account fixes group and login type in both,
    // but the serial can be entered only when adding. The edit comes last, so the dialog still
    // shows the stored serial afterwards.
    for (int device : {-1, id}) {
        dlg->setDeviceId(device);
        dlg->resetForm();
        QVERIFY(!dlg->groupBox()->isEnabled());
        QVERIFY(!dlg->loginTypeBox()->isEnabled());
        QCOMPARE(dlg->loginTypeBox()->currentData().toInt(), 2);
        QCOMPARE(dlg->cloudEdit()->isEnabled(), device == -1);
    }
    QCOMPARE(dlg->cloudEdit()->text(), QString("A1B2C3D4E5F6"));
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QVERIFY(Save(Picture(dlg), "CDeviceEditDlg_cloud_account"));
    dlg->close();

    // A serial typed when adding goes to the account at the service, then into the list.
    dlg->setDeviceId(-1);
    dlg->resetForm();
    QTest::keyClicks(dlg->cloudEdit(), "0123456789AB");
    QCOMPARE(dlg->nameEdit()->text(), QString("0123456789AB"));
    ClearToast();
    // On failure the toast becomes the test's message, so the log names the reason for the
    // refusal.
    QVERIFY2(dlg->onSaveDeviceInfo(), qPrintable(Toast()));
    QCOMPARE(Stored()->rowCount(), 2);
    // Found by object name, one for each stored row: the added device got its own cloud button
    // too.
    QVERIFY(page.findChildren<QToolButton*>("CloudButton").size() == 2);
}

QTEST_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
