// The Dahua adapter against the simulator: login results as the adapter translates
// them, recording names, the synchronous record search, download by name, local search.
#include "cdhconnect.h"
#include "dhnet.h"
#include "dhnettest.h"
#include "makersim.h"

#include <QMutex>
#include <QtTest>

#include <cstring>

namespace {

// Drives one adapter, shared by all tests, against four simulated devices, and checks both what
// the adapter returns and what the simulator logged as received, read back through Sent. Each
// callback gets an SFound as its user value and writes to it under its lock; tests that wait for a
// callback poll the same fields under that lock. Login notes the live handles, and cleanup
// disconnects them, restarts the devices and empties their logs, so a test reads only its own
// commands. Tests that need a recording search first, since its name and size come from the
// search.
struct SFound {
    QMutex lock;
    int calls = 0;
    // Neither 0 (nothing found) nor -1 (failed), so a search whose callback never came cannot pass
    // for either.
    int32_t count = -99;
    QList<RecordFileInfo> files;
    QList<int32_t> positions;
    QList<int32_t> totals;
    int frames = 0;
    QList<int32_t> disconnects;
};

// Copies the records, so a test can read them after the search has returned. The count is kept as
// given: at -1 the loop does not run and files stays empty.
void OnSearch(int32_t, RecordFileInfo* files, int32_t count, intptr_t user)
{
    auto* found = reinterpret_cast<SFound*>(user);
    QMutexLocker g(&found->lock);
    ++found->calls;
    found->count = count;
    found->files.clear();
    for (int32_t i = 0; i < count && files; ++i)
        found->files.append(files[i]);
}

// Keeps every report rather than the last, so a test finds the closing -1 even when it looked
// late. The done value is the third argument, after the total.
void OnPosition(int32_t, int32_t total, int32_t done, void* user)
{
    auto* found = static_cast<SFound*>(user);
    QMutexLocker g(&found->lock);
    found->positions.append(done);
    found->totals.append(total);
}

void OnData(int32_t, int32_t, const uint8_t* data, int32_t length, intptr_t user)
{
    auto* found = reinterpret_cast<SFound*>(user);
    QMutexLocker g(&found->lock);
    found->frames += data && length > 0 ? 1 : 0;
}

// A first argument other than zero is stored as -1, so comparing the list with the expected login
// checks both arguments at once.
void OnDisconnect(int32_t zero, int32_t login, intptr_t user)
{
    auto* found = reinterpret_cast<SFound*>(user);
    QMutexLocker g(&found->lock);
    found->disconnects.append(zero == 0 ? login : -1);
}

// The times are sent as seconds since 1970 and perRequest is the room for results. DeviceId keeps
// its default; a test that depends on it sets it afterwards.
RecordQuery Query(int32_t login, int channel, const QDateTime& from, const QDateTime& to, int perRequest)
{
    RecordQuery query;
    query.LoginHandle = login;
    query.Channel = channel;
    query.StartTime = int32_t(from.toSecsSinceEpoch());
    query.EndTime = int32_t(to.toSecsSinceEpoch());
    query.PerRequest = perRequest;
    return query;
}

// Midnight in local time, as QDateTime takes it without a zone. The simulator's recordings of that
// day start at 08:00:00 and 23:10:05, so a search of 12 hours from here finds one and a search of
// a whole day finds both.
const QDateTime kMarch5(QDate(2016, 3, 5), QTime(0, 0));

// At most one byte less than the field is copied, so the last byte of Address and Password stays
// as the struct set it up.
Kalvo_DeviceInfo Device(const QByteArray& address, int port, const char* password = "pw")
{
    Kalvo_DeviceInfo d;
    std::strncpy(d.Address, address.constData(), sizeof d.Address - 1);
    d.Port = port;
    std::strncpy(d.Password, password, sizeof d.Password - 1);
    d.Vendor = kVendorDahua;
    return d;
}

}  // namespace

class TstCDHConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void loginResults_data();
    void loginResults();
    void handleOneIsAFailureAndLoggedOut();
    void cloudLoginIsNotOffered();
    void streamTypes_data();
    void streamTypes();
    void recordNames_data();
    void recordNames();
    void searchNamesEveryRecording();
    void searchCountIsCappedAtTheBuffer_data();
    void searchCountIsCappedAtTheBuffer();
    void downloadRebuildsTheRecordingFromItsName();
    void downloadIsHandedTheBytesFound_data();
    void downloadIsHandedTheBytesFound();
    void playsARecordingByItsTimes();
    void controlsReachTheDevice();
    void localSearch();
    void localSearchOfShortAnswers();
    void ptzCommands();

