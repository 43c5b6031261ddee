/*
 * Runs the user store behind CUserInfoManager::GetInstance() through Qt Test, each case in a home
 * folder of its own. What the store answers is checked against a separate connection to
 * data/users/users.db, the error log, the recorded callbacks and, for passwords, a second process.
 * The store is one object that outlives the cases, so a case calls Reopen, mostly through
 * OpenAndLoad, before it relies on what the store holds. The store's pointer listing and its
 * copying listing move one shared cursor, so one walk cannot be nested in another. Started with
 * the dump argument, the same program prints the held records instead of testing.
 */
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include "ciphers.h"
#include "csqlitestore.h"
#include "cuserinfomanager.h"
#include "userviewtourtestkit.h"

using namespace uvtest;

namespace {

// Lets a case make a users.db before the store sees the folder. The column order matters, because
// FileRows reads SELECT * by position.
const QString kCreateUsers = QStringLiteral(
    "CREATE TABLE Users (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(64) NOT NULL UNIQUE,"
    "Password VARCHAR(64),Type INTEGER NOT NULL,Right INTEGER NOT NULL)");
// The password case hands this to the child process and main compares against it, so both sides
// have to use this one constant.
const char kDumpArgument[] = "--dump-users";

CUserInfoManager* Store()
{
    return CUserInfoManager::GetInstance();
}

// Starts from a zeroed record, so ID and AccountType are 0 unless a case sets them. Type 1 marks
// an ordinary user here; the administrator that comes with a new file has Type 0.
Kalvo_UserInfo User(const QByteArray& name, const QByteArray& password = "pw", int32_t right = 7)
{
    Kalvo_UserInfo u{};
    SetText(u.Name, sizeof u.Name, name);
    SetText(u.Password, sizeof u.Password, password);
    u.Type = 1;
    u.Right = right;
    return u;
}

// The store as after a start in the case's folder.
void OpenAndLoad()
{
    Store()->Reopen();
    QVERIFY(Store()->LoadAllUsers());
}

// Turns the current listing into one hex line per record, in listing order. DumpUsers prints the
// same form, which lets the lists of two processes be compared directly. It moves the store's
// cursor, so do not call it in the middle of another walk.
QList<QByteArray> HeldRecords()
{
    QList<QByteArray> lines;
    for (Kalvo_UserInfo* u = Store()->GetFirstUser(); u; u = Store()->GetNextUser())
        lines << Hex(*u);
    return lines;
}

// A row as the file stores it: password is the enciphered text, not the clear one. The fields
// stand in column order because FileRows fills them by position.
struct Row
{
    qint64 id;
    QString name;
    QString password;
    int type;
    int right;
};

// The rows of users.db, read by a connection of the test's own.
QList<Row> FileRows(const QString& folder)
{
    // No CREATE statement is passed, so this reader adds no table of its own. A file that cannot
    // be opened gives an empty list, which then fails the caller's comparison of row counts.
    CSqliteStore db(QStringLiteral("users"));
    QList<Row> rows;
    if (!db.Open(folder, {}))
        return rows;
    db.Run(QStringLiteral("SELECT * FROM Users ORDER BY ID"), {}, [&](const QSqlQuery& q) {
        rows.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                     q.value(4).toInt()});
    });
    return rows;
}

// The child's half of the fresh-process check. It needs no Reopen, since the store of a new
// process has nothing left over from earlier cases. A failed load is not reported here; it shows
// as missing lines in the parent's comparison.
int DumpUsers()
{
    Store()->LoadAllUsers();
    for (Kalvo_UserInfo* u = Store()->GetFirstUser(); u; u = Store()->GetNextUser())
        std::printf("%s\n", Hex(*u).constData());
    return 0;
}

}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for the slot of the same name. init and cleanup run around each row, so rows share no
// folder. The class is declared in a .cpp file, which is why the moc output is included at the
// end.
class TestCUserInfoManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newFileHasTheAdministrator_data();
    void newFileHasTheAdministrator();
    void existingFileGetsNoAdministrator();
    void unusableInitialPasswordIsRetried_data();
    void unusableInitialPasswordIsRetried();
    void addListFindRemove();
    void duplicateNamesAreFoundByTheTable();
    void refusedInput_data();
    void refusedInput();
    void nullPointers();
    void editKeepsTypeAndRecordsLeftOut();
    void passwordsComeBackWholeInAFreshProcess();
    void filesHoldNoClearPassword();
    void damagedRowsLoadAsFarAsTheyCan();
    void administratorWithoutPasswordOpensWithTheInitialOne_data();
    void administratorWithoutPasswordOpensWithTheInitialOne();
    void corruptFileIsKept_data();
    void corruptFileIsKept();
    void concurrentWriters();

