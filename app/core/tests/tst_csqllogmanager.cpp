/*
 * Checks the log manager against real SQLite files: records go in through addLog and the writer
 * thread, and come back as signals of page queries and exports. Most tests follow one path: Write
 * fills the file and destroys its manager, which drains the queue; then a new manager queries it,
 * or a Peek reads the tables through a connection of its own. Query and Export gather the signals
 * into a Page that the tests compare. Each test gets a fresh home folder, so ids start at 1 and no
 * test depends on another. The last tests check which folder an account name leads to.
 */
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "../../../platform/base/tests/consolecapture.h"
#include "csqllogmanager.h"
#include "userdatafolder.h"

namespace {

// Local time of the tests is UTC (initTestCase), so that whole days have no gaps.
QDateTime Base()
{
    return QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8));
}

// Gives the same form as the stored time column, such as 2024-03-05T06:07:08, so that the pruning
// test can compare it with min(time) as text.
QString TimeTextOf(const QDateTime& t)
{
    return t.toString(Qt::ISODate);
}

// Builds a record with fixed device, channel and status, so that tests name just what they vary.
// DeviceName stays empty from the memset.
Kalvo_LogInfo Record(int logType, int subType, const QDateTime& time, const QByteArray& info = "op")
{
    Kalvo_LogInfo r;
    std::memset(&r, 0, sizeof r);
    r.LogType = logType;
    r.SubLogType = subType;
    r.Year = time.date().year();
    r.Month = time.date().month();
    r.Day = time.date().day();
    r.Hour = time.time().hour();
    r.Minute = time.time().minute();
    r.Second = time.time().second();
    r.DeviceID = 7;
    r.ChannelID = 2;
    r.ID = -1;
    // Copies at most one byte less than the field holds. The memset before it has left a zero
    // there, so the text is ended even when it is cut.
    std::memcpy(r.Info, info.constData(), std::min<std::size_t>(std::size_t(info.size()), sizeof r.Info - 1));
    r.Status = 1;
    return r;
}

// A connection of the test's own to look at the file.
class Peek
{
public:
    // Qt keeps its database connections in one table by name. The running number gives each Peek
    // its own entry, so a new one does not replace another that is still open.
    explicit Peek(const QString& file) : m_name(QStringLiteral("peek_%1").arg(++s_serial))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(file);
        db.open();
    }
    // Qt wants no QSqlDatabase or query to be alive when a connection is removed. That is why the
    // class stores the name and not the connection, and each function uses short lived objects.
    ~Peek() { QSqlDatabase::removeDatabase(m_name); }

    // A failing statement prints a warning and gives an empty list, so a caller sees it as missing
    // rows.
    QList<QVariantList> Rows(const QString& sql) const
    {
        QList<QVariantList> rows;
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(sql)) {
            qWarning() << sql << q.lastError().text();
            return rows;
        }
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }
    // Returns the first column of the first row. Without rows the result is an invalid QVariant,
    // which toInt() reads as 0.
    QVariant One(const QString& sql) const
    {
        const auto rows = Rows(sql);
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    bool Exec(const QString& sql) const { return QSqlQuery(QSqlDatabase::database(m_name)).exec(sql); }

private:
    static inline int s_serial = 0;
    const QString m_name;
};

// What one query handed out.
struct Page
{
    QList<int> ids;
    QList<QByteArray> infos;
    QList<int> subTypes;
    // The running number sent with each exported row, which is not the same as the row's id.
    QList<int> numbers;
    // Counts the end signals, since a query must end exactly once. The fields below start at -1
    // because 0 is a value that a query can really report.
    int ends = 0;
    int index = -1;
    int count = -1;
    int firstId = -1;
    int lastId = -1;
    int creates = 0;
    int closes = 0;
};

