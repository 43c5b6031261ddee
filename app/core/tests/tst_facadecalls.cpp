// The facade's own logic over the real library: what it emits for users, groups,
// and devices, the exports it chooses, and the results it turns into answers.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "cgloballogic.h"
#include "corekit.h"

using corekit::OperationRows;

// One facade, logged in once by initTestCase(), serves every test, so users and devices left in
// the store are seen by the tests that follow. Tests that add users, devices or groups therefore
// remove them again before they end.
class TestFacadeCalls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void usersAreAddedListedAndRemoved();
    void removeUserIsTrueOnlyWhenRemoved_data();
    void removeUserIsTrueOnlyWhenRemoved();
    void loginTypeAndVendorChooseTheExport_data();
    void loginTypeAndVendorChooseTheExport();
    void aGroupIsReadWholeBeyondFiveHundredDevices();
    void noLocalRecordingsGiveOneEmptyAnswer();

private:
    QTemporaryDir m_home;
    CGlobalLogic* m_logic = nullptr;
};

void TestFacadeCalls::initTestCase()
{
    QVERIFY(corekit::UseHome(m_home));
    m_logic = CGlobalLogic::instance();
    QVERIFY(corekit::LogIn(m_logic));
}

void TestFacadeCalls::cleanupTestCase()
{
    CGlobalLogic::destroy();
}

void TestFacadeCalls::usersAreAddedListedAndRemoved()
{
    QSignalSpy added(m_logic, &CGlobalLogic::userAdded);
    const int id = m_logic->addUser("guard", "Guard-pw-1", 0x0f);
    QVERIFY(id > 0);
    QCOMPARE(added.size(), 1);
    const Kalvo_UserInfo made = added.at(0).at(0).value<Kalvo_UserInfo>();
    QCOMPARE(made.ID, id);
    QCOMPARE(QByteArray(made.Name), QByteArray("guard"));
    QCOMPARE(made.Type, 1);
    QCOMPARE(made.Right, 0x0f);
    // A name the library refuses gives no row.
    QVERIFY(m_logic->addUser("guard", "Guard-pw-1", 0x0f) <= 0);
    // The spy still holds only the row from the first call, so the refused duplicate emitted
    // nothing.
    QCOMPARE(added.size(), 1);

    // getAllUsers() answers through the same userAdded signal, so the row from addUser() is
    // cleared first; otherwise guard would also head the list. The 1 it returns is not a count,
    // since two names arrive.
    added.clear();
    QCOMPARE(m_logic->getAllUsers(), 1);
    QStringList names;
    for (const QList<QVariant>& a : added)
        names << QString::fromLocal8Bit(a.at(0).value<Kalvo_UserInfo>().Name);
    QCOMPARE(names, (QStringList{"admin", "guard"}));
    QVERIFY(m_logic->removeUser("guard"));
}

void TestFacadeCalls::removeUserIsTrueOnlyWhenRemoved_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    // The library refuses these with negative codes.
    QTest::newRow("unknown user") << "nobody" << false;
    QTest::newRow("the only administrator") << "admin" << false;
    QTest::newRow("an ordinary user") << "clerk" << true;
}

void TestFacadeCalls::removeUserIsTrueOnlyWhenRemoved()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    // Only this row needs its user made first; the other two run against the store as it stands.
    if (name == "clerk")
        QVERIFY(m_logic->addUser(name, "Clerk-pw-1", 1) > 0);
    QCOMPARE(m_logic->removeUser(name), removed);
    // The user is gone by now, so a second removal must answer false, just as for the unknown user
    // row.
    if (removed)
        QVERIFY(!m_logic->removeUser(name));
}

void TestFacadeCalls::loginTypeAndVendorChooseTheExport_data()
{
    QTest::addColumn<int>("loginType");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("idText");
    // What the chosen export leaves in the store: its login type, address and cloud id.
    QTest::addColumn<int>("storedLoginType");
    QTest::addColumn<QByteArray>("storedAddress");
    QTest::addColumn<QByteArray>("storedCloudId");

    // Login types 0 and 5 both end up as stored type 0, with the address kept and no cloud id.
    QTest::newRow("address") << 0 << 0 << "127.0.40.1" << "" << 0 << QByteArray("127.0.40.1") << QByteArray();
    QTest::newRow("address with port")
        << 5 << 0 << "127.0.40.2" << "" << 0 << QByteArray("127.0.40.2") << QByteArray();
    // The vendor outweighs the login type here: type 2 with vendor 2 is stored as type 0 under its
    // address and the id text is dropped, while the last row has type 2 with vendor 0 and is
    // stored by cloud id.
    QTest::newRow("other maker by cloud id")
        << 2 << 2 << "127.0.40.3" << "SN-3_00:11:22:33:44:55" << 0 << QByteArray("127.0.40.3") << QByteArray();
    QTest::newRow("serial") << 4 << 0 << "127.0.40.4" << "SN-4" << 4 << QByteArray() << QByteArray("SN-4");
    // Only the part before the underscore is stored, so SN-5_00:11:22:33:44:56 becomes SN-5, and
    // the address is left empty.
    QTest::newRow("cloud id")
        << 2 << 0 << "127.0.40.5" << "SN-5_00:11:22:33:44:56" << 2 << QByteArray() << QByteArray("SN-5");
}