private:
    // Owned for the length of one case or data row: init creates it and cleanup destroys it.
    std::unique_ptr<CCaseHome> m_home;
};

void TestCUserInfoManager::initTestCase()
{
    Callbacks::Install();
}

void TestCUserInfoManager::init()
{
    m_home = std::make_unique<CCaseHome>();
    // The result is dropped on purpose: callbacks left from an earlier case must not count in this
    // one, as some cases check that none or exactly one arrived.
    Callbacks::Take();
}

void TestCUserInfoManager::cleanup()
{
    m_home.reset();
}

void TestCUserInfoManager::newFileHasTheAdministrator_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("no setting") << QByteArray() << QByteArray("admin");
    QTest::newRow("installation's password") << QByteArray("[Install]\nInitialAdminPassword=Opening-Day-42\n")
                                             << QByteArray("Opening-Day-42");
    // Section and key differ in case from the usual spelling. The quotes are not part of the
    // password, but the comma is.
    QTest::newRow("key spelled otherwise") << QByteArray("[install]\ninitialadminpassword=\"with,comma\"\n")
                                           << QByteArray("with,comma");
}

void TestCUserInfoManager::newFileHasTheAdministrator()
{
    QFETCH(QByteArray, config);
    QFETCH(QByteArray, password);
    // With no config.ini at all, the administrator gets the default password of the first row.
    if (!config.isEmpty())
        m_home->WriteFile("config.ini", config);
    OpenAndLoad();
    QCOMPARE(Store()->FilePath(), m_home->FilePath("data/users/users.db"));
    QVERIFY(QFile::exists(Store()->FilePath()));

    const QList<Row> rows = FileRows(m_home->FilePath("data/users"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].name, QString("admin"));
    QCOMPARE(rows[0].type, 0);
    QCOMPARE(rows[0].right, 65535);
    // The stored text has the length that belongs to the clear password's length, and the next
    // check makes sure the clear text is not part of it.
    QCOMPARE(rows[0].password.size(), qsizetype(CipherTextDigits(password.size())));
    QVERIFY(!rows[0].password.contains(QString::fromUtf8(password)));

    Kalvo_UserInfo* admin = Store()->FindUserByName("admin");
    QVERIFY(admin);
    QCOMPARE(admin->ID, int32_t(rows[0].id));
    QCOMPARE(Text(admin->Password, 64), password);
    QCOMPARE(admin->Type, 0);
    QCOMPARE(admin->AccountType, 0);
    // Lookup is case-sensitive: "Admin" does not find "admin".
    QVERIFY(!Store()->FindUserByName("Admin"));
    QVERIFY(Callbacks::Take().isEmpty());
}

void TestCUserInfoManager::existingFileGetsNoAdministrator()
{
    {
        // The inner scope closes this connection before the store opens the file. The
        // administrator comes only with a newly created table, so a file that already has Users
        // keeps its single row, even though no administrator is in it.
        CSqliteStore db(QStringLiteral("users"));
        QVERIFY(db.Open(m_home->FilePath("data/users"), {kCreateUsers}));
        QVERIFY(db.Run("INSERT INTO Users (Name,Password,Type,Right) VALUES (?,?,?,?)", {"op", "", 1, 3}));
    }
    OpenAndLoad();
    QVERIFY(!Store()->FindUserByName("admin"));
    QVERIFY(Store()->FindUserByName("op"));
    QCOMPARE(FileRows(m_home->FilePath("data/users")).size(), 1);
}

void TestCUserInfoManager::unusableInitialPasswordIsRetried_data()
{
    QTest::addColumn<QByteArray>("unusable");
    // 64 bytes is one too many: the record's 64-byte field also needs its terminator, so 63 is the
    // longest usable password.
    QTest::newRow("too long") << QByteArray(64, 'k');
    QTest::newRow("empty") << QByteArray();  // would open nothing
}

