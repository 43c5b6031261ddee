// The shared models over the real facade and library, with devices of the simulator.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmodelmanager.h"
#include "corekit.h"

using corekit::AlarmLog;
using corekit::IconName;
using M = CModelManager;

namespace {

// Reads the ids from the first column in row order, so comparing with Range(n) checks count, order
// and ids at once. A null item gives an empty list, so a missing row shows up as a failed
// comparison and not as a crash.
QList<int> ChildIds(const QStandardItem* item)
{
    QList<int> out;
    for (int r = 0; item && r < item->rowCount(); ++r)
        out << item->child(r)->data(M::RoleId).toInt();
    return out;
}

// Range(8) gives 0 to 7. Channel ids count from 0, while the default channel names count from 1.
QList<int> Range(int n)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << i;
    return out;
}

// A cell without an item reads as "<null>", which keeps it apart from an item whose text is empty.
// The row expectations below rely on that difference.
QStringList RowTexts(const QStandardItemModel* model, int row)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << (model->item(row, c) ? model->item(row, c)->text() : QStringLiteral("<null>"));
    return out;
}

// Walks the model's own column count, so an extra or missing column fails the comparison just as a
// wrong caption does.
QStringList Headers(const QStandardItemModel* model)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Builds one search answer with fixed network values; only address, serial, MAC and vendor vary.
// The texts are copied with strcpy, so they must fit the fixed arrays of the struct. The vendor
// number travels in Kind, and the port 34567 turns up again in the expected IP/Port cells.
Kalvo_LanDeviceInfo Found(const char* ip, const char* serial, const char* mac, int vendor)
{
    Kalvo_LanDeviceInfo d;
    std::strcpy(d.IP, ip);
    std::strcpy(d.Mask, "255.255.255.0");
    std::strcpy(d.Gateway, "10.0.0.1");
    std::strcpy(d.SerialNo, serial);
    std::strcpy(d.Mac, mac);
    d.TcpPort = 34567;
    d.Kind = vendor;
    d.Reserved248 = 1;
    return d;
}

}  // namespace

// Qt Test runs the private slots in the order of declaration, and they all work on one set of
// models, groups and devices. Each test therefore has to leave the devices connected and the rows
// in place for the next one. removalClearsEveryModel takes the devices away and has to stay last.
class TestCModelManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void registry();
    void lookupsByKind();
    void connectedDevicesFillTheTrees();
    void liveViewMarksTheRows();
    void secondConnectRebuildsChecklistAndCameras();
    void checkMarksSpread();
    void deviceChangesAndGroupMoves();
    void disconnectDropsChannelsOfTheDeviceTree();
    void channelNamesNeedTheirOwnBuffer();
    void fishEye();
    void deviceListRows();
    void statusTexts();
    void searchResults();
    void searchInIpv6Mode();
    void alarmRows();
    void alarmLimitAndProcessing();
    void viewProjects();
    void removalClearsEveryModel();

private:
    // Hands on the null that getModel gives for a kind out of range, so callers that use the
    // result directly must pass a valid kind.
    QStandardItemModel* Model(int kind) { return m_models->getModel(kind); }
    bool WaitOnline(int device);

    // Holds the settings and the skin made in initTestCase. The directory is deleted together with
    // the test object, after cleanupTestCase has run.
    QTemporaryDir m_home;
    CDevSim m_sim;
    // The shared instance, not owned here; cleanupTestCase lets it go through release().
    CModelManager* m_models = nullptr;
    // Records every channel name request from before the first device is added. The totals of 3
    // and 4 in channelNamesNeedTheirOwnBuffer count from that moment, so an extra request in an
    // earlier test would break them.
    std::unique_ptr<QSignalSpy> m_asked;
    CGlobalLogic* m_logic = nullptr;
    // Always above 0 after a successful start, because 0 is the id of the default group.
    int m_north = 0;
    // Ids given by the facade when the devices are added. They are not the simulator's indexes 0,
    // 1 and 2.
    int m_cam = 0, m_decoder = 0, m_mixed = 0;
};

// Settings and skin come first, then the singletons, the login and the simulator, and the devices
// last. A QVERIFY that fails here returns at once, and Qt Test then skips the test functions.
void TestCModelManager::initTestCase()
{
    // The vendor text set here comes back in searchResults, where a found device of vendor 0 shows
    // it in the Vendor column.
    QVERIFY(corekit::UseHome(m_home, "[DefaultDeviceInfo]\nCloudName=Serial No.\nVendor=Ordel\n"));
    QVERIFY(corekit::MakeSkin(m_home.path() + "/skin"));
    m_models = CModelManager::instance();
    m_logic = CGlobalLogic::current();
    QVERIFY(m_logic);
    QVERIFY(corekit::LogIn(m_logic));
    // The two middle numbers are the analog and digital channels: 0 and 8 for the decoder, 4 and 4
    // for the mixed device. The last number of the decoder, 3, is the one later read from
    // RoleTreeDeviceType.
    QVERIFY(corekit::StartSimulator(m_sim, {corekit::SimDevice(0, 1, 0, 2), corekit::SimDevice(1, 0, 8, 3),
                                            corekit::SimDevice(2, 4, 4, 0)}));
    // The spy has to exist before the first device is added, since a device's request goes out
    // when it connects.
    m_asked = std::make_unique<QSignalSpy>(m_models, &CModelManager::getChannelName);
    // The answers are stepped by hand here; the flow test lets the library answer.
    QObject::disconnect(m_models, &CModelManager::getChannelName, m_logic, &CGlobalLogic::onGetChannelName);
    // Comes before addGroup; the tree tests expect the default group in row 0 and North in row 1.
    m_logic->getAllDevices();  // the default group
    m_north = m_logic->addGroup("North");
    QVERIFY(m_north > 0);
    // Without a group argument the device goes to the default group, id 0. The other two name
    // North, so both groups have devices to test with.
    m_cam = corekit::AddSimDevice(m_logic, m_sim, 0, "Cam");
    m_decoder = corekit::AddSimDevice(m_logic, m_sim, 1, "Decoder", m_north);
    m_mixed = corekit::AddSimDevice(m_logic, m_sim, 2, "Mixed", m_north);
    QVERIFY(m_cam > 0 && m_decoder > 0 && m_mixed > 0);
    // The tests read rows of connected devices straight away, so none may start before all three
    // are online. The message gives the id of the device that did not make it.
    for (int device : {m_cam, m_decoder, m_mixed})
        QVERIFY2(WaitOnline(device), qPrintable(QString::number(device)));
}