void TestFacadeCalls::loginTypeAndVendorChooseTheExport()
{
    QFETCH(int, loginType);
    QFETCH(int, vendor);
    QFETCH(QString, address);
    QFETCH(QString, idText);
    QFETCH(int, storedLoginType);
    QFETCH(QByteArray, storedAddress);
    QFETCH(QByteArray, storedCloudId);

    QSignalSpy added(m_logic, &CGlobalLogic::deviceAdded);
    const int id = m_logic->addDevice(0, loginType, address, 9, idText, "admin", "pw", QTest::currentDataTag(), vendor);
    QVERIFY2(id > 0, qPrintable(QString::number(id)));
    // The returned id does not tell which export was called, so the device is read back and its
    // stored fields are compared.
    Kalvo_DeviceInfo stored;
    QCOMPARE(m_logic->getDeviceInfo(id, &stored), 1);
    QCOMPARE(stored.LoginType, storedLoginType);
    QCOMPARE(stored.Vendor, vendor);
    QCOMPARE(QByteArray(stored.Address), storedAddress);
    QCOMPARE(QByteArray(stored.CloudID), storedCloudId);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).value<Kalvo_DeviceInfo>().ID, id);
    QVERIFY(m_logic->removeDevice(id) >= 0);
}

void TestFacadeCalls::aGroupIsReadWholeBeyondFiveHundredDevices()
{
    // A listing that stopped at 500 devices would come up 100 short in the count below.
    constexpr int kDevices = 600;
    const int group = m_logic->addGroup("Hall");
    QVERIFY(group > 0);
    for (int d = 0; d < kDevices; ++d) {
        const QString address = QStringLiteral("127.41.%1.%2").arg(d / 250).arg(d % 250 + 1);
        QVERIFY(m_logic->addDevice(group, 0, address, 9, QString(), "admin", "pw", QString("Hall %1").arg(d), 0) > 0);
    }

    // The spies start after the additions, so they record only what getAllDevices() emits. It
    // returns 0 and delivers the groups and devices as signals.
    QSignalSpy groups(m_logic, &CGlobalLogic::groupAdded);
    QSignalSpy devices(m_logic, &CGlobalLogic::deviceAdded);
    QCOMPARE(m_logic->getAllDevices(), 0);
    int inHall = 0;
    // Filters by group id so that devices outside this group cannot upset the total.
    for (const QList<QVariant>& a : devices)
        inHall += a.at(0).value<Kalvo_DeviceInfo>().GroupID == group ? 1 : 0;
    QCOMPARE(inHall, kDevices);
    QVERIFY(groups.size() >= 2);

    // Removing the group removes every device in it, then the group.
    QSignalSpy removed(m_logic, &CGlobalLogic::deviceRemoved);
    QSignalSpy groupGone(m_logic, &CGlobalLogic::groupRemoved);
    QVERIFY(m_logic->removeGroup(group) >= 1);
    QCOMPARE(removed.size(), kDevices);
    QCOMPARE(groupGone.size(), 1);
    Kalvo_DeviceInfo first;
    // Passes when no device is left or when the first one belongs to another group; first.GroupID
    // is read only after a return of 1.
    QCOMPARE(m_logic->getFirstDevice(&first) == 1 && first.GroupID == group, false);
}

void TestFacadeCalls::noLocalRecordingsGiveOneEmptyAnswer()
{
    QSignalSpy searched(m_logic, &CGlobalLogic::recordSearched);
    const QDateTime end = QDateTime::currentDateTime();
    QCOMPARE(m_logic->queryLocalRecordByChannel(77, 3, end.addDays(-1), end, 0), 0);
    // An empty search still emits once: 77 and 3 come back as they were passed, and -1 with a
    // zeroed record stands for no result.
    QCOMPARE(searched.size(), 1);
    QCOMPARE(searched.at(0).at(0).value<long>(), 77L);
    QCOMPARE(searched.at(0).at(1).value<long>(), 3L);
    QCOMPARE(searched.at(0).at(3).toInt(), -1);
    const Kalvo_RecordInfo none = searched.at(0).at(2).value<Kalvo_RecordInfo>();
    const Kalvo_RecordInfo zero{};
    // Compares the whole record byte by byte, so a single leftover value in any field fails the
    // test.
    QVERIFY(std::memcmp(&none, &zero, sizeof zero) == 0);
}

QTEST_MAIN(TestFacadeCalls)
#include "tst_facadecalls.moc"