void TestCUserInfoManager::unusableInitialPasswordIsRetried()
{
    QFETCH(QByteArray, unusable);
    m_home->WriteFile("config.ini", "[Install]\nInitialAdminPassword=" + unusable + "\n");
    // Opening succeeds and only the load fails, so the store reports the bad setting without
    // treating the file as damaged.
    QVERIFY(Store()->Reopen());
    QVERIFY(!Store()->LoadAllUsers());  // no table: it comes with its administrator
    QVERIFY(m_home->ErrorLog().contains("initial administrator password is not usable"));
    // Every string contains the empty one, so this check would fail for the "empty" row without
    // the guard.
    if (!unusable.isEmpty())
        QVERIFY(!m_home->ErrorLog().contains(unusable));

    // The corrected setting is picked up by the next open in the same process, which shows that
    // the failed attempt left nothing behind that blocks it. The 63 bytes also test the upper
    // limit.
    m_home->WriteFile("config.ini", "[Install]\nInitialAdminPassword=" + QByteArray(63, 'k') + "\n");
    OpenAndLoad();
    QCOMPARE(Text(Store()->FindUserByName("admin")->Password, 64), QByteArray(63, 'k'));
}

void TestCUserInfoManager::addListFindRemove()
{
    OpenAndLoad();
    const int32_t adminId = Store()->FindUserByName("admin")->ID;
    Kalvo_UserInfo alice = User("alice", "a-pass", 5);
    Kalvo_UserInfo bob = User("bob", "b-pass", 9);
    const int32_t aliceId = Store()->AddUser(&alice);
    const int32_t bobId = Store()->AddUser(&bob);
    QVERIFY(aliceId > adminId);
    QVERIFY(bobId > aliceId);

    const QList<Row> rows = FileRows(m_home->FilePath("data/users"));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].id, qint64(aliceId));
    QCOMPARE(rows[1].name, QString("alice"));
    QCOMPARE(rows[2].id, qint64(bobId));

    // The listing gives each user once, in ascending id, and survives removing the
    // record it has just handed out.
    QList<int32_t> ids;
    for (Kalvo_UserInfo* u = Store()->GetFirstUser(); u; u = Store()->GetNextUser()) {
        ids << u->ID;
        // u points to the record being removed, so its id is read first and u is not touched
        // again. The next step still has to reach bob.
        if (u->ID == aliceId)
            QVERIFY(Store()->RemoveUser("alice"));
    }
    QCOMPARE(ids, (QList<int32_t>{adminId, aliceId, bobId}));
    QVERIFY(!Store()->FindUserByName("alice"));

    Kalvo_UserInfo copy{};
    QVERIFY(Store()->FindUserByName("bob", &copy));
    QCOMPARE(copy.ID, bobId);
    QCOMPARE(Text(copy.Password, 64), QByteArray("b-pass"));
    QCOMPARE(copy.Type, 1);
    QCOMPARE(copy.Right, 9);
    QCOMPARE(copy.AccountType, 0);

    // A removed user's id is never given again.
    const int32_t againId = Store()->AddUser(&alice);
    QVERIFY(againId > bobId);
    QVERIFY(Store()->RemoveUser("nobody"));  // the delete ran
    // Reloading drops what is held in memory, so the id found afterwards comes from the file.
    QVERIFY(Store()->LoadAllUsers());
    QCOMPARE(Store()->FindUserByName("alice")->ID, againId);
}

