// Configuration records by type, the device log's pages and the upgrade and fish-eye
// tables, through the own maker's adapter and configuration library against an
// in-process simulator on loopback. Every case is checked by what reached the device.
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include "cdevicelogpager.h"
#include "cdeviceinfomanager.h"
#include "cdevsim.h"
#include "configrecords.h"
#include "cquorrelinstance.h"
#include "deviceconfigtypes.h"
#include "isocketinterface.h"
#include "messagenames.h"

using namespace DeviceConfig;

namespace {
// The simulator's admin user and the client's device record both take this text in initTestCase;
// if the two differed, the login there would fail and no case could run.
const char* kPassword = "cfg-Secret-7";
using Calls = QStringList;  // "Get <name> <channel> <size>" / "Set ..." in order
}  // namespace

// One simulated device and one login serve the whole run. initTestCase starts them, Qt Test runs
// the slots in the order of declaration, and init clears faults and the device's sent log before
// every function and data row. A case calls GetByType, SaveByType or the log pager, then asks the
// simulator through Control what arrived. Saved records stay in the simulator from case to case,
// so a case must not count on fresh device contents.
class TestConfigRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void getReturnsTheDeviceRecord_data();
    void getReturnsTheDeviceRecord();
    void typeRules_data();
    void typeRules();
    void savedBytesComeBack_data();
    void savedBytesComeBack();
    void smallCallerBuffers_data();
    void smallCallerBuffers();
    void hostileAnswers_data();
    void hostileAnswers();
    void outputModeReportsDisplayFailure();
    void encodeBuildsBothBitRateLists();
    void withoutInstanceNothingHappens();

    void logPages();
    void logFailures();

    void upgradeProgressTable_data();
    void upgradeProgressTable();
    void saveCommandsOfTypes();

private:
    // The reply is a list of lines. Callers that expect one line read it with value(0), which
    // gives an empty string for an empty reply, so a comparison fails instead of an index going
    // out of range.
    QStringList Control(const QString& line) { return m_sim.Control(line); }
    Calls TakeCalls();
    QByteArray SimBlob(uint32_t command, int32_t channel);
    CQuorrelInstance* Instance() { return m_instance.get(); }

    // Declared first and so destroyed last: the directory is removed after the simulator, the
    // table and the instance are gone.
    QTemporaryDir m_home;
    CDevSim m_sim;
    // The ID that the device manager's record carries after AddDevice. Requests for an unknown
    // device use 987654 instead.
    int32_t m_device = 0;
    CQuorrelInstanceTable m_table;
    // Shared ownership with whoever else holds the instance. cleanupTestCase resets it by hand, as
    // the member's own destructor would run only after the simulator had stopped.
    std::shared_ptr<CQuorrelInstance> m_instance;
};

void TestConfigRecords::initTestCase()
{
    // Set before the first GetInstance call, so that whatever reads the variable during set-up
    // finds the temporary directory.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = "cfg";
    d.name = "cfg";
    d.address = "127.0.7.1";
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kPassword)}};
    d.analog = 4;
    d.alarmIn = 4;
    d.alarmOut = 2;
    d.serial = "SN-cfg";
    d.channelNames = {"Gate", "Yard"};
    fleet.devices.append(d);
    // Start reports failure as text, and an empty text means it runs. The address and port are
    // asked back from the simulator below instead of being repeated here.
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Kalvo_DeviceInfo device;
    std::strcpy(device.Name, "cfg");
    std::strcpy(device.Address, qPrintable(m_sim.DeviceAddress(0)));
    std::strcpy(device.Password, kPassword);
    device.Port = m_sim.DevicePort(0);
    device.Vendor = kVendorOwn;
    QVERIFY(CDeviceInfoManager::GetInstance()->AddDevice(&device));
    // The ID is read only after AddDevice, which receives the record by pointer.
    m_device = device.ID;
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, kVendorOwn);
    QVERIFY(adapter);
    // ConnectDevice writes into this second record, so the login's input stays as it was and
    // LoginResult can be printed when the handle is not positive.
    Kalvo_DeviceInfo result = device;
    const int32_t handle = adapter->ConnectDevice(device, &result);
    QVERIFY2(handle > 0, qPrintable(QString::number(result.LoginResult)));
    // The manager's own record, not the local copy, has to carry the login handle, and it must do
    // so before Fetch looks up the instance for this device. AcquireDevice is paired with Release
    // once the update is done.
    Kalvo_DeviceInfo* record = CDeviceInfoManager::GetInstance()->AcquireDevice(m_device);
    CDeviceInfoManager::GetInstance()->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { r.LoginHandle = handle; });
    record->Release();
    m_instance = m_table.Fetch(m_device);
    QVERIFY(m_instance);
}

// Set-up in reverse: first our reference to the instance, then the table and the adapter, and the
// simulator last, so the client side is taken down while its peer is still running.
void TestConfigRecords::cleanupTestCase()
{
    m_instance.reset();
    m_table.Clear();
    ReleaseSocketInterFace(0, kVendorOwn);
    m_sim.Stop();
}

// Qt Test calls this before every data row too, so a fault set by one row can't reach the next,
// and the sent log holds nothing from earlier rows.
void TestConfigRecords::init()
{
    Control("FAULT cfg off");
    Control("CLEAR cfg");
}

// Reads the device's sent log and empties it, so a second call returns just what arrived in
// between. A line such as "ConfigGet command=N name=General channel=-1 size=8812" becomes "Get
// General -1 8812". Lines of other kinds, such as log searches, are dropped, so an empty result
// speaks for configuration commands alone.
Calls TestConfigRecords::TakeCalls()
{
    // The channel may be negative, since -1 stands in commands that carry no channel. The command
    // number is matched but not captured, as the expected lists go by name.
    static const QRegularExpression line(
        QStringLiteral("^Config(Get|Set) command=\\d+ name=(\\S+) channel=(-?\\d+) size=(\\d+)"));
    Calls calls;
    for (const QString& l : Control("SENT cfg")) {
        const QRegularExpressionMatch m = line.match(l);
        if (m.hasMatch())
            calls << QStringLiteral("%1 %2 %3 %4").arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4));
    }
    Control("CLEAR cfg");
    return calls;
}