private:
    int32_t Login(int device = 0);

    CMakerSim m_sim;
    CDHConnect* m_adapter = nullptr;
    // Handles still to be disconnected. A test that connects without Login must add its own, as
    // loginResults does.
    QList<int32_t> m_logins;
};

// The device numbers used by the tests follow the sorted group names, not the order of this text,
// so a new group can shift them. Other tests expect these values: analog and alarmOut in the login
// results, lockAfter in the locked row, mac in the local search, records in the searches.
void TstCDHConnect::initTestCase()
{
    // By group name: camera 0, dh 1, handle1 2, own 3.
    const QString error = m_sim.Start(QStringLiteral(
        "[dh]\nvendor=3\nport=0\nuser=admin\npassword=pw\nanalog=4\nalarmOut=2\nmac=00:11:22:33:44:55\n"
        "lockAfter=2\nmainSize=176x144\nsubSize=96x80\n"
        "records=2@2016-03-05T23:10:05/23:40:00,2@2016-03-05T08:00:00/08:00:04\n\n"
        "[camera]\nvendor=3\naddress=127.0.0.2\nport=0\nuser=admin\npassword=pw\nanalog=1\nmac=00:11:22:33:44:66\n\n"
        "[handle1]\nvendor=3\naddress=127.0.0.3\nport=0\nuser=admin\npassword=pw\nloginHandle=1\n"
        "mac=00:11:22:33:44:77\n\n"
        "[own]\nvendor=0\nport=0\nuser=admin\npassword=pw\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_adapter = new CDHConnect;
}

// The adapter goes first, while the simulator still runs. It is null if the simulator failed to
// start, which delete accepts.
void TstCDHConnect::cleanupTestCase()
{
    delete m_adapter;
    m_sim.sim.Stop();
}

// Qt Test runs this after every test and every data row, also after a failed check has returned
// early, so no login outlives its row. CLEAR comes after RESTART so that the next row starts with
// an empty log.
void TstCDHConnect::cleanup()
{
    for (int32_t login : m_logins)
        m_adapter->DisconnectDevice(login);
    m_logins.clear();
    for (const char* d : {"dh", "camera", "handle1"}) {
        m_sim.Control(QStringLiteral("RESTART %1").arg(d));
        m_sim.Control(QStringLiteral("CLEAR %1").arg(d));
    }
}

// Returns the handle even on failure, and callers check that it is above 1. Only such handles are
// noted: 0 and negative values are failures, and 1 is never given out as a login.
int32_t TstCDHConnect::Login(int device)
{
    Kalvo_DeviceInfo result;
    const int32_t handle = m_adapter->ConnectDevice(Device(m_sim.Address(device), m_sim.Port(device)), &result);
    if (handle > 1)
        m_logins.append(handle);
    return handle;
}

// In the failing rows the 9s are the values the test puts in beforehand, so they state that a
// failed login leaves those fields alone.
void TstCDHConnect::loginResults_data()
{
    QTest::addColumn<int>("device");  // -1: nothing listens
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("wrongFirst");
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("alarmOutputs");
    QTest::newRow("recorder") << 1 << QByteArray("pw") << 0 << 1 << 4 << 0 << 2;
    QTest::newRow("camera") << 0 << QByteArray("pw") << 0 << 1 << 1 << 2 << 0;
    QTest::newRow("wrong password") << 1 << QByteArray("bad") << 0 << -7 << 9 << 9 << 9;
    QTest::newRow("locked") << 1 << QByteArray("pw") << 2 << -27 << 9 << 9 << 9;
    QTest::newRow("another maker's device") << 3 << QByteArray("pw") << 0 << 0 << 9 << 9 << 9;
    QTest::newRow("nothing listens") << -1 << QByteArray("pw") << 0 << 0 << 9 << 9 << 9;
}

void TstCDHConnect::loginResults()
{
    QFETCH(int, device);
    QFETCH(QByteArray, password);
    QFETCH(int, wrongFirst);
    QFETCH(int, loginResult);
    QFETCH(int, analog);
    QFETCH(int, deviceType);
    QFETCH(int, alarmOutputs);
    const QByteArray address = device < 0 ? QByteArray("127.0.0.1") : m_sim.Address(device);
    const int port = device < 0 ? 1 : m_sim.Port(device);
    // The device locks after two wrong passwords. In the locked row two go first, so the right one
    // is then refused with -27; the wrong password row sends a single one and gets -7.
    for (int i = 0; i < wrongFirst; ++i) {
        Kalvo_DeviceInfo ignored;
        m_adapter->ConnectDevice(Device(address, port, "wrong"), &ignored);
    }
    Kalvo_DeviceInfo result;
    // A value no row expects from a device, so a field the adapter wrote can be told from one it
    // left.
    result.AnalogChan = result.DeviceType = result.AlarmChan = 9;
    const int32_t handle = m_adapter->ConnectDevice(Device(address, port, password.constData()), &result);
    QCOMPARE(result.LoginResult, loginResult);
    QCOMPARE(result.AnalogChan, analog);
    QCOMPARE(result.DeviceType, deviceType);
    QCOMPARE(result.AlarmChan, alarmOutputs);
    // On success LoginResult is 1 while the handle is something above 1; on failure the handle
    // repeats LoginResult.
    if (loginResult == 1) {
        QVERIFY(handle > 1);
        m_logins.append(handle);
        QCOMPARE(result.DigitalChan, 0);
        // The device's clock is set at the login.
        QTRY_VERIFY(m_sim.Sent(device == 0 ? "camera" : "dh").join('\n').contains("SetTime"));
    } else {
        QCOMPARE(handle, loginResult);
    }
}

// This simulated device gives 1 as its session number, which callers would confuse with the
// success value 1. The adapter has to turn it into a failure and still log out, or the session
// would stay open on the device.
void TstCDHConnect::handleOneIsAFailureAndLoggedOut()
{
    Kalvo_DeviceInfo result;
    // Starts at 5 so that the 0 checked below must have been written by the adapter.
    result.LoginResult = 5;
    QCOMPARE(m_adapter->ConnectDevice(Device(m_sim.Address(2), m_sim.Port(2)), &result), 0);
    // Not 1: the library had no error to give, and a failure never reads as connected.
    QCOMPARE(result.LoginResult, 0);
    QTRY_VERIFY(m_sim.Sent("handle1").contains("Logout"));
    // So the same session number can be handed out again.
    QCOMPARE(m_adapter->ConnectDevice(Device(m_sim.Address(2), m_sim.Port(2)), &result), 0);
}

// The address and port are those of a working device, so the empty log shows that the refusal came
// before anything was sent. LoginResult keeps its 7, because the refusal is told by the return
// value alone.
void TstCDHConnect::cloudLoginIsNotOffered()
{
    Kalvo_DeviceInfo device = Device(m_sim.Address(1), m_sim.Port(1));
    device.LoginType = 2;
    Kalvo_DeviceInfo result;
    result.LoginResult = 7;
    QCOMPARE(m_adapter->ConnectDevice(device, &result), kResultNotSupported);
    QCOMPARE(result.LoginResult, 7);
    QVERIFY(m_sim.Sent("dh").isEmpty());
}

void TstCDHConnect::streamTypes_data()
{
    QTest::addColumn<int>("streamType");
    QTest::addColumn<int>("playType");
    QTest::newRow("main") << 0 << 2;
    QTest::newRow("sub") << 1 << 3;
    QTest::newRow("other") << 2 << 0;
}

// The stream number returned must be the id the device was given, with the play type translated. A
// second disconnect fails because the first ended the stream, and channel 9 gives 0 because the
// device has only four.
void TstCDHConnect::streamTypes()
{
    QFETCH(int, streamType);
    QFETCH(int, playType);
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    const int32_t stream = m_adapter->ConnectChanel(login, 3, streamType, nullptr, nullptr, 0);
    QVERIFY(stream > 0);
    QVERIFY(m_sim.Sent("dh").contains(QStringLiteral("RealPlay channel=3 id=%1 type=%2").arg(stream).arg(playType)));
    QVERIFY(m_adapter->DisconnectChanel(stream, login, 3));
    QVERIFY(!m_adapter->DisconnectChanel(stream, login, 3));
    QCOMPARE(m_adapter->ConnectChanel(login, 9, streamType, nullptr, nullptr, 0), 0);
}

// The bracketed numbers are hexadecimal: in the first row 22 is the drive number 0x22, 14c0d the
// start cluster and 3 the partition. The partition is one byte, so 1ff, which is 511, must be
// refused rather than cut to ff.
void TstCDHConnect::recordNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("parses");
    QTest::newRow("ours") << QByteArray("/idea0/2016-03-05/002/23.10.05-23.40.00[22 14c0d][0 0][3].h264") << true;
    QTest::newRow("another extension") << QByteArray("/idea0/2016-03-05/002/23.10.05-23.40.00[22 14c0d][0 0][3].dav")
                                       << false;
    QTest::newRow("missing brackets") << QByteArray("/idea0/2016-03-05/002/23.10.05-23.40.00.h264") << false;
    QTest::newRow("byte value too large") << QByteArray("/idea0/2016-03-05/002/23.10.05-23.40.00[1 2][3 4][1ff].h264")
                                          << false;
    QTest::newRow("something else") << QByteArray("ch2-20160305231005.rec") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no terminator") << QByteArray(108, 'x') << false;
}

void TstCDHConnect::recordNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, parses);
    LocalRecordFileInfo file;
    // Copies the characters without a terminator and never past the field, so the last row can
    // fill it with no zero at all. The parser is given the field's size for that reason.
    std::memcpy(file.FilePath, name.constData(), std::min<size_t>(name.size(), sizeof file.FilePath));
    DhNet_RecordFile record{};
    // A value no name yields: a refused name must leave the record as it was.
    record.channel = -5;
    QCOMPARE(CDHConnect::ParseRecordName(file.FilePath, sizeof file.FilePath, record), parses);
    if (!parses) {
        QCOMPARE(record.channel, -5);
        // A download of a name that does not parse starts nothing.
        QCOMPARE(m_adapter->DownLoadByRecordFile(1, 0, &file, "/tmp/x", nullptr, 0), 0);
        return;
    }
    QCOMPARE(record.channel, 2);
    QCOMPARE(record.start.hour, 23);
    QCOMPARE(record.end.minute, 40);
    QCOMPARE(record.end.day, 5);
    QCOMPARE(record.driveNumber, 0x22);
    QCOMPARE(record.startCluster, 0x14c0d);
    QCOMPARE(int(record.partition), 3);
    // Building the name again must give the same text, since a download has nothing but the name
    // to find the recording by.
    QCOMPARE(CDHConnect::RecordName(record), name);
}