void TestCUserInfoManager::duplicateNamesAreFoundByTheTable()
{
    OpenAndLoad();
    Kalvo_UserInfo carol = User("carol", "c1");
    Kalvo_UserInfo dave = User("dave", "d1");
    const int32_t carolId = Store()->AddUser(&carol);
    const int32_t daveId = Store()->AddUser(&dave);
    QVERIFY(carolId > 0 && daveId > 0);

    Kalvo_UserInfo again = User("carol", "other");
    QCOMPARE(Store()->AddUser(&again), int32_t(KALVO_ERR_USER_EXISTS));
    Kalvo_UserInfo upper = User("Carol", "c2");
    QVERIFY(Store()->AddUser(&upper) > 0);  // names are compared byte for byte

    Kalvo_UserInfo rename = User("carol", "d2", 1);
    // EditUser answers a taken name with -2, where AddUser gives KALVO_ERR_USER_EXISTS. The
    // refused edit must leave the whole record alone, hence the check that dave's password is
    // still d1.
    QCOMPARE(Store()->EditUser(daveId, &rename), -2);
    QCOMPARE(Text(Store()->FindUserByName("dave")->Password, 64), QByteArray("d1"));
    Kalvo_UserInfo same = User("carol", "c3", 2);
    QCOMPARE(Store()->EditUser(carolId, &same), 1);  // its own name is no clash

    // Another writer of the file takes a name the table has not seen yet: the
    // UNIQUE constraint refuses it and the store tells it by the table.
    {
        CSqliteStore other(QStringLiteral("users"));
        QVERIFY(other.Open(m_home->FilePath("data/users"), {}));
        QVERIFY(other.Run("INSERT INTO Users (Name,Password,Type,Right) VALUES (?,?,?,?)", {"erin", "", 1, 0}));
    }
    Kalvo_UserInfo erin = User("erin");
    QCOMPARE(Store()->AddUser(&erin), int32_t(KALVO_ERR_USER_EXISTS));
    Kalvo_UserInfo toErin = User("erin");
    QCOMPARE(Store()->EditUser(daveId, &toErin), -2);

    // "Carol" is a row of its own and does not match here, so the count is 1 after the refused
    // add, the refused rename and carol's edit under her own name.
    int carols = 0;
    for (const Row& r : FileRows(m_home->FilePath("data/users")))
        carols += r.name == "carol";
    QCOMPARE(carols, 1);
    QVERIFY(Store()->FindUserByName("dave"));
}

void TestCUserInfoManager::refusedInput_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QByteArray() << QByteArray("pw") << false;
    QTest::newRow("dot") << QByteArray(".") << QByteArray("pw") << false;
    QTest::newRow("dot dot") << QByteArray("..") << QByteArray("pw") << false;
    QTest::newRow("slash") << QByteArray("../etc") << QByteArray("pw") << false;
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("pw") << false;
    QTest::newRow("tab") << QByteArray("a\tb") << QByteArray("pw") << false;
    QTest::newRow("newline") << QByteArray("a\nb") << QByteArray("pw") << false;
    QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray("pw") << false;
    // These two bytes are valid UTF-8 for U+0085, so the name is refused for being a control
    // character, not for its encoding.
    QTest::newRow("C1 control") << QByteArray("a\xc2\x85") << QByteArray("pw") << false;
    // A lone 0xE9 is é in Latin-1 but an unfinished sequence in UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << QByteArray("pw") << false;
    QTest::newRow("64-byte name") << QByteArray(64, 'n') << QByteArray("pw") << false;
    QTest::newRow("64-byte password") << QByteArray("long") << QByteArray(64, 'p') << false;
    QTest::newRow("63-byte name") << QByteArray(63, 'n') << QByteArray("pw") << true;
    QTest::newRow("quotes and SQL") << QByteArray("o'hara\"; DROP TABLE Users; --") << QByteArray("x'--")
                                    << true;
    // Only the exact names "." and ".." are refused; dots within a longer name are fine.
    QTest::newRow("dots inside") << QByteArray("...x") << QByteArray("pw") << true;
    // The literal is split after \x9f because a hex escape takes all the hex digits that follow,
    // and the e of the name would become part of it. The password is not valid UTF-8 and is still
    // accepted: only names are checked for encoding.
    QTest::newRow("multi-byte") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe6\x9d\xb1") << QByteArray("\xff\x01")
                                << true;
}

// Tries each input twice, as a new user and as a new name for "plain", so that AddUser and
// EditUser are held to the same rules.
void TestCUserInfoManager::refusedInput()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    QFETCH(bool, accepted);
    OpenAndLoad();
    Kalvo_UserInfo plain = User("plain");
    const int32_t plainId = Store()->AddUser(&plain);
    QVERIFY(plainId > 0);

    Kalvo_UserInfo u = User(name, password);
    const int32_t id = Store()->AddUser(&u);
    Kalvo_UserInfo rename = User(name, password);
    const int32_t edited = Store()->EditUser(plainId, &rename);
    if (!accepted) {
        QCOMPARE(id, int32_t(KALVO_ERR_PARAM));
        QCOMPARE(edited, -1);
        // The administrator and "plain" are the only rows: neither refused call wrote anything.
        QCOMPARE(FileRows(m_home->FilePath("data/users")).size(), 2);
        QVERIFY(Store()->FindUserByName("plain"));
        return;
    }
    QVERIFY(id > 0);
    // The input itself is fine, but the add just before has taken the name, so renaming "plain" to
    // it is a clash.
    QCOMPARE(edited, -2);
    QVERIFY(Store()->LoadAllUsers());
    Kalvo_UserInfo* back = Store()->FindUserByName(name.constData());
    QVERIFY(back);
    QCOMPARE(back->ID, id);
    QCOMPARE(Text(back->Password, 64), password);
    QCOMPARE(FileRows(m_home->FilePath("data/users")).size(), 3);
}

