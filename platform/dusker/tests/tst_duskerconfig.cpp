// The device library's configuration, device-search, device-log and upgrade calls
// against an in-process simulator.
#include "cdevsim.h"
#include "deviceconfigtypes.h"
#include "dusker.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

#include <atomic>
#include <vector>

using namespace DeviceConfig;

namespace {

// One call of the upgrade callback, with the state the library gave when asked during that call.
// The two counts are signed because negative values mark phases: the tests meet -1 and -2 as a
// total and as a sent count.
struct SReport {
    Dusker_Handle login;
    Dusker_Handle handle;
    int32_t total;
    int32_t sent;
    int32_t state;
};

// What the callbacks saw, on the library's threads.
struct SSeen {
    QMutex lock;
    QList<SReport> reports;
    QList<Dusker_Handle> disconnects;
    // Tells OnUpgrade to close the upgrade handle itself once the state is done. init() sets it
    // back to false, so a test that wants it must set it before starting the upgrade.
    bool closeOnDone = false;

    // Copies of their own: a shared copy dropped outside the lock would race with the
    // callback's next append, which grows the list in place once it is no longer shared.
    QList<SReport> Reports()
    {
        QMutexLocker g(&lock);
        // The returned list is built before the guard is destroyed, so the copying happens under
        // the lock.
        return {reports.cbegin(), reports.cend()};
    }
    QList<Dusker_Handle> Disconnects()
    {
        QMutexLocker g(&lock);
        return {disconnects.cbegin(), disconnects.cend()};
    }
};

// Global because OnDisconnect takes nothing from its user pointer; the upgrade tests hand its
// address to OnUpgrade instead.
SSeen g_seen;

// Runs on a library thread and only notes the login, so tests have to wait for the entry with a
// QTRY macro rather than look once.
void OnDisconnect(Dusker_Handle login, char*, int32_t, void*)
{
    QMutexLocker g(&g_seen.lock);
    g_seen.disconnects.append(login);
}

// Turns one progress call into a report. The state is asked for before the lock is taken and the
// handle is closed after it is released, so the test's mutex is not held during a call into the
// library.
void OnUpgrade(Dusker_Handle login, Dusker_Handle handle, int32_t total, int32_t sent, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    const int32_t state = Dusker_GetUpgradeState(handle);
    bool close = false;
    {
        QMutexLocker g(&seen->lock);
        seen->reports.append({login, handle, total, sent, state});
        // The decision is taken under the lock, together with the append, and carried out of the
        // block in a local variable.
        close = seen->closeOnDone && state == DUSKER_UPGRADE_DONE;
    }
    // Closing from inside the callback must not wait for itself.
    if (close)
        Dusker_CloseUpgradeHandle(handle);
}

// Reads four bytes in the host's own byte order, so the name holds on little-endian machines only.
// memcpy allows an offset that is not aligned; the caller must keep offset + 4 within the buffer.
int32_t Le32(const std::vector<char>& b, int offset)
{
    int32_t v = 0;
    memcpy(&v, b.data() + offset, 4);
    return v;
}

}  // namespace

// One simulator and one library start serve the whole class, while init() makes a new login for
// each test and each data row. A test may therefore lose its link or restart the device without
// spoiling the next one.
class TstDuskerConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void savedRecordComesBack_data();
    void savedRecordComesBack();
    void answersOfWrongLengthStayInTheBuffer_data();
    void answersOfWrongLengthStayInTheBuffer();
    void failuresComeBackAsCodes_data();
    void failuresComeBackAsCodes();
    void malformedAnswerEndsTheLink();
    void devicesTheDeviceFinds();
    void accountsThroughUserRecords();
    void deviceLogPagesAndFilters();
    void malformedLogAnswerStaysInTheBuffer();
    void upgradeSendsTheFileThenRestarts();
    void upgradeScriptAndRefusals();
    void cloudUpgradeWithoutFile();

