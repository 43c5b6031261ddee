/*
 * Drives the channel manager pages and their dialogs through real widgets against a simulated
 * recorder and cameras, then compares what the recorder stored with what was typed. A case usually
 * patches the recorder's stored record, opens a page with openContainer, openDigital or
 * readyDialog, clicks, and waits for saved bytes, a signal or a toast. One ConfigFlow serves the
 * whole class, and cleanup lets outstanding answers finish and resets the recorder after a case.
 * The cases that move the stored camera are declared last, because Qt Test runs slots in declared
 * order and the move outlasts the case.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "cchannelmanagerconfig.h"
#include "cchannelmodeconfig.h"
#include "cdigitalchannelconfig.h"
#include "cdigitalchannelstatusconfig.h"
#include "configflow.h"
#include "cremotechanneldlg.h"
#include "cmodelmanager.h"
#include "cremotenetsetdlg.h"
#include "csimdevice.h"
#include "csimhost.h"
#include "kalvo_client.h"
#include "modalbox.h"
#include "remotedeviceentry.h"
#include "systempages.h"

using namespace DeviceConfig;
namespace rd = remotedevice;

namespace {

// An entry as the device would hold it.
QByteArray Entry(const QString& name, const QString& address, int type = 0, int remoteChannel = 0)
{
    // Zero-filled first, so that fields not set below, the password and protocol among them, read
    // as empty or 0 and whole entries can be compared byte by byte.
    QByteArray e(rd::kEntrySize, '\0');
    configrecord::RecordView v(e.data(), rd::kEntrySize);
    v.setText(rd::kConfigName, rd::kConfigNameWidth, name);
    v.setText(rd::kAddress, rd::kAddressWidth, address);
    v.setText(rd::kUserName, rd::kUserNameWidth, QStringLiteral("admin"));
    v.setI32(rd::kPort, 34567);
    v.setI32(rd::kDeviceType, type);
    v.setI32(rd::kRemoteChannel, remoteChannel);
    return e;
}

QString Cell(QStandardItemModel* m, int row, int column)
{
    // A row or column outside the model gives an invalid index, whose data is empty, so such a
    // cell reads as an empty string and not as an error.
    return m->index(row, column).data().toString();
}

// The first row whose cell in `column` reads `text`, or -1.
int FindRow(QStandardItemModel* m, int column, const QString& text)
{
    for (int row = 0; row < m->rowCount(); ++row)
        if (Cell(m, row, column) == text)
            return row;
    return -1;
}

bool Checked(QStandardItemModel* m, int row)
{
    // A row without an item in column 0 counts as unchecked; the model returns null for it.
    return m->item(row, 0) && m->item(row, 0)->checkState() == Qt::Checked;
}

// Clicks the viewport, since that is the widget in which a table takes mouse events and whose
// coordinates visualRect uses. With onCheck the point lies 12 pixels from the cell's left edge, on
// the check box; the cell's centre lies beside the box and leaves it alone.
void ClickCell(QTableView* table, int row, int column, bool onCheck = false)
{
    const QRect r = table->visualRect(table->model()->index(row, column));
    const QPoint at = onCheck ? QPoint(r.left() + 12, r.center().y()) : r.center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

class TestChannelPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The page makers are registered before the flow starts, because openContainer later asks
        // the host for a page by its id.
        RegisterSystemConfigPages();
        QVERIFY(m_flow.start([](QList<SSimDeviceConfig>& devices) {
            // Device 0 is the recorder with two analog and two digital channels, device 1 the
            // camera kept in the program's own list, device 2 a camera the program does not keep;
            // these indices recur in the cases below.
            devices[0].analog = 2;
            devices[0].digital = 2;
            devices[0].deviceType = 3;
            devices[0].peerSources = true;
            // A camera whose searches give no MAC: the recorder finds it by its name.
            devices[2].mac.clear();
        }));
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        // The order matters: the answer delay is taken off first so that outstanding saves finish
        // soon, settled then waits for them, and the stored data is reset after that. A save
        // arriving after the reset would leave its bytes to the next case.
        m_flow.control(QStringLiteral("SAVEDELAY 0 0"));
        // No answer of this case reaches the next one.
        QVERIFY(m_flow.settled());
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.host()->onReturnMainPanel();
        ClearToast();
    }

    void tabsByDevice();
    void digitalChannelShowsBoundDevices();
    void channelNumbersFollowFirstChannel();
    void tourTimeKeptInRange_data();
    void tourTimeKeptInRange();
    void deleteKeepsSourceInUse_data();
    void deleteKeepsSourceInUse();
    void selectedRowNotCarriedToOtherChannel();
    void addRefusedWhenFull();
    void singleLinkActsAsRadio();
    void allCopiesChannelZero();
    void fixedTimeSourceLocksSyncList();
    void addFoundCameraEndToEnd();
    void editKeepsMark();
    void dialogPresetsAndRelease();
    void dialogReleaseMarker();
    void dialogReenablesAfterFixedKind();
    void dialogUnreadAbilitySetsNothing();
    void protocolSearchClamped_data();
    void protocolSearchClamped();
    void localSearchOrderedAndReaddressed();
    void netDialogAuto_data();
    void netDialogAuto();
    void netDialogRefuses_data();
    void netDialogRefuses();
    void netDialogDefaults();
    void statusTable();
    void statusApplySendsNothing();
    void modeTableAndSave();
    void modeOutOfRange_data();
    void modeOutOfRange();
    void modeNetworkOnly();
    // Last: it moves the stored camera.
    void remoteReaddressFollowsStoredCamera_data();
    void remoteReaddressFollowsStoredCamera();
    void remoteReaddressTakesTheRowShown_data();
    void remoteReaddressTakesTheRowShown();
    void remoteChangeAtItsDeadlineKeepsItsLogin();

private:
    CChannelManagerConfig* openContainer(int device = 0);
    CDigitalChannelConfig* openDigital();
    // Channel 0 of the recorder with these entries and this source in use.
    bool storeChannel0(const QList<QByteArray>& entries, int current, int linkMode = 0);
    CRemoteChannelDlg* readyDialog(char* entry, int addIndex, int channel = 0);
    // The stored camera (the simulator's device 1) is kept at `address` with its own
    // port and is online again there: a login at the new address, the only one it has.
    // Stored at that place and logged in there; index: the simulated device.
    bool followedTo(long camera, const QString& address, int port, int index = 1);

    ConfigFlow m_flow;
};

// Returns null instead of failing by itself, because QVERIFY ends in a bare return and cannot
// stand in a function with a result; callers put QVERIFY around the pointer. The page counts as
// open once its current tab is enabled, which is waited for up to 10 seconds.
CChannelManagerConfig* TestChannelPages::openContainer(int device)
{
    if (!m_flow.bind(device, -1))
        return nullptr;
    m_flow.host()->onFunctionSelected(ConfigFunctionId::ChannelManager);
    auto* box = qobject_cast<CChannelManagerConfig*>(m_flow.host()->page(ConfigFunctionId::ChannelManager));
    if (!box || !box->isVisible())
        return nullptr;
    QWidget* page = box->tabs()->currentWidget();
    return QTest::qWaitFor([&] { return page->isEnabled(); }, 10000) ? box : nullptr;
}

// Null also when the container opens on another tab, so a case that gets a page knows that it is
// the one the operator would see.
CDigitalChannelConfig* TestChannelPages::openDigital()
{
    CChannelManagerConfig* box = openContainer();
    return box && box->tabs()->currentWidget() == box->digitalPage() ? box->digitalPage() : nullptr;
}

// current counts from 1, with 0 for no source in use, whereas entries sit from slot 0: current 3
// means the entry in slot 2. The block replaces the channel as a whole, so slots past the given
// entries become empty.
bool TestChannelPages::storeChannel0(const QList<QByteArray>& entries, int current, int linkMode)
{
    QByteArray block(rd::kChannelSize, '\0');
    block[rd::kChannelEnable] = 1;
    configrecord::RecordView b(block.data(), rd::kChannelSize);
    b.setI32(rd::kChannelConnectMode, linkMode);
    b.setI32(rd::kChannelTourTime, 20);
    b.setI32(rd::kChannelSelected, current);
    // Entries must be exactly kEntrySize bytes, as those from Entry are; a longer or shorter one
    // would shift the slots behind it. Slot k starts at kEntriesOffset + k * kEntrySize, so slot 2
    // lies two entries past the first.
    for (int k = 0; k < entries.size(); ++k)
        block.replace(rd::kEntriesOffset + k * rd::kEntrySize, rd::kEntrySize, entries[k]);
    return m_flow.setStored(0, kCmdDigitalChannel, -1, rd::kChannelsOffset, block);
}

// Opens entry in the page's remote dialog without showing it, or a new entry for slot addIndex
// when entry is null. The dialog writes into the caller's bytes, as dialogPresetsAndRelease shows
// with the port, so they must stay alive while the dialog uses them.
CRemoteChannelDlg* TestChannelPages::readyDialog(char* entry, int addIndex, int channel)
{
    CDigitalChannelConfig* page = openDigital();
    if (!page)
        return nullptr;
    CRemoteChannelDlg* dlg = page->remoteDialog();
    auto* types = Child<QComboBox>(dlg, "comboBoxDevType");
    // Cleared first because the list is the sign of readiness: left from an earlier use it would
    // already hold 3 kinds, and the wait below would end before the recorder's abilities arrived.
    types->clear();
    dlg->initDialog(entry, addIndex, m_flow.deviceId(0), channel);
    return QTest::qWaitFor([&] { return types->count() == 3; }, 10000) ? dlg : nullptr;
}

void TestChannelPages::tabsByDevice()
{
    CChannelManagerConfig* box = openContainer();
    QVERIFY(box);
    QTabWidget* tabs = box->tabs();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Digital Channel"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Channel Status"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Channel Mode"));
    QCOMPARE(tabs->currentIndex(), 0);
    // A device of another kind with digital channels: no digital channel tab.
    DeviceConfigContext::deviceType = 1;
    // The container picks its tabs when it is shown, so the changed type takes effect through hide
    // and show, without binding the device again.
    box->hide();
    box->show();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Channel Status"));
    QVERIFY(!box->digitalPage()->isVisible());
    m_flow.host()->onReturnMainPanel();
    box = openContainer(1);
    QVERIFY(box);
    QCOMPARE(box->tabs()->count(), 1);
    QCOMPARE(box->tabs()->tabText(0), QStringLiteral("Channel Mode"));
    // Cancel saves nothing and goes back to the panel.
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    QTest::mouseClick(CommandButton(box, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
    QVERIFY(!box->digitalPage()->loaded());
    QCOMPARE(SavedTypes(saved, m_flow.deviceId(1)), QList<int>());
}

void TestChannelPages::digitalChannelShowsBoundDevices()
{
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    QStandardItemModel* m = page->model();
    // Channel 0 takes the yard camera and lists the unstored one as a second source.
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(Cell(m, 0, 1), QStringLiteral("Yard camera"));
    QCOMPARE(Cell(m, 0, 3), m_flow.shell().sim().DeviceAddress(1));
    QCOMPARE(Cell(m, 0, 2), QStringLiteral("IPC"));
    QCOMPARE(Cell(m, 0, 4), QStringLiteral("1"));
    QCOMPARE(Cell(m, 1, 3), m_flow.shell().sim().DeviceAddress(2));
    QVERIFY(Checked(m, 0) && !Checked(m, 1));
    QVERIFY(Child<QCheckBox>(page, "checkBoxEnable")->isChecked());
    // The tour time is hidden while the channel uses a single source; tourTimeKeptInRange brings
    // it up with link mode 1.
    QVERIFY(!Child(page, "lineEditTourTime")->isVisible());
    ConfigFlow::picture(page, "channel-digital");
}

// The number shown is the first channel plus the place plus 1: with 4 in the record, the two
// digital channels read 5 and 6. All follows them and carries 2 as its data, which is one past the
// last channel's place.
void TestChannelPages::channelNumbersFollowFirstChannel()
{
    QVERIFY(m_flow.setStored(0, kCmdDigitalChannel, -1, rd::kFirstChannel, I32Bytes(4)));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    auto* channels = Child<QComboBox>(page, "comboBoxChannel");
    QCOMPARE(channels->count(), 3);
    QCOMPARE(channels->itemText(0), QStringLiteral("5"));
    QCOMPARE(channels->itemText(1), QStringLiteral("6"));
    QCOMPARE(channels->itemText(2), QStringLiteral("All"));
    QCOMPARE(channels->itemData(2).toInt(), 2);
}

// Two moments are tested. While typing, just a value above the range is cut, since a 5 may be the
// start of 50; on leaving the field, too small, empty and non-numeric texts become the lower
// bound, 10.
void TestChannelPages::tourTimeKeptInRange_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("atOnce");
    QTest::addColumn<QString>("afterLeaving");
    QTest::newRow("above 600") << "700" << "600" << "600";
    QTest::newRow("below 10") << "5" << "5" << "10";
    QTest::newRow("empty") << "" << "" << "10";
    QTest::newRow("not a number") << "abc" << "abc" << "10";
    QTest::newRow("inside") << "45" << "45" << "45";
}

void TestChannelPages::tourTimeKeptInRange()
{
    QFETCH(QString, typed);
    QFETCH(QString, atOnce);
    QFETCH(QString, afterLeaving);
    // Link mode 1 makes the field visible, and storeChannel0 puts 20 in the record, the text
    // expected before typing.
    QVERIFY(storeChannel0({Entry("a", "127.0.12.2")}, 0, 1));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    auto* tour = Child<QLineEdit>(page, "lineEditTourTime");
    QVERIFY(tour->isVisible());
    QCOMPARE(tour->text(), QStringLiteral("20"));
    tour->setFocus();
    tour->selectAll();
    QTest::keyClick(tour, Qt::Key_Backspace);
    QTest::keyClicks(tour, typed);
    QCOMPARE(tour->text(), atOnce);
    QTest::keyClick(tour, Qt::Key_Return);
    QCOMPARE(tour->text(), afterLeaving);
    if (typed == QLatin1String("45"))
        ConfigFlow::picture(page, "channel-digital-tour");
    // Read before the click, because waitStored needs the old bytes to tell the new record from
    // them.
    const QByteArray before = m_flow.stored(0, kCmdDigitalChannel, -1);
    QTest::mouseClick(CommandButton(m_flow.host()->page(ConfigFunctionId::ChannelManager), "toolButtonApply"),
                      Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdDigitalChannel, -1, before);
    QCOMPARE(I32(after, rd::kChannelsOffset + rd::kChannelTourTime), afterLeaving.toInt());
}

// The second source, number 2, is deleted in each row. In use 3 becomes 2 because the entries
// behind close up; in use 2 becomes 0, no source; in use 1 lies before the gap and stays.
void TestChannelPages::deleteKeepsSourceInUse_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    QTest::newRow("in use after the deleted") << 3 << 2;
    QTest::newRow("in use is the deleted") << 2 << 0;
    QTest::newRow("in use before the deleted") << 1 << 1;
}

void TestChannelPages::deleteKeepsSourceInUse()
{
    QFETCH(int, current);
    QFETCH(int, expected);
    const QList<QByteArray> entries{Entry("one", "127.0.12.21"), Entry("two", "127.0.12.22"),
                                    Entry("three", "127.0.12.23"), Entry("four", "127.0.12.24")};
    QVERIFY(storeChannel0(entries, current));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    QStandardItemModel* m = page->model();
    QCOMPARE(m->rowCount(), 4);
    // A click on a plain cell selects row 1, entry two, without touching a check box, so the
    // source in use changes through Delete alone.
    ClickCell(page->table(), 1, 2);
    QCOMPARE(page->selectedRow(), 1);
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonDelete"), Qt::LeftButton);
    QCOMPARE(m->rowCount(), 3);
    // The numbers shown keep their gap after the deletion, 1, 3, 4; the saved record below has the
    // entries closed up in slots 0 to 2.
    QCOMPARE(Cell(m, 0, 0), QStringLiteral("1"));
    QCOMPARE(Cell(m, 1, 0), QStringLiteral("3"));
    QCOMPARE(Cell(m, 2, 0), QStringLiteral("4"));
    QCOMPARE(page->selectedRow(), -1);
    // A second Delete without a new selection does nothing.
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonDelete"), Qt::LeftButton);
    QCOMPARE(m->rowCount(), 3);
    const QByteArray before = m_flow.stored(0, kCmdDigitalChannel, -1);
    QTest::mouseClick(CommandButton(m_flow.host()->page(ConfigFunctionId::ChannelManager), "toolButtonApply"),
                      Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdDigitalChannel, -1, before);
    QCOMPARE(I32(after, rd::kChannelsOffset + rd::kChannelSelected), expected);
    // Whole entries are compared, so a deletion that moved just some of the fields would show. The
    // 29 slots behind the three kept ones must be zero: the former slot 3 may not keep a second
    // copy of entry four.
    QCOMPARE(after.mid(rd::entryOffset(0, 0), rd::kEntrySize), entries[0]);
    QCOMPARE(after.mid(rd::entryOffset(0, 1), rd::kEntrySize), entries[2]);
    QCOMPARE(after.mid(rd::entryOffset(0, 2), rd::kEntrySize), entries[3]);
    QCOMPARE(after.mid(rd::entryOffset(0, 3), 29 * rd::kEntrySize), QByteArray(29 * rd::kEntrySize, '\0'));
}

// Channel 0 has two rows and channel 1 has one, so a row number of 1 carried over would point past
// the end of channel 1's list. Delete after the switch must do nothing, and back on channel 0 both
// rows are still there.
void TestChannelPages::selectedRowNotCarriedToOtherChannel()
{
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    ClickCell(page->table(), 1, 2);
    QCOMPARE(page->selectedRow(), 1);
    auto* channels = Child<QComboBox>(page, "comboBoxChannel");
    channels->setCurrentIndex(1);
    QCOMPARE(page->model()->rowCount(), 1);
    QCOMPARE(page->selectedRow(), -1);
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonDelete"), Qt::LeftButton);
    QCOMPARE(page->model()->rowCount(), 1);
    channels->setCurrentIndex(0);
    QCOMPARE(page->model()->rowCount(), 2);
}

void TestChannelPages::addRefusedWhenFull()
{
    QList<QByteArray> entries;
    for (int k = 0; k < rd::kMaxEntries; ++k)
        entries << Entry(QStringLiteral("cam%1").arg(k), QStringLiteral("127.0.13.%1").arg(k + 1));
    QVERIFY(storeChannel0(entries, 1));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    QCOMPARE(page->model()->rowCount(), 32);
    // Were the dialog to open, it would be sent away again.
    bool opened = false;
    // The timer fires inside an event loop, and a modal dialog opened by the click would run one;
    // the callback then notes the dialog and closes it, so a failure ends the case instead of
    // hanging it.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<CRemoteChannelDlg*>(QApplication::activeModalWidget())) {
            opened = true;
            d->reject();
        }
    });
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonAdd"), Qt::LeftButton);
    QCOMPARE(Toast(), QStringLiteral("A channel holds at most 32 remote devices!"));
    QVERIFY(!opened);
    QCOMPARE(page->model()->rowCount(), 32);
}

// In link mode 0 at most one source is in use: a tick on row 2 clears row 0, and a second click on
// row 2 leaves none. The last click ticks row 1, saved as 2 because the stored number counts from
// 1.
void TestChannelPages::singleLinkActsAsRadio()
{
    QVERIFY(storeChannel0({Entry("one", "127.0.12.21"), Entry("two", "127.0.12.22"), Entry("three", "127.0.12.23")}, 1));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    QStandardItemModel* m = page->model();
    QVERIFY(Checked(m, 0));
    ClickCell(page->table(), 2, 0, true);
    QVERIFY(!Checked(m, 0) && !Checked(m, 1) && Checked(m, 2));
    ClickCell(page->table(), 2, 0, true);
    QVERIFY(!Checked(m, 0) && !Checked(m, 1) && !Checked(m, 2));
    ClickCell(page->table(), 1, 0, true);
    const QByteArray before = m_flow.stored(0, kCmdDigitalChannel, -1);
    QTest::mouseClick(CommandButton(m_flow.host()->page(ConfigFunctionId::ChannelManager), "toolButtonApply"),
                      Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdDigitalChannel, -1, before);
    QCOMPARE(I32(after, rd::kChannelsOffset + rd::kChannelSelected), 2);
}

// All has index 2, behind the two digital channels. Applying it writes channel 0's block over
// channel 1 and copies the decode priority too, which is kept outside the blocks as a 4-byte
// number per channel.
void TestChannelPages::allCopiesChannelZero()
{
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    auto* channels = Child<QComboBox>(page, "comboBoxChannel");
    channels->setCurrentIndex(2);
    QCOMPARE(page->model()->rowCount(), 2);  // "All" shows channel 0
    const QByteArray before = m_flow.stored(0, kCmdDigitalChannel, -1);
    QTest::mouseClick(CommandButton(m_flow.host()->page(ConfigFunctionId::ChannelManager), "toolButtonApply"),
                      Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdDigitalChannel, -1, before);
    QCOMPARE(after.mid(rd::channelOffset(1), rd::kChannelSize), after.mid(rd::channelOffset(0), rd::kChannelSize));
    QCOMPARE(I32(after, rd::kDecodePriority + 4), I32(after, rd::kDecodePriority));
    // Channels the device does not describe stay as they were.
    QCOMPARE(after.mid(rd::channelOffset(2), rd::kChannelSize), before.mid(rd::channelOffset(2), rd::kChannelSize));
}

void TestChannelPages::fixedTimeSourceLocksSyncList()
{
    // The mode list instead of the box, the box locked, per-channel modes kept.
    QVERIFY(m_flow.setStored(0, kCmdDigitalChannel, -1, 0, QByteArray("\1\1\1\1", 4)));
    // Channel 0 is stored with mode 2 and channel 1 with 0, so the index 2 expected in the list
    // below can come from the record and not from a default. The source in use is of kind 3, the
    // one that locks the list.
    QVERIFY(m_flow.setStored(0, kCmdDigitalChannel, -1, rd::kSyncMode, I32Bytes(2) + I32Bytes(0)));
    QVERIFY(storeChannel0({Entry("zone", "127.0.12.21", 3), Entry("plain", "127.0.12.22")}, 1));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    auto* time = Child<QComboBox>(page, "comboBoxTime");
    QVERIFY(time->isVisible());
    QVERIFY(!Child(page, "checkBoxSync")->isVisible());
    QCOMPARE(time->currentIndex(), 2);  // the channel's own mode after the lock's "Zone Time"
    QVERIFY(!time->isEnabled());
    auto* enable = Child<QCheckBox>(page, "checkBoxEnable");
    // Unticking and ticking Enable switches the page's fields off and on; the lock has to win over
    // that, or the list would open to the operator again.
    enable->setChecked(false);
    enable->setChecked(true);
    QVERIFY(!time->isEnabled());
    QVERIFY(!Child(page, "checkBoxSync")->isEnabled());
    // Another source in use frees the list.
    ClickCell(page->table(), 1, 0, true);
    Child<QComboBox>(page, "comboBoxMode")->setCurrentIndex(1);
    Child<QComboBox>(page, "comboBoxMode")->setCurrentIndex(0);
    QVERIFY(time->isEnabled());
}

// Adds a camera the way an operator does: Add, Search, a click on a found row, a password, OK in
// the dialog and OK on the page, then reads the entry back from the recorder. done stays false
// when a step inside the dialog fails, and QVERIFY(done) reports it.
void TestChannelPages::addFoundCameraEndToEnd()
{
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    bool done = false, okStyled = false;
    // Set up before the click, because the click that opens the modal dialog returns after the
    // dialog has closed. A step that fails rejects the dialog, since one left open would hold the
    // case there.
    WhenModalShows<CRemoteChannelDlg>([&](CRemoteChannelDlg* dlg) {
        auto* types = Child<QComboBox>(dlg, "comboBoxDevType");
        if (!QTest::qWaitFor([&] { return types->count() == 3; }, 10000))
            return dlg->reject();
        // Slot 2 of the channel: the third configuration.
        if (Child<QLineEdit>(dlg, "lineEditCfgName")->text() != QLatin1String("chConfig3")) {
            qWarning("name %s", qPrintable(Child<QLineEdit>(dlg, "lineEditCfgName")->text()));
            return dlg->reject();
        }
        QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonSearch"), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return dlg->model()->rowCount() == 2; }, 10000)) {
            qWarning("rows %d", dlg->model()->rowCount());
            return dlg->reject();
        }
        auto* table = Child<QTableView>(dlg, "tableViewDevice");
        ConfigFlow::picture(dlg, "channel-remote-dialog-search");
        // OK looks as Cancel beside it does, not a plain button beside a coloured one.
        {
            auto* okButton = Child<QToolButton>(dlg, "toolButtonOk");
            auto* cancelButton = Child<QToolButton>(dlg, "toolButtonCancel");
            const QImage a = okButton->grab().toImage(), b = cancelButton->grab().toImage();
            okStyled = a.pixelColor(6, a.height() / 2) == b.pixelColor(6, b.height() / 2);
        }
        ClickCell(table, 1, 1);
        Child<QLineEdit>(dlg, "lineEditPassword")->setText(QStringLiteral("s3cret"));
        done = true;
        QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonOk"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonAdd"), Qt::LeftButton);
    QVERIFY(done);
    QVERIFY2(okStyled, "OK is drawn unlike the Cancel beside it");
    QCOMPARE(page->model()->rowCount(), 3);
    QCOMPARE(Cell(page->model(), 2, 3), m_flow.shell().sim().DeviceAddress(2));
    // The typed password is gone from the dialog once taken.
    QVERIFY(Child<QLineEdit>(page->remoteDialog(), "lineEditPassword")->text().isEmpty());
    const QByteArray before = m_flow.stored(0, kCmdDigitalChannel, -1);
    QTest::mouseClick(CommandButton(m_flow.host()->page(ConfigFunctionId::ChannelManager), "toolButtonOK"),
                      Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdDigitalChannel, -1, before);
    const QByteArray entry = after.mid(rd::entryOffset(0, 2), rd::kEntrySize);
    // RecordView takes a writable pointer, hence the cast; the view is used for reading here, so
    // the const array is not changed.
    configrecord::RecordView e(const_cast<char*>(entry.constData()), rd::kEntrySize);
    QCOMPARE(e.text(rd::kConfigName, rd::kConfigNameWidth), QStringLiteral("chConfig3"));
    QCOMPARE(e.text(rd::kAddress, rd::kAddressWidth), m_flow.shell().sim().DeviceAddress(2));
    QCOMPARE(e.i32(rd::kPort), int(m_flow.shell().sim().DevicePort(2)));
    QCOMPARE(e.text(rd::kUserName, rd::kUserNameWidth), QStringLiteral("admin"));
    QCOMPARE(e.text(rd::kPassword, rd::kPasswordWidth), QStringLiteral("s3cret"));
    QCOMPARE(e.i32(rd::kProtocol), 0);
    QCOMPARE(e.i32(rd::kRemoteChannel), 0);
    // OK on the page, unlike Apply, goes back to the panel.
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
}

// Opens an entry for editing and types a new name and port; the rest must come back unchanged: the
// password, the check mark and even a byte that no field shows. The remote channel is stored from
// 0 and shown from 1, so the stored 2 reads 3.
void TestChannelPages::editKeepsMark()
{
    QByteArray first = Entry("one", "127.0.12.21", 1, 2);
    configrecord::RecordView(first.data(), rd::kEntrySize).setText(rd::kPassword, rd::kPasswordWidth, "pw1");
    first[rd::kEntrySize - 1] = '\x5a';  // a reserved byte of the device's
    QVERIFY(storeChannel0({first, Entry("two", "127.0.12.22")}, 1));
    CDigitalChannelConfig* page = openDigital();
    QVERIFY(page);
    bool shown = false;
    WhenModalShows<CRemoteChannelDlg>([&](CRemoteChannelDlg* dlg) {
        auto* name = Child<QLineEdit>(dlg, "lineEditCfgName");
        // The entry's own name is the sign that the dialog has filled its fields; before that they
        // may hold those of a former use.
        if (!QTest::qWaitFor([&] { return name->text() == QLatin1String("one"); }, 10000))
            return dlg->reject();
        auto* password = Child<QLineEdit>(dlg, "lineEditPassword");
        shown = password->text() == QLatin1String("pw1") && password->echoMode() == QLineEdit::Password
                && Child<QLineEdit>(dlg, "lineEditRemoteChannel")->text() == QLatin1String("3")
                && Child<QComboBox>(dlg, "comboBoxDevType")->currentIndex() == 1;
        if (!shown)
            qWarning("edit shows %s / %s / %d", qPrintable(password->text()),
                     qPrintable(Child<QLineEdit>(dlg, "lineEditRemoteChannel")->text()),
                     Child<QComboBox>(dlg, "comboBoxDevType")->currentIndex());
        name->setText(QStringLiteral("renamed"));
        Child<QLineEdit>(dlg, "lineEditPortNum")->setText(QStringLiteral("8000"));
        QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonOk"), Qt::LeftButton);
    });
    emit page->table()->doubleClicked(page->model()->index(0, 1));
    QVERIFY(shown);
    QCOMPARE(Cell(page->model(), 0, 1), QStringLiteral("renamed"));
    QCOMPARE(Cell(page->model(), 0, 2), QStringLiteral("DVR"));
    QVERIFY(Checked(page->model(), 0));
    const QByteArray before = m_flow.stored(0, kCmdDigitalChannel, -1);
    QTest::mouseClick(CommandButton(m_flow.host()->page(ConfigFunctionId::ChannelManager), "toolButtonApply"),
                      Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdDigitalChannel, -1, before);
    const QByteArray entry = after.mid(rd::entryOffset(0, 0), rd::kEntrySize);
    QCOMPARE(I32(entry, rd::kPort), 8000);
    QCOMPARE(configrecord::RecordView(const_cast<char*>(entry.constData()), rd::kEntrySize)
                 .text(rd::kPassword, rd::kPasswordWidth),
             QStringLiteral("pw1"));
    QCOMPARE(entry.at(rd::kEntrySize - 1), '\x5a');
}

// The recorder's abilities not read: the fields are an earlier entry's, and the
// recorder's own address would go with a change; OK waits, the dialog says why, and a
// read once the recorder answers makes it usable.
void TestChannelPages::dialogUnreadAbilitySetsNothing()
{
    // The first use succeeds on purpose: it fills the fields and enables OK, so the failed read
    // that follows meets a form that already looks usable.
    CRemoteChannelDlg* dlg = readyDialog(nullptr, 0);
    QVERIFY(dlg);
    auto* ok = Child<QToolButton>(dlg, "toolButtonOk");
    QVERIFY(ok->isEnabled());
    QCOMPARE(m_flow.control(QString("FAULT 0 get fail code=-11613 cmd=%1").arg(kCmdRemoteChannelAbility)).value(0),
             QStringLiteral("OK"));
    // Runs on an early return too, so a failed check does not leave the recorder refusing this
    // command in the cases that follow.
    auto off = qScopeGuard([this] { m_flow.control(QStringLiteral("FAULT 0 off")); });
    dlg->initDialog(nullptr, 1, m_flow.deviceId(0), 1);
    // isVisibleTo asks whether the label would show inside the dialog; isVisible would also depend
    // on the dialog itself being shown, which happens further down.
    QTRY_VERIFY_WITH_TIMEOUT(dlg->unreadLabel()->isVisibleTo(dlg), 30000);
    QVERIFY2(dlg->unreadLabel()->text().startsWith(QStringLiteral("The record of Gate recorder could not be read")),
             qPrintable(dlg->unreadLabel()->text()));
    QVERIFY(!ok->isEnabled());
    QVERIFY(!Child<QToolButton>(dlg, "toolButtonNetCommonConfig")->isEnabled());
    dlg->show();
    ConfigFlow::picture(dlg, QStringLiteral("remote-channel-unread"));
    m_flow.control(QStringLiteral("FAULT 0 off"));
    QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonReadAgain"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 30000);
    QVERIFY(!dlg->unreadLabel()->isVisibleTo(dlg));
    // The name follows addIndex 1 of the second initDialog, not the 0 of the first: chConfig2
    // shows that the fields were filled again after the second read.
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditCfgName")->text(), QStringLiteral("chConfig2"));
    dlg->onbtnCancel();
}

void TestChannelPages::dialogPresetsAndRelease()
{
    CRemoteChannelDlg* dlg = readyDialog(nullptr, 0);
    QVERIFY(dlg);
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditCfgName")->text(), QStringLiteral("chConfig1"));
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditUserName")->text(), QStringLiteral("admin"));
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditPortNum")->text(), QStringLiteral("34567"));
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditRemoteChannel")->text(), QStringLiteral("1"));
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditPassword")->echoMode(), QLineEdit::Password);
    auto* protocols = Child<QComboBox>(dlg, "comboBoxProtocol");
    QCOMPARE(protocols->count(), 3);  // own, ONVIF, MAC; the simulated recorder offers no NAT
    // Letters in the remote channel: -1.
    Child<QLineEdit>(dlg, "lineEditRemoteChannel")->setText(QStringLiteral("x"));
    Child<QLineEdit>(dlg, "lineEditIPAddress")->setText(QStringLiteral("127.0.12.9"));
    dlg->onbtnOK();
    char out[rd::kEntrySize];
    dlg->getRemoteDevice(out);
    QCOMPARE(configrecord::RecordView(out, rd::kEntrySize).i32(rd::kRemoteChannel), -1);
    // An existing NAT entry gets its port and hides the search.
    QByteArray nat = Entry("nat", "SN-XYZ");
    configrecord::RecordView(nat.data(), rd::kEntrySize).setI32(rd::kProtocol, 3);
    // Port 1 is a value the dialog must replace: initDialog writes 34567 into these very bytes, so
    // the array has to stay alive and writable while the dialog uses it.
    configrecord::RecordView(nat.data(), rd::kEntrySize).setI32(rd::kPort, 1);
    QVERIFY(m_flow.setStored(0, kCmdRemoteChannelAbility, -1, 66, QByteArray(1, '\1')));
    dlg = readyDialog(nat.data(), 0);
    QVERIFY(dlg);
    QCOMPARE(configrecord::RecordView(nat.data(), rd::kEntrySize).i32(rd::kPort), 34567);
    dlg->show();
    // A NAT entry is reached by its serial number, so the address label reads SeriesID and the
    // port and search controls are hidden.
    QCOMPARE(Child<QLabel>(dlg, "labelIPAddress")->text(), QStringLiteral("SeriesID"));
    QVERIFY(!Child(dlg, "tableViewDevice")->isVisible());
    QVERIFY(!Child(dlg, "toolButtonSearch")->isVisible());
    QVERIFY(!Child(dlg, "lineEditPortNum")->isVisible());
    ConfigFlow::picture(dlg, "channel-remote-dialog-nat");
    dlg->onbtnCancel();
}

void TestChannelPages::dialogReleaseMarker()
{
    // The length 15 counts the 14 characters and the closing zero, so bytes the record held there
    // before cannot run on behind the text. With this text the dialog offers TCP alone, locked,
    // and saves protocol 0.
    QVERIFY(m_flow.setStored(0, kCmdRemoteChannelAbility, -1, 0, QByteArray("V4.03.R09.0001", 15)));
    CRemoteChannelDlg* dlg = readyDialog(nullptr, 2);
    QVERIFY(dlg);
    auto* protocols = Child<QComboBox>(dlg, "comboBoxProtocol");
    QCOMPARE(protocols->count(), 1);
    QCOMPARE(protocols->itemText(0), QStringLiteral("TCP"));
    QVERIFY(!protocols->isEnabled());
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditCfgName")->text(), QStringLiteral("chConfig3"));
    Child<QLineEdit>(dlg, "lineEditIPAddress")->setText(QStringLiteral("127.0.12.9"));
    dlg->onbtnOK();
    char out[rd::kEntrySize];
    dlg->getRemoteDevice(out);
    QCOMPARE(configrecord::RecordView(out, rd::kEntrySize).i32(rd::kProtocol), 0);
}

// An entry of kind 3 locks four controls. The same dialog object is then opened for a new entry,
// and the locks have to be gone, since initDialog works on the same widgets.
void TestChannelPages::dialogReenablesAfterFixedKind()
{
    QByteArray fixed = Entry("fixed", "127.0.12.30", 3);
    CRemoteChannelDlg* dlg = readyDialog(fixed.data(), 0);
    QVERIFY(dlg);
    const char* names[] = {"toolButtonSearch", "comboBoxDevType", "lineEditRemoteChannel", "lineEditIPAddress"};
    for (const char* name : names)
        QVERIFY2(!Child(dlg, name)->isEnabled(), name);
    dlg->onbtnCancel();
    dlg = readyDialog(nullptr, 0);
    QVERIFY(dlg);
    for (const char* name : names)
        QVERIFY2(Child(dlg, name)->isEnabled(), name);
}

// The table takes at most 256 entries: a count of 300 is cut to 256, and a negative count such as
// -5 is taken as none.
void TestChannelPages::protocolSearchClamped_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    QTest::newRow("300") << 300 << 256;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
}

void TestChannelPages::protocolSearchClamped()
{
    QFETCH(int, count);
    QFETCH(int, rows);
    CRemoteChannelDlg* dlg = readyDialog(nullptr, 0);
    QVERIFY(dlg);
    // The answer is written straight into the dialog's own list buffer and the slot is called by
    // hand, so a count can be tried without a search. Names are filled in for the whole list,
    // whatever the count says.
    char* list = dlg->listBuffer();
    configrecord::RecordView v(list, lansearch::kListSize);
    v.setI32(lansearch::kCount, count);
    for (int i = 0; i < lansearch::kMaxEntries; ++i)
        v.setText(lansearch::kEntries + lansearch::kEntrySize * i, 64, QStringLiteral("cam%1").arg(i));
    QSignalSpy busy(dlg, &CRemoteChannelDlg::searchStateChanged);
    dlg->onUpdateSearchDevice(m_flow.deviceId(0), -1, ConfigType::kRemoteDeviceList, list, 1, 65536);
    QCOMPARE(dlg->model()->rowCount(), rows);
    QCOMPARE(busy.count(), 1);
    // The last row's number checks that the rows run up to the cut: row 255 reads 256.
    if (rows > 0)
        QCOMPARE(Cell(dlg->model(), rows - 1, 0), QString::number(rows));
    // An answer into a buffer that is not this dialog's is not taken.
    QByteArray other(lansearch::kListSize, '\0');
    // The other buffer's count is 0, so taking it would empty the table; in the 300 case the 256
    // rows that stay show that it was ignored.
    dlg->onUpdateSearchDevice(m_flow.deviceId(0), -1, ConfigType::kRemoteDeviceList, other.data(), 1, 65536);
    QCOMPARE(dlg->model()->rowCount(), rows);
    dlg->onbtnCancel();
}

void TestChannelPages::localSearchOrderedAndReaddressed()
{
    // Local searches; the host is bound to the device itself (channel -1), the search
    // names the digital channel 1.
    QVERIFY(m_flow.setStored(0, kCmdRemoteChannelAbility, -1, 67, QByteArray(1, '\0')));
    CRemoteChannelDlg* dlg = readyDialog(nullptr, 0, 1);
    QVERIFY(dlg);
    QVERIFY(!dlg->protocolSearch());
    dlg->show();
    QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonSearch"), Qt::LeftButton);
    // The rows are expected in the order of the addresses, whichever camera answers first, which
    // lets the case name row 1 as device 2.
    QTRY_COMPARE_WITH_TIMEOUT(dlg->model()->rowCount(), 2, 10000);
    QCOMPARE(Cell(dlg->model(), 0, 3), m_flow.shell().sim().DeviceAddress(1));
    QCOMPARE(Cell(dlg->model(), 1, 3), m_flow.shell().sim().DeviceAddress(2));
    QCOMPARE(Cell(dlg->model(), 1, 1), QStringLiteral("dev2"));
    auto* table = Child<QTableView>(dlg, "tableViewDevice");
    QVERIFY(table->isEnabled());
    ClickCell(table, 1, 1);
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditIPAddress")->text(), m_flow.shell().sim().DeviceAddress(2));
    auto* netConfig = Child<QToolButton>(dlg, "toolButtonNetCommonConfig");
    QVERIFY(netConfig->isVisible() && netConfig->isEnabled());
    // The unstored camera: admin without a password.
    Child<QLineEdit>(dlg, "lineEditPassword")->clear();
    // Fetched before the change so that the dialog's address can be read after it has closed; the
    // dialog object is kept, not made anew for a change.
    CRemoteNetSetDlg* net = dlg->netDialog();
    WhenModalShows<CRemoteNetSetDlg>([&](CRemoteNetSetDlg* d) {
        ConfigFlow::picture(d, "channel-remote-net-dialog");
        Child<QLineEdit>(d, "lineEditIPAddress")->setText(QStringLiteral("127.0.12.60"));
        QTest::mouseClick(Child<QToolButton>(d, "toolButtonOK"), Qt::LeftButton);
    });
    QTest::mouseClick(netConfig, Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Modify Device IP Success!"));
    QCOMPARE(Cell(dlg->model(), 1, 3), QStringLiteral("127.0.12.60"));
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditIPAddress")->text(), QStringLiteral("127.0.12.60"));
    QCOMPARE(net->addressText(), QStringLiteral("127.0.12.60"));
    // The block the change carried was the local one: the device moved.
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.shell().sim().DeviceAddress(2), QStringLiteral("127.0.12.60"), 10000);
    ClearToast();
    // A wrong password is the device's refusal.
    Child<QLineEdit>(dlg, "lineEditPassword")->setText(QStringLiteral("wrong"));
    WhenModalShows<CRemoteNetSetDlg>([&](CRemoteNetSetDlg* d) {
        Child<QLineEdit>(d, "lineEditIPAddress")->setText(QStringLiteral("127.0.12.61"));
        QTest::mouseClick(Child<QToolButton>(d, "toolButtonOK"), Qt::LeftButton);
    });
    QTest::mouseClick(netConfig, Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Modify Device IP failed!"));
    // A refused change leaves the row on the address the camera still has.
    QCOMPARE(Cell(dlg->model(), 1, 3), QStringLiteral("127.0.12.60"));
    dlg->onbtnCancel();
}

void TestChannelPages::netDialogAuto_data()
{
    QTest::addColumn<QString>("recorder");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("proposal");
    QTest::newRow("next host") << "127.0.12.1" << "255.255.255.0" << "127.0.12.2";
    QTest::newRow("before the broadcast wraps") << "127.0.12.254" << "255.255.255.0" << "127.0.12.1";
    QTest::newRow("wider subnet") << "127.0.12.255" << "255.255.0.0" << "127.0.13.0";
    QTest::newRow("four addresses") << "127.0.0.2" << "255.255.255.252" << "127.0.0.1";
}

void TestChannelPages::netDialogAuto()
{
    QFETCH(QString, recorder);
    QFETCH(QString, mask);
    QFETCH(QString, proposal);
    CRemoteNetSetDlg dlg;
    uint32_t address = 0, maskWord = 0, gateway = 0;
    QVERIFY(configrecord::parseIpv4(recorder, &address));
    QVERIFY(configrecord::parseIpv4(mask, &maskWord));
    QVERIFY(configrecord::parseIpv4(QStringLiteral("127.0.0.1"), &gateway));
    for (int run = 0; run < 2; ++run) {
        dlg.setRecorder(address, maskWord, gateway);
        dlg.setHasBlock(false);
        dlg.show();
        QTest::mouseClick(Child<QToolButton>(&dlg, "toolButtonAuto"), Qt::LeftButton);
        QTest::mouseClick(Child<QToolButton>(&dlg, "toolButtonAuto"), Qt::LeftButton);
        // The same proposal on every press and in every run.
        QCOMPARE(Child<QLineEdit>(&dlg, "lineEditIPAddress")->text(), proposal);
        QCOMPARE(Child<QLineEdit>(&dlg, "lineEditNetMask")->text(), mask);
        QCOMPARE(Child<QLineEdit>(&dlg, "lineEditDefaultGateWay")->text(), QStringLiteral("127.0.0.1"));
        dlg.onbtnCancel();
    }
}

void TestChannelPages::netDialogRefuses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no dots") << "abc" << "255.255.255.0" << "127.0.0.1" << "IPAddress Invalid";
    QTest::newRow("two parts") << "1.2" << "255.255.255.0" << "127.0.0.1" << "IPAddress Invalid";
    QTest::newRow("octet above 255") << "127.0.0.256" << "255.255.255.0" << "127.0.0.1" << "IPAddress Invalid";
    QTest::newRow("mask with a hole") << "127.0.0.5" << "255.0.255.0" << "127.0.0.1" << "NetMask Invalid";
    QTest::newRow("bad gateway") << "127.0.0.5" << "255.255.255.0" << "127.0.0" << "DefaultGateWay Invalid";
}

void TestChannelPages::netDialogRefuses()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, toast);
    CRemoteNetSetDlg dlg;
    dlg.show();
    Child<QLineEdit>(&dlg, "lineEditIPAddress")->setText(address);
    Child<QLineEdit>(&dlg, "lineEditNetMask")->setText(mask);
    Child<QLineEdit>(&dlg, "lineEditDefaultGateWay")->setText(gateway);
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QTest::mouseClick(Child<QToolButton>(&dlg, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(Toast(), toast);
    // A refusal keeps the dialog open and unaccepted, so the operator can correct the text.
    QCOMPARE(accepted.count(), 0);
    QVERIFY(dlg.isVisible());
}

// The record for a change is built from what the dialog shows, not from a block left by an earlier
// search. That block is filled with a name, a MAC and web port 8080, none of which may turn up in
// the record, while the dialog's own block must still have 8080 afterwards.
void TestChannelPages::netDialogDefaults()
{
    CRemoteNetSetDlg dlg;
    dlg.setCredentials(QStringLiteral("admin"), QStringLiteral("pw"));
    dlg.setChannel(1);
    dlg.setDevType(2);
    dlg.setAddressText(QStringLiteral("127.0.12.70"));
    uint32_t mask = 0;
    QVERIFY(configrecord::parseIpv4(QStringLiteral("255.255.255.0"), &mask));
    dlg.setMaskWord(mask);
    dlg.setTcpPort(37777);
    // What an earlier run's search result left in the dialog's block.
    QByteArray earlier(netblock::kSize, '\0');
    earlier.replace(netblock::kDeviceName, 4, "dev2");
    earlier.replace(netblock::kMacText, 17, "00:11:22:33:44:12");
    configrecord::RecordView(earlier.data(), netblock::kSize).setI32(netblock::kWebPort, 8080);
    dlg.setBlock(earlier.constData());
    dlg.show();
    QCOMPARE(Child<QLineEdit>(&dlg, "lineEditIPAddress")->text(), QStringLiteral("127.0.12.70"));
    QCOMPARE(Child<QLineEdit>(&dlg, "lineEditNetMask")->text(), QStringLiteral("255.255.255.0"));
    QTest::mouseClick(Child<QToolButton>(&dlg, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QByteArray r(dlg.record(), ipset::kSize);
    QCOMPARE(I32(r, ipset::kChannel), 1);
    QCOMPARE(I32(r, ipset::kDevType), 2);
    QCOMPARE(r.mid(ipset::kNet + netblock::kAddress, 4), QByteArray("\x7f\x00\x0c\x46", 4));
    // Of the ports only the TCP port the operator sees; no other device's name or MAC.
    const int ports[8] = {0, 37777, 0, 0, 10, 0, 0, 0};
    // The numbers lie 4 bytes apart from kWebPort on, so i = 1 reads the TCP port, 37777, and i =
    // 0 the web port, which must be 0 and not 8080.
    for (int i = 0; i < 8; ++i)
        QCOMPARE(I32(r, ipset::kNet + netblock::kWebPort + 4 * i), ports[i]);
    QCOMPARE(r.mid(ipset::kNet, netblock::kDeviceNameWidth), QByteArray(netblock::kDeviceNameWidth, '\0'));
    QCOMPARE(r.mid(ipset::kNet + netblock::kMacText, netblock::kMacTextWidth), QByteArray(netblock::kMacTextWidth, '\0'));
    QCOMPARE(r.mid(ipset::kUser, 6), QByteArray("admin\0", 6));
    QCOMPARE(r.mid(ipset::kPassword, 3), QByteArray("pw\0", 3));
    QCOMPARE(I32(r, ipset::kOne), 1);
    // The dialog's own block keeps what it held.
    QCOMPARE(I32(QByteArray(dlg.block(), netblock::kSize), netblock::kWebPort), 8080);
    // The record holds the password as text. wipeSecrets must zero the field's full width and not
    // just the first byte, which alone would already make it read as empty.
    dlg.wipeSecrets();
    QCOMPARE(QByteArray(dlg.record() + ipset::kPassword, ipset::kSecretWidth), QByteArray(ipset::kSecretWidth, '\0'));
}

void TestChannelPages::statusTable()
{
    // A state record is four texts at offsets 0, 64, 114 and 164 in 214 bytes: name, largest size,
    // current size and state. The rest of each field stays zero and ends the text.
    auto entry = [](const QByteArray& name, const QByteArray& max, const QByteArray& current, const QByteArray& state) {
        QByteArray e(CDigitalChannelStatusConfig::kEntrySize, '\0');
        e.replace(0, name.size(), name);
        e.replace(64, max.size(), max);
        e.replace(114, current.size(), current);
        e.replace(164, state.size(), state);
        return e;
    };
    // The five records cover a size of 0x0, a size with a leading count, words instead of sizes,
    // and an empty record. The empty one in fourth place and Hidden behind it get no row, so three
    // are expected.
    QByteArray all = entry("Gate", "0x0", "0x0", "NoLogin") + entry("Yard", "1x0x0", "1x0x0", "connected")
                     + entry("Back", "Unknown", "Unknown", "Weird") + QByteArray(214, '\0')
                     + entry("Hidden", "1920x1080", "1920x1080", "Connected");
    QVERIFY(m_flow.setStored(0, kCmdDecoderState, -1, 0, all));
    CChannelManagerConfig* box = openContainer();
    QVERIFY(box);
    box->tabs()->setCurrentIndex(1);
    CDigitalChannelStatusConfig* page = box->statusPage();
    QVERIFY(QTest::qWaitFor([&] { return page->isEnabled() && page->model()->rowCount() > 0; }, 10000));
    QStandardItemModel* m = page->model();
    QCOMPARE(m->rowCount(), 3);
    // 0x0 and Unknown both read UnKnown. With a leading 1x the two columns differ: the largest
    // size is shown as sent, 1x0x0, while the current one becomes 1xUnKnown. The states pass
    // through unchanged, even Weird.
    const QStringList expected[] = {{"Gate", "UnKnown", "UnKnown", "NoLogin"},
                                    {"Yard", "1x0x0", "1xUnKnown", "connected"},
                                    {"Back", "UnKnown", "UnKnown", "Weird"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(Cell(m, r, c), expected[r][c]);
    ConfigFlow::picture(page, "channel-status");
}

void TestChannelPages::statusApplySendsNothing()
{
    CChannelManagerConfig* box = openContainer();
    QVERIFY(box);
    box->tabs()->setCurrentIndex(1);
    QVERIFY(QTest::qWaitFor([&] { return box->statusPage()->isEnabled(); }, 10000));
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    // A save of the mode page after it: its answer comes after any of the status page.
    box->tabs()->setCurrentIndex(2);
    QVERIFY(QTest::qWaitFor([&] { return box->modePage()->isEnabled(); }, 10000));
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    const long recorder = m_flow.deviceId(0);
    QTRY_VERIFY_WITH_TIMEOUT(!SavedResults(saved, recorder, ConfigType::kChannelMode).isEmpty(), 10000);
    // The types saved on the recorder must be the mode page's alone; a save by the status page
    // would stand before it in the list.
    QCOMPARE(SavedTypes(saved, recorder), QList<int>{int(ConfigType::kChannelMode)});
}

void TestChannelPages::modeTableAndSave()
{
    CChannelManagerConfig* box = openContainer();
    QVERIFY(box);
    box->tabs()->setCurrentIndex(2);
    CChannelModeConfig* page = box->modePage();
    QVERIFY(QTest::qWaitFor([&] { return page->isEnabled(); }, 10000));
    // Two modes: AHD-H virtual channels beside 1080P network ones, then AHD-M and 720P.
    QCOMPARE(page->headers(), (QStringList{" ", "AHDH", "AHDM", " ", "1080P", "720P"}));
    QStandardItemModel* m = page->model();
    QCOMPARE(m->rowCount(), 2);
    QVERIFY(Checked(m, 0) && !Checked(m, 1));
    // A cell gives the mode's number of channels of the column's kind; a dot stands for none.
    QCOMPARE(Cell(m, 0, 1), QStringLiteral("2"));
    QCOMPARE(Cell(m, 0, 2), QStringLiteral("."));
    QCOMPARE(Cell(m, 1, 5), QStringLiteral("2"));
    QVERIFY(Child(page, "labelVirtualChannel")->isVisible() && Child(page, "labelNetChannel")->isVisible());
    QCOMPARE(Child<QLabel>(page, "labelPlsybackNum")->text(), QStringLiteral("4"));
    ConfigFlow::picture(page, "channel-mode");
    // A click anywhere in the row, here in the gap column 3, chooses that mode; the rows act as
    // radio buttons, so the former choice is cleared.
    ClickCell(page->table(), 1, 3);
    QVERIFY(!Checked(m, 0) && Checked(m, 1));
    // The checked row's own check box leaves it checked.
    ClickCell(page->table(), 1, 0, true);
    QVERIFY(Checked(m, 1));
    const QByteArray before = m_flow.stored(0, kCmdChannelMode, -1);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    const QByteArray after = m_flow.waitStored(0, kCmdChannelMode, -1, before);
    // The mode is a 4-byte little-endian number, so going from 0 to 1 changes a single byte, the
    // first. Another offset in the list would mean that Apply had touched something else in the
    // record.
    QCOMPARE(ConfigFlow::diff(after, before), QList<int>({CChannelModeConfig::kCurrentMode}));
    QCOMPARE(I32(after, CChannelModeConfig::kCurrentMode), 1);
}

void TestChannelPages::modeOutOfRange_data()
{
    // The case stores a mode count of 40, more than the 32 rows the page shows, so a current mode
    // of 40 lies outside whichever of the two is used. The extremes check that the range test
    // copes with the ends of the integer range, and -1 that a negative number is not used as a
    // row.
    QTest::addColumn<int>("current");
    QTest::newRow("past the table") << 40;
    QTest::newRow("largest") << INT32_MAX;
    QTest::newRow("smallest") << INT32_MIN;
    QTest::newRow("negative") << -1;
}

// A current mode outside the table checks no row and goes back as the device sent it.
void TestChannelPages::modeOutOfRange()
{
    QFETCH(int, current);
    QVERIFY(m_flow.setStored(0, kCmdChannelMode, -1, CChannelModeConfig::kModeCount, I32Bytes(40)));
    QVERIFY(m_flow.setStored(0, kCmdChannelMode, -1, CChannelModeConfig::kCurrentMode, I32Bytes(current)));
    CChannelManagerConfig* box = openContainer();
    QVERIFY(box);
    box->tabs()->setCurrentIndex(2);
    CChannelModeConfig* page = box->modePage();
    QVERIFY(QTest::qWaitFor([&] { return page->isEnabled(); }, 10000));
    QStandardItemModel* m = page->model();
    QCOMPARE(m->rowCount(), 32);
    for (int r = 0; r < 32; ++r)
        QVERIFY(!Checked(m, r));
    // The playback number belongs to a chosen mode, so with none chosen its label is hidden.
    QVERIFY(!Child(page, "labelPlayback")->isVisible());
    const QByteArray before = m_flow.stored(0, kCmdChannelMode, -1);
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    // The record has to come back unchanged, so a wait for different bytes would just run out its
    // time; the signal of the save marks the end instead.
    QTRY_VERIFY_WITH_TIMEOUT(!SavedResults(saved, m_flow.deviceId(0), ConfigType::kChannelMode).isEmpty(), 10000);
    QCOMPARE(ConfigFlow::diff(m_flow.stored(0, kCmdChannelMode, -1), before), QList<int>());
}

void TestChannelPages::modeNetworkOnly()
{
    // No virtual channels in either mode, and mode 1 plays back as many as it allows.
    QByteArray zero(32, '\0');
    // Mode 0 starts at kModes and mode 1 kModeSize further on, with the virtual channel counts
    // kVirtual bytes into each.
    QVERIFY(m_flow.setStored(0, kCmdChannelMode, -1, CChannelModeConfig::kModes + CChannelModeConfig::kVirtual, zero));
    QByteArray second = zero;
    second[6] = 3;
    QVERIFY(m_flow.setStored(0, kCmdChannelMode, -1,
                             CChannelModeConfig::kModes + CChannelModeConfig::kModeSize + CChannelModeConfig::kVirtual,
                             second));
    QVERIFY(m_flow.setStored(0, kCmdChannelMode, -1, CChannelModeConfig::kModes + CChannelModeConfig::kModeSize + 6,
                             QByteArray(1, '\3')));
    CChannelManagerConfig* box = openContainer();
    QVERIFY(box);
    box->tabs()->setCurrentIndex(2);
    CChannelModeConfig* page = box->modePage();
    QVERIFY(QTest::qWaitFor([&] { return page->isEnabled(); }, 10000));
    // Without virtual channels their columns and the gap column vanish, and the network columns
    // move up: 720P is column 2 here, not 5 as in modeTableAndSave.
    QCOMPARE(page->headers(), (QStringList{" ", "1080P", "720P"}));
    QVERIFY(Checked(page->model(), 0));
    QVERIFY(!Child(page, "labelVirtualChannel")->isVisible());
    QVERIFY(!Child(page, "widgetSpace")->isVisible());
    QVERIFY(Child(page, "labelNetChannel")->isVisible());
    ClickCell(page->table(), 1, 1);
    QCOMPARE(Child<QLabel>(page, "labelPlsybackNum")->text(), QStringLiteral("3"));
    QVERIFY(Child(page, "labelPlayback")->isVisible());
    QVERIFY(!Child(page, "labelPlaybackDefault")->isVisible());
}

void TestChannelPages::remoteReaddressFollowsStoredCamera_data()
{
    // The address the channel's entry holds: the camera's own, none (a new entry), or
    // another one, so that the change carries the camera's search block.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("retried");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("index");  // the simulated camera: 2 gives no MAC
    // The channel's entry found again by the search: the change carries no search block.
    QTest::newRow("the channel's own camera") << "own" << false << "127.0.33.9" << 1;
    QTest::newRow("a camera the search found") << "none" << false << "127.0.33.8" << 1;
    // The recorder refused the first change (a wrong password); the row clicked again
    // sends the last change's block, which holds the address asked for, not the camera's.
    QTest::newRow("refused, then sent again") << "other" << true << "127.0.33.10" << 1;
    QTest::newRow("a camera of no MAC, refused, then sent again") << "other" << true << "127.0.33.11" << 2;
}

// The recorder moves a camera that this program keeps in its own list, on a port of its
// own: the stored camera follows it from its own place, keeps its port and is online at
// the new address.
void TestChannelPages::remoteReaddressFollowsStoredCamera()
{
    QFETCH(QString, entry);
    QFETCH(bool, retried);
    QFETCH(QString, address);
    QFETCH(int, index);
    CDevSim& sim = m_flow.shell().sim();
    long camera = m_flow.deviceId(1);
    // Index 1 is already kept in the program's list. Index 2 has to be added first and waited for
    // until it is online, because the case is about a stored, logged-in device following its
    // change of address.
    if (index != 1) {
        // Stored by this case: factory-fresh, admin without a password.
        camera = m_flow.shell().logic()->addDevice(0, 0, sim.DeviceAddress(index), sim.DevicePort(index), QString(),
                                                   QStringLiteral("admin"), QString(), QStringLiteral("Shed camera"), 0);
        QVERIFY(camera > 0);
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(camera));
            return item && item->data(CModelManager::RoleOnline).toInt() == 1;
        }(), 30000);
    }
    // Removes what this case added, on an early return as well; the camera of index 1 belongs to
    // the flow and stays.
    const auto removed = qScopeGuard([&] {
        if (index != 1)
            m_flow.shell().logic()->removeDevice(int32_t(camera));
    });
    Kalvo_DeviceInfo info;
    QVERIFY(m_flow.shell().logic()->getDeviceInfo(int32_t(camera), &info) >= 1);
    const int port = info.Port;
    const QString from = QString::fromLatin1(info.Address);
    QCOMPARE(from, sim.DeviceAddress(index));
    // 34567 is what the dialog presets for a new entry; with that as the camera's port, losing the
    // camera's own port would go unnoticed.
    QVERIFY(port != 34567);
    QVERIFY(m_flow.setStored(0, kCmdRemoteChannelAbility, -1, 67, QByteArray(1, '\0')));
    const bool hasEntry = entry != "none";
    QByteArray stored;
    if (hasEntry) {
        stored = Entry("cam", entry == "own" ? from : QStringLiteral("127.0.33.50"));
        configrecord::RecordView(stored.data(), rd::kEntrySize).setI32(rd::kPort, port);
        QVERIFY(storeChannel0({stored}, 0));
    }
    CRemoteChannelDlg* dlg = readyDialog(hasEntry ? stored.data() : nullptr, 0, hasEntry ? 0 : 1);
    QVERIFY(dlg);
    dlg->show();
    if (hasEntry)
        QTRY_COMPARE_WITH_TIMEOUT(Child<QLineEdit>(dlg, "lineEditIPAddress")->text(),
                                  QString::fromLatin1(stored.constData() + rd::kAddress), 10000);
    QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonSearch"), Qt::LeftButton);
    // The camera's row, wherever the search puts it.
    int row = -1;
    // The assignment inside the condition keeps the row of the last try, so row is valid once the
    // wait succeeds.
    QTRY_VERIFY_WITH_TIMEOUT((row = FindRow(dlg->model(), 3, from)) >= 0, 10000);
    ClickCell(Child<QTableView>(dlg, "tableViewDevice"), row, 1);
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditPortNum")->text(), QString::number(port));
    Child<QLineEdit>(dlg, "lineEditUserName")->setText(QString::fromLatin1(info.UserName));
    // Sends the change from the network dialog, which shows `shown`.
    auto change = [&](const QString& shown) {
        WhenModalShows<CRemoteNetSetDlg>([&](CRemoteNetSetDlg* d) {
            QCOMPARE(Child<QLineEdit>(d, "lineEditIPAddress")->text(), shown);
            Child<QLineEdit>(d, "lineEditIPAddress")->setText(address);
            ConfigFlow::picture(d, "channel-remote-net-dialog-" + entry + (index != 1 ? QStringLiteral("-no-mac") : QString()));
            QTest::mouseClick(Child<QToolButton>(d, "toolButtonOK"), Qt::LeftButton);
        });
        ClearToast();
        QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonNetCommonConfig"), Qt::LeftButton);
    };
    if (retried) {
        Child<QLineEdit>(dlg, "lineEditPassword")->setText(QStringLiteral("not-the-password"));
        change(from);
        QVERIFY2(ConfigFlow::waitToast(QStringLiteral("Modify Device IP failed!")), qPrintable(Toast()));
        QCOMPARE(sim.DeviceAddress(index), from);
        ClickCell(Child<QTableView>(dlg, "tableViewDevice"), row, 1);
    }
    Child<QLineEdit>(dlg, "lineEditPassword")->setText(QString::fromLatin1(info.Password));
    // After a refusal the row still reads the old address, by which it was found, but the network
    // dialog opens with the address last asked for. The second change therefore expects address in
    // the field, and a first change expects from.
    change(retried ? address : from);
    QVERIFY2(ConfigFlow::waitToast(QStringLiteral("Modify Device IP Success! The device is now at %1:%2").arg(address).arg(port)),
             qPrintable(Toast()));
    // The change carried the camera's own port and, without a search block, no other.
    const QByteArray sent(dlg->netDialog()->record(), ipset::kSize);
    QCOMPARE(I32(sent, ipset::kNet + netblock::kTcpPort), port);
    if (entry == "own")
        QCOMPARE(I32(sent, ipset::kNet + netblock::kWebPort), 0);
    dlg->onbtnCancel();
    QTRY_COMPARE_WITH_TIMEOUT(sim.DeviceAddress(index), address, 10000);
    QVERIFY(followedTo(camera, address, port, index));
}

// Works in two stages. The stored address and port are read once and must already be right, since
// callers come here after the recorder's answer; the login is then waited for up to 30 seconds. It
// needs both sides to agree: the simulator counts at least one client and the model's item reads
// online.
bool TestChannelPages::followedTo(long camera, const QString& address, int port, int index)
{
    Kalvo_DeviceInfo info;
    if (m_flow.shell().logic()->getDeviceInfo(int32_t(camera), &info) < 1 || QString::fromLatin1(info.Address) != address
        || info.Port != port) {
        qWarning("stored at %s:%d, not %s:%d", info.Address, info.Port, qPrintable(address), port);
        return false;
    }
    return QTest::qWaitFor(
        [&] {
            QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(camera));
            return m_flow.control(QStringLiteral("STATE %1").arg(index)).value(0).contains(QRegularExpression(" clients=[1-9]"))
                   && item
                   && item->data(CModelManager::RoleOnline).toInt() == 1;
        },
        30000);
}

void TestChannelPages::remoteReaddressTakesTheRowShown_data()
{
    // Another camera, not stored, is moved first from its row; then the stored camera is
    // to move from the row shown.
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("address");
    QTest::newRow("another row clicked twice, then Set") << "twice" << "127.0.34.2";
    QTest::newRow("a new entry, no row clicked") << "new entry" << "127.0.34.6";
    QTest::newRow("a second Set before the first answer") << "second set" << "127.0.34.8";
    // The first answer comes while the operator still types the second change's address.
    QTest::newRow("the first answer while the second is typed") << "answer while typed" << "127.0.34.12";
}

// Each change readdresses the camera of the row shown and the stored camera follows
// it; the camera of an earlier change does not move again.
void TestChannelPages::remoteReaddressTakesTheRowShown()
{
    QFETCH(QString, step);
    QFETCH(QString, address);
    CDevSim& sim = m_flow.shell().sim();
    const long camera = m_flow.deviceId(1);
    Kalvo_DeviceInfo info;
    QVERIFY(m_flow.shell().logic()->getDeviceInfo(int32_t(camera), &info) >= 1);
    const int port = info.Port;
    const QString from = QString::fromLatin1(info.Address);
    const QString password = QString::fromLatin1(info.Password);
    // Both cameras take the same login, as a site's cameras often do: the recorder
    // moves whichever camera the change names.
    sim.OnHostThread([&] {
        CSimDevice* other = sim.Host()->Devices()[2];
        // The change starts from an empty password, so it is made just once; a later data row that
        // finds the login already fitting skips it.
        if (!other->CredentialsMatch(QStringLiteral("admin"), password))
            other->ChangePassword(QStringLiteral("admin"), QString(), password);
    });
    const QString otherFrom = sim.DeviceAddress(2);
    const QString earlier = QStringLiteral("127.0.34.%1").arg(address.section('.', 3).toInt() - 1);
    QVERIFY(m_flow.setStored(0, kCmdRemoteChannelAbility, -1, 67, QByteArray(1, '\0')));  // local searches
    // The entry names neither camera: a change from a row carries that row's block.
    QByteArray stored = Entry("cam", QStringLiteral("127.0.33.50"));
    CRemoteChannelDlg* dlg = readyDialog(stored.data(), 0);
    QVERIFY(dlg);
    dlg->show();
    auto* table = Child<QTableView>(dlg, "tableViewDevice");
    auto* netConfig = Child<QToolButton>(dlg, "toolButtonNetCommonConfig");
    auto search = [&] {
        QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonSearch"), Qt::LeftButton);
        return QTest::qWaitFor([&] { return FindRow(dlg->model(), 3, from) >= 0; }, 10000);
    };
    // Where the stored camera is kept after each answer the dialog hears.
    QStringList kept;
    // An answer adds the address kept at that moment. The size of kept against sent thus tells
    // whether the answers have come, and its order shows whether an early answer stored the
    // address of a later change.
    QMetaObject::Connection heard = connect(qobject_cast<CDigitalChannelConfig*>(dlg->parentWidget()),
                                            &CDigitalChannelConfig::updateDigitalChannelModifyDeviceIP, this, [&] {
                                                Kalvo_DeviceInfo now;
                                                if (m_flow.shell().logic()->getDeviceInfo(int32_t(camera), &now) >= 1)
                                                    kept << QString::fromLatin1(now.Address);
                                            });
    QVERIFY(heard);
    // Declared after kept, so it runs before kept is destroyed: the lambda refers to kept, while
    // the connection's context, the test object, outlives this function.
    const auto done = qScopeGuard([&] {
        disconnect(heard);
        m_flow.control(QStringLiteral("SAVEDELAY 0 0"));
        dlg->onbtnCancel();
    });
    int sent = 0;
    const bool twoSets = step == "second set" || step == "answer while typed";
    // Fills in the login, sets up what the network dialog is to do, then clicks Set. ready, when
    // given, holds the typing back until it returns true. sent goes up after the dialog has
    // closed, once per change.
    auto send = [&](const QString& to, std::function<bool(CRemoteNetSetDlg*)> ready = {}) {
        Child<QLineEdit>(dlg, "lineEditUserName")->setText(QStringLiteral("admin"));
        Child<QLineEdit>(dlg, "lineEditPassword")->setText(password);
        WhenModalShows<CRemoteNetSetDlg>(
            [to](CRemoteNetSetDlg* d) {
                Child<QLineEdit>(d, "lineEditIPAddress")->setText(to);
                QTest::mouseClick(Child<QToolButton>(d, "toolButtonOK"), Qt::LeftButton);
            },
            std::move(ready));
        QTest::mouseClick(netConfig, Qt::LeftButton);
        ++sent;
    };
    QVERIFY(search());
    if (!twoSets) {
        // The other camera moves from its row first.
        ClickCell(table, FindRow(dlg->model(), 3, otherFrom), 1);
        send(earlier);
        QTRY_COMPARE_WITH_TIMEOUT(kept.size(), sent, 15000);
        QCOMPARE(sim.DeviceAddress(2), earlier);
    }
    if (step == "new entry") {
        // The next entry is opened; the form still shows the last use until the
        // recorder's abilities come, and a Set pressed now has no row of its own.
        stored = Entry("cam2", QStringLiteral("127.0.33.51"));
        auto* types = Child<QComboBox>(dlg, "comboBoxDevType");
        // Cleared for the same reason as in readyDialog: a list filled to 3 again shows that the
        // abilities for this opening have come.
        types->clear();
        dlg->initDialog(stored.data(), -1, m_flow.deviceId(0), 0);
        // The button may be off while the abilities are being read; then there is no early change
        // to make, and sent does not count one.
        if (netConfig->isEnabled())
            send(address);
        QVERIFY(QTest::qWaitFor([&] { return types->count() == 3; }, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(kept.size(), sent, 15000);
        QVERIFY(search());
    }
    const int row = FindRow(dlg->model(), 3, from);
    ClickCell(table, row, 1);
    if (step == "twice")
        ClickCell(table, row, 1);
    QCOMPARE(Child<QLineEdit>(dlg, "lineEditIPAddress")->text(), from);
    std::function<bool(CRemoteNetSetDlg*)> typed;
    if (twoSets) {
        // The recorder answers late; the operator sends again before the first answer.
        QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 0 1500")).value(0), QStringLiteral("OK"));
        // With the answer 1.5 seconds late, the second Set is made while the first is outstanding.
        // Both are for the stored camera: the first to earlier, the second to address.
        send(earlier);
        if (step == "answer while typed") {
            QElapsedTimer typing;
            typing.start();
            // The timer is copied already running, so the limit of 15 seconds counts from its
            // start; without the limit a missing answer would leave the condition false for good.
            typed = [&kept, typing](CRemoteNetSetDlg*) { return !kept.isEmpty() || typing.hasExpired(15000); };
        }
    }
    send(address, typed);
    QTRY_COMPARE_WITH_TIMEOUT(kept.size(), sent, 20000);
    if (twoSets)
        QCOMPARE(kept, (QStringList{earlier, address}));  // each answer follows its own change
    else
        QCOMPARE(sim.DeviceAddress(2), earlier);
    QCOMPARE(sim.DeviceAddress(1), address);
    QVERIFY(followedTo(camera, address, port));
}

// A change of the camera's address sent after the recorder answered an earlier save, and
// answered after its deadline: its record, the camera's login in it, stays as it was
// until the library has sent it, and the camera moves and is followed.
void TestChannelPages::remoteChangeAtItsDeadlineKeepsItsLogin()
{
    const long camera = m_flow.deviceId(1);
    const long recorder = m_flow.deviceId(0);
    Kalvo_DeviceInfo info;
    QVERIFY(m_flow.shell().logic()->getDeviceInfo(int32_t(camera), &info) >= 1);
    const int port = info.Port;
    const QString from = QString::fromLatin1(info.Address);
    const QString address = QStringLiteral("127.0.33.21");
    QVERIFY(m_flow.setStored(0, kCmdRemoteChannelAbility, -1, 67, QByteArray(1, '\0')));
    QByteArray stored = Entry("cam", from);
    configrecord::RecordView(stored.data(), rd::kEntrySize).setI32(rd::kPort, port);
    QVERIFY(storeChannel0({stored}, 0));
    CRemoteChannelDlg* dlg = readyDialog(stored.data(), 0, 0);
    QVERIFY(dlg);
    dlg->show();
    QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonSearch"), Qt::LeftButton);
    int row = -1;
    QTRY_VERIFY_WITH_TIMEOUT((row = FindRow(dlg->model(), 3, from)) >= 0, 10000);
    ClickCell(Child<QTableView>(dlg, "tableViewDevice"), row, 1);
    Child<QLineEdit>(dlg, "lineEditUserName")->setText(QString::fromLatin1(info.UserName));
    Child<QLineEdit>(dlg, "lineEditPassword")->setText(QString::fromLatin1(info.Password));

    // The queue gives each of the recorder's saves a second; the recorder answers after 4 s.
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    timings.answerWithin(recorder, ConfigType::kRemoteAddress, 1000);
    // One second allowed against an answer after four: the change is sure to pass its deadline
    // before the recorder replies.
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 0 4000")).value(0), QStringLiteral("OK"));
    ToastLog toasts;
    // The earlier save sends the alarm outputs back exactly as stored, so it keeps the recorder
    // busy without changing what it holds.
    const QByteArray outputs = m_flow.stored(0, kCmdAlarmOut, -1);
    CSaveQueue::Save earlier;
    earlier.device = recorder;
    earlier.channel = -1;
    earlier.type = ConfigType::kAlarmOutput;
    earlier.size = int(outputs.size());
    earlier.record.reset(new char[size_t(outputs.size())]);
    std::memcpy(earlier.record.get(), outputs.constData(), size_t(outputs.size()));
    bool ended = false;
    earlier.ended = [&ended](const CSaveQueue::Save&, const CSaveQueue::Outcome&) { ended = true; };
    queue->submit(std::move(earlier));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);

    WhenModalShows<CRemoteNetSetDlg>([&](CRemoteNetSetDlg* d) {
        Child<QLineEdit>(d, "lineEditIPAddress")->setText(address);
        QTest::mouseClick(Child<QToolButton>(d, "toolButtonOK"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(dlg, "toolButtonNetCommonConfig"), Qt::LeftButton);
    // Its time counts from when the library began it, behind the earlier save.
    const QString late = QStringLiteral("Remote Channel Save Config timed out: Gate recorder did not answer");
    QVERIFY2(toasts.waitFor(late), qPrintable(toasts.seen()));
    // The toast has to speak of a recorder that did not answer. The words not sent yet would mean
    // that the time had been counted while the change still stood behind the earlier save.
    QVERIFY2(!toasts.seen().contains(QStringLiteral("not sent yet")), qPrintable(toasts.seen()));
    // Sent later with the login it was made with: the recorder moves its camera.
    QTRY_COMPARE_WITH_TIMEOUT(m_flow.shell().sim().DeviceAddress(1), address, 20000);
    QVERIFY2(toasts.waitFor(QStringLiteral("Modify Device IP Success! The device is now at %1:%2").arg(address).arg(port)),
             qPrintable(toasts.seen()));
    QVERIFY(!toasts.seen().contains(QStringLiteral("Modify Device IP failed!")));
    ToastPicture("channel-remote-change-timed-out", late);
    dlg->onbtnCancel();
    QVERIFY(followedTo(camera, address, port));
}

// QTEST_MAIN makes the QApplication that the widgets need and runs the slots; the .moc line
// follows because a Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestChannelPages)
#include "tst_channelpages.moc"
