/*
 * Exercises the store of devices and device groups on per-account database files: row ids,
 * enciphered passwords, edits made while a login is in use, reference counts, killed writers, the
 * write-ahead log and use from several threads. Most cases set up a CCaseHome, log in, act through
 * Store() and then compare the records in memory with the rows in the file, often again after a
 * reload. The cases share the one Store() and the run's error log. The executable is also its own
 * helper: main() recognises two argument forms that make it load and print a store, or write to
 * one until it is killed.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTest>

#include <csignal>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "ciphers.h"
#include "devicestoretestkit.h"
#include "filealone.h"

using namespace devicestoretest;

namespace {

// A file that can't be opened gives an empty array, which differs from the 20-byte digest of an
// empty file, so a vanished file is not taken for an unchanged one.
QByteArray Digest(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                                       : QByteArray();
}

// Bytes run from '!' to 'z', so a password holds no '|' or line break and fits a field of
// DumpDevices(). Steps of 7 modulo 90 don't repeat within 90 bytes, so the characters of one
// password are all different. With seed 'k' (107) it starts with '2', from 33 + 17, and then '9',
// from 33 + 24.
QByteArray Password(int length, char seed)
{
    QByteArray p;
    for (int i = 0; i < length; ++i)
        p += char('!' + (uchar(seed) + i * 7) % 90);  // never a NUL, whatever the seed
    return p;
}

// A valid devices.db holding `count` devices, written in its own folder.
QByteArray ValidDatabase(int count)
{
    CCaseHome home("maker");
    home.LogIn();
    for (int i = 0; i < count; ++i) {
        Kalvo_DeviceInfo d = Device("cam " + QByteArray::number(i), Password(40, char(i)));
        Store()->AddDevice(&d);
    }
    // The rows are in the write-ahead log until a checkpoint moves them into the file.
    Store()->Database().Run("PRAGMA wal_checkpoint(TRUNCATE)");
    QFile f(home.DatabaseFile());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The helper mode of this executable: a fresh process loads the store of an
// existing folder and prints what it finds.
int DumpDevices(const char* home, const char* user)
{
    // Set before the first use of the store, so that the login finds the folder the parent process
    // passed.
    qputenv("TORVIK_HOME", home);
    Login(user, 0);
    Store()->LoadAllGroups();
    Store()->LoadAllDevices();
    // Flushes what it still holds when it goes out of scope at the return, so the parent reads
    // complete output once this process has ended.
    QTextStream out(stdout);
    for (auto* g = Store()->GetFirstGroup(); g; g = Store()->GetNextGroup())
        out << "group|" << g->ID << '|' << Text(g->Name, sizeof g->Name) << '\n';
    Kalvo_DeviceInfo d;
    // The walk's position is kept in the store and d receives a copy of each record. Groups are
    // walked by pointer instead.
    for (bool more = Store()->GetFirstDevice(&d); more; more = Store()->GetNextDevice(&d)) {
        out << "device|" << d.ID << '|' << d.GroupID << '|' << Text(d.Name, sizeof d.Name) << '|'
            << Text(d.Password, sizeof d.Password) << '|' << d.Port << '|' << d.LoginType << '|' << d.Vendor
            << '\n';
    }
    return 0;
}

// The writer mode of this executable: adds devices to the store of an existing
// folder, and edits each once, until it is killed; prints each id once its add has
// returned.
int WriteDevices(const char* home, const char* user)
{
    qputenv("TORVIK_HOME", home);
    Login(user, 0);
    Store()->LoadAllGroups();
    Store()->LoadAllDevices();
    // Starts at the number of devices present, so a writer started on the store of a killed one
    // goes on with new names. There is no end condition: the loop is left by a failing call, or
    // the process is killed.
    for (int n = Store()->GetDeviceCount();; ++n) {
        Kalvo_DeviceInfo d = Device("w" + QByteArray::number(n), Password(40, char(n)));
        if (!Store()->AddDevice(&d))
            return 1;
        // A second write to the same device, derived from n like its name and password, so that a
        // reader can recompute all three from the name. A kill between the two writes leaves a
        // device with its first channel count.
        d.AnalogChan = n % 17;
        if (!Store()->EditDevice(&d))
            return 1;
        // Reached after both the add and the edit have returned, so a printed id vouches for the
        // channel count as well as for the row.
        fprintf(stdout, "%d\n", d.ID);
        // Output to a pipe is buffered in blocks. Without the flush, ids of finished adds would be
        // lost with the killed process and the parent would wait for them in vain.
        fflush(stdout);
    }
}

// Rows this thread's connection to devices.db has inserted, changed or deleted.
qint64 RowsWritten()
{
    // total_changes() counts from the opening of the connection, so the cases compare differences.
    // After a new login it starts again at 0, which firstSaveAfterAStartWritesOnlyWhatChanged()
    // relies on. The -1 remains if the query returns no row.
    qint64 n = -1;
    Store()->Database().Run("SELECT total_changes()", {}, [&](const QSqlQuery& q) { n = q.value(0).toLongLong(); });
    return n;
}

// The ids of Devices in what file holds by itself, as a backup of the plain file would.
QList<int> IdsAlone(const FileAlone& alone)
{
    QList<int> ids;
    for (const QVariantList& row : alone.rows)
        ids << row.value(0).toInt();
    return ids;
}
// IdsAlone() takes the first column, so a query used with it has to select the id first.
const QString kIds = "SELECT ID FROM Devices ORDER BY ID";

// Starts the writer mode on home's folder and kills it once it has printed at least
// `more` ids; appends the ids it printed.
void KillWriterAfter(const QString& home, const QByteArray& user, int more, QStringList* printed)
{
    // The QVERIFY checks in here leave this function alone, not the calling case, so callers must
    // test QTest::currentTestFailed() before they go on.
    QProcess writer;
    writer.setProgram(QCoreApplication::applicationFilePath());
    writer.setArguments({"--write-devices", home, QString::fromLocal8Bit(user)});
    writer.start();
    QVERIFY(writer.waitForStarted(10000));
    QByteArray out;
    // The comma expression first collects new output and then counts lines; the macro evaluates it
    // again and again until enough ids have come. SIGKILL then ends the writer with no chance to
    // close its database, which is what leaves the log behind.
    QTRY_VERIFY_WITH_TIMEOUT((out += writer.readAllStandardOutput(), out.count('\n') >= more), 60000);
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished(10000));
    // Ids printed between the last poll and the kill are still in the pipe. They count too, as
    // their adds had returned.
    out += writer.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            *printed << QString::fromLatin1(line);
}

}  // namespace

// There is no init() here: each case makes its own CCaseHome, and logging in switches the shared
// store to that account. Slots run in the order declared, and those ending in _data feed the slot
// of the same name.
class TestCDeviceInfoManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void freshAccount();
    void idsComeFromTheInsert();
    void passwordsSurviveReload_data();
    void passwordsSurviveReload();
    void overlongPasswordRefused();
    void badCipherTextLoadsEmpty();
    void editKeepsLoginState_data();
    void editKeepsLoginState();
    void editOfStoredRecordRewritesRow();
    void unchangedRecordIsNotWrittenAgain();
    void killedWriterLeavesStoreWhole();
    void killedWritersLogIsMovedAtTheNextOpen();
    void copyOfTheFileAloneIsComplete();
    void steadyWritesReachTheFileWithinTwoSeconds();
    void firstSaveAfterAStartWritesOnlyWhatChanged_data();
    void firstSaveAfterAStartWritesOnlyWhatChanged();
    void saveRacingAUserSwitch();
    void referenceRule();
    void missingIds();
    void cloudAccountStaysInMemory();
    void findByIdString_data();
    void findByIdString();
    void lookupsAndCursors();
    void textsAreCutAtTheirField();
    void hostileAndBrokenTexts();
    void corruptDatabaseIsKept_data();
    void corruptDatabaseIsKept();
    void restartReadsTheFile();
    void concurrentUse();
    void noPasswordInClear();

private:
    QTemporaryDir m_suite;  // holds the run's error log
};

// The log is first reached while TORVIK_HOME names m_suite, before a case sets up a home of its
// own. noPasswordInClear() searches that folder at the end, so it covers what the earlier cases
// logged too.
void TestCDeviceInfoManager::initTestCase()
{
    qputenv("TORVIK_HOME", m_suite.path().toLocal8Bit());
    CWriteLogThread::GetInstance();
    OpenFailures::Install();
}

void TestCDeviceInfoManager::freshAccount()
{
    CCaseHome home;
    home.LogIn();
    QStringList tables;
    QVERIFY(Store()->Database().Run("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", {},
                                    [&](const QSqlQuery& q) { tables << q.value(0).toString(); }));
    QVERIFY(tables.contains("Devices") && tables.contains("Groups"));
    // An account that has stored nothing already shows one group, "Default Group" with id 0.
    QCOMPARE(Store()->GetGroupCount(), 1);
    Kalvo_DeviceGroupInfo* g = Store()->GetFirstGroup();
    QVERIFY(g);
    QCOMPARE(g->ID, 0);
    QCOMPARE(Text(g->Name, sizeof g->Name), QByteArray("Default Group"));
    QVERIFY(!Store()->GetNextGroup());
    QCOMPARE(Store()->GetDeviceCount(), 0);
    // With no device there is nothing to copy out, so a null destination is accepted and the call
    // just returns false. It still logs the count, which the next check waits for.
    QVERIFY(!Store()->GetFirstDevice(nullptr));
    QTRY_VERIFY(LogText().contains("Get first device info, device count = 0"));
    QVERIFY(OpenFailures::Take().isEmpty());
}

void TestCDeviceInfoManager::idsComeFromTheInsert()
{
    CCaseHome home;
    home.LogIn();
    // Two devices of one name (an import or an older store can hold that): each
    // gets its own row's id, never the first row that has the name.
    Kalvo_DeviceInfo a = Device("same", "one"), b = Device("same", "two"), c = Device("other");
    QVERIFY(Store()->AddDevice(&a));
    QVERIFY(Store()->AddDevice(&b));
    QVERIFY(Store()->AddDevice(&c));
    // Ids start at 1 and follow the inserts, although the first two devices have the same name.
    QCOMPARE(QList<int>({a.ID, b.ID, c.ID}), QList<int>({1, 2, 3}));
    // A lookup by name after the insert could have given both records one id; the second password
    // shows that id 2 is really the second device.
    QCOMPARE(Text(Stored(2)->Password, 64), QByteArray("two"));
    QVERIFY(Store()->RemoveDevice(3));
    Kalvo_DeviceInfo d = Device("after removal");
    QVERIFY(Store()->AddDevice(&d));
    QCOMPARE(d.ID, 4);  // not the row count plus one
    QCOMPARE(Text(Stored(4)->Name, 64), QByteArray("after removal"));

    Kalvo_DeviceGroupInfo g1 = Group("floor"), g2 = Group("floor");
    QVERIFY(Store()->AddGroup(&g1));
    QVERIFY(Store()->AddGroup(&g2));
    // Added groups start at 1, because 0 belongs to "Default Group".
    QCOMPARE(g1.ID, 1);
    QCOMPARE(g2.ID, 2);
    QCOMPARE(Store()->FindGroupByName("floor")->ID, 2);  // the last of equal names
    Kalvo_DeviceGroupInfo copy{};
    QVERIFY(Store()->CopyGroup(0, &copy));
    QCOMPARE(Text(copy.Name, 64), QByteArray("Default Group"));

    Store()->LoadAllGroups();
    Store()->LoadAllDevices();
    // Devices 1, 2 and 4 remain. The three groups counted below are the default one and the two
    // named "floor".
    QCOMPARE(Store()->GetDeviceCount(), 3);
    QCOMPARE(Text(Stored(1)->Password, 64), QByteArray("one"));
    QCOMPARE(Text(Stored(2)->Password, 64), QByteArray("two"));
    QCOMPARE(Store()->GetGroupCount(), 3);
    QTRY_VERIFY(LogText().contains("account local: database insert device, result = 1"));
    QVERIFY(LogText().contains("database insert device, type = 0"));
}

void TestCDeviceInfoManager::passwordsSurviveReload_data()
{
    QTest::addColumn<int>("length");
    // The lengths lie on both sides of 8 and 32, and end with 63, the longest that still leaves
    // room for the terminator in the 64-byte field.
    for (int n : {0, 1, 7, 8, 31, 32, 33, 48, 63})
        QTest::addRow("%d bytes", n) << n;
}

void TestCDeviceInfoManager::passwordsSurviveReload()
{
    QFETCH(int, length);
    CCaseHome home;
    home.LogIn();
    const QByteArray password = Password(length, 'k');
    Kalvo_DeviceInfo d = Device("nvr", password);
    QVERIFY(Store()->AddDevice(&d));
    // Columns are addressed by position in the Devices table. The cases here use 2 for the name, 4
    // for the port, 8 for the cipher text of the password, 9 for AnalogChan and 12 for DeviceType.
    const QString stored = Rows().value(0).value(8).toString();
    // The stored length follows from the password's length alone, empty password included.
    QCOMPARE(stored.size(), int(CipherTextDigits(std::size_t(length))));
    if (length >= 7)  // shorter ones can happen to be hex digits
        QVERIFY(!stored.contains(QString::fromLatin1(password)));
    // A new opening and a load, so that the password compared is the one deciphered from the file
    // and not the record left in memory.
    Reopen();
    QVERIFY(Store()->LoadAllDevices());
    QCOMPARE(Text(Stored(d.ID)->Password, 64), password);
}

void TestCDeviceInfoManager::overlongPasswordRefused()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo full = Device("full");
    std::memset(full.Password, 'p', sizeof full.Password);  // 64 bytes, no room for the terminator
    // Refused outright instead of being cut to 63 bytes: a shortened password would be stored
    // without complaint and then fail at the device.
    QVERIFY(!Store()->AddDevice(&full));
    QCOMPARE(Store()->GetDeviceCount(), 0);
    QVERIFY(Rows().isEmpty());

    Kalvo_DeviceInfo d = Device("cam", "kept");
    QVERIFY(Store()->AddDevice(&d));
    Kalvo_DeviceInfo edit = d;
    SetText(edit.Name, sizeof edit.Name, "renamed");
    std::memset(edit.Password, 'p', sizeof edit.Password);
    // The whole edit is refused for the password's sake, so the new name must not arrive either,
    // neither in the record nor in the row.
    QVERIFY(!Store()->EditDevice(&edit));
    QCOMPARE(Text(Stored(d.ID)->Name, 64), QByteArray("cam"));
    QCOMPARE(Text(Stored(d.ID)->Password, 64), QByteArray("kept"));
    QCOMPARE(Rows().value(0).value(2).toString(), QString("cam"));
}

void TestCDeviceInfoManager::badCipherTextLoadsEmpty()
{
    CCaseHome home;
    home.LogIn();
    char tooLong[256] = {};
    // Enciphers without error, but the 70 bytes it stands for don't fit the 64-byte field. The
    // load has to notice this after deciphering.
    QVERIFY(EncipherDevicePassword(Password(70, 'x').constData(), tooLong));
    const char* insert = "INSERT INTO Devices (ID,GroupID,Name,Address,Port,UserName,Password,LoginType,DeviceType) "
                         "VALUES (?,0,?,'10.0.0.1',80,'admin',?,0,7)";
    QVERIFY(Store()->Database().Run(insert, {5, "not hex", "XYZ!"}));
    // Valid hex digits, but the 18 of them make 9 bytes, which is no whole number of cipher
    // blocks.
    QVERIFY(Store()->Database().Run(insert, {6, "not whole blocks", "0123456789ABCDEF01"}));
    QVERIFY(Store()->Database().Run(insert, {7, "70 bytes", QString::fromLatin1(tooLong)}));
    QVERIFY(Store()->LoadAllDevices());
    // An unreadable password doesn't cost the user the device: the record loads with an empty
    // password and its other fields intact.
    QCOMPARE(Store()->GetDeviceCount(), 3);
    for (int id : {5, 6, 7}) {
        const std::optional<Kalvo_DeviceInfo> d = Stored(id);
        QVERIFY(d);
        QCOMPARE(Text(d->Password, 64), QByteArray());
        QCOMPARE(d->Port, 80);
        QCOMPARE(d->DeviceType, 7);
    }
}

void TestCDeviceInfoManager::editKeepsLoginState_data()
{
    QTest::addColumn<int>("loginHandle");
    QTest::addColumn<int>("expectedType");
    // The stored record gets type 9 and the caller's copy type 5. A login handle other than 0
    // makes the edit keep 9; with handle 0 the 5 is taken.
    QTest::newRow("logged in: the device's own type stays") << 77 << 9;
    QTest::newRow("logged out: the caller's type") << 0 << 5;
}

void TestCDeviceInfoManager::editKeepsLoginState()
{
    QFETCH(int, loginHandle);
    QFETCH(int, expectedType);
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo d = Device("dvr");
    QVERIFY(Store()->AddDevice(&d));
    Kalvo_DeviceInfo copy;  // what the edit dialog read before the login
    // The copy is taken before the login fields below are set, so it is stale by the time it is
    // handed to EditDevice(). Copying it over the stored record as a whole would log the device
    // out.
    QVERIFY(Store()->CopyDevice(d.ID, &copy));

    // The login worker holds a reference and writes the login fields.
    Kalvo_DeviceInfo* held = Store()->AcquireDevice(d.ID);
    QVERIFY(held);
    held->LoginHandle = loginHandle;
    held->LoginResult = 1;
    held->UpgradeHandle = 12;
    held->DeviceType = 9;

    SetText(copy.Name, sizeof copy.Name, "dvr renamed");
    copy.Port = 8000;
    copy.DeviceType = 5;
    // Takes the descriptive fields from the copy, and must leave the login handle, login result,
    // upgrade handle, reference count and removed mark as the stored record has them.
    QVERIFY(Store()->EditDevice(&copy));

    // The record the worker holds is the stored one, changed in place.
    Kalvo_DeviceInfo* stored = held;
    QCOMPARE(Text(Stored(d.ID)->Name, 64), QByteArray("dvr renamed"));
    QCOMPARE(Text(stored->Name, 64), QByteArray("dvr renamed"));
    QCOMPARE(stored->Port, 8000);
    QCOMPARE(stored->LoginHandle, loginHandle);
    QCOMPARE(stored->LoginResult, 1);
    QCOMPARE(stored->UpgradeHandle, 12);
    // One reference belongs to the table and one to held; an edit must not overwrite the count
    // with the caller's old number.
    QCOMPARE(stored->RefCount, 2);
    QCOMPARE(int(stored->Removed), 0);
    QCOMPARE(stored->DeviceType, expectedType);
    // The caller's record now shows what is stored.
    QCOMPARE(copy.LoginHandle, loginHandle);
    QCOMPARE(copy.RefCount, 2);
    const QVariantList row = Rows().value(0);
    QCOMPARE(row.value(2).toString(), QString("dvr renamed"));
    QCOMPARE(row.value(4).toInt(), 8000);
    QCOMPARE(row.value(12).toInt(), expectedType);

    held->Release();
    // The table's reference is left, so the record may still be read here. With no other reference
    // the Release() above would have deleted it.
    QCOMPARE(stored->RefCount, 1);
}

void TestCDeviceInfoManager::editOfStoredRecordRewritesRow()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo d = Device("ipc");
    QVERIFY(Store()->AddDevice(&d));
    // The device login writes what the device reported into the stored record.
    Kalvo_DeviceInfo* stored = Store()->AcquireDevice(d.ID);
    stored->AnalogChan = 4;
    stored->DeviceType = 3;
    stored->LoginHandle = 5;
    // The argument is the table's own record, already changed. Comparing it with the record in
    // memory would be comparing it with itself and find no difference, yet the row has to be
    // rewritten.
    QVERIFY(Store()->EditDevice(stored));
    QCOMPARE(stored->LoginHandle, 5);
    QCOMPARE(stored->RefCount, 2);
    QCOMPARE(Rows().value(0).value(9).toInt(), 4);
    QCOMPARE(Rows().value(0).value(12).toInt(), 3);
    stored->Release();
}

void TestCDeviceInfoManager::unchangedRecordIsNotWrittenAgain()
{
    CCaseHome home("erin");
    home.LogIn();
    Kalvo_DeviceInfo d = Device("ptz", "secret-1");
    QVERIFY(Store()->AddDevice(&d));
    // The baseline for the checks below, each of which states how many more rows may have been
    // written by then.
    const qint64 added = RowsWritten();

    // A login that found what was stored asks to save the record: nothing to write.
    QVERIFY(Store()->SaveDevice(d.ID));
    // The save reports success without touching the file. Logins that save after connecting would
    // otherwise cause a write each time.
    QCOMPARE(RowsWritten(), added);

    // The first login reports the channels: stored once, the save after it writes nothing.
    QVERIFY(Store()->UpdateDevice(d.ID, [](Kalvo_DeviceInfo& r) {
        r.AnalogChan = 8;
        r.LoginHandle = 3;
    }));
    Kalvo_DeviceInfo* record = Store()->AcquireDevice(d.ID);
    QVERIFY(Store()->EditDevice(record));
    record->Release();
    // One write in all for the update in memory and the edit that followed it.
    QCOMPARE(RowsWritten(), added + 1);
    QCOMPARE(Rows().value(0).value(9).toInt(), 8);
    QVERIFY(Store()->SaveDevice(d.ID));
    QCOMPARE(RowsWritten(), added + 1);

    // A field that differs is written, the password among them.
    QVERIFY(Store()->UpdateDevice(d.ID, [](Kalvo_DeviceInfo& r) { SetText(r.Password, sizeof r.Password, "secret-2"); }));
    QVERIFY(Store()->SaveDevice(d.ID));
    // The password is compared as well, although the file holds it enciphered.
    QCOMPARE(RowsWritten(), added + 2);
    Store()->LoadAllDevices();
    const std::optional<Kalvo_DeviceInfo> stored = Stored(d.ID);
    QVERIFY(stored.has_value());
    QCOMPARE(Text(stored->Password, sizeof stored->Password), QByteArray("secret-2"));

    // A removed device comes back as a new row, whose saves are checked the same way.
    QVERIFY(Store()->RemoveDevice(d.ID));
    Kalvo_DeviceInfo again = Device("ptz", "secret-1");
    QVERIFY(Store()->AddDevice(&again));
    // Taken after the second add, so that the insert itself is not counted against the save.
    const qint64 readded = RowsWritten();
    QVERIFY(Store()->SaveDevice(again.ID));
    QCOMPARE(RowsWritten(), readded);
}

void TestCDeviceInfoManager::killedWriterLeavesStoreWhole()
{
    CCaseHome home("frank");
    home.LogIn();
    QStringList printed;
    // Killed at other moments of its writes each round, on the store the last one left.
    for (int round = 0; round < 3; ++round) {
        // Waits for at least 1, 98 and 195 ids in the three rounds. The list grows across rounds,
        // so later rounds check the devices of earlier writers again.
        KillWriterAfter(home.Path(), home.User(), 1 + round * 97, &printed);
        // A failed check inside the helper has only returned from the helper.
        if (QTest::currentTestFailed())
            return;

        // The next login finds a whole file holding every add that returned.
        home.LogIn();
        QString check;
        // integrity_check returns one row "ok" or a row for each problem; joining the rows makes a
        // damaged file compare unequal.
        QVERIFY(Store()->Database().Run("PRAGMA integrity_check", {}, [&](const QSqlQuery& q) {
            check += q.value(0).toString();
        }));
        QCOMPARE(check, QString("ok"));
        QString mode;
        Store()->Database().Run("PRAGMA journal_mode", {}, [&](const QSqlQuery& q) { mode = q.value(0).toString(); });
        QCOMPARE(mode, QString("wal"));
        // There may be more devices than ids: an add can have reached the file just before the
        // kill, without its id having been printed.
        QVERIFY(Store()->GetDeviceCount() >= printed.size());
        for (const QString& id : printed) {
            const std::optional<Kalvo_DeviceInfo> d = Stored(id.toInt());
            QVERIFY2(d.has_value(), qPrintable(id));
            const QByteArray name = Text(d->Name, sizeof d->Name);
            QVERIFY2(name.startsWith('w'), name.constData());
            // The number in the name is all that is needed to recompute the rest: device "w20"
            // must have Password(40, 20) and 20 % 17 = 3 channels.
            const int n = name.mid(1).toInt();
            QCOMPARE(Text(d->Password, sizeof d->Password), Password(40, char(n)));
            QCOMPARE(d->AnalogChan, n % 17);
        }
    }
}

void TestCDeviceInfoManager::killedWritersLogIsMovedAtTheNextOpen()
{
    // A start after a killed run: this process has never opened the file.
    CCaseHome home("hugo");
    QStringList printed;
    KillWriterAfter(home.Path(), home.User(), 100, &printed);
    if (QTest::currentTestFailed())
        return;
    // Makes sure there is something to move. If the killed writer had left an empty log, the
    // checks below would pass without proving anything.
    QVERIFY(QFileInfo(home.DatabaseFile() + "-wal").size() > 0);
    // Opening the file is expected to carry the log over into it. The reading that follows looks
    // at the main file by itself and would miss rows that are still in the log.
    home.LogIn();
    // At once, with no write of this run: the file alone holds every add that returned.
    const FileAlone alone = ReadFileAlone(home.DatabaseFile(), kIds);
    QCOMPARE(alone.check, QString("ok"));
    const QList<int> ids = IdsAlone(alone);
    for (const QString& id : printed)
        QVERIFY2(ids.contains(id.toInt()), qPrintable(id));
    // size() gives 0 for a missing file too, so a log that was emptied and one that was deleted
    // both pass.
    QCOMPARE(QFileInfo(home.DatabaseFile() + "-wal").size(), 0);
}

void TestCDeviceInfoManager::copyOfTheFileAloneIsComplete()
{
    CCaseHome home("gina");
    home.LogIn();
    for (int i = 0; i < 20; ++i) {
        Kalvo_DeviceInfo d = Device("copy " + QByteArray::number(i));
        QVERIFY(Store()->AddDevice(&d));
    }
    // Nothing here asks for a checkpoint: the store has to do it by itself some time after the
    // last add, hence the polling with a limit of 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(ReadFileAlone(home.DatabaseFile(), kIds).rows.size(), 20, 20000);
    // The log beside it is left empty.
    QTRY_COMPARE(QFileInfo(home.DatabaseFile() + "-wal").size(), 0);
}

void TestCDeviceInfoManager::steadyWritesReachTheFileWithinTwoSeconds()
{
    using namespace std::chrono;
    using Clock = steady_clock;
    CCaseHome home("iris");
    home.LogIn();
    // An add every 100 ms for 5 s, never quiet long enough for the log to be moved
    // after the last write; after each, what the file alone holds then.
    struct Add
    {
        int id;
        // When AddDevice() came back, which is the moment the two seconds are counted from.
        Clock::time_point returned;
        // The time of the first read that found the id in the file alone; the largest time point
        // stands for not seen yet.
        Clock::time_point seen;
    };
    std::vector<Add> adds;
    // Counts overdue sightings and not devices: an add that stays out of the file is counted again
    // at each later read.
    int late = 0;
    QString firstLate;
    const Clock::time_point start = Clock::now();
    for (int i = 0; Clock::now() - start < 5s; ++i) {
        Kalvo_DeviceInfo d = Device("steady " + QByteArray::number(i));
        QVERIFY(Store()->AddDevice(&d));
        adds.push_back({d.ID, Clock::now(), Clock::time_point::max()});
        // Read under the store's lock (a statement's rows), so that no move is halfway.
        Clock::time_point at;
        // Filled inside the row callback of a harmless query. SELECT 1 yields one row, so the
        // callback runs once per round.
        FileAlone alone;
        QVERIFY(Store()->Database().Run("SELECT 1", {}, [&](const QSqlQuery&) {
            at = Clock::now();
            alone = ReadFileAlone(home.DatabaseFile(), kIds);
        }));
        QCOMPARE(alone.check, QString("ok"));
        const QList<int> ids = IdsAlone(alone);
        for (Add& add : adds) {
            // An add keeps its first sighting: one that returned at 300 ms and is first found at
            // 1900 ms stays at 1600 ms, whatever later reads find.
            if (add.seen == Clock::time_point::max() && ids.contains(add.id))
                add.seen = at;
            // late++ comes last in the condition, so it runs for overdue adds alone, and the
            // message describes the first of them.
            if (add.seen == Clock::time_point::max() && at - add.returned >= 2s && late++ == 0)
                firstLate = QString("device %1 only in the log %2 ms after its add")
                                .arg(add.id)
                                .arg(duration_cast<milliseconds>(at - add.returned).count());
        }
        // Sleeps until a point reckoned from the start and not for a fixed time, so that slow
        // reads don't stretch the pace: after round 0 it wakes at 100 ms, after round 9 at one
        // second.
        std::this_thread::sleep_until(start + (i + 1) * 100ms);
    }
    // The longest an add stayed only in the log, to the 100 ms of the reads.
    const Clock::time_point end = Clock::now();
    milliseconds longest{0};
    for (const Add& add : adds)
        longest = std::max(longest, duration_cast<milliseconds>(std::min(add.seen, end) - add.returned));
    qInfo("%d adds; the longest one stayed only in the log: %lld ms%s", int(adds.size()),
          qint64(longest.count()), late ? " (or more: some never left it)" : "");
    // Adds from the last two seconds may still be in the log without failing the case, as they
    // were not overdue at any read.
    QVERIFY2(late == 0, qPrintable(firstLate));
}

void TestCDeviceInfoManager::firstSaveAfterAStartWritesOnlyWhatChanged_data()
{
    QTest::addColumn<QByteArray>("storedCipher");
    QTest::addColumn<qint64>("rowsWritten");
    // An empty storedCipher means that the column is left as the store wrote it.
    QTest::newRow("password read") << QByteArray() << qint64(0);
    // Loaded as an empty password: the first save writes a cipher text of it.
    QTest::newRow("password unreadable") << QByteArray("not a cipher text") << qint64(1);
}

void TestCDeviceInfoManager::firstSaveAfterAStartWritesOnlyWhatChanged()
{
    QFETCH(QByteArray, storedCipher);
    QFETCH(qint64, rowsWritten);
    CCaseHome home("jan");
    home.LogIn();
    Kalvo_DeviceInfo d = Device("gate", "gate-pass");
    d.AnalogChan = 4;
    QVERIFY(Store()->AddDevice(&d));
    // Changes the row past the store, whose record in memory still has the good password; the
    // login below is what makes it read the damaged one.
    if (!storedCipher.isEmpty())
        QVERIFY(Store()->Database().Run("UPDATE Devices SET Password=? WHERE ID=?", {QString(storedCipher), d.ID}));

    // A start: the store opened and loaded as a login does, then the login's save.
    home.LogIn();
    const qint64 before = RowsWritten();
    QVERIFY(Store()->SaveDevice(d.ID));
    // With a readable password nothing differs from the file. This requires the load to remember
    // what each row held, as the new run has not written anything yet.
    QCOMPARE(RowsWritten() - before, rowsWritten);
    // The save after it writes nothing either way.
    QVERIFY(Store()->SaveDevice(d.ID));
    QCOMPARE(RowsWritten() - before, rowsWritten);
    home.LogIn();
    const std::optional<Kalvo_DeviceInfo> loaded = Stored(d.ID);
    QVERIFY(loaded);
    // The password that couldn't be read stays empty, but it is now stored as a proper cipher
    // text.
    QCOMPARE(Text(loaded->Password, 64), storedCipher.isEmpty() ? QByteArray("gate-pass") : QByteArray());
    QVERIFY(Store()->SaveDevice(d.ID));
    // Third login: the connection is new, so the count starts at 0, and the row repaired by the
    // earlier save gives no reason for another write.
    QCOMPARE(RowsWritten(), qint64(0));
}

void TestCDeviceInfoManager::saveRacingAUserSwitch()
{
    CCaseHome home("ada");
    // Switches the account and loads its groups and devices; both accounts live under the same
    // home.
    const auto logIn = [](const QByteArray& user) {
        Login(user, 0);
        Store()->LoadAllGroups();
        Store()->LoadAllDevices();
    };
    const auto nameInFile = [] { return Rows().value(0).value(2).toString(); };
    // Each account's first camera has id 1 in its own file.
    logIn("bo");
    Kalvo_DeviceInfo bo = Device("b-cam", "b-pass", "10.0.0.2");
    QVERIFY(Store()->AddDevice(&bo));
    logIn("ada");
    Kalvo_DeviceInfo ada = Device("a-cam", "a-pass", "10.0.0.1");
    QVERIFY(Store()->AddDevice(&ada));
    // The case depends on this: with equal ids, a save that goes by the id alone can hit the wrong
    // account's camera.
    QCOMPARE(ada.ID, bo.ID);
    const int32_t id = ada.ID;

    // A login worker holds ada's camera while the operator switches to bo: what it
    // writes into the record it holds touches neither bo's camera nor bo's file.
    Kalvo_DeviceInfo* held = Store()->AcquireDevice(id);
    QVERIFY(held);
    logIn("bo");
    // Writes through the pointer and not by looking up the id, so it reaches the old record even
    // though the table now belongs to the other account.
    Store()->UpdateRecord(held, [](Kalvo_DeviceInfo& r) { r.AnalogChan = 8; });
    // Refused although a device with this id exists: the record passed in is no longer the one in
    // the table.
    QVERIFY(!Store()->EditDevice(held));
    held->Release();
    QCOMPARE(Text(Stored(id)->Name, 64), QByteArray("b-cam"));
    QCOMPARE(Stored(id)->AnalogChan, 0);
    QCOMPARE(nameInFile(), QString("b-cam"));

    // A module thread saves ada's camera over and over while the operator switches.
    for (int round = 0; round < 200; ++round) {
        logIn("ada");
        // Lets the main thread wait until the module thread is really saving before it switches
        // accounts.
        std::atomic<int> saves{0};
        std::atomic<int> lastChannels{0};
        std::atomic<bool> ended{false};
        std::thread module([&] {
            for (int n = 1;; ++n) {
                // Differs from one pass to the next, so that each save has something to write and
                // none is skipped as unchanged. The result lies between 1 and 1000: round 3 with n
                // = 5 gives 26 + 1 = 27.
                const int channels = (round * 7 + n) % 1000 + 1;
                // Also stays false when UpdateDevice() finds no such device, as may happen while
                // the tables are being replaced, and the loop ends then as well.
                bool ours = false;
                Store()->UpdateDevice(id, [&](Kalvo_DeviceInfo& r) {
                    // The name tells the accounts apart, since the id can't. It is checked in the
                    // same callback that writes, so there is no gap between test and change.
                    ours = Text(r.Name, sizeof r.Name) == "a-cam";
                    if (ours)
                        r.AnalogChan = channels;
                });
                if (!ours)
                    break;  // the switch has come
                lastChannels = channels;
                // The critical moment: the account may have changed since the update above, and
                // then this id means the other account's camera. The check after the join shows
                // that its row was left alone.
                Store()->SaveDevice(id);
                ++saves;
            }
            ended = true;
        });
        // Two finished saves show that the loop is running. Testing ended as well keeps this from
        // spinning forever if the thread stops early.
        while (saves.load() < 2 && !ended.load())
            std::this_thread::yield();
        logIn("bo");
        module.join();
        QCOMPARE(nameInFile(), QString("b-cam"));
        // bo's camera edited to exactly what ada's last save held is written.
        Kalvo_DeviceInfo edit = *Stored(id);
        // If the store's memory of the last saved values outlived the switch under the same id,
        // this edit would look unchanged and be skipped. The file must show the new values.
        SetText(edit.Name, 64, "a-cam");
        SetText(edit.Password, 64, "a-pass");
        SetText(edit.Address, 64, "10.0.0.1");
        edit.AnalogChan = lastChannels.load();
        QVERIFY(Store()->EditDevice(&edit));
        QCOMPARE(nameInFile(), QString("a-cam"));
        QCOMPARE(Rows().value(0).value(9).toInt(), lastChannels.load());
        // And back.
        edit = Device("b-cam", "b-pass", "10.0.0.2");
        // Device() makes a new record, so the id has to be put back for the edit to find the row.
        // The next round then starts with the same name in the file.
        edit.ID = id;
        QVERIFY(Store()->EditDevice(&edit));
        QCOMPARE(nameInFile(), QString("b-cam"));
    }
}

void TestCDeviceInfoManager::referenceRule()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo a = Device("held"), b = Device("free");
    QVERIFY(Store()->AddDevice(&a));
    QVERIFY(Store()->AddDevice(&b));

    Kalvo_DeviceInfo* held = Store()->AcquireDevice(a.ID);
    // The table holds one reference and the caller the other.
    QCOMPARE(held->RefCount, 2);
    QVERIFY(Store()->RemoveDevice(a.ID));
    // Gone from the table and every lookup at once, the record still valid.
    QVERIFY(!Store()->HasDevice(a.ID));
    QVERIFY(!Store()->FindDeviceByName("held"));
    // No new references are handed out after the removal, even though the record itself still
    // exists.
    QVERIFY(!Store()->AcquireDevice(a.ID));
    QCOMPARE(int(held->Removed), 1);
    // The removal gave up the table's reference and nothing more. The mark in Removed tells the
    // remaining holder that the record is out of the table.
    QCOMPARE(held->RefCount, 1);
    QCOMPARE(Text(held->Name, 64), QByteArray("held"));
    held->Release();  // deletes it (ASan run: no leak, no double free)

    // A reload drops the table's references the same way.
    held = Store()->AcquireDevice(b.ID);
    QVERIFY(Store()->LoadAllDevices());
    QCOMPARE(int(held->Removed), 1);
    Kalvo_DeviceInfo* reloaded = Store()->AcquireDevice(b.ID);
    // The reload makes new records and doesn't refill old ones. The pointers may be compared
    // because the old record is still held, so its address can't have been used again.
    QVERIFY(reloaded && reloaded != held);
    reloaded->Release();
    // The last reference to the record from before the reload; the table owns the new one.
    held->Release();

    QVERIFY(Store()->RemoveDevice(b.ID));  // nobody else holds it: deleted at once
    QCOMPARE(Store()->GetDeviceCount(), 0);
    QVERIFY(Rows().isEmpty());
}

void TestCDeviceInfoManager::missingIds()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo ghost = Device("ghost");
    ghost.ID = 42;
    QVERIFY(!Store()->EditDevice(&ghost));
    // Removing a device that isn't there counts as success, since the wished state is already
    // reached, while the same call for a group reports failure.
    QVERIFY(Store()->RemoveDevice(42));
    QVERIFY(!Store()->RemoveGroup(42));
    QVERIFY(!Store()->HasDevice(42));
    QVERIFY(!Store()->GetGroupByID(42));
    QVERIFY(!Store()->CopyDevice(42, &ghost));
    QVERIFY(!Store()->AddDevice(nullptr));
    QVERIFY(!Store()->EditDevice(nullptr));
    QVERIFY(!Store()->AddGroup(nullptr));
    QVERIFY(!Store()->CopyDevice(1, nullptr));
    Kalvo_DeviceGroupInfo group{};
    QVERIFY(!Store()->CopyGroup(42, &group));
    // Group 0 exists, so it is the null destination that is refused here.
    QVERIFY(!Store()->CopyGroup(0, nullptr));
}

void TestCDeviceInfoManager::cloudAccountStaysInMemory()
{
    // The second argument makes this a cloud account, which has no database file; the logged "type
    // = 1" at the end shows the same.
    CCaseHome home("bob", 1);
    home.LogIn();
    QCOMPARE(Store()->GetGroupCount(), 1);
    QVERIFY(Store()->GetGroupByID(0));
    Kalvo_DeviceInfo d[3] = {Device("c1"), Device("c2"), Device("c3")};
    for (auto& x : d)
        QVERIFY(Store()->AddDevice(&x));
    QCOMPARE(QList<int>({d[0].ID, d[1].ID, d[2].ID}), QList<int>({1, 2, 3}));
    SetText(d[0].Name, 64, "c1 renamed");
    QVERIFY(Store()->EditDevice(&d[0]));
    QCOMPARE(Text(Stored(1)->Name, 64), QByteArray("c1 renamed"));

    // After a removal the count plus one is taken: the new device must not replace it.
    QVERIFY(Store()->RemoveDevice(2));
    Kalvo_DeviceInfo e = Device("c4");
    QVERIFY(Store()->AddDevice(&e));
    // Two devices are left after the removal, so count plus one would be 3, the id of "c3". The
    // store may take any id not in use, so the check excludes just the two that are.
    QVERIFY(e.ID != 1 && e.ID != 3);
    QCOMPARE(Text(Stored(3)->Name, 64), QByteArray("c3"));
    QCOMPARE(Store()->GetDeviceCount(), 3);

    Kalvo_DeviceGroupInfo g1 = Group("g1"), g2 = Group("g2"), g3 = Group("g3");
    QVERIFY(Store()->AddGroup(&g1));
    QVERIFY(Store()->AddGroup(&g2));
    // The count includes "Default Group".
    QCOMPARE(g1.ID, 2);
    QCOMPARE(g2.ID, 3);
    QVERIFY(Store()->RemoveGroup(2));
    QVERIFY(Store()->AddGroup(&g3));
    // The same collision for groups: after removing 2 there are two left, and count plus one would
    // be the 3 that "g2" has.
    QVERIFY(g3.ID != 0 && g3.ID != 3);
    QCOMPARE(Text(Store()->GetGroupByID(3)->Name, 64), QByteArray("g2"));

    // No database: the loads fail and leave what the cloud login added.
    QVERIFY(!Store()->LoadAllDevices());
    QVERIFY(!Store()->LoadAllGroups());
    QCOMPARE(Store()->GetDeviceCount(), 3);
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), -1);
    // An SQLite file starts with this text, so finding it nowhere under the folder shows that no
    // database was made for the account.
    QVERIFY(FilesHolding(home.Path(), "SQLite format 3").isEmpty());
    QTRY_VERIFY(LogText().contains("database insert device, type = 1"));
    QVERIFY(LogText().contains("read all devices from db failed, select* from devices error"));
    QVERIFY(LogText().contains("read all groups from db failed, select* from groups err"));
}

void TestCDeviceInfoManager::findByIdString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // 16 characters and 17, which with the underscore between them make the 34 of the first row.
    const QString cloud = "ABCDEF0123456789", mac = "00:11:22:33:44:55";
    QTest::newRow("34 characters") << cloud + "_" + mac << true;
    // One character more is accepted if it is a blank after the MAC; the next row shows that two
    // blanks are too many.
    QTest::newRow("35, MAC ends at the blank") << cloud + "_" + mac + " " << true;
    QTest::newRow("36 characters") << cloud + "_" + mac + "  " << false;
    QTest::newRow("no underscore") << cloud + mac << false;
    QTest::newRow("nothing before") << "_" + mac << false;
    QTest::newRow("nothing after") << cloud + "_" << false;
    QTest::newRow("other MAC") << cloud + "_00:11:22:33:44:56" << false;
    // A device with exactly this cloud id and MAC exists, and still it is not found: 31 characters
    // is the longest id accepted before the underscore.
    QTest::newRow("cloud id of 32") << QString(32, 'L') + "_m1" << false;
    QTest::newRow("cloud id of 31") << QString(31, 'L') + "_m1" << true;
}

void TestCDeviceInfoManager::findByIdString()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo a = Device("a"), b = Device("b"), c = Device("c");
    SetText(a.CloudID, 64, "ABCDEF0123456789");
    SetText(a.MAC, 32, "00:11:22:33:44:55");
    // The same letter and the same MAC as c, one character longer. Cutting the id to 31 characters
    // during the lookup would wrongly find c.
    SetText(b.CloudID, 64, QByteArray(32, 'L'));
    SetText(b.MAC, 32, "m1");
    SetText(c.CloudID, 64, QByteArray(31, 'L'));
    SetText(c.MAC, 32, "m1");
    QVERIFY(Store()->AddDevice(&a) && Store()->AddDevice(&b) && Store()->AddDevice(&c));
    const std::optional<int32_t> id = Store()->FindDeviceByIDString(text);
    QCOMPARE(id.has_value(), found);
    if (id)
        QCOMPARE(*id, text.startsWith("ABC") ? a.ID : c.ID);
}

void TestCDeviceInfoManager::lookupsAndCursors()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo d[4] = {Device("n1", "p", "10.0.0.1"), Device("n2", "p", "10.0.0.2"),
                             Device("n3", "p", "10.0.0.3"), Device("n4", "p", "10.0.0.4")};
    for (auto& x : d)
        QVERIFY(Store()->AddDevice(&x));
    SetText(d[1].CloudID, 64, "SN-2");
    QVERIFY(Store()->EditDevice(&d[1]));
    // The handles are set in the stored records, as a login or upgrade would do, and are then
    // found by the lookups below.
    QVERIFY(Store()->UpdateDevice(d[2].ID, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 31; }));
    QVERIFY(Store()->UpdateDevice(d[3].ID, [](Kalvo_DeviceInfo& r) { r.UpgradeHandle = 41; }));
    QVERIFY(!Store()->UpdateDevice(4242, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 1; }));

    // value_or(-1) turns a failed lookup into an id no device has, so it shows as a plain
    // mismatch.
    QCOMPARE(Store()->FindDeviceByName("n3").value_or(-1), d[2].ID);
    QVERIFY(!Store()->FindDeviceByName("N3"));  // exact, case-sensitive
    QVERIFY(!Store()->FindDeviceByName("n"));
    QCOMPARE(Store()->FindDeviceByAddress("10.0.0.4").value_or(-1), d[3].ID);
    QCOMPARE(Store()->FindDeviceByCloudID("SN-2").value_or(-1), d[1].ID);
    QCOMPARE(Store()->FindDeviceByLoginHandle(31, d[2].Vendor).value_or(-1), d[2].ID);
    QCOMPARE(Store()->FindDeviceByUpgradeHandle(41).value_or(-1), d[3].ID);
    // Ids in ascending order, without a visit to the records.
    QCOMPARE(Store()->DeviceIds(), (std::vector<int32_t>{d[0].ID, d[1].ID, d[2].ID, d[3].ID}));

    // The walk goes on after the returned record, and after the one under the
    // cursor, is removed.
    Kalvo_DeviceInfo step;
    QVERIFY(Store()->GetFirstDevice(&step));
    QCOMPARE(step.ID, d[0].ID);
    // Removes the device just returned; the next step must still lead to the second one.
    QVERIFY(Store()->RemoveDevice(d[0].ID));
    QVERIFY(Store()->GetNextDevice(&step));
    QCOMPARE(step.ID, d[1].ID);
    // Removes the device the walk would return next, so the cursor has to move on to the fourth.
    QVERIFY(Store()->RemoveDevice(d[2].ID));
    QVERIFY(Store()->GetNextDevice(&step));
    QCOMPARE(step.ID, d[3].ID);
    QVERIFY(!Store()->GetNextDevice(&step));
    // A finished walk stays finished and does not start over.
    QVERIFY(!Store()->GetNextDevice(&step));
    QTRY_VERIFY(LogText().contains("Get first device info, device count = 4"));
}

void TestCDeviceInfoManager::textsAreCutAtTheirField()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo unterminated = Device("");
    std::memset(unterminated.Name, 'n', sizeof unterminated.Name);
    std::memset(unterminated.MAC, 'm', sizeof unterminated.MAC);
    // Accepted and cut, unlike an overlong password, which is refused: a shortened name remains
    // usable.
    QVERIFY(Store()->AddDevice(&unterminated));
    std::optional<Kalvo_DeviceInfo> stored = Stored(unterminated.ID);
    // One byte of the 64 is kept for the terminator.
    QCOMPARE(Text(stored->Name, 64), QByteArray(63, 'n'));
    QCOMPARE(Text(stored->MAC, 32), QByteArray(31, 'm'));

    // Rows longer than the fields (an import can bring them) load cut.
    QString accented;
    // Each of the 40 characters takes two bytes in UTF-8. Of the 80 bytes 63 would fit, but the
    // 63rd would be half a character, so the cut comes after 62 bytes, or 31 characters.
    for (int i = 0; i < 40; ++i)
        accented += QChar(0xE9);
    // Plain SQL brings in texts that AddDevice() would already have cut, so that it is the load
    // that has to cut them.
    QVERIFY(Store()->Database().Run("INSERT INTO Devices (ID,GroupID,Name,Address,Port,UserName,Password,LoginType,MAC)"
                                    " VALUES (9,0,?,?,1,?,'',0,?)",
                                    {QString(70, 'x'), QString(80, 'a'), accented, QString(40, 'c')}));
    QVERIFY(Store()->LoadAllDevices());
    stored = Stored(9);
    QCOMPARE(Text(stored->Name, 64), QByteArray(63, 'x'));
    QCOMPARE(Text(stored->Address, 64), QByteArray(63, 'a'));
    QCOMPARE(Text(stored->MAC, 32), QByteArray(31, 'c'));
    // A two-byte character is never split.
    QCOMPARE(QString::fromUtf8(Text(stored->UserName, 64)), accented.left(31));
}

void TestCDeviceInfoManager::hostileAndBrokenTexts()
{
    CCaseHome home;
    home.LogIn();
    // Would end the literal and drop the table if the name were pasted into the statement's text.
    const QByteArray sql = "x'); DROP TABLE Devices; --";
    Kalvo_DeviceInfo a = Device(sql, "p'\"; --"), b = Device("\xff\xfe\x80 raw bytes");
    QVERIFY(Store()->AddDevice(&a));
    QVERIFY(Store()->AddDevice(&b));
    Kalvo_DeviceGroupInfo g = Group("g'); DELETE FROM Groups; --");
    QVERIFY(Store()->AddGroup(&g));
    QVERIFY(Store()->LoadAllDevices());
    QVERIFY(Store()->LoadAllGroups());
    // The reload found the table and both rows, the one with the raw bytes included.
    QCOMPARE(Store()->GetDeviceCount(), 2);
    QCOMPARE(Text(Stored(a.ID)->Name, 64), sql);
    QCOMPARE(Text(Stored(a.ID)->Password, 64), QByteArray("p'\"; --"));
    QCOMPARE(Text(Store()->GetGroupByID(g.ID)->Name, 64), QByteArray("g'); DELETE FROM Groups; --"));
    QVERIFY(Store()->FindDeviceByName(QString::fromUtf8(sql)));
    QVERIFY(Store()->HasDevice(b.ID));  // not UTF-8: stored as the text it decodes to

    // Empty texts are empty values, not NULL in the NOT NULL columns.
    Kalvo_DeviceInfo empty = Device("", "", "");
    SetText(empty.UserName, 64, "");
    QVERIFY(Store()->AddDevice(&empty));
    Kalvo_DeviceGroupInfo unnamed = Group("");
    QVERIFY(Store()->AddGroup(&unnamed));
}

void TestCDeviceInfoManager::corruptDatabaseIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    // 300 devices make the file long enough to damage its fourth page and to leave a good many
    // pages after cutting it in half.
    const QByteArray valid = ValidDatabase(300);
    // A fixed pattern that begins with 13 and 252, unlike the text at the start of an SQLite file.
    QByteArray noise(8192, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xff);
    // The loop below overwrites the first 16 bytes of the page at offset 12288, the fourth at 4096
    // bytes a page. The byte that gives the page's type becomes 12288 * 31 & 255 = 0, which is no
    // valid b-tree type.
    QByteArray damaged = valid;
    // The schema reads, but a page of the device table has lost its header.
    for (int i = 3 * 4096; i < 3 * 4096 + 16; ++i)
        damaged[i] = char((i * 31) & 0xff);
    QTest::newRow("random bytes") << noise;
    QTest::newRow("truncated") << valid.left(valid.size() / 2);
    QTest::newRow("damaged page") << damaged;
}

void TestCDeviceInfoManager::corruptDatabaseIsKept()
{
    QFETCH(QByteArray, content);
    CCaseHome home("carol");
    // The account's folder is made by hand, so that the broken file is in place before the first
    // login looks for it.
    QDir().mkpath(QFileInfo(home.DatabaseFile()).path());
    {
        QFile f(home.DatabaseFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Taken once the block above has closed the file, so the bytes have all been written.
    const QByteArray before = Digest(home.DatabaseFile());
    // Throws away failures left by earlier cases or rows, so that the count below is this login's
    // own.
    OpenFailures::Take();
    home.LogIn();

    const QList<QByteArray> failures = OpenFailures::Take();
    QCOMPARE(failures.size(), 1);
    QVERIFY(!failures[0].isEmpty());
    // The failure reported to the callback and the one in the log must carry the same error text.
    QTRY_VERIFY(LogText().contains("database devices open failed, last error = " + failures[0]));

    Kalvo_DeviceInfo d = Device("cam");
    QVERIFY(!Store()->AddDevice(&d));
    Kalvo_DeviceGroupInfo g = Group("g");
    QVERIFY(!Store()->AddGroup(&g));
    QVERIFY(!Store()->LoadAllDevices());
    QVERIFY(!Store()->LoadAllGroups());
    // Succeeds as for any id not in the table, although nothing can be deleted from the file.
    QVERIFY(Store()->RemoveDevice(1));
    QCOMPARE(Store()->GetDeviceCount(), 0);
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), -1);
    // The broken file is kept byte for byte, so that it can still be looked at or repaired.
    QCOMPARE(Digest(home.DatabaseFile()), before);
    QVERIFY(!QFile::exists(home.DatabaseFile() + "-journal"));

    // Another account's folder works as usual.
    CCaseHome other;
    other.LogIn();
    QVERIFY(Store()->AddDevice(&d));
}

void TestCDeviceInfoManager::restartReadsTheFile()
{
    CCaseHome home("dave");
    home.LogIn();
    // Built in the format DumpDevices() prints, so the two have to change together. The first
    // device gives "device|1|1|dev 0||9000|2|0", with nothing between the bars for its empty
    // password.
    QByteArray expected;
    Kalvo_DeviceGroupInfo g = Group("Lobby");
    QVERIFY(Store()->AddGroup(&g));
    expected += "group|0|Default Group\ngroup|" + QByteArray::number(g.ID) + "|Lobby\n";
    int n = 0;
    for (int length : {0, 31, 32, 33, 47, 63}) {
        Kalvo_DeviceInfo d = Device("dev " + QByteArray::number(length), Password(length, char(n)));
        d.GroupID = g.ID;
        d.Port = 9000 + n;
        d.LoginType = 2;
        d.Vendor = n % 4;
        QVERIFY(Store()->AddDevice(&d));
        expected += "device|" + QByteArray::number(d.ID) + '|' + QByteArray::number(g.ID) + '|'
            + Text(d.Name, 64) + '|' + Text(d.Password, 64) + '|' + QByteArray::number(d.Port) + "|2|"
            + QByteArray::number(d.Vendor) + '\n';
        ++n;
    }
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--dump-devices", home.Path(), QString::fromLocal8Bit(home.User())});
    // The store in this process stays open meanwhile, so the child has to see rows that may still
    // be in the write-ahead log.
    child.start();
    QVERIFY(child.waitForFinished(30000));
    // On a failure, the end of the child's error output becomes the message.
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().right(3000).constData());
    QCOMPARE(child.readAllStandardOutput(), expected);
}

void TestCDeviceInfoManager::concurrentUse()
{
    CCaseHome home;
    home.LogIn();
    struct Expected
    {
        QByteArray name, password;
        int port;
    };
    constexpr int kThreads = 8;
    // Sized before the threads start, so no element moves. Thread t touches kept[t] alone, and the
    // main thread reads after the joins, so no lock is needed.
    std::vector<std::map<int, Expected>> kept(kThreads);
    std::atomic<int> failures{0};
    // The latest id added by any of the threads, used to reach for devices that belong to others.
    std::atomic<int> lastId{0};
    QMutex messageLock;
    QString firstFailure;
    // Keeps the text of the first failure alone; the threads can't use QVERIFY, which would just
    // leave their lambda.
    auto fail = [&](const QString& what) {
        if (++failures == 1) {
            QMutexLocker l(&messageLock);
            firstFailure = what;
        }
    };
    const QDeadlineTimer deadline(2000);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // A fixed seed per thread repeats its sequence of choices in each run, though not the
            // way the threads interleave.
            QRandomGenerator random(quint32(t + 1));
            std::map<int, Expected>& mine = kept[t];
            for (int i = 0; !deadline.hasExpired(); ++i) {
                Expected e{"t" + QByteArray::number(t) + "-" + QByteArray::number(i),
                           Password(random.bounded(64), char(i)), 1000 + i};
                Kalvo_DeviceInfo d = Device(e.name, e.password);
                d.Port = e.port;
                // Also fails if the new id is one this thread still has, which would mean that two
                // live devices share it. An id given to two threads shows up in verify() as a
                // wrong name.
                if (!Store()->AddDevice(&d) || d.ID <= 0 || mine.count(d.ID)) {
                    fail("add " + QString::fromLatin1(e.name));
                    continue;
                }
                mine[d.ID] = e;
                lastId.store(d.ID);

                // The map can't be empty here, as a device has just been put in. The pick may be
                // that one or an older one whose port was changed before.
                auto pick = std::next(mine.begin(), random.bounded(int(mine.size())));
                Kalvo_DeviceInfo copy;
                if (!Store()->CopyDevice(pick->first, &copy) || Text(copy.Name, 64) != pick->second.name) {
                    fail("read " + QString::number(pick->first));
                    continue;
                }
                // The expected port is changed together with the copy; from 20000 upward it can be
                // told from a port set at the add.
                copy.Port = pick->second.port = 20000 + i;
                if (!Store()->EditDevice(&copy))
                    fail("edit " + QString::number(pick->first));
                if (!Store()->FindDeviceByName(QString::fromLatin1(e.name)))
                    fail("find " + QString::fromLatin1(e.name));

                // Hold someone else's device a moment, as the login worker does.
                if (Kalvo_DeviceInfo* held = Store()->AcquireDevice(lastId.load()))
                    held->Release();
                // Only adds another reader to the mix; the count may be anything at this moment.
                Store()->GetDeviceCount();

                // About one pass in three removes a device, so the table grows overall and
                // removals still mix with the other calls.
                if (random.bounded(3) == 0) {
                    auto gone = std::next(mine.begin(), random.bounded(int(mine.size())));
                    Store()->RemoveDevice(gone->first);
                    mine.erase(gone);
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QVERIFY2(failures.load() == 0, qPrintable(firstFailure));

    // Called twice, on the records in memory and again after a reload from the file. A failed
    // check returns from the lambda alone, so the case tests for failure itself after the first
    // call.
    auto verify = [&] {
        int total = 0;
        for (const auto& mine : kept) {
            total += int(mine.size());
            for (const auto& [id, e] : mine) {
                const std::optional<Kalvo_DeviceInfo> d = Stored(id);
                QVERIFY2(d, qPrintable(QString("device %1 lost").arg(id)));
                QCOMPARE(Text(d->Name, 64), e.name);
                QCOMPARE(Text(d->Password, 64), e.password);
                QCOMPARE(d->Port, e.port);
            }
        }
        // Equal totals rule out leftovers, such as a removed device that came back.
        QCOMPARE(Store()->GetDeviceCount(), total);
        // Guards against passing with next to nothing stored.
        QVERIFY(total > kThreads);
    };
    verify();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Rows().size(), Store()->GetDeviceCount());
    Reopen();
    QVERIFY(Store()->LoadAllDevices());
    verify();
}

void TestCDeviceInfoManager::noPasswordInClear()
{
    CCaseHome home("erin");
    home.LogIn();
    const QList<QByteArray> passwords = {"Quartz-Lantern-8841", "short7", Password(63, 'z')};
    int n = 0;
    // Each password goes through an insert and an update, so both ways into the file are covered.
    for (const QByteArray& p : passwords) {
        Kalvo_DeviceInfo d = Device("cam " + QByteArray::number(n++), p);
        QVERIFY(Store()->AddDevice(&d));
        SetText(d.Name, 64, "edited " + QByteArray::number(n));
        QVERIFY(Store()->EditDevice(&d));
    }
    QVERIFY(Store()->LoadAllDevices());
    // The export goes into the same home, so the search below takes in the copies as well as the
    // database and its log.
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), 0);
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), 0);
    // A marker: once it can be read in the log, the lines logged before it have had their chance
    // to arrive, and the search doesn't come too early.
    CWriteLogThread::GetInstance()->AppendLog("end of erin's case");
    QTRY_VERIFY(LogText().contains("end of erin's case"));
    for (const QByteArray& p : passwords) {
        QCOMPARE(FilesHolding(home.Path(), p), QStringList());
        QCOMPARE(FilesHolding(m_suite.path(), p), QStringList());  // the error log
    }
}

// The restart case starts a child process from a threaded test; the race detector
// must let that child run.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}

int main(int argc, char** argv)
{
    // Created before the helper modes too, as Qt's SQL drivers need an application object.
    QCoreApplication app(argc, argv);
    // The helper modes are recognised before qExec(), which would reject their arguments as
    // unknown options.
    if (argc == 4 && qstrcmp(argv[1], "--dump-devices") == 0)
        return DumpDevices(argv[2], argv[3]);
    // Comes back only if a call to the store failed, with exit code 1; normally the parent kills
    // the process.
    if (argc == 4 && qstrcmp(argv[1], "--write-devices") == 0)
        return WriteDevices(argv[2], argv[3]);
    TestCDeviceInfoManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cdeviceinfomanager.moc"