private:
    Dusker_Handle Login(const char* user = "admin", const char* password = "good");
    // Sends one command to the simulator and expects OK as the first line of the reply; an empty
    // reply counts as a mismatch. A mismatch marks the test as failed but returns only from this
    // helper.
    void Control(const QString& line) { QCOMPARE(m_sim.Control(line).value(0), QStringLiteral("OK")); }
    // The requests the simulated device has noted, joined into one text so that a test can look
    // for a piece of a line with contains().
    QString Sent() { return m_sim.Control("SENT rec").join('\n'); }

    QTemporaryDir m_home;
    CDevSim m_sim;
    // The login of the running test, made in init() and ended in cleanup(); 0 is no valid handle.
    Dusker_Handle m_login = 0;
};

void TstDuskerConfig::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before the simulator and the library start, so that the variable is already in place for
    // both. The folder is temporary and goes away with the test object.
    qputenv("TORVIK_HOME", m_home.path().toUtf8());
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig recorder;
    recorder.id = "rec";
    recorder.name = "Recorder";
    recorder.users = {{"admin", "good"}};
    recorder.analog = 4;
    recorder.alarmOut = 1;
    recorder.mac = "00:12:31:00:00:01";
    // The two cameras start as copies of the recorder and so share its account and its counts;
    // only identity fields and, here, the vendor differ. The vendor is what lets the ONVIF search
    // tell this camera from the other one.
    SSimDeviceConfig onvif = recorder;
    onvif.id = "onvif";
    onvif.name = "Onvif camera";
    onvif.vendor = 1;
    onvif.mac = "00:12:31:00:00:02";
    SSimDeviceConfig own = recorder;
    own.id = "own";
    own.name = "Own camera";
    own.mac = "00:12:31:00:00:03";
    // The order matters: Login() connects to device 0, and the search test expects the port of
    // device 1 in the ONVIF camera's entry.
    fleet.devices = {recorder, onvif, own};
    // Start() returns an error text, so an empty string means success.
    QCOMPARE(m_sim.Start(fleet, 0), QString());
    QVERIFY(Dusker_Init(OnDisconnect, nullptr));
    Dusker_SetConnectTime(2000, 1);
}

void TstDuskerConfig::cleanupTestCase()
{
    // The library goes first, while the simulator can still answer it.
    Dusker_Cleanup();
    m_sim.Stop();
}

// Puts the device back before logging in, so that the new login is not touched by these commands,
// and empties what the callbacks gathered in the test before.
void TstDuskerConfig::init()
{
    Control("RESTART rec");
    Control("BLOBRESET rec");
    Control("CLEAR rec");
    QMutexLocker g(&g_seen.lock);
    g_seen.reports.clear();
    g_seen.disconnects.clear();
    g_seen.closeOnDone = false;
    // Released before the login: OnDisconnect needs this lock and would block a library thread for
    // as long as the login takes.
    g.unlock();
    m_login = Login();
    QVERIFY(m_login > 0);
}

void TstDuskerConfig::cleanup()
{
    // The result is not checked, because several tests end with the link already gone.
    Dusker_Logout(m_login);
}

// Logs in to device 0. A handle above 0 is a success, and tests of refused accounts expect 0 or
// less; the device information and the error code are dropped.
Dusker_Handle TstDuskerConfig::Login(const char* user, const char* password)
{
    Dusker_DeviceInfo info{};
    int32_t error = 0;
    // Held in a local variable because the pointer from constData() must stay valid through the
    // call.
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    return Dusker_Login(address.constData(), m_sim.DevicePort(0), user, password, &info, &error, 0);
}