// Runs one search and returns all it sent. Table 0 holds operations and 1 alarms; direction 0 asks
// for the first page, 2 for the next and 1 for the one before. The place is remembered in the
// manager, so paging needs the same manager in every call.
Page Query(CSqlLogManager& m, int table, int subType, int direction, const QDateTime& from = Base().addYears(-1),
           const QDateTime& to = Base().addYears(1), int pageSize = 128)
{
    Page p;
    // Ties the connections to this call: when guard goes at the return, later signals of the
    // manager no longer reach the local page. The signals come on the calling thread, so the page
    // is complete once queryLogInfo returns.
    QObject guard;
    QObject::connect(&m, &CSqlLogManager::queryLogInfoResult, &guard, [&p](Kalvo_LogInfo r) {
        p.ids << r.ID;
        p.infos << QByteArray(r.Info);
        p.subTypes << r.SubLogType;
    });
    QObject::connect(&m, &CSqlLogManager::getQueryLogInfoNumResult, &guard, [&p](int i, int c, int f, int l) {
        ++p.ends;
        p.index = i;
        p.count = c;
        p.firstId = f;
        p.lastId = l;
    });
    m.queryLogInfo(pageSize, from, to, table, subType, 0, direction);
    return p;
}

// Works like Query for the export signals. Here infos holds the device names, not the Info text.
Page Export(CSqlLogManager& m, int table, int subType, const QDateTime& from = Base().addYears(-1),
            const QDateTime& to = Base().addYears(1))
{
    Page p;
    QObject guard;
    QObject::connect(&m, &CSqlLogManager::emitCreateExcel, &guard, [&p] { ++p.creates; });
    QObject::connect(&m, &CSqlLogManager::emitCloseExcel, &guard, [&p] { ++p.closes; });
    QObject::connect(&m, &CSqlLogManager::emitGetBackupLogInfo, &guard, [&p](Kalvo_LogInfo r, int n) {
        p.ids << r.ID;
        p.numbers << n;
        p.infos << QByteArray(r.DeviceName);
    });
    m.queryBackupLogInfo(from, to, table, subType, 0);
    return p;
}

// Both ends are included; a last below first gives an empty list.
QList<int> Span(int first, int last)
{
    QList<int> ids;
    for (int i = first; i <= last; ++i)
        ids << i;
    return ids;
}

}  // namespace

class TestCSqlLogManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void schemaAndStoredRowsAreAsGiven();
    void recordsQueuedBeforeTheDatabaseIsOpenAreKept();
    void oneFailedInsertDoesNotStopTheWriter();
    void databaseThatCannotBeOpenedRefusesRecords_data();
    void databaseThatCannotBeOpenedRefusesRecords();
    void infoIsWrittenWholeAndReadBackCut();
    void pagesForwardAndBack();
    void emptySearches();
    void subTypeBoxOfEachTable();
    void timeBoundsAreInclusive();
    void pageIndexStaysInRange();
    void exportHandsOutEveryMatchingRow();
    void pruningKeepsTheSavingDays();
    void fourWritersWhileQueriesPage();
    void databaseFileOfTheLoggedInAccount();
    void accountFolders_data();
    void accountFolders();

private:
    // The same path that the account admin of type 0 gets under TORVIK_HOME. The folder does not
    // exist at first, and creating it is left to the manager.
    QString File() const { return m_home->filePath("data/users/admin/logs.db"); }
    void Write(const QList<Kalvo_LogInfo>& records);
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCSqlLogManager::initTestCase()
{
    // Set before any time is built. tzset makes the C library read the changed variable.
    qputenv("TZ", "UTC");
    tzset();
}

void TestCSqlLogManager::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // Points the program's data folder at the temporary one, which accountFolders depends on.
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
}

void TestCSqlLogManager::cleanup()
{
    // Done here and not at the end of a test, because a failed check leaves the test early and its
    // logging rules would spill into the next one.
    QLoggingCategory::setFilterRules(QString());
    qunsetenv("TORVIK_HOME");
    m_home.reset();
}

// A return of 1 from addLog means accepted, not stored. The rows are certain to be in the file
// once this function has returned.
void TestCSqlLogManager::Write(const QList<Kalvo_LogInfo>& records)
{
    CSqlLogManager m(File());
    m.start();
    for (const Kalvo_LogInfo& r : records)
        QCOMPARE(m.addLog(r), 1);
}  // the destructor writes what is queued