// The simulator answers with a digest instead of the bytes, which keeps records of several
// megabytes off the control channel. Without a reply the result is empty and can't equal a
// 32-digit hash.
QByteArray TestConfigRecords::SimBlob(uint32_t command, int32_t channel)
{
    const QStringList out = Control(QStringLiteral("BLOB cfg %1 %2").arg(command).arg(channel));
    return out.value(0).section("md5=", 1).toLatin1();
}

// fromRawData wraps the caller's bytes without copying them, which holds because the hash is
// finished before the temporary array goes away. The hex form matches the text that SimBlob
// returns.
static QByteArray Md5(const char* bytes, int size)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(bytes, size), QCryptographicHash::Md5).toHex();
}

// Each part of a record read by type holds the device's record of its command.
void TestConfigRecords::getReturnsTheDeviceRecord_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    // Matters for type 48, where 0 selects the alarm input and 1 the network alarm input; the
    // other rows pass -1.
    QTest::addColumn<int>("extra");
    // command, device channel, offset in the record
    QTest::addColumn<QList<QList<int>>>("parts");
    QTest::newRow("0 ability") << 0 << 0 << -1 << QList<QList<int>>{{kCmdAbility, -1, 0}};
    QTest::newRow("1 version") << 1 << 0 << -1 << QList<QList<int>>{{kCmdVersion, -1, 0}};
    QTest::newRow("2 network") << 2 << 0 << -1 << QList<QList<int>>{{kCmdNetCommon, -1, 0}};
    QTest::newRow("3 service 22") << 3 << 0 << -1 << QList<QList<int>>{{kCmdNetService, 22, 0}};
    QTest::newRow("5 e-mail") << 5 << 0 << -1 << QList<QList<int>>{{kCmdNetService, 3, 0}};
    // Two device records joined in one: 324 bytes of kind 1001 at offset 0, then the 1680 bytes of
    // kind 2 at offset 324.
    QTest::newRow("8 ddns") << 8 << 0 << -1
                            << QList<QList<int>>{{kCmdNetService, 1001, 0}, {kCmdNetService, 2, 324}};
    QTest::newRow("10 rtsp") << 10 << 0 << -1 << QList<QList<int>>{{kCmdNetCommon, -1, 0}};
    QTest::newRow("20 wifi") << 20 << 0 << -1 << QList<QList<int>>{{kCmdWifiList, -1, 0}};
    QTest::newRow("34 disks") << 34 << 0 << -1 << QList<QList<int>>{{kCmdDisk, -1, 0}};
    QTest::newRow("35 record plan ch 2") << 35 << 2 << -1 << QList<QList<int>>{{kCmdRecordPlan, 2, 0}};
    QTest::newRow("37 general") << 37 << 0 << -1 << QList<QList<int>>{{kCmdGeneral, -1, 0}};
    QTest::newRow("38 defaults") << 38 << 0 << -1 << QList<QList<int>>{{kCmdDefaults, -1, 0}};
    // The caller asks for channel 1, yet the expected bytes are those that the simulator gives for
    // channel -1.
    QTest::newRow("39 encode") << 39 << 1 << -1 << QList<QList<int>>{{kCmdEncode, -1, 0}};
    QTest::newRow("40 output") << 40 << 0 << -1
                               << QList<QList<int>>{{kCmdDisplay, -1, 0}, {kCmdGeneral, -1, kOutputGeneralOffset}};
    QTest::newRow("42 ptz") << 42 << 0 << -1 << QList<QList<int>>{{kCmdPtz, -1, 0}};
    QTest::newRow("43 camera ch 1") << 43 << 1 << -1 << QList<QList<int>>{{kCmdCameraParam, 1, 0}};
    QTest::newRow("44 abnormal") << 44 << 0 << -1 << QList<QList<int>>{{kCmdAbnormal, -1, 0}};
    QTest::newRow("45 motion ch 3") << 45 << 3 << -1 << QList<QList<int>>{{kCmdMotion, 3, 0}};
    QTest::newRow("48 alarm in") << 48 << 0 << 0 << QList<QList<int>>{{kCmdAlarmIn, 0, 0}};
    QTest::newRow("48 network alarm in") << 48 << 1 << 1 << QList<QList<int>>{{kCmdAlarmInNetwork, 1, 0}};
    QTest::newRow("49 alarm out") << 49 << 0 << -1 << QList<QList<int>>{{kCmdAlarmOut, -1, 0}};
    QTest::newRow("52 users") << 52 << 0 << -1 << QList<QList<int>>{{kCmdUserManager, -1, 0}};
    QTest::newRow("61 digital") << 61 << 0 << -1 << QList<QList<int>>{{kCmdDigitalChannel, -1, 0}};
    QTest::newRow("62 remote ability") << 62 << 0 << -1 << QList<QList<int>>{{kCmdRemoteChannelAbility, -1, 0}};
    QTest::newRow("65 uart") << 65 << 0 << -1 << QList<QList<int>>{{kCmdUart, -1, 0}};
    // The maintenance part is 96 bytes long, so the upgrade part begins at offset 96.
    QTest::newRow("66 maintain") << 66 << 0 << -1
                                 << QList<QList<int>>{{kCmdAutoMaintain, -1, 0}, {kCmdUpgradeInfo, -1, 96}};
    QTest::newRow("67 config file") << 67 << 0 << -1 << QList<QList<int>>{{kCmdConfigFile, -1, 0}};
    QTest::newRow("68 decoder") << 68 << 0 << -1 << QList<QList<int>>{{kCmdDecoderState, -1, 0}};
    QTest::newRow("69 channel mode") << 69 << 0 << -1 << QList<QList<int>>{{kCmdChannelMode, -1, 0}};
}