// The offset is the place of a four-byte number inside the record that the test changes, so offset
// + 4 must not pass the size: 80 + 4 lies well within 2980.
void TstDuskerConfig::savedRecordComesBack_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset");
    QTest::newRow("network") << uint(kCmdNetCommon) << -1 << 2980 << 80;
    QTest::newRow("motion of channel 2") << uint(kCmdMotion) << 2 << 2720 << 32;
    // Here the channel takes part in choosing the record: the test asks CommandRecord for the name
    // by command and channel together.
    QTest::newRow("e-mail service") << uint(kCmdNetService) << 3 << 716 << 72;
    QTest::newRow("encode, 3.9 MB") << uint(kCmdEncode) << -1 << RecordSize(kEncode) << 3915200;
    QTest::newRow("fish-eye command 224") << uint(kCmdFishEye) << -1 << 64 << 4;
}

// Reads a record, changes one number, saves it and reads it again. Starting from the device's own
// record keeps the rest of the content as the device gave it.
void TstDuskerConfig::savedRecordComesBack()
{
    QFETCH(uint, command);
    QFETCH(int, channel);
    QFETCH(int, size);
    QFETCH(int, offset);
    std::vector<char> record(static_cast<size_t>(size));
    uint32_t returned = 0;
    QCOMPARE(Dusker_GetDevConfig(m_login, command, channel, record.data(), uint32_t(size), &returned, 5000), 1);
    QCOMPARE(returned, uint32_t(size));
    // Adding to the stored value makes the new one differ from it whatever the device held; a
    // stored 0 becomes 4321. A fixed number could happen to be there already.
    const int32_t changed = Le32(record, offset) + 4321;
    memcpy(record.data() + offset, &changed, 4);
    QCOMPARE(Dusker_SetDevConfig(m_login, command, channel, record.data(), uint32_t(size), 5000), 1);
    // Filled with another pattern, so that a read which leaves part of the buffer unwritten does
    // not pass as equal.
    std::vector<char> again(size_t(size), '\x55');
    QCOMPARE(Dusker_GetDevConfig(m_login, command, channel, again.data(), uint32_t(size), &returned, 5000), 1);
    // Compares the whole record, so a save that disturbs bytes around the changed number fails as
    // well.
    QVERIFY(again == record);
    // Equal bytes alone could come from the library's own memory; this line shows that the save
    // reached the device with its command, record name, channel and size.
    QVERIFY(Sent().contains(QStringLiteral("ConfigSet command=%1 name=%2 channel=%3 size=%4")
                                .arg(command).arg(CommandRecord(command, channel).name).arg(channel).arg(size)));
}

// The returned length is the device's, not the copied one: 3080 is 100 more than the 2980 bytes
// the buffer takes. The garbage row has the right length and succeeds, since the content is not
// judged.
void TstDuskerConfig::answersOfWrongLengthStayInTheBuffer_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("returned");
    QTest::newRow("too long: the record, the rest told and left out") << "long" << 1 << 3080;
    QTest::newRow("too short: a failure") << "short" << int(DUSKER_ERR_PROTOCOL) << 0;
    QTest::newRow("garbage") << "garbage" << 1 << 2980;
}

void TstDuskerConfig::answersOfWrongLengthStayInTheBuffer()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, returned);
    std::vector<char> stored(2980);
    uint32_t got = 0;
    // The good answer is fetched before the fault is set, as the reference for the row with the
    // long answer.
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdNetCommon, -1, stored.data(), 2980, &got, 5000), 1);
    Control("FAULT rec get " + mode);
    // Guard bytes after the caller's buffer; old bytes in it.
    std::vector<char> area(2980 + 64, '\xaa');
    // A value that no row expects, so a call that leaves the length unwritten is noticed. The
    // short answer must set it to 0 even though the call fails.
    got = 12345;
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdNetCommon, -1, area.data(), 2980, &got, 5000), result);
    QCOMPARE(got, uint32_t(returned));
    if (result < 0) {
        QCOMPARE(Dusker_GetLastError(), result);
        // After a failure the caller's old bytes are all still there: 2980 of the buffer and 64 of
        // the guard, 3044 in total.
        QCOMPARE(std::count(area.begin(), area.end(), '\xaa'), long(area.size()));
    } else if (mode == "long") {
        QVERIFY(std::equal(stored.begin(), stored.end(), area.begin()));
    }
    // Checked in each mode: the 64 bytes behind the size given to the call belong to the caller.
    QCOMPARE(std::count(area.begin() + 2980, area.end(), '\xaa'), 64L);
}