void TestCSqlLogManager::schemaAndStoredRowsAreAsGiven()
{
    // The log type chooses the table: 0 goes to the operations, 1 to the alarms.
    Write({Record(0, 3, Base(), "login"), Record(1, 2, Base().addSecs(1), "ignored")});
    Peek peek(File());
    // The name pattern leaves out the table that SQLite adds for AUTOINCREMENT, and the order puts
    // alarmLogInfo first.
    const auto tables = peek.Rows("SELECT name, sql FROM sqlite_master WHERE type='table' AND name LIKE '%LogInfo'"
                                  " ORDER BY name");
    QCOMPARE(tables.size(), 2);
    // SQLite keeps the statement as given, with only its first two words in capitals.
    QCOMPARE(tables[0][1].toString(),
             QString("CREATE TABLE alarmLogInfo(id INTEGER primary key AUTOINCREMENT, time DateTime,DeviceID int,"
                     "ChannelID int,LogType int,SubLogType int, DeviceName varchar(64),Info varchar(256),Status int)"));
    QCOMPARE(tables[1][1].toString(),
             QString("CREATE TABLE operateLogInfo(id INTEGER primary key AUTOINCREMENT,time DateTime,DeviceID int,"
                     "ChannelID int,LogType int,SubLogType int, DeviceName varchar(64),Info varchar(256),Status int)"));

    const auto op = peek.Rows("SELECT id, time, DeviceID, ChannelID, LogType, SubLogType, DeviceName IS NULL, Info,"
                              " Status FROM operateLogInfo");
    QCOMPARE(op.size(), 1);
    QCOMPARE(op[0], (QVariantList{1, "2024-03-05T06:07:08", 7, 2, 0, 3, 1, "login", 1}));
    const auto alarm = peek.Rows("SELECT id, time, LogType, SubLogType, DeviceName IS NULL, Info FROM alarmLogInfo");
    QCOMPARE(alarm.size(), 1);
    // Each table counts its own ids, so this row has id 1 too. The text "ignored" is not stored
    // for an alarm, and an empty device name goes in as NULL.
    QCOMPARE(alarm[0], (QVariantList{1, "2024-03-05T06:07:09", 1, 2, 1, ""}));

    // Opening again keeps the tables and their rows.
    Write({Record(0, 1, Base(), "again")});
    QCOMPARE(peek.One("SELECT count(*) FROM operateLogInfo").toInt(), 2);
}

void TestCSqlLogManager::recordsQueuedBeforeTheDatabaseIsOpenAreKept()
{
    {
        // The writer has not been started, so these records can only wait in the queue. They must
        // come before "late" in the file, which the order by id shows.
        CSqlLogManager m(File());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(m.addLog(Record(0, 0, Base(), "early " + QByteArray::number(i))), 1);
        m.start();
        QCOMPARE(m.addLog(Record(0, 0, Base(), "late")), 1);
    }
    Peek peek(File());
    const auto rows = peek.Rows("SELECT Info FROM operateLogInfo ORDER BY id");
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows.first().first().toString(), QString("early 0"));
    QCOMPARE(rows.last().first().toString(), QString("late"));
}