void TestCUserInfoManager::nullPointers()
{
    OpenAndLoad();
    QCOMPARE(Store()->AddUser(nullptr), int32_t(KALVO_ERR_PARAM));
    QCOMPARE(Store()->EditUser(1, nullptr), -1);
    QVERIFY(!Store()->FindUserByName(nullptr));
    QVERIFY(!Store()->RemoveUser(nullptr));
    Kalvo_UserInfo out{};
    QVERIFY(!Store()->FindUserByName(nullptr, &out));
    // The user exists, yet the call fails because there is nowhere to copy the record to.
    QVERIFY(!Store()->FindUserByName("admin", nullptr));
    QVERIFY(!Store()->GetFirstUser(nullptr));
    QVERIFY(Store()->GetFirstUser(&out));
    // The new file holds just the administrator, so the listing ends after one record.
    QVERIFY(!Store()->GetNextUser(&out));
    QVERIFY(!Store()->GetNextUser(&out));  // stays at the end
}

// Covers EditUser's results: 1 when a held record was updated, 0 when the row was only in the file
// and is now held too, and -1 when there is no such row. Elsewhere -1 also stands for refused
// input or a store that did not open, and -2 for a name already taken.
void TestCUserInfoManager::editKeepsTypeAndRecordsLeftOut()
{
    OpenAndLoad();
    const int32_t adminId = Store()->FindUserByName("admin")->ID;
    Kalvo_UserInfo edit = User("chief", "new-secret", 3);
    edit.Type = 1;  // not taken: the administrator stays the administrator
    QCOMPARE(Store()->EditUser(adminId, &edit), 1);
    QVERIFY(!Store()->FindUserByName("admin"));
    QVERIFY(Store()->LoadAllUsers());
    Kalvo_UserInfo* chief = Store()->FindUserByName("chief");
    QVERIFY(chief);
    QCOMPARE(chief->ID, adminId);
    QCOMPARE(chief->Type, 0);
    QCOMPARE(chief->Right, 3);
    QCOMPARE(Text(chief->Password, 64), QByteArray("new-secret"));

    // No row of that id: nothing to update, nothing put into the table.
    Kalvo_UserInfo ghost = User("ghost");
    QCOMPARE(Store()->EditUser(9999, &ghost), -1);
    QVERIFY(!Store()->FindUserByName("ghost"));

    // A row the table does not hold is updated and put back with Type 1.
    qint64 rowId = 0;
    {
        CSqliteStore other(QStringLiteral("users"));
        QVERIFY(other.Open(m_home->FilePath("data/users"), {}));
        const auto r = other.Exec("INSERT INTO Users (Name,Password,Type,Right) VALUES (?,?,?,?)", {"late", "", 1, 0});
        QVERIFY(r.ok);
        rowId = r.lastInsertId.toLongLong();
    }
    Kalvo_UserInfo late = User("later", "pw", 4);
    QCOMPARE(Store()->EditUser(int32_t(rowId), &late), 0);
    Kalvo_UserInfo* held = Store()->FindUserByName("later");
    QVERIFY(held);
    QCOMPARE(held->ID, int32_t(rowId));
    QCOMPARE(held->Type, 1);
}