// Codes from the device pass through unchanged, while a missing answer and bad arguments give the
// library's own codes. An empty fault text means that the device behaves normally in that row.
void TstDuskerConfig::failuresComeBackAsCodes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("save");
    QTest::addColumn<uint>("command");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::newRow("device refuses a read") << "get fail code=-11301" << false << uint(kCmdGeneral) << 8812 << -11301;
    // A save can return a negative code although the row calls it saved, so a caller has to look
    // at the code and not only at its sign.
    QTest::newRow("saved, restart needed") << "save fail code=-11400" << true << uint(kCmdGeneral) << 8812 << -11400;
    QTest::newRow("no answer") << "get stall" << false << uint(kCmdGeneral) << 8812 << int(DUSKER_ERR_TIMEOUT);
    // The fault is tied to command 1001, so a read of another command still succeeds with 1.
    QTest::newRow("fault of another command") << "get fail cmd=1001" << false << uint(kCmdGeneral) << 8812 << 1;
    QTest::newRow("save of the wrong size") << "" << true << uint(kCmdGeneral) << 100 << -11202;
    QTest::newRow("command the device lacks") << "" << false << 4242u << 16 << -11001;
    QTest::newRow("empty buffer") << "" << false << uint(kCmdGeneral) << 0 << int(DUSKER_ERR_PARAM);
    // 5 * 1024 * 1024 is 5242880 bytes, refused as a parameter error, unlike the 3.9 MB encode
    // record that the round trip test saves.
    QTest::newRow("record beyond the protocol") << "" << true << uint(kCmdEncode) << 5 * 1024 * 1024
                                                << int(DUSKER_ERR_PARAM);
}

void TstDuskerConfig::failuresComeBackAsCodes()
{
    QFETCH(QString, fault);
    QFETCH(bool, save);
    QFETCH(uint, command);
    QFETCH(int, size);
    QFETCH(int, result);
    if (!fault.isEmpty())
        Control("FAULT rec " + fault);
    // At least one byte, because data() of an empty vector may be null. The row with size 0 then
    // tests the size alone and not a null pointer.
    std::vector<char> record(size_t(std::max(size, 1)));
    uint32_t returned = 0;
    // The timeout of 300 ms is short so that the row without an answer ends soon.
    const int32_t got = save ? Dusker_SetDevConfig(m_login, command, -1, record.data(), uint32_t(size), 300)
                             : Dusker_GetDevConfig(m_login, command, -1, record.data(), uint32_t(size), &returned, 300);
    QCOMPARE(got, result);
    if (result < 0)
        QCOMPARE(Dusker_GetLastError(), result);
}

// One answer with a broken header costs the whole link: the call that meets it reports a protocol
// error, and the next call on the same login finds it offline.
void TstDuskerConfig::malformedAnswerEndsTheLink()
{
    Control("MALFORM rec badmagic");
    std::vector<char> record(150);
    uint32_t returned = 0;
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdAbility, -1, record.data(), 150, &returned, 2000),
             int32_t(DUSKER_ERR_PROTOCOL));
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdAbility, -1, record.data(), 150, &returned, 2000),
             int32_t(DUSKER_ERR_OFFLINE));
    // The disconnect callback comes on a library thread and may arrive later than the failed calls
    // return.
    QTRY_VERIFY(g_seen.Disconnects().contains(m_login));
    // A handle that was not given out is told apart from a login whose link was lost.
    QCOMPARE(Dusker_GetDevConfig(-5, kCmdAbility, -1, record.data(), 150, &returned, 2000),
             int32_t(DUSKER_ERR_BAD_HANDLE));
}