void TestConfigRecords::getReturnsTheDeviceRecord()
{
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(int, extra);
    QFETCH(QList<QList<int>>, parts);
    const int size = RecordSize(type);
    // The non-zero fill makes a part that was not written show up as a hash mismatch, even where
    // the device's record is all zero.
    std::vector<char> buffer(size_t(size), '\x55');
    configrecords::GetRequest r{m_device, channel, type, buffer.data(), size, extra};
    QCOMPARE(configrecords::GetByType(Instance(), r).result, 1);
    for (const QList<int>& part : parts) {
        // The length comes from the command's own table entry, not from the type's whole record.
        // The check for a positive size stops a command without an entry from passing as a
        // comparison of nothing.
        const int partSize = CommandRecord(uint32_t(part[0]), part[1]).size;
        QVERIFY(partSize > 0);
        QCOMPARE(Md5(buffer.data() + part[2], partSize), SimBlob(uint32_t(part[0]), part[1]));
    }
    if (type == 1)  // the library fills 636 bytes of 1072, the rest is zero
        QCOMPARE(std::count(buffer.begin() + kVersionFilled, buffer.end(), 0), long(size - kVersionFilled));
    if (type == 0) {
        // Abilities switched on: the device's record is not all zero.
        QVERIFY(std::any_of(buffer.begin(), buffer.end(), [](char c) { return c != 0; }));
    }
}

// Which device commands each get and save sends, and what it reports.
void TestConfigRecords::typeRules_data()
{
    // One table serves both directions: save picks SaveByType or GetByType, and extra is used by
    // the gets alone. The calls are compared as a whole list, so a changed order, a changed size
    // or one additional command fails the row.
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("result");
    QTest::addColumn<Calls>("calls");
    const QString ddns = "Set NetService 2 1680";
    QTest::newRow("get 6: no call") << false << 6 << -1 << 0 << Calls{};
    QTest::newRow("get 12: no call") << false << 12 << -1 << 0 << Calls{};
    QTest::newRow("get 23: no call") << false << 23 << -1 << 0 << Calls{};
    QTest::newRow("get 53: no call") << false << 53 << -1 << 0 << Calls{};
    QTest::newRow("get 64: no call") << false << 64 << -1 << 0 << Calls{};
    QTest::newRow("get 70: no call") << false << 70 << -1 << 0 << Calls{};
    QTest::newRow("get 93: no call") << false << 93 << -1 << 0 << Calls{};
    QTest::newRow("get 48 extra -1: no call") << false << 48 << -1 << 0 << Calls{};
    QTest::newRow("get 8: two kinds") << false << 8 << -1 << 1
                                      << Calls{"Get NetService 1001 324", "Get NetService 2 1680"};
    QTest::newRow("get 39: general first") << false << 39 << -1 << 1
                                           << Calls{"Get General -1 8812", "Get Encode 0 3915212"};
    QTest::newRow("get 61: general first") << false << 61 << -1 << 1
                                           << Calls{"Get General -1 8812", "Get DigitalChannel -1 1239336"};
    QTest::newRow("get 40: display, general") << false << 40 << -1 << 1
                                              << Calls{"Get Display -1 1367824", "Get General -1 8812"};
    QTest::newRow("get 66: two parts") << false << 66 << -1 << 1
                                       << Calls{"Get AutoMaintain -1 96", "Get UpgradeInfo -1 2988"};
    QTest::newRow("save 0: refused") << true << 0 << -1 << -25 << Calls{};
    QTest::newRow("save 1: refused") << true << 1 << -1 << -25 << Calls{};
    QTest::newRow("save 20: refused") << true << 20 << -1 << -25 << Calls{};
    QTest::newRow("save 52: refused") << true << 52 << -1 << -25 << Calls{};
    QTest::newRow("save 63: refused") << true << 63 << -1 << -25 << Calls{};
    QTest::newRow("save 68: refused") << true << 68 << -1 << -25 << Calls{};
    QTest::newRow("save 70: refused") << true << 70 << -1 << -25 << Calls{};
    // A get of type 8 reads two kinds, but the save sends back only the 1680 bytes of kind 2; the
    // 324 bytes of kind 1001 stay as the device has them.
    QTest::newRow("save 8: providers only") << true << 8 << -1 << 1 << Calls{ddns};
    QTest::newRow("save 10: rtsp only") << true << 10 << -1 << 1 << Calls{"Set NetService 19 412"};
    // The general part that a get of type 40 appends is not written back. A change to it in the
    // buffer would not reach the device through this type.
    QTest::newRow("save 40: display only") << true << 40 << -1 << 1 << Calls{"Set Display -1 1367824"};
    QTest::newRow("save 48: source kind 0") << true << 48 << -1 << 1 << Calls{"Set AlarmIn 0 166432"};
    QTest::newRow("save 66: maintain") << true << 66 << -1 << 1 << Calls{"Set AutoMaintain -1 96"};
    QTest::newRow("save 23: one value") << true << 23 << -1 << 1 << Calls{"Set NetService 1005 4"};
    QTest::newRow("save 38: defaults") << true << 38 << -1 << 1 << Calls{"Set Defaults -1 14"};
    // For types 53 and 57 the result column is not compared; the case accepts 1 or a negative code
    // and checks the command that was sent.
    QTest::newRow("save 53: add user") << true << 53 << -1 << 1 << Calls{"Set AddUser -1 6536"};
    QTest::newRow("save 57: password") << true << 57 << -1 << 1 << Calls{"Set ModifyPassword -1 96"};
    QTest::newRow("save 65: uart") << true << 65 << -1 << 1 << Calls{"Set Uart -1 3256"};
    QTest::newRow("save 93: raw") << true << 93 << -1 << 1 << Calls{"Set Raw93 0 64"};
}