// The search is synchronous: the callback has run by the time SearchRecordFile returns, so found
// is read here without its lock.
void TstCDHConnect::searchNamesEveryRecording()
{
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    RecordQuery query = Query(login, 2, kMarch5, kMarch5.addDays(1), 512);
    SFound found;
    QCOMPARE(m_adapter->SearchRecordFile(query, &OnSearch, reinterpret_cast<intptr_t>(&found)), 1);
    QCOMPARE(found.calls, 1);
    QCOMPARE(found.count, 2);
    // The later recording comes second, although the simulator's settings list it first.
    const RecordFileInfo& late = found.files[1];
    QVERIFY2(QByteArray(late.Name).startsWith("/idea0/2016-03-05/002/23.10.05-23.40.00["), late.Name);
    QVERIFY(QByteArray(late.Name).endsWith("].h264"));
    QCOMPARE(late.Channel, 2);
    QCOMPARE(late.Start.Year, 2016);
    // That day was a Saturday; the weekday is not filled in and stays 0.
    QCOMPARE(late.Start.Weekday, 0);
    QCOMPARE(late.End.Minute, 40);
    QCOMPARE(late.RecordType, 0);
    QVERIFY(late.Size > 0);

    // Nothing found, and a search that fails, reach the callback with no array.
    query.StartTime = int32_t(QDateTime(QDate(2017, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
    query.EndTime = query.StartTime + 3600;
    QCOMPARE(m_adapter->SearchRecordFile(query, &OnSearch, reinterpret_cast<intptr_t>(&found)), 1);
    QCOMPARE(found.count, 0);
    query.Channel = 9;
    // The return value is 1 even for a failed search. Only the callback's count tells a failure,
    // -1, from an empty result, 0.
    QCOMPARE(m_adapter->SearchRecordFile(query, &OnSearch, reinterpret_cast<intptr_t>(&found)), 1);
    QCOMPARE(found.count, -1);
}

void TstCDHConnect::searchCountIsCappedAtTheBuffer_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("expected");
    QTest::newRow("room for one") << 1 << 1;
    // The device claims more than it wrote: records it left empty are not results.
    QTest::newRow("room for many") << 64 << 2;
}

// The device holds two recordings but claims more. With room for one the count stops at 1, with
// room for 64 at the 2 really written; the year check catches an empty record passed off as a
// result.
void TstCDHConnect::searchCountIsCappedAtTheBuffer()
{
    QFETCH(int, room);
    QFETCH(int, expected);
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    QCOMPARE(m_sim.Control("MALFORM dh overcount"), QStringLiteral("OK"));
    const RecordQuery query = Query(login, 2, kMarch5, kMarch5.addDays(1), room);
    SFound found;
    QCOMPARE(m_adapter->SearchRecordFile(query, &OnSearch, reinterpret_cast<intptr_t>(&found)), 1);
    QCOMPARE(found.count, expected);
    QCOMPARE(int(found.files.size()), expected);
    for (const RecordFileInfo& file : found.files)
        QCOMPARE(file.Start.Year, 2016);
}

void TstCDHConnect::downloadRebuildsTheRecordingFromItsName()
{
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    const RecordQuery query = Query(login, 2, kMarch5, kMarch5.addSecs(12 * 3600), 8);
    SFound found;
    m_adapter->SearchRecordFile(query, &OnSearch, reinterpret_cast<intptr_t>(&found));
    QCOMPARE(found.count, 1);
    LocalRecordFileInfo file;
    // Copies the full width of FilePath, so Name must be at least that wide.
    std::memcpy(file.FilePath, found.files[0].Name, sizeof file.FilePath);
    file.FileSize = found.files[0].Size;
    const QByteArray path = QFile::encodeName(m_sim.Home() + "/download.h264");
    const int32_t handle =
        m_adapter->DownLoadByRecordFile(login, 0, &file, path.constData(), &OnPosition, reinterpret_cast<intptr_t>(&found));
    QVERIFY(handle > 0);
    // The locker is a temporary that lives to the end of the expression, so the list is read under
    // the lock, which is free again between two polls for the callback to take. The -1 reports the
    // end of the download, and only then is the file's size read.
    QTRY_VERIFY_WITH_TIMEOUT((QMutexLocker(&found.lock), found.positions.contains(-1)), 10000);
    // The search tells the size in kilobytes, as every maker's records do; the library is
    // handed the bytes the search found.
    const qint64 bytes = QFileInfo(QString::fromLocal8Bit(path)).size();
    QCOMPARE(RecordKilobytes(bytes), file.FileSize);
    QVERIFY2(m_sim.Sent("dh").join('\n').contains(QStringLiteral("size=%1 ").arg(bytes)),
             qPrintable(m_sim.Sent("dh").join('\n')));
    // The end time was not passed separately; it reached the library from the name.
    QVERIFY(m_sim.Sent("dh").join('\n').contains("end=2016-03-05T08:00:04"));
    QVERIFY(!m_adapter->StopDownLoad(0, 0, 0));
}

// The exact byte count is expected only when device, name and size all match what the search
// found. A record with device 8 instead of 7, or one kilobyte more, falls back to the size worked
// out from its kilobytes.
void TstCDHConnect::downloadIsHandedTheBytesFound_data()
{
    QTest::addColumn<int>("otherDevice");  // the record names another device's recording
    QTest::addColumn<int>("resized");      // kilobytes the record's size was changed by
    QTest::addColumn<int>("shortOfEnd");   // bytes the device holds back; -1 none
    QTest::addColumn<bool>("exact");       // the library is handed the bytes the search found
    QTest::addColumn<bool>("reserved");    // the library gives the file its whole size first
    QTest::newRow("arrives whole") << 0 << 0 << -1 << true << false;
    QTest::newRow("stalls 500 bytes before its end") << 0 << 0 << 500 << true << false;
    QTest::newRow("stalls 100 bytes before its end") << 0 << 0 << 100 << true << false;
    QTest::newRow("another device's recording of that name") << 1 << 0 << -1 << false << false;
    QTest::newRow("a record of another size") << 0 << 1 << -1 << false << false;
    QTest::newRow("stalls 500 bytes before its end, its file's whole size set first") << 0 << 0 << 500 << true << true;
    // A sparse file: nothing of the 3 GB is written.
    QTest::newRow("past 2 GiB, its file's whole size set first, stalls") << 0 << 3'000'000 << 500 << false << true;
}

// A record tells whole kilobytes; the library must be handed the recording's own byte
// count, or a file short of its last bytes would have arrived whole by the count.
void TstCDHConnect::downloadIsHandedTheBytesFound()
{
    QFETCH(int, otherDevice);
    QFETCH(int, resized);
    QFETCH(int, shortOfEnd);
    QFETCH(bool, exact);
    QFETCH(bool, reserved);
    DhNet_SetReserveFilesForTest(reserved);
    // The switch is global to the library, so it is put back even when a check returns early.
    const auto unreserve = qScopeGuard([] { DhNet_SetReserveFilesForTest(false); });
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    constexpr int32_t kDevice = 7;
    RecordQuery query = Query(login, 2, kMarch5, kMarch5.addSecs(12 * 3600), 8);
    query.DeviceId = kDevice;
    SFound found;
    m_adapter->SearchRecordFile(query, &OnSearch, reinterpret_cast<intptr_t>(&found));
    QCOMPARE(found.count, 1);
    // The recording's bytes as the device's library states them.
    DhNet_RecordFile raw[8]{};
    int32_t count = 0;
    const DhNet_Time from{2016, 3, 5, 0, 0, 0}, to{2016, 3, 5, 12, 0, 0};
    QCOMPARE(DhNet_QueryRecordFile(login, 2, 0, &from, &to, nullptr, raw, int32_t(sizeof raw), &count, 5000, 0), 1);
    QCOMPARE(count, 1);
    const qint64 bytes = raw[0].size;
    // On a whole kilobyte the exact count and the one worked out from kilobytes could be equal,
    // and the rows could not tell them apart.
    QVERIFY2(bytes % 1024 != 0, "the recording must not end on a whole kilobyte");
    QCOMPARE(found.files[0].Size, RecordKilobytes(bytes));

    LocalRecordFileInfo file;
    file.DevID = kDevice + otherDevice;
    std::memcpy(file.FilePath, found.files[0].Name, sizeof file.FilePath);
    file.FileSize = found.files[0].Size + resized;
    const qint64 total = exact ? bytes : RecordBytes(file.FileSize);
    // Set after the search and before the download, so that it holds back the end of this
    // transfer.
    if (shortOfEnd >= 0)
        QCOMPARE(m_sim.Control(QStringLiteral("STALLREC dh 2 on %1").arg(shortOfEnd)), QStringLiteral("OK"));
    const QString path = m_sim.Home() + "/" + QTest::currentDataTag() + ".h264";
    const int32_t handle = m_adapter->DownLoadByRecordFile(login, 0, &file, QFile::encodeName(path).constData(),
                                                           &OnPosition, reinterpret_cast<intptr_t>(&found));
    QVERIFY(handle > 0);
    // A stalled download does not end by itself. The guard is declared after found, so on an early
    // return it stops the download before found, which the callbacks write to, is destroyed. The
    // locker below is declared later still and so lets go of the lock before the stop.
    const auto stop = qScopeGuard([&] { m_adapter->StopDownLoad(handle, 0, 0); });
    QVERIFY2(m_sim.Sent("dh").join('\n').contains(QStringLiteral("size=%1 ").arg(total)),
             qPrintable(m_sim.Sent("dh").join('\n')));
    // A stalled row waits for the count it gets stuck at, for example the recording's bytes less
    // 500; a whole one waits for the closing -1.
    const qint64 last = shortOfEnd >= 0 ? bytes - shortOfEnd : -1;
    QTRY_VERIFY_WITH_TIMEOUT((QMutexLocker(&found.lock), found.positions.contains(int32_t(last))), 10000);
    QMutexLocker g(&found.lock);
    QVERIFY(!found.totals.isEmpty());
    // The library's 32 bits stand still at 2 GiB.
    for (int32_t t : found.totals)
        QCOMPARE(qint64(t), std::min<qint64>(total, INT32_MAX));
    if (shortOfEnd >= 0) {
        // Held back: what came is the recording but its last bytes, and fewer than the total.
        QVERIFY(!found.positions.contains(-1));
        QVERIFY(last < total);
    }
    // With its size set first the file is as long as the total from the start, even while stalled,
    // so its length says nothing about how much has arrived.
    QCOMPARE(QFileInfo(path).size(), reserved ? total : shortOfEnd >= 0 ? last : bytes);
    g.unlock();
    // The adapter's own counts, which past 2 GiB decide where the library's stand still:
    // the bytes it asked for, and the bytes the library tells came, whatever the file's size.
    int64_t keptTotal = 0, keptDone = shortOfEnd >= 0 ? last : 0;
    // For a download that arrived whole, keptDone goes in as 0 and must come back as all the
    // bytes, not as the closing -1.
    QVERIFY(m_adapter->DownloadBytes(handle, keptTotal, keptDone));
    QCOMPARE(keptTotal, total);
    QCOMPARE(keptDone, shortOfEnd >= 0 ? last : bytes);
    m_adapter->StopDownLoad(handle, 0, 0);
    // Stopping forgets the handle, so its counts can no longer be asked for.
    QVERIFY(!m_adapter->DownloadBytes(handle, keptTotal, keptDone));
}

void TstCDHConnect::playsARecordingByItsTimes()
{
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    SFound found;
    m_adapter->SearchRecordFile(Query(login, 2, kMarch5, kMarch5.addSecs(12 * 3600), 8), &OnSearch,
                                reinterpret_cast<intptr_t>(&found));
    QCOMPARE(found.count, 1);
    // Played by its times: a name the device would not know does not matter.
    LocalRecordFileInfo file;
    std::strcpy(file.FilePath, "not a name of this device");
    file.StartTime = int32_t(QDateTime(QDate(2016, 3, 5), QTime(8, 0, 0)).toSecsSinceEpoch());
    file.EndTime = file.StartTime + 4;
    // Without a record there are no times to play, so nothing starts and the handle is 0.
    QCOMPARE(m_adapter->PlayBackByRecordFile(login, 2, nullptr, &OnPosition, &OnData, 0, 0), 0);
    const auto user = reinterpret_cast<intptr_t>(&found);
    const int32_t playback = m_adapter->PlayBackByRecordFile(login, 2, &file, &OnPosition, &OnData, user, 0);
    QVERIFY(playback > 0);
    QVERIFY(m_sim.Sent("dh").join('\n').contains("start=2016-03-05T08:00:00"));
    // Waits for a few frames so that the pause meets a playback that is really running.
    QTRY_VERIFY_WITH_TIMEOUT((QMutexLocker(&found.lock), found.frames > 3), 5000);
    QVERIFY(m_adapter->PausePlayBack(playback, 0, 0, true));
    QTRY_VERIFY(m_sim.Sent("dh").contains(QStringLiteral("PausePlayBack id=%1 pause=1").arg(playback)));
    QVERIFY(m_adapter->PausePlayBack(playback, 0, 0, false));
    QVERIFY(m_adapter->SeekPlayBack(playback, 2, 0, 0, 0));
    QTRY_VERIFY(m_sim.Sent("dh").join('\n').contains(QStringLiteral("SeekPlayBack bytes=0 id=%1 seconds=2").arg(playback)));
    // The end can come only because the pause was lifted above. The seek to second 2 of a 4-second
    // recording leaves part of it to play.
    QTRY_VERIFY_WITH_TIMEOUT((QMutexLocker(&found.lock), found.positions.contains(-1)), 10000);
    QVERIFY(!m_adapter->StopPlayBack(0, 0, 0));
    m_adapter->StopPlayBack(playback, 0, 0);
    QVERIFY(!m_adapter->PausePlayBack(playback, 0, 0, true));
}

void TstCDHConnect::controlsReachTheDevice()
{
    SFound seen;
    // The function is passed under a general pointer type, so it must be called with exactly the
    // signature of OnDisconnect.
    m_adapter->SetCallBack(1, reinterpret_cast<ISocketInterFace::AnyCallback>(&OnDisconnect),
                           reinterpret_cast<intptr_t>(&seen));
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    // The login has already set the clock, so it is moved to 2030 past the adapter; otherwise the
    // clock check below would hold without SyncDeviceTime. Clearing the log then removes both
    // earlier SetTime entries.
    const DhNet_Time elsewhere{2030, 6, 7, 8, 9, 10};
    QVERIFY(DhNet_SetDeviceTime(login, &elsewhere));
    m_sim.Control("CLEAR dh");
    QVERIFY(m_adapter->SyncDeviceTime(login));
    QVERIFY(m_adapter->SetAlarmListen(login, true));
    QVERIFY(m_adapter->SetAlarmListen(login, false));
    const QStringList sent = m_sim.Sent("dh");
    QVERIFY(sent.join('\n').contains("SetTime day="));
    QVERIFY(sent.contains("Listen on=1"));
    QVERIFY(sent.contains("Listen on=0"));
    // The device's clock now shows the PC's local time.
    QVERIFY(m_sim.sim.Control("STATE dh").value(0).contains(
        "clock=" + QDateTime::currentDateTime().toString("yyyy-MM-ddTHH")));
    // Counted from the present value, since earlier restarts may be included.
    const int reboots = m_sim.Reboots("dh");
    QVERIFY(m_adapter->RebootDevice(login));
    QTRY_COMPARE(m_sim.Reboots("dh"), reboots + 1);
    // The reboot drops the link, which reaches the login module's function.
    QTRY_COMPARE_WITH_TIMEOUT((QMutexLocker(&seen.lock), seen.disconnects), QList<int32_t>{login}, 10000);
    // seen is a local of this test, so the adapter must drop its pointer before the test returns.
    m_adapter->SetCallBack(1, nullptr, 0);
}

// count is the room on entry and the number found on return. Three of the four devices answer, as
// the fourth is another maker's. They are looked up by MAC because their order is not fixed.
void TstCDHConnect::localSearch()
{
    Kalvo_LanDeviceInfo devices[4];
    int32_t count = 4;
    QVERIFY(m_adapter->SearchDevice(devices, 4, &count, 500));
    QCOMPARE(count, 3);
    QMap<QByteArray, const Kalvo_LanDeviceInfo*> byMac;
    for (int i = 0; i < count; ++i)
        byMac.insert(QByteArray(devices[i].Mac), &devices[i]);
    const Kalvo_LanDeviceInfo* dh = byMac.value("00:11:22:33:44:55");
    QVERIFY(dh);
    QCOMPARE(dh->Kind, int32_t(kVendorDahua));
    QCOMPARE(QByteArray(dh->IP), m_sim.Address(1));
    QCOMPARE(QByteArray(dh->Mask), QByteArray("255.0.0.0"));
    QCOMPARE(dh->TcpPort, int32_t(m_sim.Port(1)));

    // Room for two on entry: at most two written.
    Kalvo_LanDeviceInfo few[3];
    // The array has three places but count allows two, and the smaller limit must win.
    count = 2;
    QVERIFY(m_adapter->SearchDevice(few, 3, &count, 500));
    QCOMPARE(count, 2);
}

void TstCDHConnect::localSearchOfShortAnswers()
{
    QCOMPARE(m_sim.Control("MALFORM camera badfields"), QStringLiteral("OK"));
    QCOMPARE(m_sim.Control("MALFORM dh longnames"), QStringLiteral("OK"));
    Kalvo_LanDeviceInfo devices[4];
    int32_t count = 4;
    QVERIFY(m_adapter->SearchDevice(devices, 4, &count, 500));
    // The camera's address of five characters is skipped and not counted.
    QCOMPARE(count, 2);
    for (int i = 0; i < count; ++i) {
        // A length below the field's size proves that the terminator lies inside the field, even
        // for names sent too long.
        QVERIFY(strnlen(devices[i].IP, sizeof devices[i].IP) < sizeof devices[i].IP);
        QVERIFY(strnlen(devices[i].Mac, sizeof devices[i].Mac) < sizeof devices[i].Mac);
    }
    // The camera answers properly again and the other device now claims too much. With room for
    // three, the count must be the three real devices.
    QCOMPARE(m_sim.Control("MALFORM dh overcount"), QStringLiteral("OK"));
    QCOMPARE(m_sim.Control("MALFORM camera off"), QStringLiteral("OK"));
    count = 3;
    QVERIFY(m_adapter->SearchDevice(devices, 3, &count, 500));
    QCOMPARE(count, 3);
}

// Commands 0 to 13 are accepted, and 14 and -1 lie just outside. The log is cleared between the
// two groups, so its being empty at the end shows that the refused commands never reached the
// device.
void TstCDHConnect::ptzCommands()
{
    const int32_t login = Login(1);
    QVERIFY(login > 1);
    PTZParams params;
    params.Value1 = 5;
    for (int command = 0; command <= 13; ++command)
        QVERIFY(m_adapter->PTZControl(login, command, 1, &params, 0, 0, 0));
    m_sim.Control("CLEAR dh");
    QVERIFY(!m_adapter->PTZControl(login, 14, 1, &params, 0, 0, 0));
    QVERIFY(!m_adapter->PTZControl(login, -1, 1, &params, 0, 0, 0));
    QVERIFY(m_sim.Sent("dh").isEmpty());
}

QTEST_GUILESS_MAIN(TstCDHConnect)
#include "tst_cdhconnect.moc"