void TestCUserInfoManager::passwordsComeBackWholeInAFreshProcess()
{
    OpenAndLoad();
    // Lengths lie on and next to multiples of 8, where padding to whole blocks is most likely to
    // go wrong, and reach both limits, 0 and 63.
    const QList<int> lengths = {0, 1, 7, 8, 31, 32, 33, 40, 48, 55, 56, 63};
    for (int n : lengths) {
        // The characters run from '!' to 'z' and depend on both position and length, so mixed-up
        // passwords would show. For n = 8 and i = 1, (7 + 8) % 90 is 15, which gives '0'.
        QByteArray password;
        for (int i = 0; i < n; ++i)
            password += char('!' + (i * 7 + n) % 90);
        Kalvo_UserInfo u = User("len" + QByteArray::number(n), password, n);
        QVERIFY(Store()->AddUser(&u) > 0);
    }
    Kalvo_UserInfo renamed = User("len63-renamed", QByteArray(63, 'z'), 1);
    QCOMPARE(Store()->EditUser(Store()->FindUserByName("len63")->ID, &renamed), 1);
    Kalvo_UserInfo gone = User("len0");
    QVERIFY(Store()->RemoveUser(gone.Name));

    const QList<QByteArray> held = HeldRecords();
    // 12 users were added, the administrator makes 13, and removing len0 leaves 12. Renaming len63
    // does not change the count.
    QCOMPARE(held.size(), lengths.size());  // admin in, len0 out
    for (const Row& r : FileRows(m_home->FilePath("data/users"))) {
        // The stored text is hex of whole 8-byte blocks, so 16 digits each, and at most 64 bytes
        // or 128 digits. The administrator's row is skipped.
        if (r.name.startsWith("len"))
            QVERIFY2(r.password.size() <= 128 && r.password.size() % 16 == 0, qPrintable(r.name));
    }
    // The child shares no memory with this process, so it can only get the passwords back from
    // what lies in the folder.
    QCOMPARE(ReadBackInFreshProcess(m_home->Path(), kDumpArgument), held);
    QVERIFY(Store()->LoadAllUsers());
    QCOMPARE(HeldRecords(), held);
}

void TestCUserInfoManager::filesHoldNoClearPassword()
{
    m_home->WriteFile("config.ini", "[Install]\nInitialAdminPassword=First-Secret-Adm\n");
    OpenAndLoad();
    // One secret for each way a password can pass through the store: added, overwritten by an
    // edit, removed with its user, and set by an edit. The initial and the refused password join
    // them in the search below.
    const QList<QByteArray> secrets = {"Alpha-Secret-17", QByteArray(63, 'Q'), "Third\xe2\x82\xac-Secret",
                                       "Edited-Secret-99"};
    Kalvo_UserInfo a = User("a", secrets[0]);
    Kalvo_UserInfo b = User("b", secrets[1]);
    Kalvo_UserInfo c = User("c", secrets[2]);
    QVERIFY(Store()->AddUser(&a) > 0);
    const int32_t bId = Store()->AddUser(&b);
    QVERIFY(bId > 0);
    QVERIFY(Store()->AddUser(&c) > 0);
    Kalvo_UserInfo b2 = User("b", secrets[3]);
    QCOMPARE(Store()->EditUser(bId, &b2), 1);
    QVERIFY(Store()->RemoveUser("c"));
    Kalvo_UserInfo bad = User("x/y", "Refused-Secret-5");
    QCOMPARE(Store()->AddUser(&bad), int32_t(KALVO_ERR_PARAM));
    // config.ini holds the installation's setting itself; nothing else may.
    const QByteArray all = m_home->AllBytes("data") + m_home->ErrorLog().toUtf8();
    // Raw file bytes are searched rather than rows, because SQLite may leave the content of
    // changed or deleted rows in unused parts of the file.
    for (const QByteArray& secret : secrets + QList<QByteArray>{"First-Secret-Adm", "Refused-Secret-5"})
        QVERIFY2(!all.contains(secret), secret.constData());
    // fromHex skips characters that are not hex digits, so the round trip gives the same text only
    // for an even number of upper-case digits.
    for (const Row& r : FileRows(m_home->FilePath("data/users")))
        QVERIFY(QByteArray::fromHex(r.password.toLatin1()).toHex().toUpper() == r.password.toLatin1());
}