void TestConfigRecords::typeRules()
{
    QFETCH(bool, save);
    QFETCH(int, type);
    QFETCH(int, extra);
    QFETCH(int, result);
    QFETCH(Calls, calls);
    // Types without a positive record size still need a buffer to pass, so they get 64 bytes; the
    // raw save of type 93 accordingly expects a size of 64.
    const int size = RecordSize(type) > 0 ? RecordSize(type) : 64;
    std::vector<char> buffer(size_t(size), 0);
    // The name goes to the start of a zeroed buffer, so it ends in a zero byte: type 53 gives
    // "cfgtest53".
    if (save && type >= 53 && type <= 57) {
        // A valid new user / group / password change for the device's own checks.
        const QByteArray name = "cfgtest" + QByteArray::number(type);
        std::memcpy(buffer.data(), name.constData(), size_t(name.size()));
    }
    if (save) {
        // Start from the device's record, so that the device accepts the save.
        configrecords::GetRequest r{m_device, 0, type, buffer.data(), size, 0};
        // These types are left out because a get would not help: 23, 53 and 93 send no get at all,
        // and for 53 to 57 the buffer already holds the name built above. The request passes 0 as
        // its extra value since type 48 reads nothing with -1.
        if (type != 93 && type != 23 && (type < 53 || type > 57))
            configrecords::GetByType(Instance(), r);
        // Drops the commands of the preparing get, so the list compared at the end holds the
        // save's commands alone.
        TakeCalls();
        const int32_t saved = configrecords::SaveByType(Instance(), m_device, 0, type, buffer.data(), size);
        if (type == 53 || type == 57)
            QVERIFY2(saved == 1 || saved < 0, qPrintable(QString::number(saved)));  // device's own rules
        else
            QCOMPARE(saved, result);
    } else {
        // A known fill lets the rows without a call prove that the buffer was left alone, and not
        // merely that the result was 0.
        std::fill(buffer.begin(), buffer.end(), '\x33');
        configrecords::GetRequest r{m_device, 0, type, buffer.data(), size, extra};
        QCOMPARE(configrecords::GetByType(Instance(), r).result, result);
        if (calls.isEmpty())  // no call, and nothing written
            QCOMPARE(std::count(buffer.begin(), buffer.end(), '\x33'), long(size));
    }
    // Runs for both directions, including the user and password saves whose result was left open
    // above.
    QCOMPARE(TakeCalls(), calls);
}

// A save of changed bytes and a new get: the change came back, for a small, a large
// and the largest record.
void TestConfigRecords::savedBytesComeBack_data()
{
    // The offset is where eight bytes are overwritten, so offset + 8 must stay within the type's
    // record. Large offsets show that the far end of a big record travels too: 160000 of 166432
    // bytes for type 48, 3900000 of 3915212 for type 39.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("offset");
    QTest::newRow("2 network") << 2 << 0 << 100;
    QTest::newRow("35 record plan ch 1") << 35 << 1 << 40;
    QTest::newRow("48 alarm in") << 48 << 2 << 160000;
    QTest::newRow("39 encode") << 39 << 0 << 3900000;
}

void TestConfigRecords::savedBytesComeBack()
{
    QFETCH(int, type);
    QFETCH(int, channel);
    QFETCH(int, offset);
    const int size = RecordSize(type);
    std::vector<char> buffer(static_cast<size_t>(size));
    // Type 48 needs a source kind to be read at all; with -1 the get sends nothing and returns 0.
    const int extra = type == 48 ? 0 : -1;
    configrecords::GetRequest get{m_device, channel, type, buffer.data(), size, extra};
    QCOMPARE(configrecords::GetByType(Instance(), get).result, 1);
    // Exactly eight characters are copied, without the closing zero, so the comparison below also
    // takes eight bytes.
    std::memcpy(buffer.data() + offset, "changed!", 8);
    QCOMPARE(configrecords::SaveByType(Instance(), m_device, channel, type, buffer.data(), size), 1);
    std::vector<char> again(size_t(size), 0);
    // The same request is reused with a second, zeroed buffer, so the bytes compared can't be left
    // over from the first read. Comparing the whole buffers afterwards shows that the save
    // disturbed nothing around the change.
    get.buffer = again.data();
    QCOMPARE(configrecords::GetByType(Instance(), get).result, 1);
    QCOMPARE(QByteArray(again.data() + offset, 8), QByteArray("changed!"));
    QVERIFY(again == buffer);
}

// A caller's buffer smaller than the record: a straight read and every save refuse it
// (nothing sent, nothing written); a read through our own copy writes only the size.
void TestConfigRecords::smallCallerBuffers_data()
{
    // The size column is what the caller claims to have. Refusals give -1, while types read
    // through a copy give 1 even though the caller receives just the beginning of the record.
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("extra");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::newRow("get 44 straight") << false << 44 << -1 << 100 << -1;
    QTest::newRow("get 61 straight") << false << 61 << -1 << 4096 << -1;
    QTest::newRow("get 63 local list") << false << 63 << -1 << 1000 << -1;
    QTest::newRow("get 63 protocol list") << false << 63 << 129 << 72000 << -1;
    QTest::newRow("get 5 through a copy") << false << 5 << -1 << 100 << 1;
    QTest::newRow("get 48 through a copy") << false << 48 << 0 << 1000 << 1;
    QTest::newRow("save 2") << true << 2 << -1 << 2979 << -1;
    QTest::newRow("save 39") << true << 39 << -1 << 1000 << -1;
    QTest::newRow("save 61 straight") << true << 61 << -1 << 10 << -1;
    QTest::newRow("save 58 name past the end") << true << 58 << -1 << 6470 << -1;
}