void TstDuskerConfig::devicesTheDeviceFinds()
{
    // Filled with a pattern, so that the zero expected in the last byte proves the call wrote the
    // list to its end.
    std::vector<char> list(DUSKER_DEVICE_LIST_SIZE, '\x11');
    // Captures the buffer by reference and so reads whatever the latest call left there. A count
    // of four bytes comes first, then entries of fixed length that begin with the name; entry 1
    // starts at 4 + kProtocolDeviceEntry.
    auto names = [&](int count) {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << QString::fromUtf8(list.data() + 4 + kProtocolDeviceEntry * i);
        return out;
    };
    QVERIFY(Dusker_SearchDeviceEX(m_login, list.data(), kSearchOnvif, 3000));
    QCOMPARE(Le32(list, 0), 1);
    QCOMPARE(names(1), QStringList({"Onvif camera"}));
    QCOMPARE(list[DUSKER_DEVICE_LIST_SIZE - 1], '\0');
    QVERIFY(Dusker_SearchDeviceEX(m_login, list.data(), kSearchAll, 3000));
    // Both cameras are found, but not the recorder that was asked: it does not list itself.
    QCOMPARE(names(Le32(list, 0)), QStringList({"Onvif camera", "Own camera"}));
    // The port lies 240 bytes into an entry, and the first entry starts after the four bytes of
    // the count.
    QCOMPARE(Le32(list, 4 + 240), int32_t(m_sim.DevicePort(1)));
    QVERIFY(!Dusker_SearchDeviceEX(m_login, list.data(), 5, 3000));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));

    uint32_t returned = 0;
    // The same list can be read as a configuration record, with the same layout, so the helper
    // above works on it unchanged.
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdProtocolSearchOwn, -1, list.data(), kProtocolDeviceListSize,
                                 &returned, 3000), 1);
    QCOMPARE(names(Le32(list, 0)), QStringList({"Own camera"}));
    std::vector<char> local(kLocalDeviceListSize);
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdLocalDeviceSearch, -1, local.data(), kLocalDeviceListSize, &returned,
                                 3000), 1);
    // This list has no count in front. The camera sits in the second entry, its hardware address
    // 109 bytes further on, and the zero that starts the third entry shows that nothing follows.
    QCOMPARE(QString::fromUtf8(local.data() + kLocalDeviceEntry), QString("Own camera"));
    QCOMPARE(QString::fromUtf8(local.data() + kLocalDeviceEntry + 109), QString("00:12:31:00:00:03"));
    QCOMPARE(local[2 * kLocalDeviceEntry], '\0');
}