// The facade goes while the models it reports to still exist, and the simulator stops last, once
// nothing is connected to it any more.
void TestCModelManager::cleanupTestCase()
{
    CGlobalLogic::destroy();
    CModelManager::release();
    m_sim.Stop();
}

// Polls for up to 15 seconds and gives false when the time runs out. A device counts as online
// only when both the device tree and the device list say so, because the tests read both.
bool TestCModelManager::WaitOnline(int device)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        // Looked up again on every turn: the rows may not exist yet, and a null simply means "not
        // yet".
        const QStandardItem* item = m_models->findDeviceItem(M::DeviceTree, device);
        const QStandardItem* row = m_models->findDeviceItem(M::DeviceList, device);
        // Column 5 of the device list is the Status column.
        if (item && item->data(M::RoleOnline).toInt() == 1 && row &&
            Model(M::DeviceList)->item(row->row(), 5)->text() == "Connected")
            return true;
        // qWait keeps the event loop running, so queued signals and network events are delivered.
        // With a plain sleep the rows could not change while waiting.
        QTest::qWait(20);
    }
    return false;
}

// Checks the fixed shape of the models: which kinds exist, what their columns are called and who
// owns them.
void TestCModelManager::registry()
{
    // The two numbers just outside the valid kinds, which run from 0 to 11.
    QVERIFY(!m_models->getModel(-1));
    QVERIFY(!m_models->getModel(12));
    QCOMPARE(Headers(Model(M::PlanList)), (QStringList{"Plan Name", "Plan Description", "Operation"}));
    QCOMPARE(Model(M::PlanList)->rowCount(), 0);
    // The library serves other makers' devices: the search results get a vendor column.
    QCOMPARE(Headers(Model(M::LanSearchList)), (QStringList{"", "Name", "Serial No.", "IP/Port", "Vendor", "Group"}));
    QCOMPARE(Headers(Model(M::DeviceList)),
             (QStringList{"", "Name", "Serial No.", "IP/Port", "Group", "Status", "Operation"}));
    QCOMPARE(Headers(Model(M::AlarmList)),
             (QStringList{"No.", "Processing Status", "Alarm Type", "Time", "Device", "Channel"}));
    QCOMPARE(Headers(Model(M::UpgradeList)), (QStringList{"", "Device Name", "Device Status", "Device Type", "Group",
                                                           "Upgrade Progress", "Result"}));
    // As QObject children the models are deleted with their manager, so nobody else may delete
    // them or keep them longer.
    for (int kind = 0; kind < M::KindCount; ++kind)
        QCOMPARE(Model(kind)->parent(), m_models);
}

// Lookups give null for kinds that hold no such rows and for kinds out of range, so callers can
// pass any number but have to check the result.
void TestCModelManager::lookupsByKind()
{
    for (int kind : {5, 7, 8, 9, 10, 12, -1}) {
        QVERIFY(!m_models->findGroupItem(kind, 0));
        QVERIFY(!m_models->findDeviceItem(kind, m_cam));
    }
    // Kind 6 stands apart from the loop above because only the group lookup is expected to find
    // nothing there.
    QVERIFY(!m_models->findGroupItem(6, 0));
    // A device lookup in a flat list gives the first cell of the row. That cell carries the roles,
    // and its row() leads to the other columns.
    QCOMPARE(m_models->findDeviceItem(M::DeviceList, m_mixed)->column(), 0);
    QCOMPARE(m_models->findDeviceItem(M::UpgradeList, m_mixed)->data(M::RoleId).toInt(), m_mixed);
    // A single-channel device without rows stands for any channel of it.
    QCOMPARE(m_models->findChannelItem(M::DeviceTree, m_cam, 5, 2), m_models->findDeviceItem(M::DeviceTree, m_cam));
    // Ids 0 to 7 exist for this device: 3 is found among the rows, while 8 is the first one past
    // the end and gives null.
    QCOMPARE(m_models->findChannelItem(M::DeviceTree, m_mixed, 3, 2)->data(M::RoleId).toInt(), 3);
    QVERIFY(!m_models->findChannelItem(M::DeviceTree, m_mixed, 8, 2));
    QVERIFY(!m_models->findChannelItem(M::AlarmDeviceTree, m_mixed, 0, 2));  // no rows, not single
}