void TestConfigRecords::smallCallerBuffers()
{
    QFETCH(bool, save);
    QFETCH(int, type);
    QFETCH(int, extra);
    QFETCH(int, size);
    QFETCH(int, result);
    // A guard after the caller's bytes shows any write past them.
    std::vector<char> buffer(size_t(size) + 64, '\x44');
    // Saves stop here: they must not alter the caller's buffer anyway, and the point is that a
    // short record is refused before any command goes out.
    if (save) {
        QCOMPARE(configrecords::SaveByType(Instance(), m_device, 0, type, buffer.data(), size), result);
        QCOMPARE(TakeCalls(), Calls{});
        return;
    }
    // The request names size, not the real length of the buffer, so the 64 guard bytes are unknown
    // to the code under test.
    configrecords::GetRequest r{m_device, 0, type, buffer.data(), size, extra};
    QCOMPARE(configrecords::GetByType(Instance(), r).result, result);
    const long untouched = std::count(buffer.begin() + size, buffer.end(), '\x44');
    QCOMPARE(untouched, 64L);
    // On a refusal the caller's own bytes must be intact as well, and the device must not have
    // been asked.
    if (result < 0) {
        QCOMPARE(std::count(buffer.begin(), buffer.end(), '\x44'), long(buffer.size()));
        QCOMPARE(TakeCalls(), Calls{});
    }
}

// Answers a device should not give: the record stays within its bounds, a refusal
// arrives as the library's code for it.
void TestConfigRecords::hostileAnswers_data()
{
    // The first word is the fault's kind and the second, where present, its argument. The device's
    // codes come back translated: -11307 gives -3 and -11300 gives -15, while a code without a
    // translation gives 0.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("untouched");  // the caller's record keeps what it held
    QTest::newRow("too long") << "long" << 1 << false;
    QTest::newRow("too short") << "short" << 0 << true;
    QTest::newRow("garbage") << "garbage" << 1 << false;
    QTest::newRow("not logged in") << "fail code=-11307" << -3 << true;
    QTest::newRow("no right") << "fail code=-11300" << -15 << true;
    QTest::newRow("unknown code") << "fail code=-999" << 0 << true;
}

void TestConfigRecords::hostileAnswers()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(bool, untouched);
    // "fail code=-11300" splits into "fail" and its argument. For "long" there is no second word,
    // and value(1) then gives an empty string where an index would be out of range.
    const QStringList words = fault.split(' ');
    // The fault is tied to the alarm output command, so other traffic is answered normally.
    // Checking for OK matters: if the simulator refused the fault, the rows would be testing an
    // ordinary answer.
    QCOMPARE(Control(QStringLiteral("FAULT cfg get %1 cmd=%2 %3").arg(words[0]).arg(int(kCmdAlarmOut)).arg(words.value(1))).value(0),
             QStringLiteral("OK"));
    const int size = RecordSize(kAlarmOut);
    std::vector<char> buffer(size_t(size) + 64, '\x44');
    configrecords::GetRequest r{m_device, 0, kAlarmOut, buffer.data(), size, -1};
    QCOMPARE(configrecords::GetByType(Instance(), r).result, result);
    // Checked for all rows, since an answer longer than the record must not spill past it whatever
    // the result says.
    QCOMPARE(std::count(buffer.begin() + size, buffer.end(), '\x44'), 64L);
    if (untouched)
        QCOMPARE(std::count(buffer.begin(), buffer.begin() + size, '\x44'), long(size));
}

// The display part failing must not read as success: the page would save zeros back.
void TestConfigRecords::outputModeReportsDisplayFailure()
{
    // The display part is the first of the two commands of this type, and its translated code, -10
    // for -11200, must come through as the result of the whole read.
    Control(QStringLiteral("FAULT cfg get fail code=-11200 cmd=%1").arg(int(kCmdDisplay)));
    std::vector<char> buffer(static_cast<size_t>(RecordSize(kOutputMode)));
    configrecords::GetRequest r{m_device, 0, kOutputMode, buffer.data(), RecordSize(kOutputMode), -1};
    QCOMPARE(configrecords::GetByType(Instance(), r).result, -10);
    // The general part's own failure keeps the old rule: an unknown code reads as 1.
    Control("FAULT cfg off");
    // The display fault has to be lifted first, or this read would fail on the display part again
    // and say nothing about the general part.
    Control(QStringLiteral("FAULT cfg get fail code=-999 cmd=%1").arg(int(kCmdGeneral)));
    QCOMPARE(configrecords::GetByType(Instance(), r).result, 1);
}

void TestConfigRecords::encodeBuildsBothBitRateLists()
{
    std::vector<char> buffer(static_cast<size_t>(RecordSize(kEncode)));
    configrecords::GetRequest r{m_device, 0, kEncode, buffer.data(), RecordSize(kEncode), -1};
    const configrecords::GetOutcome out = configrecords::GetByType(Instance(), r);
    QCOMPARE(out.result, 1);
    // Two lists come back with the encode record, and the stream number picks one: the request for
    // stream 1 further down is compared with list[1].
    QCOMPARE(out.lists, 2);
    for (const auto& list : out.list) {
        QCOMPARE(list[kBitRateMarkerIndex], 1);
        QVERIFY(list[0] > 0);
    }
    // A caller's buffer smaller than the record still gets lists from the whole record.
    std::vector<char> small(1000);
    // The same request is sent again with a 1000-byte buffer. The list must equal the one from the
    // full read, which would fail if it were built from the shortened caller's copy.
    r.buffer = small.data();
    r.size = int32_t(small.size());
    QVERIFY(configrecords::GetByType(Instance(), r).list[1] == out.list[1]);

    // Type kBitRate delivers its answer in the outcome's list and not in the buffer, so a size of
    // 0 is accepted here.
    configrecords::GetRequest rate{m_device, 0, kBitRate, buffer.data(), 0, -1};
    rate.stream = 1;
    // The request keeps just a pointer to these values, so the array has to live until GetByType
    // returns.
    const int32_t options[32] = {0, 0, 0, 0, 0, 0, 0, 1};
    rate.input = options;
    const configrecords::GetOutcome single = configrecords::GetByType(Instance(), rate);
    QCOMPARE(single.lists, 1);
    QCOMPARE(single.list[0][kBitRateAnsweredIndex], 1);
    QCOMPARE(single.list[0][kBitRateMarkerIndex], 1);
    // The single answer must agree with the list built along with the record, so the two ways of
    // asking give one value for stream 1.
    QCOMPARE(single.list[0][0], out.list[1][0]);
    QVERIFY(single.result >= 0);
}

