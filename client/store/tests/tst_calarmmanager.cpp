/*
 * Checks the alarm settings store against real SQLite files in temporary folders. init() gives
 * each case a new home folder and reopens the one CAlarmManager instance there, so the cases share
 * the object but not their rows. A case writes through the manager, or with plain SQL through
 * Probe(), and reads back either by loading into a Table or by querying the file over the probe's
 * own connection. The last case starts this same executable with --dump, to compare what a new
 * process loads with what this one does.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "calarmmanager.h"
#include "appfolder.h"
#include "ceventsink.h"
#include "csqlitestore.h"
#include "cwritelogthread.h"

namespace {
// Compared character for character with the text SQLite keeps in sqlite_master, so even a changed
// blank in either copy fails createsTableAndKeepsRows().
const char kAlarmSchema[] =
    "CREATE TABLE Alarm (ID INTEGER PRIMARY KEY AUTOINCREMENT,DevID INTEGER NOT NULL,Channel INTEGER NOT NULL,Type "
    "INTEGER NOT NULL,Enable INTEGER NOT NULL,Sound INTEGER NOT NULL,SoundFile VARCHAR(256) NOT NULL,MaxWnd INTEGER "
    "NOT NULL)";

// Stands in for the alarm-settings table: records by key, created with their defaults.
struct Table
{
    // Handed to the loader by Load(). The callback from RecordFor() does not take it, so the map
    // is guarded during a load just as far as the loader holds this lock.
    QMutex lock;
    std::map<int32_t, std::unique_ptr<AlarmChannelSettings>> records;
    // Counts records made by the callback, not rows read: seven rows of one channel add 1, and a
    // record a case put in beforehand adds 0.
    int created = 0;

    // The callback captures this, so the Table has to outlive each use of it. It touches the map
    // without locking and relies on its caller for that; loadHoldsTableLockAfterSelect() checks
    // that the loader does its part.
    CAlarmManager::RecordFor RecordFor()
    {
        return [this](int32_t key, int32_t devId, int32_t channel) {
            // operator[] leaves a null slot for a key not seen before, which is filled just below.
            // A known key gets its existing record back untouched, so the later rows of a channel
            // add to what the earlier ones set.
            auto& slot = records[key];
            if (!slot) {
                slot = std::make_unique<AlarmChannelSettings>();
                slot->DevID = devId;
                slot->Channel = channel;
                ++created;
            }
            return slot.get();
        };
    }
    bool Load() { return CAlarmManager::GetInstance()->LoadAllAlarmSettings(&lock, RecordFor()); }
    // Looks up by the manager's own key and not by the two fields, so different pairs with an
    // equal key find the same record. Null means that no row created one.
    const AlarmChannelSettings* At(int32_t dev, int32_t channel) const
    {
        const auto it = records.find(CAlarmManager::Key(dev, channel));
        return it == records.end() ? nullptr : it->second.get();
    }
};

// Gives the kinds differing patterns so that swapped kinds or columns show up in a comparison: for
// kinds 0 to 6, Enable is 0 1 0 1 0 1 0, Sound is 1 0 0 1 0 0 1, and MaxWnd is set for kind 6
// alone. The path carries the kind's number too.
AlarmChannelSettings Settings(int dev, int channel)
{
    AlarmChannelSettings s;
    s.DevID = dev;
    s.Channel = channel;
    for (int k = 0; k < AlarmChannelSettings::kKinds; ++k) {
        s.Entries[k].Enable = k % 2;
        s.Entries[k].Sound = k % 3 == 0;
        s.Entries[k].MaxWnd = k == 6;
        s.Entries[k].SoundFile = "/sounds/kind" + std::to_string(k) + ".wav";
    }
    return s;
}

QByteArray Digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Every stored setting, as text: what a fresh process must read back alike.
QByteArray Dump()
{
    // A failed load yields a line of its own instead of an empty text, so it can't pass for a
    // store without rows.
    Table table;
    if (!table.Load())
        return "load failed\n";
    QByteArray out;
    // The map walks in key order, which makes the text independent of the order in which the
    // channels were added.
    for (const auto& [key, r] : table.records) {
        out += QByteArray::number(key) + " " + QByteArray::number(r->DevID) + " " + QByteArray::number(r->Channel);
        // The path is filled in by the last arg() call: a percent sign and digit inside it can
        // then not be taken for a place still to be filled.
        for (const auto& e : r->Entries)
            out += QStringLiteral(" [%1 %2 %3 %4 %5]")
                       .arg(e.Type)
                       .arg(e.Enable)
                       .arg(e.Sound)
                       .arg(e.MaxWnd)
                       .arg(QString::fromStdString(e.SoundFile))
                       .toUtf8();
        out += "\n";
    }
    return out;
}

// Reset by init() before each case, so a case compares it with the failures of its own run.
int g_failures = 0;
// Counts an event when its type is 7, its code is 0 and v4 points to a text that is not empty. v4
// is read as a character pointer, hence the null test before it is followed.
int RecordFailure(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t v4, intptr_t, intptr_t, void*)
{
    if (type == 7 && code == 0 && v4 && *reinterpret_cast<const char*>(v4))
        ++g_failures;
    return 0;
}
}  // namespace

// Qt Test runs initTestCase() once and init() before each case and each data row. The slots run in
// the order declared here, and one ending in _data supplies the rows for the slot of the same
// name.
class TestCAlarmManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void createsTableAndKeepsRows();
    void addUpdateLoadRoundTrip();
    void flagsReadAsBooleans_data();
    void flagsReadAsBooleans();
    void partialAndStrayRows();
    void keysOfDifferentChannelsMeet();
    void textsAreBound();
    void badRecordsAreRefused();
    void loadHoldsTableLockAfterSelect();
    void corruptFileIsKept();
    void concurrentChannels();
    void freshProcessReadsTheSame();

private:
    QString Folder() const { return m_home->path(); }
    // Opens a new connection to this case's database file and drops the one before, so a reference
    // returned earlier is dead after the next call. init() drops the probe as well.
    CSqliteStore& Probe()
    {
        m_probe = std::make_unique<CSqliteStore>("alarmSetting");
        m_probe->Open(Folder(), {});
        return *m_probe;
    }
    // Reads the whole log again at each call and returns false if it can't be opened. Callers poll
    // it with QTRY_VERIFY, since a line may reach the file after the call that logged it has
    // returned.
    bool LogHas(const QString& text) const
    {
        QFile f(CWriteLogThread::GetInstance()->FileName());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    }

    std::unique_ptr<QTemporaryDir> m_logHome;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<CSqliteStore> m_probe;
};

// The log is first reached while TORVIK_HOME names m_logHome; init() then points the variable at a
// new folder for each case. m_logHome therefore has to live as long as the whole run, unlike
// m_home.
void TestCAlarmManager::initTestCase()
{
    m_logHome = std::make_unique<QTemporaryDir>();
    qputenv("TORVIK_HOME", m_logHome->path().toUtf8());
    CWriteLogThread::GetInstance();
    CEventSink::SetCallback(RecordFailure, nullptr);
}

void TestCAlarmManager::init()
{
    // The probe's connection is closed first, because replacing m_home deletes the old folder
    // together with the database file in it.
    m_probe.reset();
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("TORVIK_HOME", m_home->path().toUtf8());
    g_failures = 0;
    // Has to follow qputenv(), as ApplicationFolder() is asked for the folder only now. This also
    // brings the manager back to a working file after corruptFileIsKept() has left it without one.
    QVERIFY(CAlarmManager::GetInstance()->Reopen(torvik::ApplicationFolder()));
}

void TestCAlarmManager::createsTableAndKeepsRows()
{
    QString sql;
    Probe().Run("SELECT sql FROM sqlite_master WHERE name = 'Alarm'", {},
                [&](const QSqlQuery& q) { sql = q.value(0).toString(); });
    QCOMPARE(sql, QString(kAlarmSchema));

    const AlarmChannelSettings s = Settings(1, 2);
    QVERIFY(CAlarmManager::GetInstance()->AddAlarmSettings(&s));
    QVERIFY(CAlarmManager::GetInstance()->Reopen(torvik::ApplicationFolder()));  // an existing file keeps its rows
    int rows = 0;
    Probe().Run("SELECT count(*) FROM Alarm", {}, [&](const QSqlQuery& q) { rows = q.value(0).toInt(); });
    // One row per alarm kind: adding a channel wrote seven, and the reopen neither dropped nor
    // doubled them.
    QCOMPARE(rows, 7);
}

void TestCAlarmManager::addUpdateLoadRoundTrip()
{
    CAlarmManager* store = CAlarmManager::GetInstance();
    AlarmChannelSettings fresh;  // as the table creates it: the defaults
    fresh.DevID = 5;
    fresh.Channel = 3;
    QVERIFY(store->AddAlarmSettings(&fresh));
    QList<QVariantList> rows;
    Probe().Run("SELECT * FROM Alarm ORDER BY ID", {}, [&](const QSqlQuery& q) {
        QVariantList row;
        for (int i = 0; i < 8; ++i)
            row << q.value(i);
        rows << row;
    });
    QCOMPARE(rows.size(), 7);
    // The values follow the column order of kAlarmSchema. For kind 2 the row is ID 3, DevID 5,
    // Channel 3, Type 2, Enable 0, Sound 1, an empty path and MaxWnd 0: a default entry is
    // disabled but has its sound on.
    for (int k = 0; k < 7; ++k)
        QCOMPARE(rows[k], (QVariantList{k + 1, 5, 3, k, 0, 1, QString(""), 0}));

    const AlarmChannelSettings changed = Settings(5, 3);
    QVERIFY(store->UpdateAlarmSettings(&changed));
    Table table;
    QVERIFY(table.Load());
    // Still one record: the update changed the channel's rows in place.
    QCOMPARE(table.records.size(), size_t(1));
    const AlarmChannelSettings* r = table.At(5, 3);
    QVERIFY(r);
    QCOMPARE(r->DevID, 5);
    QCOMPARE(r->Channel, 3);
    for (int k = 0; k < 7; ++k) {
        QCOMPARE(r->Entries[k].Type, k);
        QCOMPARE(r->Entries[k].Enable, changed.Entries[k].Enable);
        QCOMPARE(r->Entries[k].Sound, changed.Entries[k].Sound);
        QCOMPARE(r->Entries[k].MaxWnd, changed.Entries[k].MaxWnd);
        QCOMPARE(r->Entries[k].SoundFile, changed.Entries[k].SoundFile);
    }

    // Updating a channel without rows creates none.
    const AlarmChannelSettings other = Settings(6, 0);
    // No row matches, and that still counts as success; a true result does not prove that anything
    // was stored.
    QVERIFY(store->UpdateAlarmSettings(&other));
    Table again;
    QVERIFY(again.Load());
    QCOMPARE(again.records.size(), size_t(1));
}

void TestCAlarmManager::flagsReadAsBooleans_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("loaded");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("5") << 5 << 1;
    QTest::newRow("255") << 255 << 1;
}

void TestCAlarmManager::flagsReadAsBooleans()
{
    QFETCH(int, stored);
    QFETCH(int, loaded);
    AlarmChannelSettings s;
    // Channel keeps its default, which must be 0 for the lookup At(1, 0) below to find the record.
    s.DevID = 1;
    for (auto& e : s.Entries)
        e.Enable = e.Sound = e.MaxWnd = uint8_t(stored);
    QVERIFY(CAlarmManager::GetInstance()->AddAlarmSettings(&s));
    // Outside the range of a byte, so a query that returns no row can't be mistaken for a stored
    // value.
    int raw = -1;
    // The file keeps the byte as given, 255 for instance, and it is the load that turns a value
    // other than 0 into 1.
    Probe().Run("SELECT MaxWnd FROM Alarm WHERE Type = 6", {}, [&](const QSqlQuery& q) { raw = q.value(0).toInt(); });
    QCOMPARE(raw, stored);  // the byte's decimal value
    Table table;
    QVERIFY(table.Load());
    for (const auto& e : table.At(1, 0)->Entries) {
        QCOMPARE(int(e.Enable), loaded);
        QCOMPARE(int(e.Sound), loaded);
        QCOMPARE(int(e.MaxWnd), loaded);
    }
}

void TestCAlarmManager::partialAndStrayRows()
{
    CSqliteStore& db = Probe();
    // Plain SQL, because AddAlarmSettings() writes a channel's seven kinds together and can't
    // leave gaps, repeat a kind or store one out of range.
    const QString insert = "INSERT INTO Alarm (DevID,Channel,Type,Enable,Sound,SoundFile,MaxWnd) VALUES (?,?,?,?,?,?,?)";
    QVERIFY(db.Run(insert, {2, 1, 0, 1, 0, "/a.wav", 1}));
    QVERIFY(db.Run(insert, {2, 1, 2, 1, 0, "/c.wav", 0}));
    QVERIFY(db.Run(insert, {2, 1, 2, 0, 1, "/c2.wav", 1}));  // a later row overwrites
    QVERIFY(db.Run(insert, {3, 0, 7, 1, 1, "/x.wav", 1}));   // kinds out of range
    QVERIFY(db.Run(insert, {3, 0, -1, 1, 1, "/x.wav", 1}));

    Table table;
    table.records[CAlarmManager::Key(2, 1)] = std::make_unique<AlarmChannelSettings>();
    table.records[CAlarmManager::Key(2, 1)]->Entries[4].SoundFile = "kept";  // no row for kind 4
    QVERIFY(table.Load());
    // The record for device 2 was there before the load, so it isn't counted. The two rows of
    // device 3 share one key and create one record between them.
    QCOMPARE(table.created, 1);

    const AlarmChannelSettings* r = table.At(2, 1);
    QCOMPARE(int(r->Entries[0].Enable), 1);
    QCOMPARE(int(r->Entries[0].Sound), 0);
    QCOMPARE(r->Entries[0].SoundFile, std::string("/a.wav"));
    QCOMPARE(int(r->Entries[2].Enable), 0);
    QCOMPARE(int(r->Entries[2].Sound), 1);
    QCOMPARE(r->Entries[2].SoundFile, std::string("/c2.wav"));
    QCOMPARE(int(r->Entries[1].Sound), 1);  // default
    QCOMPARE(r->Entries[4].SoundFile, std::string("kept"));

    const AlarmChannelSettings* stray = table.At(3, 0);
    QVERIFY(stray);  // created with its defaults, no entry changed
    QCOMPARE(stray->DevID, 3);
    for (int k = 0; k < 7; ++k) {
        QCOMPARE(stray->Entries[k].Type, k);
        QCOMPARE(int(stray->Entries[k].Enable), 0);
        QCOMPARE(int(stray->Entries[k].Sound), 1);
        QVERIFY(stray->Entries[k].SoundFile.empty());
    }
}

void TestCAlarmManager::keysOfDifferentChannelsMeet()
{
    QCOMPARE(CAlarmManager::Key(3, 105), 405);
    QCOMPARE(CAlarmManager::Key(4, 5), 405);
    // The product wraps in 32 bits and must do so unsigned, as signed overflow is undefined.
    // 2147483647 * 100 leaves 2^32 - 100, adding 99 gives 2^32 - 1, and as int32_t the key is -1.
    QCOMPARE(CAlarmManager::Key(0x7fffffff, 99), int32_t(uint32_t(0x7fffffff) * 100u + 99u));
    CAlarmManager* store = CAlarmManager::GetInstance();
    AlarmChannelSettings a = Settings(3, 105);
    AlarmChannelSettings b = Settings(4, 5);
    b.Entries[0].SoundFile = "/b.wav";
    QVERIFY(store->AddAlarmSettings(&a));
    QVERIFY(store->AddAlarmSettings(&b));
    Table table;
    QVERIFY(table.Load());
    // Fourteen rows were stored, but 3 * 100 + 105 and 4 * 100 + 5 are both 405, so they load into
    // a single record.
    QCOMPARE(table.records.size(), size_t(1));
    QCOMPARE(table.At(4, 5)->Entries[0].SoundFile, std::string("/b.wav"));  // rows in id order, the later wins
}

void TestCAlarmManager::textsAreBound()
{
    CAlarmManager* store = CAlarmManager::GetInstance();
    AlarmChannelSettings s = Settings(8, 1);
    // Pasted into the statement's text, the quotes would end the literal early. The path has to
    // come back unchanged and the table has to survive.
    s.Entries[0].SoundFile = "/it's \"loud\"'); DROP TABLE Alarm; --.wav";
    s.Entries[1].SoundFile = std::string(5000, 'w');  // the declared length is not enforced
    // Characters of two, three and four UTF-8 bytes.
    s.Entries[2].SoundFile = "/klänge/ä€😀.wav";
    QVERIFY(store->AddAlarmSettings(&s));
    Table table;
    QVERIFY(table.Load());
    for (int k = 0; k < 3; ++k)
        QCOMPARE(table.At(8, 1)->Entries[k].SoundFile, s.Entries[k].SoundFile);
}

void TestCAlarmManager::badRecordsAreRefused()
{
    CAlarmManager* store = CAlarmManager::GetInstance();
    QVERIFY(!store->AddAlarmSettings(nullptr));
    QVERIFY(!store->UpdateAlarmSettings(nullptr));
    // With neither a lock nor a callback the load still succeeds; the table has no rows at this
    // point, since both calls above were refused.
    QVERIFY(store->LoadAllAlarmSettings(nullptr, {}));

    // A sound file that is not UTF-8 would read back as another path: that row is
    // refused and logged, the other six are stored.
    AlarmChannelSettings s = Settings(9, 0);
    s.Entries[3].SoundFile = "/snd/\xff\xfe.wav";
    // The result is false although six rows were stored, so a failed add does not mean an
    // unchanged table.
    QVERIFY(!store->AddAlarmSettings(&s));
    QTRY_VERIFY(LogHas("alarm settings of device 9 channel 0 kind 3 not stored, the sound file path is not UTF-8"));
    Table table;
    QVERIFY(table.Load());
    const AlarmChannelSettings* r = table.At(9, 0);
    QCOMPARE(r->Entries[2].SoundFile, s.Entries[2].SoundFile);
    QVERIFY(r->Entries[3].SoundFile.empty());
    QVERIFY(!store->UpdateAlarmSettings(&s));
}

void TestCAlarmManager::loadHoldsTableLockAfterSelect()
{
    const AlarmChannelSettings s = Settings(1, 1);
    QVERIFY(CAlarmManager::GetInstance()->AddAlarmSettings(&s));
    Table table;
    // Cleared from inside the load if the callback ever finds the lock free.
    bool held = true;
    auto recordFor = table.RecordFor();
    QVERIFY(CAlarmManager::GetInstance()->LoadAllAlarmSettings(&table.lock, [&](int32_t key, int32_t d, int32_t c) {
        // The mutex is not recursive, so tryLock() fails here exactly when the load holds it, even
        // on the same thread. If it does succeed it is undone at once, or the load could block on
        // a lock taken here.
        if (table.lock.tryLock()) {
            held = false;
            table.lock.unlock();
        }
        return recordFor(key, d, c);
    }));
    QVERIFY(held);
    // The load must also give the lock back, or this would fail.
    QVERIFY(table.lock.tryLock());
    table.lock.unlock();
}

void TestCAlarmManager::corruptFileIsKept()
{
    CAlarmManager* store = CAlarmManager::GetInstance();
    QTemporaryDir other;
    const QString file = other.filePath("alarmSetting.db");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A fixed pattern, the same in each run. It begins with the bytes 0 and 60 (40503 >> 7 is
        // 316, whose low byte is 60), which is not how an SQLite file starts.
        QByteArray noise(4096, 0);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 40503u) >> 7);
        f.write(noise);
    }
    // Taken after the block above has closed the file, so that the bytes are on disk, and before
    // the store gets to see them.
    const QByteArray before = Digest(file);
    qputenv("TORVIK_HOME", other.path().toUtf8());
    QVERIFY(!store->Reopen(torvik::ApplicationFolder()));
    QCOMPARE(g_failures, 1);
    QTRY_VERIFY(LogHas("database alarmSetting open failed, last error = "));

    const AlarmChannelSettings s = Settings(1, 1);
    QVERIFY(!store->AddAlarmSettings(&s));
    QVERIFY(!store->UpdateAlarmSettings(&s));
    Table table;
    QVERIFY(!table.Load());
    QCOMPARE(table.created, 0);
    // Neither the failed open nor the refused calls since may have touched the file: what is left
    // in it stays available for a repair.
    QCOMPARE(Digest(file), before);
}

void TestCAlarmManager::concurrentChannels()
{
    CAlarmManager* store = CAlarmManager::GetInstance();
    std::vector<std::thread> threads;
    // The threads count instead of using QVERIFY, which would merely return from the lambda and
    // leave the case running.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int c = 0; c < 10; ++c) {
                AlarmChannelSettings s = Settings(t + 1, c);
                if (!store->AddAlarmSettings(&s))
                    ++failures;
                s.Entries[0].SoundFile = "/t" + std::to_string(t) + "c" + std::to_string(c);
                if (!store->UpdateAlarmSettings(&s))
                    ++failures;
            }
        });
    }
    Table table;
    for (int i = 0; i < 5; ++i)
        QVERIFY(table.Load());  // alongside the writers
    for (auto& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
    Table done;
    QVERIFY(done.Load());
    // Four devices with ten channels each, and no two share a key: 100 to 109, 200 to 209 and so
    // on.
    QCOMPARE(done.records.size(), size_t(40));
    // Device 3 is written by the thread with t = 2, and the path is the one its update set after
    // the add.
    QCOMPARE(done.At(3, 7)->Entries[0].SoundFile, std::string("/t2c7"));
}

void TestCAlarmManager::freshProcessReadsTheSame()
{
    CAlarmManager* store = CAlarmManager::GetInstance();
    for (const auto& s : {Settings(1, 0), Settings(1, 1), Settings(-4, 2)})
        QVERIFY(store->AddAlarmSettings(&s));
    AlarmChannelSettings changed = Settings(1, 1);
    changed.Entries[5].SoundFile = "/q'uote.wav";
    // Stored as 9 but loaded as 1, in this process and the child alike.
    changed.Entries[5].Enable = 9;
    QVERIFY(store->UpdateAlarmSettings(&changed));
    const QByteArray here = Dump();
    // Three channels, one line each. A failed load would give a single line.
    QCOMPARE(here.count('\n'), 3);
    QVERIFY(here.contains("/q'uote.wav"));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TORVIK_HOME", Folder());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--dump"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), here);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // This mode doesn't call Reopen(): the first GetInstance() of the new process has to open the
    // file under TORVIK_HOME by itself, as a program start would.
    if (argc == 2 && QByteArray(argv[1]) == "--dump") {
        const QByteArray dump = Dump();
        fwrite(dump.constData(), 1, size_t(dump.size()), stdout);
        return 0;
    }
    TestCAlarmManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_calarmmanager.moc"