// Compares the state after the first connect across all five trees. Which tree a device enters
// depends on its channels and type, and whether channel rows hang below it depends on the tree.
void TestCModelManager::connectedDevicesFillTheTrees()
{
    // Group rows in every tree, the default group first.
    for (int kind = 0; kind < 5; ++kind) {
        QCOMPARE(Model(kind)->rowCount(), 2);
        QCOMPARE(Model(kind)->item(0)->text(), QString("Default Group"));
        QCOMPARE(Model(kind)->item(1)->text(), QString("North"));
        QCOMPARE(IconName(Model(kind)->item(1)), QString("Group"));
        // RoleItemKind tells the levels apart: 0 for a group, 1 for a device, 2 for a channel.
        QCOMPARE((QList<int>{Model(kind)->item(1)->data(M::RoleItemKind).toInt(),
                             Model(kind)->item(1)->data(M::RoleId).toInt()}),
                 (QList<int>{0, m_north}));
        // Tick boxes belong to the channel check tree alone.
        QCOMPARE(Model(kind)->item(1)->isCheckable(), kind == M::ChannelCheckTree);
    }
    // A camera: a row in 0, 1, 3 and 4 without children; none in the decoder tree.
    for (int kind : {0, 1, 3, 4}) {
        QStandardItem* cam = m_models->findDeviceItem(kind, m_cam);
        QVERIFY2(cam, qPrintable(QString::number(kind)));
        QCOMPARE(cam->rowCount(), 0);
        QCOMPARE(IconName(cam), QString("IPC_Connected"));
        // In the order of the list: a device row, with a single channel, online, knowing which
        // model it sits in, in group 0, and with stream 2, the value a row has while nothing
        // plays.
        QCOMPARE((QList<int>{cam->data(M::RoleItemKind).toInt(), cam->data(M::RoleSingle).toInt(),
                             cam->data(M::RoleOnline).toInt(), cam->data(M::RoleModelKind).toInt(),
                             cam->data(M::RoleGroupId).toInt(), cam->data(M::RoleStream).toInt()}),
                 (QList<int>{1, 1, 1, kind, 0, 2}));
    }
    QVERIFY(!m_models->findDeviceItem(M::DecoderTree, m_cam));
    // A decoder of 8 digital channels: decoder tree, no camera tree, channels in 0 and 1 only.
    QStandardItem* decoder = m_models->findDeviceItem(M::DecoderTree, m_decoder);
    QVERIFY(decoder);
    QCOMPARE(IconName(decoder), QString("DVR_Connected"));
    QCOMPARE(decoder->data(M::RoleTreeDeviceType).toInt(), 3);
    QCOMPARE(decoder->parent()->data(M::RoleId).toInt(), m_north);
    // With no analog channel there is nothing for the camera tree to show, so the device has no
    // row there at all, not even an empty one.
    QVERIFY(!m_models->findDeviceItem(M::CameraTree, m_decoder));
    QCOMPARE(ChildIds(m_models->findDeviceItem(M::DeviceTree, m_decoder)), Range(8));
    QCOMPARE(ChildIds(m_models->findDeviceItem(M::ChannelCheckTree, m_decoder)), Range(8));
    // The alarm device tree lists the device but not its channels, even for a device with eight of
    // them.
    QCOMPARE(m_models->findDeviceItem(M::AlarmDeviceTree, m_decoder)->rowCount(), 0);
    QCOMPARE(decoder->rowCount(), 0);
    // 4 analog and 4 digital: the camera tree shows the analog channels only.
    QCOMPARE(ChildIds(m_models->findDeviceItem(M::CameraTree, m_mixed)), Range(4));
    QCOMPARE(ChildIds(m_models->findDeviceItem(M::DeviceTree, m_mixed)), Range(8));
    QCOMPARE(ChildIds(m_models->findDeviceItem(M::ChannelCheckTree, m_mixed)), Range(8));
    // Id 5 lies past the four analog channels, so this is a digital one. Its default name is the
    // id plus one, "Channel6".
    const QStandardItem* channel = m_models->findDeviceItem(M::DeviceTree, m_mixed)->child(5);
    QCOMPARE(channel->text(), QString("Channel6"));
    // The device is online, yet the channel icon says disconnected: for channels the connected
    // icon marks a running live view, as liveViewMarksTheRows shows.
    QCOMPARE(IconName(channel), QString("Channel_Disconnected"));
    QCOMPARE((QList<int>{channel->data(M::RoleItemKind).toInt(), channel->data(M::RoleSingle).toInt(),
                         channel->data(M::RoleChannelDevice).toInt(), channel->data(M::RoleStream).toInt(),
                         channel->data(M::RolePlaying).toInt(), channel->data(M::RoleVendor).toInt()}),
             (QList<int>{2, 0, m_mixed, 2, 0, 0}));
    QVERIFY(!channel->isEditable());
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_mixed)->text(), QString("Mixed"));
    QCOMPARE(IconName(m_models->findDeviceItem(M::DeviceTree, m_mixed)), QString("DVR_Connected"));
    // Without a name from the device the display name is built from the id plus one. That also
    // works where no channel row exists: for the camera, and for id 20 of a device with eight
    // channels, which gives "Channel21".
    QCOMPARE(m_models->channelDisplayName(m_mixed, 6), QString("Channel7"));
    QCOMPARE(m_models->channelDisplayName(m_cam, 0), QString("Channel1"));
    QCOMPARE(m_models->channelDisplayName(m_mixed, 20), QString("Channel21"));
}

// Starting and stopping live view changes rows in place in the device tree and the channel check
// tree. For a single-channel device the device row itself is marked, for others the channel row.
void TestCModelManager::liveViewMarksTheRows()
{
    m_models->onRealPlayStarted(m_cam, 0, 1);
    for (int kind : {0, 1}) {
        QStandardItem* cam = m_models->findDeviceItem(kind, m_cam);
        QCOMPARE(IconName(cam), QString("IPC_RealPlayed"));
        // Role 53 is 1 while the row plays, and role 62 takes the stream passed as the last
        // argument: 1 here, 0 for the mixed device below.
        QCOMPARE((QList<int>{cam->data(53).toInt(), cam->data(62).toInt()}), (QList<int>{1, 1}));
    }
    // The camera tree shows the connection only and takes no part in live view.
    QCOMPARE(IconName(m_models->findDeviceItem(M::CameraTree, m_cam)), QString("IPC_Connected"));
    m_models->onRealPlayStarted(m_mixed, 6, 0);
    QStandardItem* six = m_models->findDeviceItem(M::ChannelCheckTree, m_mixed)->child(6);
    QCOMPARE(IconName(six), QString("Channel_Connected"));
    QCOMPARE((QList<int>{six->data(53).toInt(), six->data(62).toInt()}), (QList<int>{1, 0}));
    // A channel the device row does not have, or a device not in the tree: nothing.
    m_models->onRealPlayStarted(m_mixed, 9, 0);
    // The offset of 1000 makes an id that none of the added devices has. Both calls must pass
    // without touching a null row.
    m_models->onRealPlayStarted(m_mixed + 1000, 0, 0);
    m_models->onRealPlayStoped(m_cam, 0);
    m_models->onRealPlayStoped(m_mixed, 6);
    QCOMPARE(IconName(m_models->findDeviceItem(M::DeviceTree, m_cam)), QString("IPC_Connected"));
    // After a stop, role 53 is back at 0 and role 62 at 2, the same values as before any playing.
    QCOMPARE((QList<int>{m_models->findDeviceItem(M::DeviceTree, m_cam)->data(53).toInt(),
                         m_models->findDeviceItem(M::DeviceTree, m_cam)->data(62).toInt()}),
             (QList<int>{0, 2}));
    QCOMPARE((QList<int>{six->data(53).toInt(), six->data(62).toInt()}), (QList<int>{0, 2}));
    QCOMPARE(IconName(six), QString("Channel_Disconnected"));
}