// The buffer of 16 bytes is also too small for the record, yet without an instance the get gives 0
// and the save -25, not the -1 of a short buffer. A null buffer with a valid instance gives -1
// both ways. The last check confirms that no configuration command went out in the whole case.
void TestConfigRecords::withoutInstanceNothingHappens()
{
    char buffer[16] = {};
    configrecords::GetRequest r{m_device, 0, kAlarmOut, buffer, 16, -1};
    QCOMPARE(configrecords::GetByType(nullptr, r).result, 0);
    QCOMPARE(configrecords::SaveByType(nullptr, m_device, 0, kAlarmOut, buffer, 16), -25);
    r.buffer = nullptr;
    QCOMPARE(configrecords::GetByType(Instance(), r).result, -1);
    QCOMPARE(configrecords::SaveByType(Instance(), m_device, 0, kAlarmOut, nullptr, 528), -1);
    // The raw command of a device that is not in the table: no call.
    QCOMPARE(configrecords::SaveByType(Instance(), 987654, 0, kRawCommand, buffer, 16), -25);
    QCOMPARE(TakeCalls(), Calls{});
}

namespace {
// Collects what the pager sends: one message per log record, each with a count, and separate state
// messages. In the pairs of states the first value is 1 when there is an earlier page and the
// second is 1 when there is a later one, so {0, 1} belongs to the first page of several and {1, 0}
// to the last.
struct LogInbox
{
    QList<Kalvo_LogInfo> records;
    QList<int> counts;
    QList<QPair<int, int>> states;
    CDeviceLogPager::Notify sink()
    {
        // The function captures this, so the inbox must outlive the request it is passed to.
        return [this](ModuleMessage& m) {
            if (m.Code() == msgcode::kDeviceLog) {
                Kalvo_LogInfo log;
                // The record travels as raw bytes in the message's text area; copying them out
                // avoids any demand on alignment and keeps the record after the message is gone.
                std::memcpy(&log, m.Text(msgword::kText), sizeof log);
                records << log;
                counts << m.w[devicelog::kValue4];
            } else if (m.Code() == msgcode::kDeviceLogState) {
                states << qMakePair(m.w[devicelog::kValue4], m.w[devicelog::kValue5]);
            }
        };
    }
    void clear() { *this = LogInbox(); }
};

// Builds a request as the pager reads it: operation 0 starts a search, 1 goes a page back and 2 a
// page forward. Other values are rejected, as logPages shows with 7.
ModuleMessage LogRequest(int32_t device, int32_t operation, int32_t type = 0)
{
    ModuleMessage m;
    m.w[msgword::kCode] = msgcode::kDeviceLog;
    m.w[msgword::kDevice] = device;
    m.w[5] = type;
    m.w[6] = operation;
    // The search runs from 400 days ago to a day ahead, so entries stamped during the test itself
    // don't fall outside its end.
    m.w[11] = int32_t(QDateTime::currentSecsSinceEpoch() - 400 * 86400);
    m.w[12] = int32_t(QDateTime::currentSecsSinceEpoch() + 86400);
    return m;
}
}  // namespace