// Follows one account through adding, listing, a refused password change, renaming and deleting.
// The steps build on each other, so their order must stay.
void TstDuskerConfig::accountsThroughUserRecords()
{
    // The vector starts as zeros, which leaves each copied string ended and the other fields
    // empty.
    std::vector<char> user(6536);
    strcpy(user.data() + kUserNameOffset, "night");
    strcpy(user.data() + 6500, "shift9");
    QCOMPARE(Dusker_SetDevConfig(m_login, kCmdAddUser, -1, user.data(), 6536, 3000), 1);
    QCOMPARE(Dusker_SetDevConfig(m_login, kCmdAddUser, -1, user.data(), 6536, 3000), -11404);  // exists

    std::vector<char> manager(721972);
    uint32_t returned = 0;
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdUserManager, -1, manager.data(), 721972, &returned, 3000), 1);
    // The count is at 329808 and the first user at 329812. Records are 6536 bytes long, so the
    // second user starts at 336348. The two are admin and the account just added.
    QCOMPARE(Le32(manager, 329808), 2);
    QCOMPARE(QString::fromUtf8(manager.data() + 329812 + 6536 + kUserNameOffset), QString("night"));
    QCOMPARE(manager[329812 + 6536 + 6500], '\0');  // the list shows no password

    const Dusker_Handle night = Login("night", "shift9");
    QVERIFY(night > 0);
    Dusker_Logout(night);

    // Three fields of 32 bytes: account name, old password, new password. The old one is wrong
    // here, and the later login under the new name with the first password shows that nothing was
    // changed.
    std::vector<char> change(96);
    strcpy(change.data(), "night");
    strcpy(change.data() + 32, "wrong");
    strcpy(change.data() + 64, "other");
    QCOMPARE(Dusker_SetDevConfig(m_login, kCmdModifyPassword, -1, change.data(), 96, 3000), -11301);

    // A renamed account logs in with its new name and its password, no longer with the old name.
    std::vector<char> modify(32 + 6536);
    strcpy(modify.data(), "night");
    strcpy(modify.data() + 32 + kUserNameOffset, "admin");
    // The first 32 bytes name the account to change and a full user record follows. Taking a name
    // that is already in use gives the same code as adding an account twice.
    QCOMPARE(Dusker_SetDevConfig(m_login, kCmdModifyUser, -1, modify.data(), int(modify.size()), 3000), -11404);
    strcpy(modify.data() + 32 + kUserNameOffset, "day");
    QCOMPARE(Dusker_SetDevConfig(m_login, kCmdModifyUser, -1, modify.data(), int(modify.size()), 3000), 1);
    // The password field of the modify record was not filled in, yet the account still logs in
    // with its old password.
    const Dusker_Handle day = Login("day", "shift9");
    QVERIFY(day > 0);
    Dusker_Logout(day);
    QVERIFY(Login("night", "shift9") <= 0);

    char name[32] = "day";
    // Deleting takes only the 32 bytes of the name, not a user record.
    QCOMPARE(Dusker_SetDevConfig(m_login, kCmdDeleteUser, -1, name, 32, 3000), 1);
    QCOMPARE(Dusker_GetDevConfig(m_login, kCmdUserManager, -1, manager.data(), 721972, &returned, 3000), 1);
    QCOMPARE(Le32(manager, 329808), 1);
    QVERIFY(Login("day", "shift9") <= 0);
}

void TstDuskerConfig::deviceLogPagesAndFilters()
{
    Control("LOGCLEAR rec");
    Control("LOGFILL rec 300 2024-01-15T08:00:00 60");
    // A type text of all 24 bytes, a data text of all 68: no terminating zero.
    Control(QStringLiteral("LOGADD rec %1 %2 admin 2024-01-15T08:30:30")
                .arg(QString(24, 'T'), QString("%25s%25n%25x") + QString(62, 'd')));
    // Starts as zeros: position 0 is the oldest entry and log type 0 stands for any type.
    Dusker_LogQuery query{};
    // The fourth number is the weekday, left at 0; the hour comes after it.
    query.begin = {2024, 1, 15, 0, 0, 0, 0, 0};
    query.end = {2024, 1, 16, 0, 0, 0, 0, 0};
    auto list = std::make_unique<Dusker_LogList>();
    QList<int> counts;
    // Each page continues one past the position of the last entry. 301 entries, 300 filled in and
    // one added, come as positions 0 to 127, 128 to 255 and 256 to 300.
    for (int page = 0; page < 3; ++page) {
        QVERIFY(Dusker_FindDVRLog(m_login, &query, list.get(), sizeof *list, 3000));
        counts << list->count;
        QCOMPARE(list->items[0].position, query.position);
        query.position = list->items[list->count - 1].position + 1;
    }
    QCOMPARE(counts, QList<int>({128, 128, 45}));
    // The last entry of the last page, although its time falls among the first ones: positions
    // follow the order of writing, not the time.
    const Dusker_LogItem& odd = list->items[44];
    QCOMPARE(QByteArray(odd.type, 24), QByteArray(24, 'T'));
    // The percent signs were sent to the simulator as %25. The six characters that come back plus
    // 62 letters fill the 68 bytes, and the text must arrive as plain data, not as a format. The
    // length is given because no zero ends it.
    QCOMPARE(QByteArray(odd.data, 68), QByteArray("%s%n%x") + QByteArray(62, 'd'));
    QCOMPARE(odd.time.hour, 8);
    QCOMPARE(odd.time.second, 30);

    // Log type 4: the alarm events only; a span of ten minutes.
    query.position = 0;
    query.logType = 4;
    QVERIFY(Dusker_FindDVRLog(m_login, &query, list.get(), sizeof *list, 3000));
    QCOMPARE(list->count, 60);
    QCOMPARE(QByteArray(list->items[1].type), QByteArray("EventStop"));
    query.logType = 0;
    // One entry a minute from 08:00:00 on, so an end at 08:09:59 takes in 08:00 to 08:09, ten
    // entries.
    query.end = {2024, 1, 15, 0, 8, 9, 59, 0};
    QVERIFY(Dusker_FindDVRLog(m_login, &query, list.get(), sizeof *list, 3000));
    QCOMPARE(list->count, 10);
    // The size must cover the whole list structure; one byte less is refused.
    QVERIFY(!Dusker_FindDVRLog(m_login, &query, list.get(), sizeof *list - 1, 3000));
}