// A connect report for a device that is already connected rebuilds the channels of the check tree
// and the camera tree, but leaves those of the device tree alone.
void TestCModelManager::secondConnectRebuildsChecklistAndCameras()
{
    QStandardItem* tree = m_models->findDeviceItem(M::DeviceTree, m_mixed);
    // Kept to compare identity: the same pointer afterwards means the row was not replaced.
    QStandardItem* firstTreeChild = tree->child(0);
    QStandardItem* check = m_models->findDeviceItem(M::ChannelCheckTree, m_mixed);
    // The changed texts serve as markers. A rebuilt row has its default name again, a row left
    // alone would still say "Renamed".
    check->child(2)->setText("Renamed");
    m_models->findDeviceItem(M::CameraTree, m_mixed)->child(1)->setText("Renamed");
    // Ticks all channels through the device, so that the unticked channels after the rebuild can
    // only come from new rows.
    check->setCheckState(Qt::Checked);
    QCOMPARE(check->child(3)->checkState(), Qt::Checked);

    // Called directly, as if the device had reported its connect once more.
    m_models->onDeviceConnected(m_mixed);
    QCOMPARE(tree->child(0), firstTreeChild);  // the device tree shows it connected already
    QCOMPARE(ChildIds(check), Range(8));
    QCOMPARE(check->child(2)->text(), QString("Channel3"));
    QCOMPARE(m_models->findDeviceItem(M::CameraTree, m_mixed)->child(1)->text(), QString("Channel2"));
    // The device keeps its tick; the rebuilt channels start unticked.
    QCOMPARE(check->checkState(), Qt::Checked);
    for (int r = 0; r < check->rowCount(); ++r)
        QCOMPARE(check->child(r)->checkState(), Qt::Unchecked);
    // Leaves the check tree without ticks for the tests that follow.
    check->setCheckState(Qt::Unchecked);
}

// Ticks spread downwards from a group to its devices and from a device to its channels. Upwards a
// device follows its channels only when all of them agree, and a group does not follow at all.
void TestCModelManager::checkMarksSpread()
{
    QStandardItem* device = m_models->findDeviceItem(M::ChannelCheckTree, m_decoder);
    device->setCheckState(Qt::Checked);
    for (int r = 0; r < 8; ++r)
        QCOMPARE(device->child(r)->checkState(), Qt::Checked);
    // One channel off and seven on: no agreement, so the device stays as it was.
    device->child(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(device->checkState(), Qt::Checked);  // channels differ: the device keeps its mark
    // The device changes only with the last step of this loop, when channel 7 goes off and all
    // eight are equal.
    for (int r = 1; r < 8; ++r)
        device->child(r)->setCheckState(Qt::Unchecked);
    QCOMPARE(device->checkState(), Qt::Unchecked);
    for (int r = 0; r < 8; ++r)
        device->child(r)->setCheckState(Qt::Checked);
    QCOMPARE(device->checkState(), Qt::Checked);
    // A new name does not touch the ticks.
    device->child(4)->setCheckState(Qt::Unchecked);
    // A new text or role also makes the model report a changed item, just as a tick does. The
    // device is ticked here while channel 4 is not, so spreading on any such report would tick
    // channel 4 again.
    device->child(1)->setText("Gate");
    device->setData(1, M::RoleFishEye);
    QCOMPARE(device->child(4)->checkState(), Qt::Unchecked);
    QCOMPARE(device->child(1)->checkState(), Qt::Checked);
    // Ticking a group ticks its devices and their channels; the group never follows.
    QStandardItem* north = m_models->findGroupItem(M::ChannelCheckTree, m_north);
    north->setCheckState(Qt::Checked);
    QCOMPARE(m_models->findDeviceItem(M::ChannelCheckTree, m_mixed)->child(7)->checkState(), Qt::Checked);
    // The device was already ticked, with channel 4 off. The group's tick therefore has to reach
    // the channels even where the device's own state does not change.
    QCOMPARE(device->child(4)->checkState(), Qt::Checked);
    device->setCheckState(Qt::Unchecked);
    QCOMPARE(north->checkState(), Qt::Checked);
    // Clears all ticks below North again, which also shows that unticking spreads in the same way.
    north->setCheckState(Qt::Unchecked);
    QCOMPARE(m_models->findDeviceItem(M::ChannelCheckTree, m_mixed)->checkState(), Qt::Unchecked);
}

// Feeds edited copies of a device record to the models. The stored record is not changed by this,
// which is why reading it again later brings back the old name and group.
void TestCModelManager::deviceChangesAndGroupMoves()
{
    Kalvo_DeviceInfo record;
    QCOMPARE(m_logic->getDeviceInfo(m_decoder, &record), 1);
    // A group without a row: the row stays, its name and roles are refreshed.
    std::strcpy(record.Name, "Decoder 2");
    // No group with id 99 has a row in the trees.
    record.GroupID = 99;
    m_models->onUpdateDeviceInfo(record);
    QStandardItem* item = m_models->findDeviceItem(M::DeviceTree, m_decoder);
    QCOMPARE(item->text(), QString("Decoder 2"));
    QCOMPARE(item->data(M::RoleName).toString(), QString("Decoder 2"));
    // The group role follows the place of the row, not the number in the record, so the two cannot
    // disagree.
    QCOMPARE(item->data(M::RoleGroupId).toInt(), m_north);
    QCOMPARE(item->parent()->data(M::RoleId).toInt(), m_north);
    QCOMPARE(item->data(M::RoleTreeDeviceType).toInt(), 3);
    // An existing group: the row moves with its channels and its group role follows.
    record.GroupID = 0;
    m_models->onUpdateDeviceInfo(record);
    // Kind 3, the camera tree, is left out because the decoder has no row in it.
    for (int kind : {0, 1, 2, 4}) {
        QStandardItem* moved = m_models->findDeviceItem(kind, m_decoder);
        QCOMPARE(moved->parent()->data(M::RoleId).toInt(), 0);
        QCOMPARE(moved->data(M::RoleGroupId).toInt(), 0);
    }
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_decoder)->rowCount(), 8);
    // The device list is flat, so a change of group rewrites the text in column 4 and the row
    // keeps its number. The same index is used again after the move back.
    const int row = m_models->findDeviceItem(M::DeviceList, m_decoder)->row();
    QCOMPARE(Model(M::DeviceList)->item(row, 1)->text(), QString("Decoder 2"));
    QCOMPARE(Model(M::DeviceList)->item(row, 4)->text(), QString("Default Group"));
    // Back where it was, under its own name: the device list names the group.
    QCOMPARE(m_logic->getDeviceInfo(m_decoder, &record), 1);
    m_models->onUpdateDeviceInfo(record);
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_decoder)->parent()->text(), QString("North"));
    QCOMPARE(Model(M::DeviceList)->item(row, 4)->text(), QString("North"));
    QCOMPARE(Model(M::UpgradeList)->item(m_models->findDeviceItem(M::UpgradeList, m_decoder)->row(), 4)->text(),
             QString("North"));
    // The group change must not reset the connection status.
    QCOMPARE(m_models->findDeviceItem(M::UpgradeList, m_decoder)->data(M::RoleStatus).toInt(), 1);
}