// 300 entries: pages of 128, 128 and 44; pages already fetched replay from memory.
void TestConfigRecords::logPages()
{
    Control("LOGCLEAR cfg");
    // 298 filled entries and the two added below make 300; after two pages of 128, 44 remain for
    // the third, and both special entries turn up there.
    QCOMPARE(Control("LOGFILL cfg 298").value(0), QStringLiteral("OK"));
    // A data text with format characters, and fields that fill their width without a zero.
    Control("LOGADD cfg Whatever %25s%25n%25x admin");
    Control(QStringLiteral("LOGADD cfg %1 %2").arg(QString(24, 'T'), QString(68, 'D')));
    CDeviceLogPager pager;
    LogInbox inbox;
    // Before any search a next page does nothing.
    QCOMPARE(pager.OnRequest(LogRequest(m_device, 2), inbox.sink()).answer, false);
    QVERIFY(inbox.records.isEmpty() && inbox.states.isEmpty());

    // The answer is false although the search succeeds: the records reach the caller through the
    // sink, and the return value carries none.
    QCOMPARE(pager.OnRequest(LogRequest(m_device, 0), inbox.sink()).answer, false);
    QCOMPARE(inbox.records.size(), 128);
    QCOMPARE(inbox.counts.first(), 128);
    QCOMPARE(inbox.states, (QList<QPair<int, int>>{{0, 1}}));
    // Kept by value before the inbox is cleared, to be compared with the replayed page later on.
    const Kalvo_LogInfo first = inbox.records.first();
    QCOMPARE(first.LogType, 0);
    QCOMPARE(first.ID, 0);
    QCOMPARE(first.DeviceID, m_device);
    QVERIFY(first.SubLogType >= 1 && first.SubLogType <= 8);
    QVERIFY(first.Year > 2000);
    inbox.clear();

    QCOMPARE(pager.OnRequest(LogRequest(m_device, 2), inbox.sink()).answer, false);
    QCOMPARE(inbox.records.size(), 128);
    QCOMPARE(inbox.states, (QList<QPair<int, int>>{{1, 1}}));
    inbox.clear();
    TakeCalls();
    Control("CLEAR cfg");

    QCOMPARE(pager.OnRequest(LogRequest(m_device, 2), inbox.sink()).answer, false);
    QCOMPARE(inbox.records.size(), 44);
    QCOMPARE(inbox.counts.first(), 44);
    QCOMPARE(inbox.states, (QList<QPair<int, int>>{{1, 0}}));
    bool formatSeen = false, fullFieldsSeen = false;
    for (const Kalvo_LogInfo& log : inbox.records) {
        // An entry whose text fills the field on the device must still end in a zero byte within
        // Info, or later string reads would run on past it.
        QVERIFY(strnlen(log.Info, sizeof log.Info) < sizeof log.Info);
        // The control line carried "%25s%25n%25x", whose escapes stand for percent signs. The text
        // must arrive as "%s%n%x", passed on as data and not expanded as a format.
        formatSeen |= QByteArray(log.Info) == "%s%n%x";
        // The 68 characters must all be there, so the closing zero may not replace the last of
        // them.
        fullFieldsSeen |= QByteArray(log.Info) == QByteArray(68, 'D');
    }
    QVERIFY(formatSeen);
    QVERIFY(fullFieldsSeen);
    // With the last page fetched, the mark equals the number of pages, 3.
    QCOMPARE(pager.EndMark(), 3);
    const QList<Kalvo_LogInfo> third = inbox.records;
    inbox.clear();

    // Back twice and forward again: no device request.
    Control("CLEAR cfg");
    pager.OnRequest(LogRequest(m_device, 1), inbox.sink());
    QCOMPARE(inbox.records.size(), 128);
    QCOMPARE(inbox.states, (QList<QPair<int, int>>{{1, 1}}));
    // LogType carries the page number and ID runs on across pages, so the first record of page 1
    // has ID 128. On page 0 both were 0.
    QCOMPARE(inbox.records.first().LogType, 1);
    QCOMPARE(inbox.records.first().ID, 128);
    inbox.clear();
    pager.OnRequest(LogRequest(m_device, 1), inbox.sink());
    QCOMPARE(inbox.states, (QList<QPair<int, int>>{{0, 1}}));
    // The replayed page 0 is compared field by field with the record kept from the first fetch.
    QCOMPARE(inbox.records.first().Second, first.Second);
    QCOMPARE(inbox.records.first().Minute, first.Minute);
    QCOMPARE(inbox.records.first().SubLogType, first.SubLogType);
    QCOMPARE(QByteArray(inbox.records.first().Info), QByteArray(first.Info));
    inbox.clear();
    pager.OnRequest(LogRequest(m_device, 1), inbox.sink());  // on page 0: nothing
    QVERIFY(inbox.records.isEmpty() && inbox.states.isEmpty());
    pager.OnRequest(LogRequest(m_device, 2), inbox.sink());
    pager.OnRequest(LogRequest(m_device, 2), inbox.sink());
    QCOMPARE(inbox.records.size(), 128 + 44);
    // The two steps forward give three state messages, whereas the fetched pages above gave one
    // each. The order is fixed here too, ending with {1, 0} on the last page.
    QCOMPARE(inbox.states, (QList<QPair<int, int>>{{1, 1}, {1, 1}, {1, 0}}));
    QCOMPARE(QByteArray(inbox.records.last().Info), QByteArray(third.last().Info));
    // TakeCalls can't serve here, as it drops log searches, so the raw sent log is looked through.
    QVERIFY(!Control("SENT cfg").join('\n').contains("LogFind"));
    QCOMPARE(pager.OnRequest(LogRequest(m_device, 7), inbox.sink()).result, -1);
}

void TestConfigRecords::logFailures()
{
    Control("LOGCLEAR cfg");
    CDeviceLogPager pager;
    LogInbox inbox;
    // An empty log: one all-zero record.
    QCOMPARE(pager.OnRequest(LogRequest(m_device, 0), inbox.sink()).answer, false);
    QCOMPARE(inbox.records.size(), 1);
    // The count of 0 tells the receiver that the single record is a placeholder and not an entry,
    // and no state message follows it.
    QCOMPARE(inbox.counts, QList<int>{0});
    QCOMPARE(inbox.records.first().SubLogType, 0);
    QVERIFY(inbox.states.isEmpty());
    inbox.clear();

    // A device refusal: no answer, nothing sent; the device's code arrives translated.
    Control("FAULT cfg log fail code=-11300");
    const CDeviceLogPager::Outcome refused = pager.OnRequest(LogRequest(m_device, 0), inbox.sink());
    QCOMPARE(refused.answer, false);
    // The translation is the one used for configuration reads: -11300 gives -15 there as well.
    QCOMPARE(refused.result, -15);
    QVERIFY(inbox.records.isEmpty());
    // A refused search leaves no pages behind and no current page, so there is nothing to step
    // through afterwards.
    QCOMPARE(pager.PageCount(), 0);
    QCOMPARE(pager.CurrentPage(), -1);

    // More entries promised than sent: at most 128, read within the answer.
    Control("FAULT cfg log malformed");
    Control("LOGFILL cfg 20");
    pager.OnRequest(LogRequest(m_device, 0), inbox.sink());
    // The log holds 20 entries, so 128 shows that the number delivered follows the device's false
    // count up to the page size and no further.
    QCOMPARE(inbox.records.size(), 128);
    inbox.clear();

    // An unknown device: -1, no answer, nothing sent.
    const CDeviceLogPager::Outcome unknown = pager.OnRequest(LogRequest(987654, 0), inbox.sink());
    QCOMPARE(unknown.answer, false);
    QCOMPARE(unknown.result, -1);
    QVERIFY(inbox.records.isEmpty());
}

