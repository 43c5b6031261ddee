/*
 * Tests a user-manager page and its dialogs from the button press to the record the device ends up
 * storing. The helpers build a complete account record as raw bytes. A case puts that record into
 * the device's store, opens the page so that it reads it, works the buttons and fields, and then
 * compares toasts, table columns and the record read back from the device. Saves and refreshes are
 * answered asynchronously, so results are waited for with a time limit instead of being read at
 * once. One connection is shared by the cases; the per-case setup binds it to channel 0, and the
 * teardown lifts faults and delays and waits for outstanding answers before the next case starts.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "cmessagebox.h"
#include "configflow.h"
#include "ctoolmanagerconfig.h"
#include "cusermanageraddgroup.h"
#include "cusermanageradduser.h"
#include "cusermanagerconfig.h"
#include "cusermanagerdeletegroup.h"
#include "cusermanagermodifypassword.h"
#include "cusermanagermodifyuser.h"
#include "functionids.h"
#include "modalbox.h"
#include "systempages.h"
#include "usermanagerecord.h"

using namespace DeviceConfig;
using namespace usermanage;

namespace {

// Input for one group entry of Accounts(). The rights are keys, not display texts, and their order
// here is the order in the record.
struct Group {
    QString name;
    QString memo;
    QStringList rights;
};
// Input for one user entry of Accounts(). There is no password member, so a record built from it
// leaves the password field all zero.
struct User {
    QString name;
    QString group;
    QString memo;
    QStringList rights;
    // Both flags go into the record as a single byte each, so only values that fit a char survive.
    int reserved = 0;
    int sharable = 0;
};

// Writes one fixed-width text field. At most 31 bytes of UTF-8 are taken, one less than the
// 32-byte step between texts in Rights(), so a zero byte always ends the text. The limit counts
// bytes, not characters.
void Text(QByteArray& r, int offset, const QString& text)
{
    // The field is zeroed first, so a shorter text leaves no tail of a longer one behind it. Both
    // replacements put in as many bytes as they take out; otherwise the record would change its
    // size and every later offset would be off.
    r.replace(offset, kNameWidth, QByteArray(kNameWidth, '\0'));
    const QByteArray bytes = text.toUtf8().left(31);
    r.replace(offset, bytes.size(), bytes);
}

// Writes a counted list of keys: a four-byte count at countOffset, and the keys 32 bytes apart
// from first, so the key at index 2 starts at first + 64. Slots behind the last key are not
// touched, and nothing checks that the list fits its array; the caller has to keep to it.
void Rights(QByteArray& r, int countOffset, int first, const QStringList& keys)
{
    r.replace(countOffset, 4, I32Bytes(int32_t(keys.size())));
    for (int i = 0; i < keys.size(); ++i)
        Text(r, first + 32 * i, keys[i]);
}

// Builds a full-size record from zeros, so that unused entries, spare right slots and passwords
// are all zero. Group and user entries are placed by index times entry size. The counts are simply
// the list sizes, so the lists must fit the arrays of the record.
QByteArray Accounts(const QStringList& rights, const QList<Group>& groups, const QList<User>& users)
{
    QByteArray r(kRecordSize, '\0');
    Rights(r, kRightCount, kRights, rights);
    r.replace(kGroupCount, 4, I32Bytes(int32_t(groups.size())));
    for (int g = 0; g < groups.size(); ++g) {
        // e is the start of the entry. The count of the entry's rights lies right there, which is
        // why e itself is passed as the count offset, for groups as for users below.
        const int e = kGroups + g * kGroupSize;
        Rights(r, e, e + kGroupRights, groups[g].rights);
        Text(r, e + kGroupMemo, groups[g].memo);
        Text(r, e + kGroupName, groups[g].name);
    }
    r.replace(kUserCount, 4, I32Bytes(int32_t(users.size())));
    for (int u = 0; u < users.size(); ++u) {
        const int e = kUsers + u * kUserSize;
        Rights(r, e, e + kUserRights, users[u].rights);
        Text(r, e + kUserGroupName, users[u].group);
        Text(r, e + kUserMemo, users[u].memo);
        Text(r, e + kUserName, users[u].name);
        r[e + kUserReserved] = char(users[u].reserved);
        r[e + kUserSharable] = char(users[u].sharable);
    }
    return r;
}

// The rights the simulated device offers. "Mystery_Key" is a key without a display text of its
// own, so it has to appear as it stands. The order matters, because several cases compare this
// whole list with the checked rows of a table.
const QStringList kDeviceRights = {"ShutDown", "Monitor_01", "Replay_01", "Mystery_Key", "Account"};

// The guest group holds "Unknown_Right", which kDeviceRights does not contain. That gives the
// dialogs a right that a group has but the device does not offer.
QList<Group> ThreeGroups()
{
    return {{"admin", "all of it", kDeviceRights},
            {"user", "watching", {"Monitor_01", "Replay_01"}},
            {"guest", "looking", {"Monitor_01", "Mystery_Key", "Unknown_Right"}}};
}

// "default" sits in the middle on purpose of the index checks: on a channel it is hidden, so
// "night" is row 1 of the table but entry 2 of the record. A page that mixed up the two indexes
// would act on the wrong account.
QList<User> ThreeUsers()
{
    return {{"admin", "admin", "the owner", kDeviceRights, 1, 1},
            {"default", "user", "built in", {"Monitor_01"}, 0, 0},
            {"night", "guest", "shift", {"Mystery_Key"}, 0, 0}};
}

// The buttons share one object name and are told apart by their "formName" property. Only direct
// children of w are searched, so a button nested deeper is not found. The result is nullptr when
// no name matches, and the callers pass it straight on to a click, so the name must exist.
QAbstractButton* Named(QWidget* w, const char* formName)
{
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>(QStringLiteral("CommonToolButton"), Qt::FindDirectChildrenOnly))
        if (b->property("formName").toString() == QLatin1String(formName))
            return b;
    return nullptr;
}

// Reads the shown text of a column from top to bottom. It takes the general model interface, so it
// serves the combo boxes as well as the tables.
QStringList Column(QAbstractItemModel* model, int column)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, column).data().toString();
    return out;
}

// Returns the column 1 texts of the rows whose box in column 0 is checked, in row order. The
// table's model must be a QStandardItemModel itself, since the check state is read from its items.
QStringList Checked(QTableView* table)
{
    QStringList out;
    auto* model = qobject_cast<QStandardItemModel*>(table->model());
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->item(r, 0)->checkState() == Qt::Checked)
            out << model->item(r, 1)->text();
    return out;
}

// Reads a 32-byte text field directly from the record's bytes, without AccountView. The text ends
// at the first zero byte, or takes all 32 bytes when there is none.
QString Field(const QByteArray& r, int offset)
{
    const QByteArray f = r.mid(offset, 32);
    return QString::fromUtf8(f.left(f.indexOf('\0') < 0 ? 32 : f.indexOf('\0')));
}

}  // namespace

// The private slots are run by Qt Test in the order of their declaration, and a slot with a _data
// partner once per row. Each case sets up the record it needs, so none relies on what an earlier
// one left on the device.
class TestUserManager : public QObject
{
    Q_OBJECT
private slots:
    // Runs once. The pages are registered here, ahead of openUsers(), which asks for one by its
    // function id.
    void initTestCase()
    {
        RegisterSystemConfigPages();
        QVERIFY(m_flow.start());
    }
    void cleanupTestCase()
    {
        CMessageBox::setAnswerHook({});
        m_flow.stop();
    }
    // Runs before every case and every data row, so a case that binds another channel, as
    // tableHidesDefaultOnChannels() does, leaves the next one on channel 0 again.
    void init() { QVERIFY(m_flow.bind(0, 0)); }
    // Faults and the save delay are lifted before waiting for the connection to settle, as an
    // answer still held back would keep it from settling. The answer hook is static and would
    // otherwise go on answering message boxes of later cases.
    void cleanup()
    {
        CMessageBox::setAnswerHook({});
        m_flow.control(QStringLiteral("FAULT 0 off"));
        m_flow.control(QStringLiteral("SAVEDELAY 0 0"));
        // No answer of this case reaches the next one.
        QVERIFY(m_flow.settled());
        // Sent only once everything has settled, so that no save still under way can write into
        // the store after the reset.
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.host()->onReturnMainPanel();
    }

    void rightNames();
    void nameCheck_data();
    void nameCheck();
    void tableHidesDefaultOnChannels_data();
    void tableHidesDefaultOnChannels();
    void limitsRefuseAdd_data();
    void limitsRefuseAdd();
    void deleteUser();
    void deviceRefusesBeyondLimits();
    void deviceCountsClamped();
    void addUserDialog();
    void addGroupDialog();
    void modifyUserDialog();
    void deleteGroupDialogShifts();
    void passwordDialog();
    void requestsOutliveCancel();
    void rebootResultCountsAsSaved();
    void endToEnd();
    void addEndedByTheQueueToldOnce();
    void failedRefreshIsTold();

private:
    // Opens the user page and returns it ready for use, or nullptr when storing the record,
    // opening the tool page or waiting for it failed; callers check this first. The record is
    // stored before the page opens, so that the first read already gets it. An empty argument
    // keeps what the device holds, which endToEnd() uses.
    CUserManagerConfig* openUsers(const QByteArray& accounts = QByteArray())
    {
        if (!accounts.isEmpty() && !put(accounts))
            return nullptr;
        auto* tools = m_flow.open<CToolManagerConfig>(ConfigFunctionId::ToolManager);
        if (!tools)
            return nullptr;
        // The user page is the second tab, and it is selected before the page is waited for.
        tools->tabs()->setCurrentIndex(1);
        CUserManagerConfig* page = tools->userManagerPage();
        // The page counts as ready when it is enabled. The cases read its table right after this
        // returns, so returning the page without the wait would let them compare a list that has
        // not arrived yet.
        return QTest::qWaitFor([&] { return page->isEnabled(); }, 10000) ? page : nullptr;
    }
    // The account record in chunks small enough for the control port.
    bool put(const QByteArray& r)
    {
        // The last chunk may be shorter. mid() cuts both the new record and the stored one at
        // their ends, so the comparison below still works on equal stretches.
        constexpr int kChunk = 16384;
        for (int at = 0; at < r.size(); at += kChunk) {
            const QByteArray part = r.mid(at, kChunk);
            // Most of a small test record is zeros. A chunk of zeros beyond the 200 slots of the
            // device's right list is left out if the device already holds the same bytes. The
            // comparison is needed because an earlier record may have had entries there, which
            // must be overwritten.
            if (part.count('\0') == part.size() && at > kRights + 200 * 32)
                if (m_flow.stored(0, kCmdUserManager, -1).mid(at, kChunk) == part)
                    continue;
            // Stops at the first chunk that is refused. The chunks before it have been written by
            // then, so after false the stored record can be a mixture of old and new.
            if (!m_flow.setStored(0, kCmdUserManager, -1, at, part))
                return false;
        }
        return true;
    }
    // Asks the device again on every call, so two calls may see different states. A case that
    // looks at several fields keeps the returned bytes in a local and builds its AccountView on
    // that, which gives one consistent state and keeps the bytes alive.
    QByteArray device() { return m_flow.stored(0, kCmdUserManager, -1); }
    template <typename Dialog>
    static void whenOpen(std::function<void(Dialog*)> act)
    {
        WhenModalShows<Dialog>(std::move(act));
    }
    // Presses a button by its form name. With a dialog opened by show() this returns once the
    // press is handled; the answer of the device comes later and has to be waited for.
    static void click(QWidget* dialog, const char* formName) { QTest::mouseClick(Named(dialog, formName), Qt::LeftButton); }

    // Shared by all cases, which saves a new connection for each; in return a case must leave
    // nothing running, and cleanup() enforces that.
    ConfigFlow m_flow;
};

// Pins the built-in list of right names: a key and a text for each of 100 rights. endToEnd()
// counts on the same number when it expects 100 rights on the device and in a new group.
void TestUserManager::rightNames()
{
    const RightNameLists names = DefaultRightNames();
    QCOMPARE(names.keys.size(), 100);
    QCOMPARE(names.texts.size(), 100);
    // The order is not numeric throughout: "Replay_16" follows directly on "Replay_20". Sorting
    // the list would break this.
    QCOMPARE(names.keys.indexOf("Replay_16"), names.keys.indexOf("Replay_20") + 1);
    QCOMPARE(names.keys.first(), QString("Account"));
    QCOMPARE(names.keys.last(), QString("ImExport"));
    QCOMPARE(names.keys.count("Monitor_32"), 1);
    // A key the list does not know comes back unchanged instead of as an empty text, so the row of
    // such a right stays readable.
    QCOMPARE(RightText(names, "Mystery_Key"), QString("Mystery_Key"));
}

// Spaces around a name are accepted, but a name of nothing except spaces counts as empty. The
// ampersand is refused only in first place, the other special characters also in the middle or at
// the end.
void TestUserManager::nameCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain") << "night" << true;
    QTest::newRow("spaces round") << "  night " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only spaces") << "   " << false;
    QTest::newRow("ampersand first") << "&x" << false;
    QTest::newRow("ampersand inside") << "x&y" << true;
    QTest::newRow("full stop") << "a.b" << false;
    QTest::newRow("brackets") << "a[b]" << false;
    QTest::newRow("percent") << "50%" << false;
    QTest::newRow("double quote") << "say\"" << false;
    QTest::newRow("back slash") << "a\\b" << false;
}

void TestUserManager::nameCheck()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QCOMPARE(NameAcceptable(name), taken);
}

// Channel -1 stands for the device itself, where the "default" account is listed; on channel 0 it
// is left out.
void TestUserManager::tableHidesDefaultOnChannels_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("channel 0") << 0 << QStringList{"admin", "night"};
    QTest::newRow("the device itself") << -1 << QStringList{"admin", "default", "night"};
}

void TestUserManager::tableHidesDefaultOnChannels()
{
    QFETCH(int, channel);
    QFETCH(QStringList, names);
    QVERIFY(put(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers())));
    // Replaces the binding made by init(), and has to come before the page is opened, as the page
    // shows the accounts for the bound channel.
    QVERIFY(m_flow.bind(0, channel));
    CUserManagerConfig* page = openUsers();
    QVERIFY(page);
    QAbstractItemModel* model = page->table()->model();
    QCOMPARE(Column(model, 1), names);
    QStringList numbers;
    // The numbers in column 0 count the rows shown, not the entries of the record: "night" is
    // number 2 on channel 0 and number 3 on the device itself, though it is the third entry both
    // times.
    for (int i = 1; i <= names.size(); ++i)
        numbers << QString::number(i);
    QCOMPARE(Column(model, 0), numbers);
    QCOMPARE(model->index(names.size() - 1, 2).data().toString(), QString("guest"));
    QCOMPARE(model->index(0, 0).data(Qt::ToolTipRole).toString(), QString("admin"));
    // The picture has one fixed name, so only one of the two rows takes it.
    if (channel == 0)
        ConfigFlow::picture(page, "tool-user-manager");
}

// The rows sit on both sides of the page's limits: with 58 users or 48 groups the dialog still
// opens, with 59 or 49 it is refused. An empty toast in a row means that the dialog is expected to
// open.
void TestUserManager::limitsRefuseAdd_data()
{
    QTest::addColumn<int>("users");
    QTest::addColumn<int>("groups");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("toast");
    QTest::newRow("58 users") << 58 << 2 << "toolButtonAddUser" << "";
    QTest::newRow("59 users") << 59 << 2 << "toolButtonAddUser" << "The number of users isn't more than 60 !";
    QTest::newRow("48 groups") << 2 << 48 << "toolButtonAddGroup" << "";
    QTest::newRow("49 groups") << 2 << 49 << "toolButtonAddGroup" << "The number of groups isn't more than 50 !";
}

void TestUserManager::limitsRefuseAdd()
{
    QFETCH(int, users);
    QFETCH(int, groups);
    QFETCH(QString, button);
    QFETCH(QString, toast);
    // Entry 0 is always "admin" and the rest are numbered, so the names differ and every user
    // belongs to a group that exists.
    QList<Group> g;
    for (int i = 0; i < groups; ++i)
        g << Group{i == 0 ? "admin" : QStringLiteral("g%1").arg(i), "", kDeviceRights};
    QList<User> u;
    for (int i = 0; i < users; ++i)
        u << User{i == 0 ? "admin" : QStringLiteral("u%1").arg(i), "admin", "", {}, 0, 0};
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, g, u));
    QVERIFY(page);
    bool opened = false;
    // A dialog opens inside the click and runs its own loop until closed: the click
    // returns only after this has closed it, and at once when none opened.
    QTimer closer;
    // The timer repeats, so it also closes a dialog that becomes visible only some time after the
    // click has begun. It runs inside the dialog's own event loop while the click has not
    // returned. For a refused click it finds no dialog and opened stays false.
    closer.setInterval(5);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog->isVisible()) {
            opened = true;
            dialog->reject();
        }
    });
    closer.start();
    // Clears what an earlier step left, so that the toast read below can only come from this
    // click.
    ClearToast();
    QTest::mouseClick(Named(page, button.toLatin1().constData()), Qt::LeftButton);
    closer.stop();
    // Ties the two outcomes together: either a dialog opened and nothing was told, or a toast was
    // told and no dialog opened.
    QCOMPARE(opened, toast.isEmpty());
    QCOMPARE(Toast(), toast);
}

// Goes through the ways a deletion can end: no row selected, the question answered with No,
// accepted by the device, and refused by the device. Each leaves the table and the stored record
// in a state that is checked.
void TestUserManager::deleteUser()
{
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    m_flow.control(QStringLiteral("CLEAR 0"));
    ClearToast();
    QTest::mouseClick(Named(page, "toolButtonDeleteUser"), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Please Select One User!"));

    page->table()->selectRow(1);  // "night": "default" is not shown on channel 0
    QStringList asked;
    // Stands in for the person at the message box. The returned number is the index of the button:
    // 1 is No here, and 0 further down lets the deletion go ahead.
    CMessageBox::setAnswerHook([&](const QString& title, const QString& text, const QStringList&) {
        asked << title << text;
        return 1;  // No
    });
    QTest::mouseClick(Named(page, "toolButtonDeleteUser"), Qt::LeftButton);
    QCOMPARE(asked, (QStringList{"Prompt", "Are you sure to delete this User?"}));
    // Nothing should happen, so there is nothing to wait for. The pause gives a request sent by
    // mistake time to reach the device before the count is read.
    QTest::qWait(200);
    QCOMPARE(AccountView(device().constData()).userCount(), 3);

    // The whole stored entry goes out; the device drops it and the table follows.
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    // This hook stays in place for the rest of the case, so the attempt on the administrator below
    // is confirmed as well and gets as far as the device.
    CMessageBox::setAnswerHook([](const QString&, const QString&, const QStringList&) { return 0; });
    ClearToast();
    QTest::mouseClick(Named(page, "toolButtonDeleteUser"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Delete User Success!"));
    // The toast comes with the answer to the save, while the table changes only after the list has
    // been read again, hence the second wait. One row is left but two accounts are stored, as
    // "default" is hidden on this channel.
    QTRY_COMPARE_WITH_TIMEOUT(Column(page->table()->model(), 1), (QStringList{"admin"}), 10000);
    QCOMPARE(AccountView(device().constData()).userCount(), 2);

    // The last administrator stays.
    page->table()->selectRow(0);
    ClearToast();
    QTest::mouseClick(Named(page, "toolButtonDeleteUser"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Delete User Failed!"));
    QTest::qWait(100);
    QCOMPARE(Column(page->table()->model(), 1), (QStringList{"admin"}));
}

void TestUserManager::deviceRefusesBeyondLimits()
{
    // Past the page's own check, the device itself keeps to 59 users and 49 groups.
    QList<Group> g;
    // Exactly at the limits: one more user or one more group is what the device has to refuse.
    for (int i = 0; i < 49; ++i)
        g << Group{i == 0 ? "admin" : QStringLiteral("g%1").arg(i), "", {"Monitor_01"}};
    QList<User> u;
    for (int i = 0; i < 59; ++i)
        u << User{i == 0 ? "admin" : QStringLiteral("u%1").arg(i), "admin", "", {}, 0, 0};
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, g, u));
    QVERIFY(page);
    // The dialogs are set up and shown directly, because the page's own buttons would refuse at
    // these counts and no request would ever reach the device.
    CUserManagerAddUser* addUser = page->addUserDialog();
    QVERIFY(addUser->initDialog(m_flow.deviceId(0), 0, 53, page->configBuffer(), page->rightNames()));
    addUser->show();
    // No password is typed. Two empty fields are equal, so the dialog's comparison lets the
    // request through to the device.
    Child<QLineEdit>(addUser, "lineEditUserName")->setText("sixty");
    ClearToast();
    click(addUser, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Add User Failed!"));
    click(addUser, "toolButtonCancel");
    CUserManagerAddGroup* addGroup = page->groupDialog();
    QVERIFY(addGroup->initDialog(m_flow.deviceId(0), 0, 54, page->configBuffer(), page->rightNames()));
    addGroup->show();
    Child<QLineEdit>(addGroup, "lineEditGroup")->setText("fifty");
    ClearToast();
    click(addGroup, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Add Group Failed!"));
    click(addGroup, "toolButtonCancel");
    // Read from the device and not from the page, to show that neither refused request left an
    // entry behind.
    QCOMPARE(AccountView(device().constData()).userCount(), 59);
    QCOMPARE(AccountView(device().constData()).groupCount(), 49);
}

// Counts from the device are not taken as they come: 5000 users are read as 60, -3 groups as 0 and
// 1000 rights as 200, the sizes of the arrays. A loop up to the raw count would run past the end
// of the record.
void TestUserManager::deviceCountsClamped()
{
    QByteArray r = Accounts(kDeviceRights, ThreeGroups(), ThreeUsers());
    r.replace(kUserCount, 4, I32Bytes(5000));
    r.replace(kGroupCount, 4, I32Bytes(-3));
    r.replace(kRightCount, 4, I32Bytes(1000));
    // Entry 59 is the last one that a count held to 60 still reaches, so finding its name proves
    // that the limit does not cut off too early.
    r.replace(kUsers + kUserSize * 59 + kUserName, 5, "last\0");
    CUserManagerConfig* page = openUsers(r);
    QVERIFY(page);
    QAbstractItemModel* model = page->table()->model();
    // Entries 0 to 59 make 60, and without "default" 59 rows remain, so entry 59 lands in row 58.
    // The entries between "night" and "last" have empty names and still take a row each.
    QCOMPARE(Column(model, 1).value(58), QString("last"));  // 60 entries, "default" hidden
    QCOMPARE(model->rowCount(), 59);
    const AccountView a(r.constData());
    QCOMPARE(a.userCount(), 60);
    QCOMPARE(a.groupCount(), 0);
    QCOMPARE(a.rightCount(), 200);
    // A group's count beyond its array stops at the array.
    QByteArray g = r;
    // The group count is set back to 1 first, as it was made negative above and no group would be
    // counted. Then the right count of group 0 is set far beyond its 200 slots.
    g.replace(kGroupCount, 4, I32Bytes(1));
    g.replace(kGroups, 4, I32Bytes(100000));
    QCOMPARE(AccountView(g.constData()).groupRights(0).size(), 200);
}

void TestUserManager::addUserDialog()
{
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    CUserManagerAddUser* dialog = page->addUserDialog();
    // Without a record the dialog declines with 0 and must not be shown; with one it reports 1.
    QCOMPARE(dialog->initDialog(1, 0, 53, nullptr, page->rightNames()), 0);
    QCOMPARE(dialog->initDialog(m_flow.deviceId(0), 0, 53, page->configBuffer(), page->rightNames()), 1);
    dialog->setWindowTitle("Add User Dlg");
    // show() returns at once, so the case can go on working the fields itself. Opened through the
    // page's button, the dialog would hold the click until it was closed.
    dialog->show();
    auto* name = Child<QLineEdit>(dialog, "lineEditUserName");
    auto* pass = Child<QLineEdit>(dialog, "lineEditUserPassword");
    auto* confirm = Child<QLineEdit>(dialog, "lineEditConfirmPassword");
    auto* group = Child<QComboBox>(dialog, "comboBoxGroup");
    auto* table = Child<QTableView>(dialog, "tableViewRight");
    QVERIFY(Child<QCheckBox>(dialog, "checkBoxSharable")->isChecked());
    QCOMPARE(pass->echoMode(), QLineEdit::Password);
    QCOMPARE(confirm->echoMode(), QLineEdit::Password);
    QCOMPARE(name->maxLength(), 15);
    QCOMPARE(group->count(), 3);
    // The first group, "admin", is selected to begin with, and the rights of the selected group
    // are offered already checked.
    QCOMPARE(Checked(table), kDeviceRights);
    group->setCurrentIndex(2);
    // The group's right the device does not list is shown by its key, unchecked.
    QCOMPARE(Column(table->model(), 1), (QStringList{"Monitor_01", "Mystery_Key", "Unknown_Right"}));
    QCOMPARE(Checked(table), (QStringList{"Monitor_01", "Mystery_Key"}));
    // Two things are wrong at once here, the name and the differing passwords. The toast below is
    // about the name, which shows that the name is checked first.
    name->setText("a.b");
    pass->setText("secret1");
    // Differs from the password only in the case of one letter, so the comparison has to be
    // case-sensitive.
    confirm->setText("Secret1");
    ConfigFlow::picture(dialog, "tool-add-user");
    ClearToast();
    click(dialog, "toolButtonOK");
    QCOMPARE(Toast(), QString("user name can not contain .[ ] %\\  can not begin with &, also can not be empty"));
    // The spaces pass the name check, so the next complaint is about the passwords. They also have
    // to arrive on the device, as nothing trims the name on the way.
    name->setText(" day ");
    click(dialog, "toolButtonOK");
    QCOMPARE(Toast(), QString("The Password is not the same with the Confirm Password !"));

    // Accepted: the device's table holds it as typed, without its password.
    confirm->setText("secret1");
    Child<QCheckBox>(dialog, "checkBoxSharable")->setChecked(false);
    // Row 2 is "Unknown_Right", offered unchecked. Checked by hand it is saved like the others,
    // which the stored rights of the new user confirm below.
    qobject_cast<QStandardItemModel*>(table->model())->item(2, 0)->setCheckState(Qt::Checked);
    QSignalSpy refresh(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
    ClearToast();
    click(dialog, "toolButtonOK");
    // OK is locked as soon as the request is out, so a second press cannot send the same user
    // twice.
    QVERIFY(!Named(dialog, "toolButtonOK")->isEnabled());
    QVERIFY(ConfigFlow::waitToast("Add User Success!"));
    QVERIFY(!dialog->isVisible());
    QVERIFY(!dialog->requestOutstanding());
    QTRY_VERIFY_WITH_TIMEOUT(Column(page->table()->model(), 1).contains(" day "), 10000);
    const QByteArray r = device();
    const AccountView a(r.constData());
    // The new account is appended: with three before it, it is entry 3.
    QCOMPARE(a.userCount(), 4);
    QCOMPARE(a.userName(3), QString(" day "));
    QCOMPARE(a.userGroup(3), QString("guest"));
    QCOMPARE(a.userRights(3), (QStringList{"Monitor_01", "Mystery_Key", "Unknown_Right"}));
    QCOMPARE(a.userSharable(3), uint8_t(0));
    // Field() stops at the first zero byte, so an empty result means that the password field
    // begins with zero.
    QCOMPARE(Field(r, kUsers + 3 * kUserSize + kUserPassword), QString());

    // The same name again: refused by the device, the dialog stays open as typed.
    QVERIFY(dialog->initDialog(m_flow.deviceId(0), 0, 53, page->configBuffer(), page->rightNames()));
    // Setting up the dialog again clears what was typed before, so the name has to be entered
    // anew.
    QCOMPARE(name->text(), QString());
    dialog->show();
    name->setText(" day ");
    ClearToast();
    click(dialog, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Add User Failed!"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(name->text(), QString(" day "));
    QVERIFY(Named(dialog, "toolButtonOK")->isEnabled());
    click(dialog, "toolButtonCancel");
    QVERIFY(!dialog->isVisible());
}

void TestUserManager::addGroupDialog()
{
    // Results are told in turn, each readable before the next.
    ToastLog results;
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    // Modify mode, through the page's button: the groups in record order, the second's rights.
    WhenModalShows<CUserManagerAddGroup>([&](CUserManagerAddGroup* dialog) {
        auto* groups = Child<QComboBox>(dialog, "comboBoxGroupName");
        QCOMPARE(dialog->windowTitle(), QString("Modify Group Dlg"));
        QVERIFY(!groups->isHidden());
        QCOMPARE(groups->count(), 3);
        groups->setCurrentIndex(2);
        QCOMPARE(Child<QLineEdit>(dialog, "lineEditGroup")->text(), QString("guest"));
        QCOMPARE(Child<QLineEdit>(dialog, "lineEditDescribe")->text(), QString("looking"));
        QCOMPARE(Checked(Child<QTableView>(dialog, "tableViewRight")), (QStringList{"Monitor_01", "Mystery_Key"}));
        ConfigFlow::picture(dialog, "tool-modify-group");
        Child<QLineEdit>(dialog, "lineEditGroup")->setText("visitors");
        // In this dialog the table lists the rights of the device, not those of the group.
        // Checking all of them stores exactly kDeviceRights, and "Unknown_Right", which the group
        // held before, is gone.
        Child<QCheckBox>(dialog, "checkBoxSelectAll")->setChecked(true);
        click(dialog, "toolButtonOK");
    });
    ClearToast();
    QTest::mouseClick(Named(page, "toolButtonModGroup"), Qt::LeftButton);
    QVERIFY2(results.waitFor(QStringLiteral("Modify Group Success!")), qPrintable(results.seen()));
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(device().constData()).groupName(2), QString("visitors"), 10000);
    QCOMPARE(AccountView(device().constData()).groupRights(2), kDeviceRights);

    // Add mode: empty fields, every right; a refused name sends nothing; no right gives 0.
    WhenModalShows<CUserManagerAddGroup>([&](CUserManagerAddGroup* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Add Group Dlg"));
        QVERIFY(Child<QComboBox>(dialog, "comboBoxGroupName")->isHidden());
        QCOMPARE(Child<QLineEdit>(dialog, "lineEditGroup")->text(), QString());
        QCOMPARE(Checked(Child<QTableView>(dialog, "tableViewRight")).size(), kDeviceRights.size());
        ConfigFlow::picture(dialog, "tool-add-group");
        Child<QLineEdit>(dialog, "lineEditGroup")->setText("&night");
        click(dialog, "toolButtonOK");
        QCOMPARE(Toast(), QString("group name can not contain .[ ] %\\   can not begin with &, also can not be empty"));
        Child<QLineEdit>(dialog, "lineEditGroup")->setText("empty");
        // A check box signals only when its state changes. Switching it on and then off makes sure
        // that the change to off takes place, whatever state it was in, and that every right is
        // cleared.
        Child<QCheckBox>(dialog, "checkBoxSelectAll")->setChecked(true);
        Child<QCheckBox>(dialog, "checkBoxSelectAll")->setChecked(false);
        click(dialog, "toolButtonOK");
    });
    QTest::mouseClick(Named(page, "toolButtonAddGroup"), Qt::LeftButton);
    QVERIFY2(results.waitFor(QStringLiteral("Add Group Success!")), qPrintable(results.seen()));
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(device().constData()).groupCount(), 4, 10000);
    QCOMPARE(AccountView(device().constData()).groupName(3), QString("empty"));
    // A group without a single right is accepted and stored with a count of 0.
    QCOMPARE(AccountView(device().constData()).groupRightCount(3), 0);
}

void TestUserManager::modifyUserDialog()
{
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    CUserManagerModifyUser* dialog = page->modifyUserDialog();
    QCOMPARE(dialog->setUserManagerInfo(m_flow.deviceId(0), 0, 55, page->configBuffer(), page->rightNames()), 1);
    dialog->setWindowTitle("Modify User Dlg");
    dialog->show();
    auto* accounts = Child<QComboBox>(dialog, "comboBoxUserName");
    auto* sharable = Child<QCheckBox>(dialog, "checkBoxSharable");
    QCOMPARE(accounts->count(), 2);  // "default" hidden on a channel
    QVERIFY(sharable->isChecked());
    // Item 1 of the combo box is "night", which is entry 2 of the record because "default" is left
    // out. The checks on the device below use index 2, so a dialog that took the item number for
    // the entry would change "default".
    accounts->setCurrentIndex(1);
    QCOMPARE(Child<QLineEdit>(dialog, "lineEditUser")->text(), QString("night"));
    QCOMPARE(Child<QComboBox>(dialog, "comboBoxGroup")->currentText(), QString("guest"));
    QCOMPARE(Checked(Child<QTableView>(dialog, "tableViewRight")), (QStringList{"Mystery_Key"}));
    QVERIFY(!sharable->isChecked());  // the account's own flag
    ConfigFlow::picture(dialog, "tool-modify-user");
    // Another group: its rights, checked by what the account holds.
    Child<QComboBox>(dialog, "comboBoxGroup")->setCurrentIndex(1);
    QCOMPARE(Column(Child<QTableView>(dialog, "tableViewRight")->model(), 1), (QStringList{"Monitor_01", "Replay_01"}));
    // "night" holds only "Mystery_Key", which the group "user" does not have, so no row of the new
    // group starts checked.
    QCOMPARE(Checked(Child<QTableView>(dialog, "tableViewRight")), QStringList());
    Child<QCheckBox>(dialog, "checkBoxSelectAll")->setChecked(true);
    Child<QLineEdit>(dialog, "lineEditDescribe")->setText("moved");
    ClearToast();
    click(dialog, "toolButtonModify");
    QVERIFY(ConfigFlow::waitToast("Modify User Success!"));
    QVERIFY(!dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(device().constData()).userMemo(2), QString("moved"), 10000);
    const QByteArray r = device();
    const AccountView a(r.constData());
    QCOMPARE(a.userGroup(2), QString("user"));
    QCOMPARE(a.userRights(2), (QStringList{"Monitor_01", "Replay_01"}));
    // The sharable flag was not touched in the dialog and has to come back from the save as it
    // was.
    QCOMPARE(a.userSharable(2), uint8_t(0));

    // Moving the only administrator out of its group is refused by the device.
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(page->configBuffer()).userMemo(2), QString("moved"), 10000);
    QVERIFY(dialog->setUserManagerInfo(m_flow.deviceId(0), 0, 55, page->configBuffer(), page->rightNames()));
    dialog->show();
    // The first account, "admin", is selected after setup, so this moves it from "admin" to
    // "user".
    Child<QComboBox>(dialog, "comboBoxGroup")->setCurrentIndex(1);
    ClearToast();
    click(dialog, "toolButtonModify");
    QVERIFY(ConfigFlow::waitToast("Modify User Failed!"));
    QVERIFY(dialog->isVisible());
    click(dialog, "toolButtonCancel");
}

void TestUserManager::deleteGroupDialogShifts()
{
    QList<Group> groups;
    // Thirty groups leave entries behind the deleted one, so that they have to move up. The only
    // user belongs to "admin", so none of the groups deleted here has a member.
    for (int i = 0; i < 30; ++i)
        groups << Group{i == 0 ? "admin" : QStringLiteral("g%1").arg(i), "", {"Monitor_01"}};
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, groups, {{"admin", "admin", "", {}, 1, 1}}));
    QVERIFY(page);
    CUserManagerDeleteGroup* dialog = page->deleteGroupDialog();
    QCOMPARE(dialog->setUserManagerInfo(1, 0, 59, nullptr), 0);
    QCOMPARE(dialog->setUserManagerInfo(m_flow.deviceId(0), 0, 59, page->configBuffer()), 1);
    dialog->setWindowTitle("Delete Group Dlg");
    dialog->show();
    auto* combo = Child<QComboBox>(dialog, "comboBoxGroup");
    auto* name = Child<QLineEdit>(dialog, "lineEditGroupName");
    QCOMPARE(combo->count(), 30);
    QCOMPARE(name->text(), QString("admin"));
    // Item 0 is "admin" and item n is "gn", so item 27 is "g27" until something before or at it is
    // deleted.
    combo->setCurrentIndex(27);
    QCOMPARE(name->text(), QString("g27"));
    ConfigFlow::picture(dialog, "tool-delete-group");
    ClearToast();
    name->setText("typed");  // never read: the stored entry goes out
    click(dialog, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Delete Group Success!"));
    // Unlike the add and modify dialogs, this one stays open after success. It takes the entry out
    // of its list itself and goes back to the first item.
    QVERIFY(dialog->isVisible());
    QCOMPARE(combo->count(), 29);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(name->text(), QString("admin"));
    // The list and the copy stay in step: the 28th item now is g28, and OK deletes it.
    combo->setCurrentIndex(27);
    QCOMPARE(name->text(), QString("g28"));
    ClearToast();
    click(dialog, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Delete Group Success!"));
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(device().constData()).groupCount(), 28, 10000);
    QStringList left;
    for (int g = 0; g < 28; ++g)
        left << AccountView(device().constData()).groupName(g);
    QVERIFY(!left.contains("g27") && !left.contains("g28") && left.contains("g29"));
    // With "g27" and "g28" gone, "g29" has moved up by two from item 29 to 27, the last of the 28
    // left.
    QCOMPARE(combo->itemText(27), QString("g29"));

    // A failure changes nothing.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 save fail cmd=%1").arg(kCmdDeleteGroup)).value(0), QString("OK"));
    combo->setCurrentIndex(5);
    ClearToast();
    click(dialog, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Delete Group Failed!"));
    QCOMPARE(combo->count(), 28);
    QCOMPARE(combo->currentIndex(), 5);
    click(dialog, "toolButtonCancel");
    QVERIFY(!dialog->isVisible());
}

void TestUserManager::passwordDialog()
{
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    CUserManagerModifyPassword* dialog = page->passwordDialog();
    // A missing record gives -1 in this dialog, whereas the add-user and delete-group dialogs give
    // 0.
    QCOMPARE(dialog->setUserManagerInfo(1, 0, 57, nullptr), -1);
    QCOMPARE(dialog->setUserManagerInfo(m_flow.deviceId(0), -1, 57, page->configBuffer()), 1);
    QCOMPARE(Column(Child<QComboBox>(dialog, "comboBoxUserName")->model(), 0),
             (QStringList{"admin", "default", "night"}));
    // The second setup replaces the list of the first instead of adding to it, and now leaves out
    // "default" for the channel.
    QCOMPARE(dialog->setUserManagerInfo(m_flow.deviceId(0), 0, 57, page->configBuffer()), 1);
    QCOMPARE(Column(Child<QComboBox>(dialog, "comboBoxUserName")->model(), 0), (QStringList{"admin", "night"}));
    dialog->setWindowTitle("Modify Password Dlg");
    dialog->show();
    for (const char* f : {"lineEditOldPassword", "lineEditNewPassword", "lineEditConfirmPassword"})
        QCOMPARE(Child<QLineEdit>(dialog, f)->echoMode(), QLineEdit::Password);
    Child<QLineEdit>(dialog, "lineEditOldPassword")->setText("old");
    Child<QLineEdit>(dialog, "lineEditNewPassword")->setText("abc");
    Child<QLineEdit>(dialog, "lineEditConfirmPassword")->setText("ABC");
    ConfigFlow::picture(dialog, "tool-modify-password");
    QSignalSpy sent(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    ClearToast();
    click(dialog, "toolButtonOK");
    QCOMPARE(Toast(), QString("The New Password is not the same with the Confirm Password !"));
    // The mismatch has to be caught in the dialog. After a short pause for anything sent by
    // mistake, the list of saves for this device must still be empty.
    QTest::qWait(100);
    QCOMPARE(SavedTypes(sent, m_flow.deviceId(0)), QList<int>());
    // The device judges the old one: a wrong one fails and leaves the dialog as typed.
    Child<QLineEdit>(dialog, "lineEditConfirmPassword")->setText("abc");
    // "night" comes from Accounts(), which writes no password, so "old" cannot be the right one.
    Child<QComboBox>(dialog, "comboBoxUserName")->setCurrentIndex(1);
    ClearToast();
    click(dialog, "toolButtonOK");
    QVERIFY(ConfigFlow::waitToast("Modify Password Failed!"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(Child<QLineEdit>(dialog, "lineEditOldPassword")->text(), QString("old"));
    click(dialog, "toolButtonCancel");
    // Released: the typed passwords are gone with the copies.
    QCOMPARE(Child<QLineEdit>(dialog, "lineEditOldPassword")->text(), QString());
    QVERIFY(!dialog->hasRecordCopy());
}

void TestUserManager::requestsOutliveCancel()
{
    // Results are told in turn, each readable before the next.
    ToastLog results;
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    // Keeps the device from answering the new group, so the dialog can be cancelled while its
    // request is still open.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 save stall cmd=%1").arg(kCmdAddGroup)).value(0), QString("OK"));
    CUserManagerAddGroup* dialog = page->groupDialog();
    QVERIFY(dialog->initDialog(m_flow.deviceId(0), 0, 54, page->configBuffer(), page->rightNames()));
    dialog->show();
    Child<QLineEdit>(dialog, "lineEditGroup")->setText("late");
    click(dialog, "toolButtonOK");
    // Held back until the answer: a second press sends no second group.
    QVERIFY(!Named(dialog, "toolButtonOK")->isEnabled());
    QVERIFY(dialog->requestOutstanding());
    click(dialog, "toolButtonCancel");
    QVERIFY(!dialog->isVisible());
    // Cancel gives up the copy of the record even though the request is outstanding, so handling
    // the answer must not depend on that copy.
    QVERIFY(!dialog->hasRecordCopy());
    // The answer still finds its toast after Cancel.
    ClearToast();
    // The answer is made up here, since the real one is held back. The results -8 and -1 lead to
    // different toasts, and both are told although the dialog is closed.
    emit m_flow.host()->updateUserManagerResult(m_flow.deviceId(0), 0, ConfigType::kAddGroup, -8);
    QVERIFY2(results.waitFor(QStringLiteral("Add Group Failed!")), qPrintable(results.seen()));
    emit m_flow.host()->updateUserManagerResult(m_flow.deviceId(0), 0, ConfigType::kAddGroup, -1);
    QVERIFY2(results.waitFor(QStringLiteral("Unknown Error!")), qPrintable(results.seen()));
}

// A result of -100 is told as a success and closes the dialog. No password is sent in this case;
// the result alone is handed to the tool page, so only its handling is tested.
void TestUserManager::rebootResultCountsAsSaved()
{
    // Results are told in turn, each readable before the next.
    ToastLog results;
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    auto* tools = qobject_cast<CToolManagerConfig*>(m_flow.host()->page(ConfigFunctionId::ToolManager));
    CUserManagerModifyPassword* dialog = page->passwordDialog();
    QVERIFY(dialog->setUserManagerInfo(m_flow.deviceId(0), 0, 57, page->configBuffer()));
    dialog->show();
    ClearToast();
    emit tools->updateUserManagerResult(m_flow.deviceId(0), 0, ConfigType::kModifyPassword, -100);
    QVERIFY2(results.waitFor(QStringLiteral("Modify Password Success!")), qPrintable(results.seen()));
    QVERIFY(!dialog->isVisible());
}

void TestUserManager::endToEnd()
{
    // Results are told in turn, each readable before the next.
    ToastLog results;
    // No record is stored first, so this case works on what the device has after a reset, with its
    // 100 rights.
    CUserManagerConfig* page = openUsers();
    QVERIFY(page);
    QCOMPARE(AccountView(page->configBuffer()).rightCount(), 100);
    // A new user is appended, so the count before the addition is also the index of the new entry.
    // With two accounts, for example, "relief" would be entry 2.
    const int before = AccountView(page->configBuffer()).userCount();

    WhenModalShows<CUserManagerAddUser>([&](CUserManagerAddUser* dialog) {
        QCOMPARE(dialog->windowTitle(), QString("Add User Dlg"));
        Child<QLineEdit>(dialog, "lineEditUserName")->setText("relief");
        Child<QLineEdit>(dialog, "lineEditUserPassword")->setText("first9");
        Child<QLineEdit>(dialog, "lineEditConfirmPassword")->setText("first9");
        Child<QComboBox>(dialog, "comboBoxGroup")->setCurrentIndex(1);
        click(dialog, "toolButtonOK");
    });
    QTest::mouseClick(Named(page, "toolButtonAddUser"), Qt::LeftButton);
    QVERIFY2(results.waitFor(QStringLiteral("Add User Success!")), qPrintable(results.seen()));
    QTRY_VERIFY_WITH_TIMEOUT(Column(page->table()->model(), 1).contains("relief"), 10000);
    QCOMPARE(AccountView(device().constData()).userCount(), before + 1);

    WhenModalShows<CUserManagerModifyUser>([&](CUserManagerModifyUser* dialog) {
        auto* accounts = Child<QComboBox>(dialog, "comboBoxUserName");
        // Looked up by name, because the place in the combo box need not match the place in the
        // record.
        accounts->setCurrentIndex(accounts->findText("relief"));
        Child<QLineEdit>(dialog, "lineEditDescribe")->setText("weekends");
        click(dialog, "toolButtonModify");
    });
    QTest::mouseClick(Named(page, "toolButtonModUser"), Qt::LeftButton);
    QVERIFY2(results.waitFor(QStringLiteral("Modify User Success!")), qPrintable(results.seen()));
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(device().constData()).userMemo(before), QString("weekends"), 10000);

    QSignalSpy sent(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    WhenModalShows<CUserManagerModifyPassword>([&](CUserManagerModifyPassword* dialog) {
        auto* accounts = Child<QComboBox>(dialog, "comboBoxUserName");
        accounts->setCurrentIndex(accounts->findText("relief"));
        // This is the password given when the user was added. Success here shows that it reached
        // the device, although the stored table does not show passwords.
        Child<QLineEdit>(dialog, "lineEditOldPassword")->setText("first9");
        Child<QLineEdit>(dialog, "lineEditNewPassword")->setText("second9");
        Child<QLineEdit>(dialog, "lineEditConfirmPassword")->setText("second9");
        click(dialog, "toolButtonOK");
    });
    QTest::mouseClick(Named(page, "toolButtonModPassword"), Qt::LeftButton);
    QVERIFY2(results.waitFor(QStringLiteral("Modify Password Success!")), qPrintable(results.seen()));

    WhenModalShows<CUserManagerAddGroup>([&](CUserManagerAddGroup* dialog) {
        Child<QLineEdit>(dialog, "lineEditGroup")->setText("night shift");
        Child<QLineEdit>(dialog, "lineEditDescribe")->setText("after hours");
        click(dialog, "toolButtonOK");
    });
    QTest::mouseClick(Named(page, "toolButtonAddGroup"), Qt::LeftButton);
    QVERIFY2(results.waitFor(QStringLiteral("Add Group Success!")), qPrintable(results.seen()));
    // Waits for the page's own copy, not just the device's, because the dialog for deleting groups
    // opens next and has to list the new group. Three groups mean that there were two before.
    QTRY_VERIFY_WITH_TIMEOUT(AccountView(page->configBuffer()).groupCount() == 3, 10000);
    QCOMPARE(AccountView(device().constData()).groupName(2), QString("night shift"));
    QCOMPARE(AccountView(device().constData()).groupRightCount(2), 100);

    WhenModalShows<CUserManagerDeleteGroup>([&](CUserManagerDeleteGroup* dialog) {
        auto* groups = Child<QComboBox>(dialog, "comboBoxGroup");
        groups->setCurrentIndex(groups->findText("night shift"));
        click(dialog, "toolButtonOK");
        // This dialog does not close on success, so the case waits for the result inside the
        // dialog and then closes it. Without the Cancel the click on the page's button would not
        // return.
        QVERIFY(ConfigFlow::waitToast("Delete Group Success!"));
        click(dialog, "toolButtonCancel");
    });
    QTest::mouseClick(Named(page, "toolButtonDeleteGroup"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(AccountView(device().constData()).groupCount(), 2, 10000);

    // Refresh reads the device's table again.
    QVERIFY(m_flow.setStored(0, kCmdUserManager, -1, kUsers + kUserName, QByteArray("owner\0", 6)));
    QTest::mouseClick(Named(page, "toolButtonRefrush"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Column(page->table()->model(), 1).value(0), QString("owner"), 10000);
    ConfigFlow::picture(page, "tool-user-manager-after");
}

// A user added whose answer comes after the queue's deadline: told once in the queue's
// words, and its answer when it comes; the dialog adds no word and takes OK again.
void TestUserManager::addEndedByTheQueueToldOnce()
{
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    // The queue gives up after 1000, while the device is told below to hold its answer for 3000.
    // The deadline therefore passes first and the real answer still arrives.
    timings.answerWithin(m_flow.deviceId(0), ConfigType::kAddUser, 1000);
    CUserManagerAddUser* dialog = page->addUserDialog();
    QCOMPARE(dialog->initDialog(m_flow.deviceId(0), 0, 53, page->configBuffer(), page->rightNames()), 1);
    dialog->show();
    Child<QLineEdit>(dialog, "lineEditUserName")->setText("late");
    Child<QLineEdit>(dialog, "lineEditUserPassword")->setText("late9");
    Child<QLineEdit>(dialog, "lineEditConfirmPassword")->setText("late9");
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 0 3000")).value(0), QStringLiteral("OK"));
    // Started just before the press, so that the count at the end covers only what this request
    // caused.
    ToastLog toasts;
    click(dialog, "toolButtonOK");
    QVERIFY(!Named(dialog, "toolButtonOK")->isEnabled());
    QVERIFY2(toasts.waitFor(QStringLiteral("Save Config timed out: Gate recorder did not answer")), qPrintable(toasts.seen()));
    // The dialog is released when the queue gives up, not when the late answer comes; otherwise OK
    // would stay locked for as long as the device keeps silent.
    QVERIFY(Named(dialog, "toolButtonOK")->isEnabled());
    QVERIFY(!dialog->requestOutstanding());
    QTRY_VERIFY_WITH_TIMEOUT(queue->idle(m_flow.deviceId(0)), 20000);
    QVERIFY2(toasts.waitFor(QStringLiteral("Save Config answered late: Success")), qPrintable(toasts.seen()));
    // seen() joins the toasts with this separator, so two parts are the timeout and the late
    // answer. A third would be a message from the dialog itself, such as its usual success toast.
    QCOMPARE(toasts.seen().split(QStringLiteral(" | ")).size(), 2);
    click(dialog, "toolButtonCancel");
}

// A refresh the device does not answer is told, and the table keeps the list it read.
void TestUserManager::failedRefreshIsTold()
{
    CUserManagerConfig* page = openUsers(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers()));
    QVERIFY(page);
    // Remembered before the fault is set, for the comparison after the failed refresh.
    const QStringList shown = Column(page->table()->model(), 1);
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 get fail code=-11000 cmd=%1").arg(kCmdUserManager)).value(0),
             QStringLiteral("OK"));
    ClearToast();
    QTest::mouseClick(Named(page, "toolButtonRefrush"), Qt::LeftButton);
    // Only the beginning of the toast is compared, and it is looked for in the history, so the
    // reason given after it does not matter.
    QTRY_VERIFY_WITH_TIMEOUT(ToastHistory::instance().seen().startsWith(QStringLiteral("Refresh ")), 30000);
    QCOMPARE(Column(page->table()->model(), 1), shown);
    // The page must be usable again after the failure, or Refresh could not be pressed a second
    // time.
    QVERIFY(page->isEnabled());

    // Answered again, the refresh shows the device's list once more.
    m_flow.control(QStringLiteral("FAULT 0 off"));
    // Only "admin" is left in this record. Since a whole zero-filled record is compared and
    // written, the two other accounts are really gone from the store and not just outside the
    // count.
    QVERIFY(put(Accounts(kDeviceRights, ThreeGroups(), ThreeUsers().mid(0, 1))));
    QTest::mouseClick(Named(page, "toolButtonRefrush"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(Column(page->table()->model(), 1), (QStringList{"admin"}), 30000);
}

// Supplies main() with an application object that can show widgets. The moc file is included below
// it because the class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestUserManager)
#include "tst_usermanager.moc"