// A disconnect removes channel rows from the device tree only. The check tree and the camera tree
// keep theirs, so names and ticks there outlast a lost connection.
void TestCModelManager::disconnectDropsChannelsOfTheDeviceTree()
{
    m_models->onDeviceDisconnected(m_mixed);
    QStandardItem* tree = m_models->findDeviceItem(M::DeviceTree, m_mixed);
    QCOMPARE(tree->rowCount(), 0);
    QCOMPARE(tree->data(M::RoleOnline).toInt(), 0);
    QCOMPARE(IconName(tree), QString("DVR_Disconnected"));
    QCOMPARE(m_models->findDeviceItem(M::ChannelCheckTree, m_mixed)->rowCount(), 8);
    QCOMPARE(m_models->findDeviceItem(M::CameraTree, m_mixed)->rowCount(), 4);
    // The camera has no channel rows to lose; the icon is what changes.
    m_models->onDeviceDisconnected(m_cam);
    QCOMPARE(IconName(m_models->findDeviceItem(M::CameraTree, m_cam)), QString("IPC_Disconnected"));
    // Connects both again for the tests after this one. Unlike a repeated connect, this one fills
    // the device tree, because the row was marked offline before.
    m_models->onDeviceConnected(m_mixed);
    m_models->onDeviceConnected(m_cam);
    QCOMPARE(ChildIds(tree), Range(8));
}

// A request hands out a buffer, and the answer must bring back the same pointer for the same
// device. While a device's request is open no second one goes out, so each device has at most one
// buffer in use.
void TestCModelManager::channelNamesNeedTheirOwnBuffer()
{
    // Each device asked once, at its connect; later connects asked nothing more.
    QList<char*> buffers;
    // Argument 0 is the device id, argument 1 the buffer to be filled.
    for (const QList<QVariant>& ask : *m_asked)
        if (ask.at(0).value<long>() == m_mixed)
            buffers << ask.at(1).value<char*>();
    QCOMPARE(buffers.size(), 1);
    const int pending = m_models->pendingChannelNameRequests();
    // One open request for each of the three devices. None has been answered, since initTestCase
    // cut the connection to the facade.
    QCOMPARE(pending, 3);
    // This would normally ask for the names again, but the request of this device is still open,
    // so the spy stays at 3.
    m_models->onOutputModeConfigChanged(m_mixed, 0);
    QCOMPARE(m_asked->size(), 3);

    // An answer in a buffer that is not this device's request is not read.
    char stranger[M::kChannelNameBuffer] = "Evil";
    // Two ways to be turned away: the right device with a foreign buffer, then a real buffer under
    // the wrong device. Neither may change a text or close a request.
    m_models->onUpdateChannelName(m_mixed, stranger, 1);
    m_models->onUpdateChannelName(m_cam, buffers.first(), 1);
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_mixed)->child(0)->text(), QString("Channel1"));
    QCOMPARE(m_models->pendingChannelNameRequests(), pending);

    // A failed answer frees the buffer and changes no text; the next request may go.
    std::strcpy(buffers.first(), "Ignored");
    // The last argument is the result, 0 for failure. The pointer in buffers must not be used
    // after this call.
    m_models->onUpdateChannelName(m_mixed, buffers.first(), 0);
    QCOMPARE(m_models->pendingChannelNameRequests(), pending - 1);
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_mixed)->child(0)->text(), QString("Channel1"));
    m_models->onOutputModeConfigChanged(m_mixed, 0);
    QCOMPARE(m_asked->size(), 4);
    // The new request is the last one recorded. The older pointer is no longer valid, so the
    // buffer is taken from the signal.
    char* buffer = m_asked->last().at(1).value<char*>();
    // 64-byte slots; a name that fills its slot is cut at 63 bytes.
    std::strcpy(buffer, "Gate");
    // Fills bytes 64 to 127, the whole slot of channel 1, leaving no room for a terminating zero.
    // Reading must stop at the slot's end and gives 63 characters.
    std::memset(buffer + 64, 'x', 64);
    // Channel 7 starts at byte 448.
    std::strcpy(buffer + 7 * 64, "Yard");
    m_models->onUpdateChannelName(m_mixed, buffer, 1);
    // Two requests were open after the failure, three after the new one, and two again now that it
    // is answered.
    QCOMPARE(m_models->pendingChannelNameRequests(), pending - 1);
    for (int kind : {0, 1, 3}) {
        const QStandardItem* device = m_models->findDeviceItem(kind, m_mixed);
        QCOMPARE(device->child(0)->text(), QString("Gate"));
        QCOMPARE(device->child(0)->toolTip(), QString("Gate"));
        QCOMPARE(device->child(1)->text(), QString(63, 'x'));
    }
    // Checked in the device tree only, because the camera tree shows just channels 0 to 3 of this
    // device.
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_mixed)->child(7)->text(), QString("Yard"));
    QCOMPARE(m_models->findDeviceItem(M::AlarmDeviceTree, m_mixed)->rowCount(), 0);
    // The name from the device now replaces the built one, "Channel8".
    QCOMPARE(m_models->channelDisplayName(m_mixed, 7), QString("Yard"));
}