void TstDuskerConfig::malformedLogAnswerStaysInTheBuffer()
{
    Control("LOGCLEAR rec");
    Control("LOGFILL rec 50 2024-01-15T08:00:00 60");
    Control("FAULT rec log malformed");
    Dusker_LogQuery query{};
    query.begin = {2024, 1, 15, 0, 0, 0, 0, 0};
    query.end = {2024, 1, 16, 0, 0, 0, 0, 0};
    auto list = std::make_unique<Dusker_LogList>();
    // A pattern instead of zeros, so that the empty last item below is the work of the call.
    memset(list.get(), 0x33, sizeof *list);
    QVERIFY(Dusker_FindDVRLog(m_login, &query, list.get(), sizeof *list, 3000));
    QCOMPARE(list->count, 300);  // as the device said; the caller bounds it
    QCOMPARE(list->items[127].type[0], '\0');
    // With a plain refusal the call fails and the device's own code becomes the last error.
    Control("FAULT rec log fail code=-11300");
    QVERIFY(!Dusker_FindDVRLog(m_login, &query, list.get(), sizeof *list, 3000));
    QCOMPARE(Dusker_GetLastError(), -11300);
}

void TstDuskerConfig::upgradeSendsTheFileThenRestarts()
{
    const QString path = m_home.filePath("firmware.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000000, '\x42'));
    // Closed before the upgrade, so that the whole content is on disk when the library opens the
    // file.
    file.close();
    g_seen.closeOnDone = true;
    // The path is a temporary that lives only until this call returns.
    const Dusker_Handle handle = Dusker_Upgrade(m_login, path.toUtf8().constData(), 0, OnUpgrade, &g_seen);
    QVERIFY(handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!g_seen.Reports().isEmpty() && g_seen.Reports().last().state == DUSKER_UPGRADE_DONE,
                             10000);
    const QList<SReport> reports = g_seen.Reports();
    QCOMPARE(reports.first().total, 1000000);
    int lastSent = 0;
    int i = 0;
    // The reports with the file's size as total are the sending phase. Each must have sent more
    // than the one before, and the loop stops at the first report with another total.
    for (; i < reports.size() && reports[i].total == 1000000; ++i) {
        QVERIFY(reports[i].sent > lastSent);
        QCOMPARE(reports[i].handle, handle);
        QCOMPARE(reports[i].state, int32_t(DUSKER_UPGRADE_RUNNING));
        lastSent = reports[i].sent;
    }
    QCOMPARE(lastSent, 1000000);
    QCOMPARE(int(reports.size()) - i, 4);  // flashing 50, 100, complete, done
    // In the flashing phase the total is -1 and the other number is a percentage; two reports
    // later -1 in its place means complete.
    QCOMPARE(reports[i].total, -1);
    QCOMPARE(reports[i + 2].sent, -1);
    QVERIFY(Sent().contains("UpgradeStart kind=0 type=0 total=1000000 name=firmware.bin"));
    QVERIFY(Sent().contains("UpgradeReceived bytes=1000000"));
    QCOMPARE(Dusker_GetUpgradeState(handle), int32_t(DUSKER_UPGRADE_FAILED));  // closed
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
    // The new firmware starts: every login to the device ends.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Disconnects().contains(m_login), 5000);
}

void TstDuskerConfig::upgradeScriptAndRefusals()
{
    const QString path = m_home.filePath("small.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, '\x01'));
    file.close();
    // Kept in a variable because several calls below use the pointer.
    const QByteArray file8 = path.toUtf8();

    Control("FAULT rec upgrade fail code=-11001");
    QCOMPARE(Dusker_Upgrade(m_login, file8.constData(), 0, OnUpgrade, &g_seen), 0);
    QCOMPARE(Dusker_GetLastError(), -11001);
    // The fault must be lifted first, otherwise the next refusal would not be due to the missing
    // file.
    Control("FAULT rec off");
    QCOMPARE(Dusker_Upgrade(m_login, m_home.filePath("missing.bin").toUtf8().constData(), 0, OnUpgrade, &g_seen), 0);
    QCOMPARE(Dusker_GetLastError(), -10008);

    // Each item of the script holds three numbers, of which the last two come back as total and
    // sent. They have nothing to do with the 1000 bytes of the file, which shows that the library
    // passes on what the device says.
    Control("UPGRADESCRIPT rec 2:50000000:30000000 3:1:-2");
    const Dusker_Handle handle = Dusker_Upgrade(m_login, file8.constData(), 2, OnUpgrade, &g_seen);
    QVERIFY(handle > 0);
    // A second upgrade on the same login is refused as busy while the first one is still open.
    QCOMPARE(Dusker_Upgrade(m_login, file8.constData(), 2, OnUpgrade, &g_seen), 0);
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BUSY));
    QTRY_COMPARE(int(g_seen.Reports().size()), 2);
    QCOMPARE(g_seen.Reports()[0].total, 50000000);
    QCOMPARE(g_seen.Reports()[0].sent, 30000000);
    QCOMPARE(g_seen.Reports()[1].state, int32_t(DUSKER_UPGRADE_FAILED));
    QCOMPARE(g_seen.Reports()[1].sent, -2);
    // A failed upgrade keeps its handle until it is closed; closing it a second time is refused.
    QVERIFY(Dusker_CloseUpgradeHandle(handle));
    QVERIFY(!Dusker_CloseUpgradeHandle(handle));
}

// The device fetches the firmware itself, so the library sends only a name: the request carries a
// total of 0 and the kind 1, where an upgrade from a file has kind 0.
void TstDuskerConfig::cloudUpgradeWithoutFile()
{
    g_seen.closeOnDone = true;
    const Dusker_Handle handle = Dusker_Upgrade_Cloud(m_login, "V4.2_20240301", 1, OnUpgrade, &g_seen);
    QVERIFY(handle > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!g_seen.Reports().isEmpty() && g_seen.Reports().last().state == DUSKER_UPGRADE_DONE,
                             10000);
    QCOMPARE(g_seen.Reports().first().total, -2);  // the device downloads first
    QVERIFY(Sent().contains("UpgradeStart kind=1 type=1 total=0 name=V4.2_20240301"));
}

QTEST_GUILESS_MAIN(TstDuskerConfig)
#include "tst_duskerconfig.moc"