void TestCSqlLogManager::oneFailedInsertDoesNotStopTheWriter()
{
    // Writes no records, but creates the file and its tables, which the trigger needs.
    Write({});
    {
        Peek peek(File());
        // Refuses rows with status 99 in the operation table and lets all others pass, so one
        // insert fails between two that work.
        QVERIFY(peek.Exec("CREATE TRIGGER refuse BEFORE INSERT ON operateLogInfo WHEN NEW.Status = 99 "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    Kalvo_LogInfo bad = Record(0, 0, Base(), "bad");
    bad.Status = 99;
    QLoggingCategory::setFilterRules(QStringLiteral("torvik.trace.debug=true"));
    // The one refused record brings two such messages. Qt Test fails the test if an expected
    // message does not appear, so both lines are checks as well. They need the trace category that
    // was turned on above.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("insert failed"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("insert failed"));
    Write({Record(0, 0, Base(), "before"), bad, Record(0, 0, Base(), "after"), Record(1, 0, Base(), "alarm")});

    Peek peek(File());
    // The refused record is missing, and both the record after it and the alarm arrived: the
    // writer went on with its queue.
    const auto rows = peek.Rows("SELECT Info FROM operateLogInfo ORDER BY id");
    QCOMPARE(rows, (QList<QVariantList>{{"before"}, {"after"}}));
    QCOMPARE(peek.One("SELECT count(*) FROM alarmLogInfo").toInt(), 1);
}

void TestCSqlLogManager::databaseThatCannotBeOpenedRefusesRecords_data()
{
    QTest::addColumn<QString>("rules");
    QTest::newRow("trace off: a quiet console") << QString();
    QTest::newRow("trace turned on") << QStringLiteral("torvik.trace.debug=true");
}

void TestCSqlLogManager::databaseThatCannotBeOpenedRefusesRecords()
{
    QFETCH(QString, rules);
    QDir().mkpath(QFileInfo(File()).absolutePath());
    {
        // The file has no SQLite header, so it can be opened as a file but not used as a database.
        QFile f(File());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    QLoggingCategory::setFilterRules(rules);
    CConsoleCapture console;
    {
        // The inner block ends the manager, and with it the writer thread, before the console is
        // read, so that messages from closing down are caught as well.
        CSqlLogManager m(File());
        m.start();
        // The writer finds the failure on its own thread. Until then a record may still be
        // accepted, hence the repeated tries until addLog answers -1.
        QTRY_COMPARE(m.addLog(Record(0, 0, Base())), -1);
        // The queries find no rows and still end.
        const Page p = Query(m, 0, 0, 0);
        QCOMPARE(p.ends, 1);
        QVERIFY(p.ids.isEmpty());
    }
    const QByteArray shown = console.Stop();
    if (rules.isEmpty())
        QCOMPARE(shown, QByteArray());
    else
        QVERIFY2(shown.contains("cannot be opened") && shown.contains("file is not a database"), shown.constData());
    // The file must still hold its 4096 bytes unchanged: a file that is not a database is not
    // replaced by a new one.
    QFile f(File());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
}

void TestCSqlLogManager::infoIsWrittenWholeAndReadBackCut()
{
    const QByteArray hundred(100, 'i');
    // The last letter takes two bytes and lies on bytes 64 and 65, right across the limit of 64.
    const QByteArray split = QByteArray(63, 'a') + QString::fromUtf8("ä").toUtf8();  // 65 bytes
    // Types 2 and -1 belong to no table. addLog still takes them with 1, but neither table gets a
    // row.
    Write({Record(0, 0, Base(), hundred), Record(0, 0, Base(), split), Record(2, 0, Base(), "nowhere"),
           Record(-1, 0, Base(), "nowhere")});
    Peek peek(File());
    QCOMPARE(peek.One("SELECT Info FROM operateLogInfo WHERE id = 1").toByteArray(), hundred);
    QCOMPARE(peek.One("SELECT count(*) FROM operateLogInfo").toInt(), 2);
    QCOMPARE(peek.One("SELECT count(*) FROM alarmLogInfo").toInt(), 0);

    // A manager that is not started can still answer queries. Many tests below use this, as they
    // have nothing to write.
    CSqlLogManager m(File());
    const Page p = Query(m, 0, 0, 0);
    QCOMPARE(p.infos.size(), 2);
    // The file keeps all 100 bytes, but a query hands out the first 64 of them. The next text is
    // cut back to 63, where its last whole character ends.
    QCOMPARE(p.infos[0], hundred.left(64));
    QCOMPARE(p.infos[1], QByteArray(63, 'a'));  // never half a character
}

void TestCSqlLogManager::pagesForwardAndBack()
{
    QList<Kalvo_LogInfo> records;
    // Sub types 0 to 3 take turns, so each has 75 of the 300 rows. Row i gets id i + 1.
    for (int i = 0; i < 300; ++i)
        records << Record(0, i % 4, Base().addSecs(60 * i), "r" + QByteArray::number(i + 1));
    Write(records);
    CSqlLogManager m(File());

    Page p = Query(m, 0, 0, 0);
    QCOMPARE(p.ids, Span(1, 128));
    QCOMPARE(p.infos.first(), QByteArray("r1"));
    QCOMPARE((QList<int>{p.ends, p.index, p.count, p.firstId, p.lastId}), (QList<int>{1, 0, 128, 1, 128}));

    p = Query(m, 0, 0, 2);
    QCOMPARE(p.ids, Span(129, 256));
    QCOMPARE((QList<int>{p.index, p.count, p.firstId, p.lastId}), (QList<int>{1, 128, 129, 256}));

    p = Query(m, 0, 0, 2);
    QCOMPARE(p.ids, Span(257, 300));
    // The last page has 44 rows, yet the count is 128: a search over all sub types reports the
    // page size. The number of rows has to come from the rows themselves.
    QCOMPARE((QList<int>{p.index, p.count, p.firstId, p.lastId}), (QList<int>{2, 128, 257, 300}));

    p = Query(m, 0, 0, 1);
    QCOMPARE(p.ids, Span(129, 256));
    QCOMPARE(p.index, 1);
    p = Query(m, 0, 0, 1);
    QCOMPARE(p.ids, Span(1, 128));
    QCOMPARE(p.index, 0);

    // A search of one sub type counts the rows it handed out.
    p = Query(m, 0, 2, 0);
    // 300 rows over four sub types make 75, which fits on one page.
    QCOMPARE(p.ids.size(), 75);
    QCOMPARE(p.count, 75);
    QVERIFY(std::all_of(p.subTypes.begin(), p.subTypes.end(), [](int s) { return s == 2; }));

    // Another table starts over at its first page, whatever the direction.
    p = Query(m, 1, 0, 2);
    QCOMPARE(p.index, 0);
    QVERIFY(p.ids.isEmpty());
}

void TestCSqlLogManager::emptySearches()
{
    Write({Record(0, 1, Base()), Record(1, 1, Base())});
    CSqlLogManager m(File());
    Page p = Query(m, 0, 9, 0);
    // With a sub type chosen, the count is that of the rows, here 0, and both ids are 0 as well.
    QCOMPARE((QList<int>{p.ends, p.count, p.firstId, p.lastId}), (QList<int>{1, 0, 0, 0}));
    QVERIFY(p.ids.isEmpty());
    // Over all sub types the page size comes back, with both ids 0.
    p = Query(m, 0, 0, 0, Base().addDays(1), Base().addDays(2));
    QCOMPARE((QList<int>{p.ends, p.count, p.firstId, p.lastId}), (QList<int>{1, 128, 0, 0}));
    QVERIFY(p.ids.isEmpty());
    // No such table: no rows, but the end all the same.
    p = Query(m, 4, 0, 0);
    QCOMPARE(p.ends, 1);
    QVERIFY(p.ids.isEmpty());
}

void TestCSqlLogManager::subTypeBoxOfEachTable()
{
    QList<Kalvo_LogInfo> records;
    // Exactly one full page of sub type 2. The three records after them differ in sub type or
    // table and must not turn up in the alarm search.
    for (int i = 0; i < 128; ++i)
        records << Record(1, 2, Base().addSecs(i));
    records << Record(1, 3, Base()) << Record(0, 2, Base()) << Record(0, 3, Base());
    Write(records);
    CSqlLogManager m(File());

    // The alarm box's index 3 is sub type 2; exactly a page of them.
    Page p = Query(m, 1, 3, 0);
    QCOMPARE(p.count, 128);
    QCOMPARE(p.ids, Span(1, 128));
    // The next page skips everything up to that page's last row.
    p = Query(m, 1, 3, 2);
    // The page before was full, so asking for the next is natural; it comes back empty, with count
    // 0, and the index still moves on to 1.
    QCOMPARE(p.count, 0);
    QVERIFY(p.ids.isEmpty());
    QCOMPARE(p.index, 1);

    // The operation box's index 3 is sub type 3.
    p = Query(m, 0, 3, 0);
    // Among the operations the box index is the sub type itself. Sub type 2 was written first with
    // id 1, so the match has id 2.
    QCOMPARE(p.ids, QList<int>{2});
    QCOMPARE(p.subTypes, QList<int>{3});
}

void TestCSqlLogManager::timeBoundsAreInclusive()
{
    // Ids 1 to 4 lie at -1, 0, 10 and 11 seconds from the base time.
    Write({Record(0, 0, Base().addSecs(-1)), Record(0, 0, Base()), Record(0, 0, Base().addSecs(10)),
           Record(0, 0, Base().addSecs(11))});
    CSqlLogManager m(File());
    // Milliseconds of the bounds do not count.
    const Page p = Query(m, 0, 0, 0, Base().addMSecs(999), Base().addSecs(10).addMSecs(1));
    // The lower bound of 0.999 seconds counts as 0 and the upper of 10.001 as 10, so both edge
    // rows are in and their neighbours are out.
    QCOMPARE(p.ids, (QList<int>{2, 3}));
}

void TestCSqlLogManager::pageIndexStaysInRange()
{
    QList<Kalvo_LogInfo> records;
    for (int i = 0; i < 135; ++i)
        records << Record(0, 1, Base().addSecs(i));
    Write(records);
    CSqlLogManager m(File());

    // Back from the first page stays on it.
    Page p = Query(m, 0, 1, 1, Base().addYears(-1), Base().addYears(1), 1);
    QCOMPARE(p.index, 0);
    QCOMPARE(p.ids, QList<int>{1});

    p = Query(m, 0, 1, 0, Base().addYears(-1), Base().addYears(1), 1);
    for (int page = 1; page < 135; ++page) {
        p = Query(m, 0, 1, 2, Base().addYears(-1), Base().addYears(1), 1);
        // The index stops at the last slot, but the rows go on: each further step shows the next
        // id while the index stays the same.
        QCOMPARE(p.index, std::min(page, CSqlLogManager::kPageCount - 1));
        QCOMPARE(p.ids, QList<int>{page + 1});
    }
    // Past the last row nothing more, on the last slot still.
    p = Query(m, 0, 1, 2, Base().addYears(-1), Base().addYears(1), 1);
    QCOMPARE(p.index, CSqlLogManager::kPageCount - 1);
    QVERIFY(p.ids.isEmpty());
    // Back again lands on the last page that kept a slot of its own.
    p = Query(m, 0, 1, 1, Base().addYears(-1), Base().addYears(1), 1);
    QCOMPARE(p.index, CSqlLogManager::kPageCount - 2);
    // The slot kPageCount - 2 shows the row with id kPageCount - 1, by the same rule of index plus
    // one.
    QCOMPARE(p.ids, QList<int>{CSqlLogManager::kPageCount - 1});
}

void TestCSqlLogManager::exportHandsOutEveryMatchingRow()
{
    QList<Kalvo_LogInfo> records;
    // Sub types 0, 1 and 2 take turns, so each has 100 of the 300 alarms.
    for (int i = 0; i < 300; ++i)
        records << Record(1, i % 3, Base().addSecs(i));
    Write(records);
    CSqlLogManager m(File());

    Page p = Export(m, 1, 0);
    // One signal opens the export and one closes it, around 300 rows. An export is not cut into
    // pages as a query is.
    QCOMPARE((QList<int>{p.creates, p.closes}), (QList<int>{1, 1}));
    QCOMPARE(p.ids, Span(1, 300));
    QCOMPARE(p.numbers, Span(1, 300));
    QVERIFY(std::all_of(p.infos.begin(), p.infos.end(), [](const QByteArray& name) { return name.isEmpty(); }));

    p = Export(m, 1, 2);  // sub type 1
    // Box index 2 of the alarms is sub type 1, found at ids 2, 5, 8 and so on. The numbers run
    // from 1 to 100 without gaps all the same.
    QCOMPARE(p.ids.size(), 100);
    QCOMPARE(p.numbers, Span(1, 100));
    QCOMPARE(p.ids.first(), 2);

    p = Export(m, 3, 0);
    // For a table that does not exist nothing is created, but the close signal still comes, so a
    // listener can rely on it as the end.
    QCOMPARE((QList<int>{p.creates, p.closes}), (QList<int>{0, 1}));
    QVERIFY(p.ids.isEmpty());

    // An export does not move the pages.
    Query(m, 1, 0, 0);
    Export(m, 1, 0);
    QCOMPARE(Query(m, 1, 0, 2).ids, Span(129, 256));
}

void TestCSqlLogManager::pruningKeepsTheSavingDays()
{
    QList<Kalvo_LogInfo> records;
    // One operation a day from day 0 to day 100 makes 101 rows, and the alarms from day 0 to day
    // 40 make 41.
    for (int day = 0; day <= 100; ++day)
        records << Record(0, 0, Base().addDays(day));
    for (int day = 0; day <= 40; ++day)
        records << Record(1, 0, Base().addDays(day));
    Write(records);
    // Gives the oldest time and the number of rows of a table. Each call opens and closes its own
    // connection, so none stays open while a manager prunes.
    const auto days = [this](const char* table) {
        Peek peek(File());
        return QList<QVariant>{peek.One(QString("SELECT min(time) FROM %1").arg(table)),
                               peek.One(QString("SELECT count(*) FROM %1").arg(table))};
    };

    {
        // The pruning is done when the block ends, because the destructor waits for the writer.
        // Reading the tables inside the block could come too early.
        CSqlLogManager m(File());
        m.start();
        m.setLogSavingDays(60);
    }
    // 100 days of operations shrink to the last 60; 40 days of alarms stay.
    QCOMPARE(days("operateLogInfo"), (QList<QVariant>{TimeTextOf(Base().addDays(40)), 61}));
    QCOMPARE(days("alarmLogInfo"), (QList<QVariant>{TimeTextOf(Base()), 41}));

    {
        CSqlLogManager m(File());
        m.start();
        m.setLogSavingDays(5);  // fewer than 30 count as 30
    }
    // With 30 days in force, the operations keep days 70 to 100 and the alarms days 10 to 40, 31
    // rows each.
    QCOMPARE(days("operateLogInfo"), (QList<QVariant>{TimeTextOf(Base().addDays(70)), 31}));
    QCOMPARE(days("alarmLogInfo"), (QList<QVariant>{TimeTextOf(Base().addDays(10)), 31}));

    // An empty operation table does not keep the alarm table from being pruned.
    {
        Peek peek(File());
        QVERIFY(peek.Exec("DELETE FROM operateLogInfo"));
    }
    Write({Record(1, 0, Base().addDays(80))});
    {
        CSqlLogManager m(File());
        m.start();
        m.setLogSavingDays(30);
    }
    // The new alarm on day 80 moves the limit to day 50, so the alarms of days 10 to 40 all go and
    // one row is left.
    QCOMPARE(days("alarmLogInfo"), (QList<QVariant>{TimeTextOf(Base().addDays(80)), 1}));
}

void TestCSqlLogManager::fourWritersWhileQueriesPage()
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25000;
    qint64 writeMs = 0;
    int rounds = 0;
    QList<qint64> pageTimesUs;
    QElapsedTimer clock;
    {
        CSqlLogManager m(File());
        m.start();
        // Both counters are changed by the writer threads and read here, so they are atomic.
        std::atomic<int> done{0};
        std::atomic<int> refused{0};
        clock.start();
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number t is captured by value, because the loop variable changes while
            // the threads are running.
            writers.emplace_back([&m, &done, &refused, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    // i % 2 sends half of each thread's 25000 records to each table. The thread
                    // number as sub type and the text, such as t1-6, let the checks below count
                    // the rows by thread and find doubled ones.
                    if (m.addLog(Record(i % 2, t, Base().addSecs(i), QStringLiteral("t%1-%2").arg(t).arg(i).toLatin1())) != 1)
                        ++refused;
                }
                ++done;
            });
        }
        // Page through what is there while it grows: every page continues the last.
        // Failures are only noted here; the writer threads must be joined first.
        // Paging goes on until the writer has stored everything (or time is up).
        bool pagesInOrder = true;
        const Peek peek(File());
        const QDeadlineTimer deadline(120000);
        const auto stored = [&peek] {
            return peek.One("SELECT (SELECT count(*) FROM operateLogInfo) + (SELECT count(*) FROM alarmLogInfo)")
                .toInt();
        };
        // The tables are not counted until all four writers are done, because the first condition
        // decides alone before that.
        while ((done.load() < kThreads || stored() < kThreads * kPerThread) && !deadline.hasExpired()) {
            int lastId = 0;
            // A round starts again at the first page and reads at most eight. lastId is carried
            // from page to page, so a repeated or misplaced row at a page border shows up too.
            for (int page = 0; page < 8; ++page) {
                QElapsedTimer t;
                t.start();
                const Page p = Query(m, 0, 0, page == 0 ? 0 : 2);
                pageTimesUs << t.nsecsElapsed() / 1000;
                pagesInOrder = pagesInOrder && p.ends == 1 && p.index == page;
                for (int id : p.ids) {
                    pagesInOrder = pagesInOrder && id > lastId;
                    lastId = id;
                }
                // A page that is not full has reached the end of what was stored at that moment.
                if (p.ids.size() < 128)
                    break;
            }
            ++rounds;
        }
        // A std::thread that is destroyed without a join ends the whole program, and a failing
        // check below would leave the function at once.
        for (auto& w : writers)
            w.join();
        QCOMPARE(refused.load(), 0);
        QVERIFY(pagesInOrder);
    }  // drains the queue
    // Taken after the block, so the time includes writing what was still in the queue.
    writeMs = clock.elapsed();
    Peek peek(File());
    const int total = kThreads * kPerThread;
    // 4 times 25000 makes 100000 records, so each table must have 50000.
    QCOMPARE(peek.One("SELECT count(*) FROM operateLogInfo").toInt(), total / 2);
    QCOMPARE(peek.One("SELECT count(*) FROM alarmLogInfo").toInt(), total / 2);
    // Every operation record once (alarms keep no text to tell them apart).
    QCOMPARE(peek.One("SELECT count(DISTINCT Info) FROM operateLogInfo").toInt(), total / 2);
    for (int t = 0; t < kThreads; ++t)
        QCOMPARE(peek.One(QString("SELECT count(*) FROM alarmLogInfo WHERE SubLogType = %1").arg(t)).toInt(),
                 kPerThread / 2);

    std::sort(pageTimesUs.begin(), pageTimesUs.end());
    CSqlLogManager m(File());
    QElapsedTimer t;
    t.start();
    Query(m, 0, 0, 0);
    const qint64 firstPageUs = t.nsecsElapsed() / 1000;
    // The first page and these 99 make 100 pages. The query timed next is page 101, with index
    // 100, and has 12800 rows before it.
    for (int i = 0; i < 99; ++i)
        Query(m, 0, 0, 2);
    t.restart();
    const Page deep = Query(m, 0, 0, 2);
    const qint64 deepPageUs = t.nsecsElapsed() / 1000;
    QCOMPARE(deep.index, 100);
    QCOMPARE(deep.ids.size(), 128);
    t.restart();
    const Page all = Export(m, 0, 0);
    const qint64 exportMs = t.elapsed();
    QCOMPARE(all.ids.size(), total / 2);
    // The times are printed and not checked, so a slow machine does not fail the test. The max
    // keeps the division from meeting a 0.
    qInfo("%d records from %d threads written in %lld ms (%.0f records/s), %d paging rounds meanwhile "
          "(median page %lld us)",
          total, kThreads, static_cast<long long>(writeMs), total * 1000.0 / std::max<qint64>(writeMs, 1), rounds,
          static_cast<long long>(pageTimesUs.value(pageTimesUs.size() / 2)));
    qInfo("page of %d rows from %d: first page %lld us, page 101 %lld us; export of all %d operation rows %lld ms",
          128, total / 2, static_cast<long long>(firstPageUs), static_cast<long long>(deepPageUs), total / 2,
          static_cast<long long>(exportMs));
}

void TestCSqlLogManager::databaseFileOfTheLoggedInAccount()
{
    // Nobody is logged in to the library here: no name, no file.
    QCOMPARE(CSqlLogManager::loggedInDatabaseFile(), QString());
}

// Type 0 leads to the users folder and type 1 to the cloudusers folder. An empty folder column
// means that the name must be refused, as with separators, control characters and names made of
// dots alone.
void TestCSqlLogManager::accountFolders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("folder");
    QTest::newRow("local") << "admin" << 0 << "/data/users/admin";
    QTest::newRow("cloud") << "a@b.c" << 1 << "/data/cloudusers/a@b.c";
    // Dots are refused as a whole name, not as part of one, so this name is kept as it is.
    QTest::newRow("blank and dots inside") << "ann .. lee" << 0 << "/data/users/ann .. lee";
    QTest::newRow("empty") << "" << 0 << "";
    QTest::newRow("dot dot") << ".." << 0 << "";
    QTest::newRow("dot") << "." << 1 << "";
    QTest::newRow("separator") << "../../etc" << 0 << "";
    QTest::newRow("backslash") << "a\\b" << 0 << "";
    QTest::newRow("control character") << "a\nb" << 0 << "";
}

void TestCSqlLogManager::accountFolders()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, folder);
    // A refused name must give an empty path, not the home folder, so the home is added just for
    // the accepted ones.
    const QString expected = folder.isEmpty() ? QString() : QDir::cleanPath(m_home->path()) + folder;
    QCOMPARE(torvik::UserDataFolder(name, type), expected);
}

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(TestCSqlLogManager)
#include "tst_csqllogmanager.moc"