// The setting is written to the device row and to its channel rows alike. Role 76 holds whether it
// is on, role 77 the number passed as third argument.
void TestCModelManager::fishEye()
{
    m_models->onUpdateFishEyeEnable(m_mixed, true, 7, 1);
    for (int kind : {0, 1, 3}) {
        QStandardItem* item = m_models->findDeviceItem(kind, m_mixed);
        QCOMPARE((QList<int>{item->data(76).toInt(), item->data(77).toInt()}), (QList<int>{1, 7}));
        QCOMPARE((QList<int>{item->child(3)->data(76).toInt(), item->child(3)->data(77).toInt()}),
                 (QList<int>{1, 7}));
    }
    // An invalid value means the role was never set, which is different from a stored 0.
    QVERIFY(!m_models->findDeviceItem(M::AlarmDeviceTree, m_mixed)->data(76).isValid());
    m_models->onUpdateFishEyeEnable(m_mixed, true, 3, 0);  // a failed read switches it off
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_mixed)->data(76).toInt(), 0);
    // The number is stored even when the read failed; only the switch is forced to 0.
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_mixed)->data(77).toInt(), 3);
    m_models->onUpdateFishEyeEnable(m_mixed + 1000, true, 3, 1);
}

// Pins the cells and roles of a device row, first in the shared models and then in a separate
// manager with an unusual record.
void TestCModelManager::deviceListRows()
{
    QStandardItemModel* list = Model(M::DeviceList);
    const int row = m_models->findDeviceItem(M::DeviceList, m_mixed)->row();
    QCOMPARE(RowTexts(list, row), (QStringList{"", "Mixed", "SN-dev2",
                                              QString("%1:%2").arg(m_sim.DeviceAddress(2)).arg(m_sim.DevicePort(2)),
                                              "North", "Connected", ""}));
    const QStandardItem* first = list->item(row, 0);
    QVERIFY(first->isCheckable());
    // The first cell carries the data of the whole row: 35 is the id, 41 the name, 42 the address,
    // 43 the port and 44 the serial number.
    QCOMPARE(first->data(35).toInt(), m_mixed);
    QCOMPARE(first->data(41).toString(), QString("Mixed"));
    QCOMPARE(first->data(42).toString(), m_sim.DeviceAddress(2));
    QCOMPARE(first->data(43).toInt(), int(m_sim.DevicePort(2)));
    QCOMPARE(first->data(44).toString(), QString("SN-dev2"));
    Kalvo_DeviceInfo stored;
    QCOMPARE(m_logic->getDeviceInfo(m_mixed, &stored), 1);
    // Role 34 is a key made of serial number, underscore and MAC address.
    QCOMPARE(first->data(34).toString(), "SN-dev2_" + QString::fromUtf8(stored.MAC));
    // Among these, 46 is the vendor number, 48 the connection status and 52 the group id.
    QCOMPARE((QList<int>{first->data(46).toInt(), first->data(47).toInt(), first->data(48).toInt(),
                         first->data(49).toInt(), first->data(52).toInt(), first->data(53).toInt()}),
             (QList<int>{0, 0, 1, -1, m_north, 0}));
    QCOMPARE(first->data(50).toString(), QString("admin"));
    QCOMPARE(list->item(row, 1)->textAlignment(), Qt::AlignCenter);
    // The name can be edited in the list, the address cannot.
    QVERIFY(list->item(row, 1)->isEditable());
    QVERIFY(!list->item(row, 3)->isEditable());
    QStandardItemModel* upgrade = Model(M::UpgradeList);
    const int urow = m_models->findDeviceItem(M::UpgradeList, m_cam)->row();
    QCOMPARE(RowTexts(upgrade, urow), (QStringList{"", "Cam", "Connected", "IPC", "Default Group", "", ""}));

    // Another maker's device shows no serial; an unknown device type no type text.
    Kalvo_DeviceInfo record;
    QCOMPARE(m_logic->getDeviceInfo(m_cam, &record), 1);
    record.Vendor = 2;
    record.DeviceType = 9;
    // A second manager keeps the altered record out of the shared models. It has no group rows and
    // has been told of no connect, so the device reads as not connected here although it is
    // online.
    CModelManager local;
    local.onDeviceAdded(record);
    QCOMPARE(local.getModel(M::DeviceList)->item(0, 2)->text(), QString("Not Available"));
    QCOMPARE(local.getModel(M::DeviceList)->item(0, 5)->text(), QString("Not Connnected"));
    QCOMPARE(RowTexts(local.getModel(M::UpgradeList), 0),
             (QStringList{"", "Cam", "Not Connected", "", "Default Group", "", ""}));
    // Its group row is missing from the local trees: no tree row.
    QVERIFY(!local.findDeviceItem(M::DeviceTree, m_cam));
    // A device the library does not know enters no model.
    record.ID = m_cam + 1000;
    // The row count of 1 is the camera added before.
    local.onDeviceAdded(record);
    QCOMPARE(local.getModel(M::DeviceList)->rowCount(), 1);
}

// Any status above 0 seen here reads as "Connected", 0 as "Offline" and -7 as a wrong password.
// Role 48 keeps the raw number, so the text can be the same while the number differs, as with 1
// and 5. The last step leaves the device connected.
void TestCModelManager::statusTexts()
{
    const int row = m_models->findDeviceItem(M::DeviceList, m_mixed)->row();
    const int urow = m_models->findDeviceItem(M::UpgradeList, m_mixed)->row();
    const struct { int status; const char* text; } steps[] = {{1, "Connected"}, {-7, "Invalid Password"}, {0, "Offline"},
                                                              {5, "Connected"}};
    for (const auto& step : steps) {
        m_models->onDeviceStatusChanged(m_mixed, step.status);
        QCOMPARE(Model(M::DeviceList)->item(row, 5)->text(), QString(step.text));
        QCOMPARE(Model(M::UpgradeList)->item(urow, 2)->text(), QString(step.text));
        QCOMPARE(Model(M::DeviceList)->item(row, 0)->data(48).toInt(), step.status);
        QCOMPARE(Model(M::UpgradeList)->item(urow, 0)->data(48).toInt(), step.status);
    }
}