void TestConfigRecords::upgradeProgressTable_data()
{
    // The inputs are the three numbers the library reports. Negative values of total and sent are
    // signals, not sizes, and the order in which Map tests them decides rows that fit more than
    // one rule.
    QTest::addColumn<int>("libraryState");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("send");
    QTest::addColumn<QList<int>>("report");  // progress, state, error
    QTest::addColumn<bool>("close");
    QTest::newRow("done") << 1 << 10 << 10 << true << QList<int>{100, 1, 0} << true;
    // 30000000 * 100 / 50000000 gives 60, but the product of 3000000000 is above the largest
    // 32-bit signed integer, so the calculation needs a wider type.
    QTest::newRow("three fifths of 50 MB") << 2 << 50000000 << 30000000 << true << QList<int>{60, 4, 0} << false;
    // 1999999999 of 2000000000 is just under 100 percent and is cut down to 99, so 100 does not
    // appear before the transfer is complete.
    QTest::newRow("near 2 GB") << 2 << 2000000000 << 1999999999 << true << QList<int>{99, 4, 0} << false;
    QTest::newRow("writing") << 2 << 5 << -1 << true << QList<int>{100, 6, 0} << false;
    QTest::newRow("sent -2") << 2 << 5 << -2 << true << QList<int>{0, 0, 0} << false;
    // With a total of -1 or -2, sent already is the percentage and passes through unchanged; the
    // total selects the state, 5 or 3.
    QTest::newRow("total -1") << 2 << -1 << 30 << true << QList<int>{30, 5, 0} << false;
    QTest::newRow("total -2") << 2 << -2 << 40 << true << QList<int>{40, 3, 0} << false;
    // A total of 0 turns a negative sent value into the error code and closes the upgrade. It also
    // must not reach the division for the percentage.
    QTest::newRow("device failure") << 2 << 0 << -11 << true << QList<int>{0, 0, -11} << true;
    QTest::newRow("total below -2") << 2 << -3 << 1 << false << QList<int>{0, 0, 0} << false;
    // Here -2 wins over the failed state: progress is reported as 0 and the upgrade stays open,
    // while the next row, with sent at 1, closes it.
    QTest::newRow("failed sent -2") << 3 << 9 << -2 << true << QList<int>{0, 0, 0} << false;
    QTest::newRow("failed") << 3 << 9 << 1 << true << QList<int>{0, 0, 0} << true;
    QTest::newRow("failed with code") << 3 << 0 << -7 << true << QList<int>{0, 0, -7} << true;
    QTest::newRow("other state") << 4 << 9 << 1 << false << QList<int>{0, 0, 0} << false;
}

void TestConfigRecords::upgradeProgressTable()
{
    QFETCH(int, libraryState);
    QFETCH(int, total);
    QFETCH(int, sent);
    QFETCH(bool, send);
    QFETCH(QList<int>, report);
    QFETCH(bool, close);
    const upgradereport::Report r = upgradereport::Map(libraryState, total, sent);
    QCOMPARE(r.send, send);
    QCOMPARE(r.close, close);
    // Rows that send nothing have placeholder values in the report column; their close flag is
    // compared all the same.
    if (send)
        QCOMPARE((QList<int>{r.progress, r.state, r.error}), report);
}

// A save of each type reaches the device as the command that the window's save queue
// takes the type's limit from (the adapter's wait for that command); a type no save goes
// out for names none.
void TestConfigRecords::saveCommandsOfTypes()
{
    static const QRegularExpression set(QStringLiteral("^ConfigSet command=(\\d+) "));
    // Goes through all numbers up to kRawCommand, including those without a record, so a type
    // whose save and SaveCommand disagree is found wherever it lies.
    for (int32_t type = 0; type <= kRawCommand; ++type) {
        const int size = RecordSize(type) > 0 ? RecordSize(type) : 64;
        std::vector<char> buffer(size_t(size), 0);
        // These names differ from those in typeRules, which ran earlier against the same simulator
        // and may have left its users there.
        if (type >= kAddUser && type <= kModifyPassword) {
            const QByteArray name = "cmdtest" + QByteArray::number(type);
            std::memcpy(buffer.data(), name.constData(), size_t(name.size()));
        } else if (type != kRawCommand && type != kNetValue) {
            // The device's own record back: nothing of it changes.
            configrecords::GetRequest r{m_device, 0, type, buffer.data(), size, 0};
            configrecords::GetByType(Instance(), r);
        }
        Control("CLEAR cfg");
        // The result is ignored on purpose: a save that the device refuses still shows which
        // command it went out as.
        configrecords::SaveByType(Instance(), m_device, 0, type, buffer.data(), size);
        QList<uint32_t> sent;
        for (const QString& line : Control("SENT cfg")) {
            const QRegularExpressionMatch m = set.match(line);
            if (m.hasMatch())
                sent << m.captured(1).toUInt();
        }
        // A loop has no data row names, so the type number is passed along to show which type
        // failed.
        const QByteArray tag = QByteArray::number(type);
        if (SaveCommand(type) == 0) {
            QVERIFY2(sent.isEmpty(), tag.constData());
        } else {
            // Exactly one command must arrive. A save that sent a second one would outlast a limit
            // taken from the first alone.
            QVERIFY2(sent == QList<uint32_t>{SaveCommand(type)}, tag.constData());
            QVERIFY2(SaveWaitOfTypeMs(type) == SaveWaitMs(SaveCommand(type)), tag.constData());
        }
    }
    // Two fixed points beside the loop, which compares the wait functions just with each other:
    // the disk type has its own wait and the network type the general one.
    QCOMPARE(SaveWaitOfTypeMs(kDisk), kDiskControlWaitMs);
    QCOMPARE(SaveWaitOfTypeMs(kNetCommon), kSaveWaitMs);
}

// Runs with QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestConfigRecords)
#include "tst_configrecords.moc"