void TestCUserInfoManager::damagedRowsLoadAsFarAsTheyCan()
{
    char cipher[256] = {};
    OpenAndLoad();  // creates the keys and the file
    QVERIFY(EncipherUserPassword("kept", cipher));
    {
        CSqliteStore db(QStringLiteral("users"));
        QVERIFY(db.Open(m_home->FilePath("data/users"), {}));
        const QString insert = "INSERT INTO Users (Name,Password,Type,Right) VALUES (?,?,?,?)";
        // Of these rows, the first three have a password that cannot be read back. Lower-case hex
        // counts as unreadable too, although its digits are otherwise correct.
        QVERIFY(db.Run(insert, {"not hex", "XYZ!", 1, 1}));
        QVERIFY(db.Run(insert, {"null password", QVariant(), 1, 1}));
        QVERIFY(db.Run(insert, {"lower case", QString::fromLatin1(cipher).toLower(), 1, 1}));
        QVERIFY(db.Run(insert, {QString(70, QChar(0x00e9)), QString::fromLatin1(cipher), 1, 1}));
        QVERIFY(db.Run(insert, {"good", QString::fromLatin1(cipher), 1, 2}));
    }
    QVERIFY(Store()->LoadAllUsers());
    // An unreadable password loads as empty but the user stays, and the rows after it still load.
    for (const char* name : {"not hex", "null password", "lower case"}) {
        Kalvo_UserInfo* u = Store()->FindUserByName(name);
        QVERIFY2(u, name);
        QCOMPARE(Text(u->Password, 64), QByteArray());
    }
    // A name too long for the field is cut at a character, always terminated.
    const QByteArray cut = QString(31, QChar(0x00e9)).toUtf8();
    Kalvo_UserInfo* longName = Store()->FindUserByName(cut.constData());
    QVERIFY(longName);
    // Each é takes two bytes, so 31 of them fill bytes 0 to 61. A 32nd would take bytes 62 and 63
    // and leave no room for the terminator, so the text ends at 62.
    QCOMPARE(longName->Name[62], '\0');
    QCOMPARE(Text(longName->Password, 64), QByteArray("kept"));
    QCOMPARE(Text(Store()->FindUserByName("good")->Password, 64), QByteArray("kept"));
    QVERIFY(Store()->FindUserByName("admin"));
}

void TestCUserInfoManager::administratorWithoutPasswordOpensWithTheInitialOne_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("emptied") << QVariant(QString());
    QTest::newRow("null") << QVariant();
    QTest::newRow("unreadable") << QVariant(QStringLiteral("XYZ!"));
}

// An administrator whose password is empty or cannot be read back could never log in
// again, as no account logs in with an empty password.
void TestCUserInfoManager::administratorWithoutPasswordOpensWithTheInitialOne()
{
    QFETCH(QVariant, stored);
    m_home->WriteFile("config.ini", "[Install]\nInitialAdminPassword=Opening-Day-42\n");
    OpenAndLoad();
    {
        CSqliteStore db(QStringLiteral("users"));
        QVERIFY(db.Open(m_home->FilePath("data/users"), {}));
        // Both accounts get the same stored value, which shows that only the Type 0 account falls
        // back to the initial password; "op" is left with an empty one.
        QVERIFY(db.Run("UPDATE Users SET Password=? WHERE Type=0", {stored}));
        QVERIFY(db.Run("INSERT INTO Users (Name,Password,Type,Right) VALUES (?,?,?,?)", {"op", stored, 1, 1}));
    }
    QVERIFY(Store()->LoadAllUsers());
    QCOMPARE(Text(Store()->FindUserByName("admin")->Password, 64), QByteArray("Opening-Day-42"));
    QCOMPARE(Text(Store()->FindUserByName("op")->Password, 64), QByteArray());
    // The log names the account but must not reveal the password now in force.
    QVERIFY(m_home->ErrorLog().contains("administrator admin has no usable password"));
    QVERIFY(!m_home->ErrorLog().contains("Opening-Day-42"));
    // The file keeps what it held until the administrator sets a password.
    QCOMPARE(FileRows(m_home->FilePath("data/users"))[0].password, stored.toString());
}

void TestCUserInfoManager::corruptFileIsKept_data()
{
    AddCorruptFileRows();
}