// Runs search answers through the filter for known devices and checks the rows of five vendor
// numbers, which decide the serial text, the key and whether the address can be edited.
void TestCModelManager::searchResults()
{
    QStandardItemModel* search = Model(M::LanSearchList);
    // Puts a row into the list first, so that the start of a new search has something to clear.
    // The columns have to survive the clearing.
    m_models->onDeviceSearched(Found("10.1.1.1", "AAA", "00:aa", 0), 0);
    m_models->onStartSearchDevice();
    QCOMPARE(search->rowCount(), 0);
    QCOMPARE(search->columnCount(), 6);
    // Already listed by address, whatever its serial; or by serial.
    m_models->onDeviceSearched(Found(qPrintable(m_sim.DeviceAddress(0)), "OTHER", "00:aa", 0), 0);
    // The address is new, but the serial number belongs to the decoder, and that alone is enough
    // to leave the answer out.
    m_models->onDeviceSearched(Found("10.9.9.9", "SN-dev1", "00:aa", 0), 0);
    QCOMPARE(search->rowCount(), 0);
    // Empty texts name no device, listed or not.
    m_models->onDeviceSearched(Found("10.1.1.2", "", "00:bb", 0), 0);
    m_models->onDeviceSearched(Found("", "NEWSN", "00:cc", 1), 0);
    m_models->onDeviceSearched(Found("10.1.1.4", "X", "00:dd", 2), 0);
    m_models->onDeviceSearched(Found("10.1.1.5", "Y", "00:ee", 3), 0);
    m_models->onDeviceSearched(Found("10.1.1.6", "Z", "00:ff", 5), 0);
    QCOMPARE(search->rowCount(), 5);
    // The address doubles as the name, since a search answer carries none.
    QCOMPARE(RowTexts(search, 0), (QStringList{"", "10.1.1.2", "", "10.1.1.2:34567", "Ordel", "Default Group"}));
    QCOMPARE(RowTexts(search, 1), (QStringList{"", "", "Not Available", ":34567", "Onvif", "Default Group"}));
    QCOMPARE(RowTexts(search, 2), (QStringList{"", "10.1.1.4", "Not Available", "10.1.1.4:34567", "", "Default Group"}));
    QCOMPARE(RowTexts(search, 3).at(4), QString("DH"));
    QCOMPARE(RowTexts(search, 4).mid(2, 3), (QStringList{"Z", "10.1.1.6:34567", "JC"}));
    // The key depends on the vendor number: 0 joins serial and MAC, 1 and 5 use the serial twice,
    // 2 and 3 have none. With an empty serial, vendor 0 gives "_00:bb".
    const QStringList keys{search->item(0)->data(34).toString(), search->item(1)->data(34).toString(),
                           search->item(2)->data(34).toString(), search->item(3)->data(34).toString(),
                           search->item(4)->data(34).toString()};
    QCOMPARE(keys, (QStringList{"_00:bb", "NEWSN_NEWSN", "", "", "Z_Z"}));
    const QStandardItem* first = search->item(0, 0);
    QCOMPARE(first->data(41).toString(), QString("10.1.1.2"));
    QCOMPARE(first->data(65).toString(), QString("255.255.255.0"));
    QCOMPARE(first->data(66).toString(), QString("10.0.0.1"));
    QCOMPARE(first->data(45).toString(), QString("00:bb"));
    QCOMPARE((QList<int>{first->data(43).toInt(), first->data(47).toInt(), first->data(46).toInt(),
                         first->data(49).toInt(), first->data(48).toInt(), first->data(52).toInt(),
                         first->data(53).toInt()}),
             (QList<int>{34567, 1, 0, -1, 0, 0, 0}));
    QCOMPARE(first->data(50).toString(), QString("admin"));
    QVERIFY(!first->isEditable());
    QVERIFY(search->item(0, 1)->isEditable());
    QVERIFY(search->item(0, 3)->isEditable());
    QVERIFY(!search->item(1, 3)->isEditable());  // address of another maker's device
    // The address, vendor and group cells carry their own value as a role too, besides the first
    // cell of the row.
    QCOMPARE(search->item(0, 3)->data(42).toString(), QString("10.1.1.2"));
    QCOMPARE(search->item(3, 4)->data(46).toInt(), 3);
    QCOMPARE(search->item(0, 5)->data(52).toInt(), 0);
}

// The last argument of onDeviceSearched selects the IPv6 values. They lie in one block of text:
// the prefix length at byte 0, the address at 32 and the gateway at 96. The IPv4 address in the
// same answer is then not shown.
void TestCModelManager::searchInIpv6Mode()
{
    Kalvo_LanDeviceInfo found = Found("10.1.2.1", "V6", "00:11", 0);
    std::strcpy(found.Reserved256, "64");
    std::strcpy(found.Reserved256 + 32, "fe80::1");
    std::strcpy(found.Reserved256 + 96, "fe80::fffe");
    m_models->onStartSearchDevice();
    m_models->onDeviceSearched(found, 1);
    QStandardItemModel* search = Model(M::LanSearchList);
    // Address and port are joined with a plain colon, without brackets around the IPv6 address.
    QCOMPARE(RowTexts(search, 0).mid(1, 3), (QStringList{"fe80::1", "V6", "fe80::1:34567"}));
    // Role 65 holds the prefix length here, where an IPv4 answer has its mask.
    QCOMPARE(search->item(0, 0)->data(65).toString(), QString("64"));
    QCOMPARE(search->item(0, 3)->data(66).toString(), QString("fe80::fffe"));
    m_models->onStartSearchDevice();
}

// Each alarm is appended as a row numbered from 1, and each change is announced with the total and
// the unprocessed count.
void TestCModelManager::alarmRows()
{
    QSignalSpy counts(m_models, &CModelManager::updateUnprocessedAlarmNum);
    m_models->onClearList();
    QStandardItemModel* alarms = Model(M::AlarmList);
    // The arguments are alarm kind, state, device and channel. Channel 3 is shown as 4, and -1
    // leaves the cell empty.
    m_models->onAlarmInfo(AlarmLog(2, 0, m_mixed, 3));
    m_models->onAlarmInfo(AlarmLog(1, 0));
    // For an unknown device the name stays empty, but the channel is still shown.
    m_models->onAlarmInfo(AlarmLog(1, 1, m_mixed + 1000, 0));
    m_models->onAlarmInfo(AlarmLog(9, 7, 0, -1));
    m_models->onAlarmInfo(AlarmLog(4, 3, 0, -1));
    QCOMPARE(RowTexts(alarms, 0), (QStringList{"1", "Unprocess", "Motion Detect Happen ", "2024-02-29 23:05:09",
                                                "Mixed", "4"}));
    QCOMPARE(RowTexts(alarms, 1), (QStringList{"2", "Unprocess", "Exteranl Stop", "2024-02-29 23:05:09", "", ""}));
    QCOMPARE(RowTexts(alarms, 2).mid(2), (QStringList{"Exteranl Happen", "2024-02-29 23:05:09", "", "1"}));
    // Kinds and states the tables do not name read as empty texts.
    QCOMPARE(RowTexts(alarms, 3).at(2), QString(" "));
    QCOMPARE(RowTexts(alarms, 4).at(2), QString("Video Blind "));
    const QStandardItem* status = alarms->item(0, 1);
    // In the alarm list role 33 tells whether the row has been processed.
    QCOMPARE(status->data(33).toBool(), false);
    QCOMPARE(status->foreground().color(), QColor(0xFF, 0xFF, 0xFF));
    QCOMPARE(status->background().color(), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(alarms->item(0, 3)->textAlignment(), Qt::AlignCenter);
    QCOMPARE(counts.last(), (QList<QVariant>{5, 5}));
    QCOMPARE(m_models->unprocessedAlarmCount(), 5);
}

// Follows the two counts through marking single rows, marking all, taking a mark back and reaching
// the row limit.
void TestCModelManager::alarmLimitAndProcessing()
{
    QSignalSpy counts(m_models, &CModelManager::updateUnprocessedAlarmNum);
    QStandardItemModel* alarms = Model(M::AlarmList);
    m_models->onClearList();
    QCOMPARE(counts.last(), (QList<QVariant>{0, 0}));
    m_models->onClearList();  // an empty list still says so
    QCOMPARE(counts.size(), 2);
    for (int i = 0; i < 5; ++i)
        m_models->onAlarmInfo(AlarmLog(2, 0));
    // Rows 0 and 3 are marked, so three of the five remain.
    m_models->onProcessSatusChanged(0, true);
    m_models->onProcessSatusChanged(3, true);
    QCOMPARE(counts.last(), (QList<QVariant>{5, 3}));
    counts.clear();
    // Row -1 stands for all rows. The spy was emptied before, so its size shows that one signal
    // covers them all.
    m_models->onProcessSatusChanged(-1, true);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.last(), (QList<QVariant>{5, 0}));
    // Clicking a processed row sets it back.
    m_models->onProcessSatusChanged(3, false);
    QCOMPARE(alarms->item(3, 1)->text(), QString("Unprocess"));
    QCOMPARE(alarms->item(3, 1)->background().color(), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(alarms->item(0, 1)->text(), QString("Processed"));
    QCOMPARE(alarms->item(0, 1)->foreground().color(), QColor(0, 0, 0));
    QCOMPARE(alarms->item(0, 1)->background().color(), QColor(0xDB, 0xDD, 0xE1));
    QCOMPARE(counts.last(), (QList<QVariant>{5, 1}));
    // Row 3 is already unprocessed; counting it again would give 2.
    m_models->onProcessSatusChanged(3, false);  // no change: the count stays
    m_models->onProcessSatusChanged(99, true);  // no such row: the numbers all the same
    QCOMPARE(counts.last(), (QList<QVariant>{5, 1}));

    // With a limit of 3, three alarms fill the list and the fourth empties it first. That leaves
    // one row, numbered 1 again, and counts of 1 and 1.
    AppSettings::setMaxAlarmInfoNum(3);
    m_models->onClearList();
    for (int i = 0; i < 4; ++i)
        m_models->onAlarmInfo(AlarmLog(0, 0));
    QCOMPARE(alarms->rowCount(), 1);
    QCOMPARE(alarms->item(0, 0)->text(), QString("1"));
    QCOMPARE(counts.last(), (QList<QVariant>{1, 1}));
    // The limit is a shared setting, so the low value must not stay behind.
    AppSettings::setMaxAlarmInfoNum(30000);
}

void TestCModelManager::viewProjects()
{
    m_models->onViewProjectAdded(12, "Entrance");
    QStandardItemModel* views = Model(M::ViewProjectList);
    // New views go to the end, so the last row is the one just added, whatever the list held
    // before.
    const QStandardItem* item = views->item(views->rowCount() - 1);
    QCOMPARE(item->text(), QString("Entrance"));
    QCOMPARE(item->toolTip(), QString("Entrance"));
    // Role 33 holds the view's id here but the processed mark in the alarm list, so its meaning
    // depends on the model.
    QCOMPARE(item->data(33).toInt(), 12);
    QCOMPARE(IconName(item), QString("View"));
    QVERIFY(!item->isEditable());
    QCOMPARE(item->textAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
}

// Removes one device directly and the other two through their group. No model may keep a row,
// since a leftover would name an id that no longer exists.
void TestCModelManager::removalClearsEveryModel()
{
    QSignalSpy removed(m_models, &CModelManager::removeDevice);
    // Makes sure the state exists beforehand; otherwise its absence after the removal would prove
    // nothing.
    QVERIFY(CGlobalData::instance()->findDeviceState(m_cam));
    QVERIFY(m_logic->removeDevice(m_cam) >= 0);
    QCOMPARE(removed.size(), 1);
    // The five trees and the two flat device lists.
    for (int kind : {0, 1, 2, 3, 4, 6, 11})
        QVERIFY2(!m_models->findDeviceItem(kind, m_cam), qPrintable(QString::number(kind)));
    QVERIFY(!CGlobalData::instance()->findDeviceState(m_cam));
    // Removing a group removes its devices and its rows.
    QVERIFY(m_logic->removeGroup(m_north) >= 1);
    for (int kind = 0; kind < 5; ++kind) {
        QVERIFY(!m_models->findGroupItem(kind, m_north));
        QVERIFY(!m_models->findDeviceItem(kind, m_mixed));
    }
    QVERIFY(!m_models->findDeviceItem(M::DeviceList, m_mixed));
    QVERIFY(!m_models->findDeviceItem(M::DeviceList, m_decoder));
}

// Supplies main() with the application object, whose event loop the waiting above depends on. The
// moc file has to be included below because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(TestCModelManager)
#include "tst_cmodelmanager.moc"