void TestCUserInfoManager::corruptFileIsKept()
{
    QFETCH(QByteArray, content);
    m_home->WriteFile("data/users/users.db", content);
    // Taken before the store touches the file and compared after all the calls below, so none of
    // them may repair, replace or write to it.
    const QByteArray before = m_home->Digest("data/users/users.db");

    QVERIFY(!Store()->Reopen());
    // The callbacks are taken right after Reopen, so the single failure with its non-empty text
    // belongs to that call.
    const QList<QByteArray> failures = Callbacks::OpenFailures(Callbacks::Take());
    QCOMPARE(failures.size(), 1);
    QVERIFY(!failures[0].isEmpty());
    QVERIFY(!Store()->LoadAllUsers());
    QVERIFY(!Store()->GetFirstUser());
    Kalvo_UserInfo u = User("new");
    // With no file open, a valid user gives 0 from AddUser, while EditUser gives -1 and RemoveUser
    // false.
    QCOMPARE(Store()->AddUser(&u), 0);
    QCOMPARE(Store()->EditUser(1, &u), -1);
    QVERIFY(!Store()->RemoveUser("admin"));
    QCOMPARE(m_home->Digest("data/users/users.db"), before);
    QVERIFY(m_home->ErrorLog().contains("users.db: cannot open"));
}

void TestCUserInfoManager::concurrentWriters()
{
    OpenAndLoad();
    constexpr int kThreads = 8;
    // The threads count failures instead of using QVERIFY, which would only return from the
    // lambda; the total is checked once they have all ended.
    std::atomic<int> errors{0};
    QElapsedTimer clock;
    clock.start();
    // What each thread expects to survive: name -> password.
    std::vector<std::map<QByteArray, QByteArray>> kept(kThreads);

    std::vector<std::thread> threads;
    // Each thread writes only to its own kept[t], and the vector has its full size before the
    // first thread starts, so the maps need no lock. t is captured by value because the loop goes
    // on changing it.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; clock.elapsed() < 2000; ++i) {
                const QByteArray name = "t" + QByteArray::number(t) + "-" + QByteArray::number(i);
                // Varies the length with i. For t = 3 and i = 41 the name is "t3-41" and the
                // password "pw-t3-41x"; the edit makes them "t3-41r" and "pw-t3-41x!".
                const QByteArray password = "pw-" + name + QByteArray(i % 40, 'x');
                Kalvo_UserInfo u = User(name, password, i);
                const int32_t id = CUserInfoManager::GetInstance()->AddUser(&u);
                // Without an id there is nothing to edit or remove, so the round ends here.
                if (id <= 0) {
                    ++errors;
                    continue;
                }
                const QByteArray renamed = name + "r";
                const QByteArray newPassword = password + "!";
                Kalvo_UserInfo e = User(renamed, newPassword, i + 1);
                if (Store()->EditUser(id, &e) != 1)
                    ++errors;
                Kalvo_UserInfo copy{};
                if (!Store()->FindUserByName(renamed.constData(), &copy) || copy.ID != id ||
                    Text(copy.Password, 64) != newPassword)
                    ++errors;
                // Every thread moves the one cursor; copies only, records may go meanwhile.
                for (bool more = Store()->GetFirstUser(&copy); more; more = Store()->GetNextUser(&copy)) {
                }
                // Odd rounds remove their user and even ones keep it, so adds, edits and deletes
                // from different threads stay mixed for the whole run.
                if (i % 2) {
                    if (!Store()->RemoveUser(renamed.constData()))
                        ++errors;
                } else {
                    kept[t][renamed] = newPassword;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(errors.load(), 0);

    std::map<QByteArray, QByteArray> expected;
    for (const auto& m : kept)
        expected.insert(m.begin(), m.end());
    // Keeps the comparison from passing on empty maps: each thread keeps the user of its first
    // round, i = 0, which makes at least 8.
    QVERIFY(expected.size() >= kThreads);
    auto held = [&] {
        std::map<QByteArray, QByteArray> seen;
        for (Kalvo_UserInfo* u = Store()->GetFirstUser(); u; u = Store()->GetNextUser()) {
            // Leaves out the administrator, which no thread added and expected does not contain.
            if (u->Type == 1)
                seen[Text(u->Name, 64)] = Text(u->Password, 64);
        }
        return seen;
    };
    // Compared twice: first what the store holds in memory, then, after the reload, what reached
    // the file.
    QCOMPARE(held(), expected);
    QVERIFY(Store()->LoadAllUsers());
    QCOMPARE(held(), expected);
}

int main(int argc, char** argv)
{
    // Qt's SQL drivers need an application object, so it comes before both the dump and the tests.
    QCoreApplication app(argc, argv);
    // Has to be decided before qExec, which parses the arguments itself and does not know this
    // one.
    if (argc == 2 && qstrcmp(argv[1], kDumpArgument) == 0)
        return DumpUsers();
    TestCUserInfoManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cuserinfomanager.moc"
