// Cloud accounts, their devices and the update check against an in-process simulator,
// on loopback ports chosen at run time.
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstring>

#include "appfolder.h"
#include "cclientcontext.h"
#include "cinisettings.h"
#include "csimcloudconfig.h"
#include "csimcloudservice.h"
#include "csimhost.h"
#include "csimupdateservice.h"
#include "hostcall.h"
#include "kalvo_client.h"

namespace {

// The client's update buffer holds three texts, each ended by a zero byte: the version at 0 (32
// bytes), the updater text at 32 (128 bytes) and the description at 160 (1024 bytes), so 32 + 128
// + 1024 = 1184.
constexpr int kBufferSize = 1184;

// Port 0 lets the system pick a free port. The probe stops listening when it is destroyed on
// return, so a connection to that port then finds no listener. Nothing reserves the number
// afterwards, so use it at once.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

// The client runs on the test thread and the simulator on m_thread; the tests reach the simulator
// through OnSim. Client and simulator meet through the ports that StartSim writes to the settings.
// init() gives each test and data row new accounts, but the client is set up just once, so its
// login state carries over between tests.
class TestCloudAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void loginListsAccountDevices();
    void refusedLoginLeavesNobody_data();
    void refusedLoginLeavesNobody();
    void deviceChangesReachService();
    void serviceDownChangesNothing();
    void updateCheckLeavesTheAccountServer();
    void updateOffer_data();
    void updateOffer();
    void updateWithoutServiceLeavesBuffer();

private:
    // Runs on the simulator's thread and waits for it.
    template <typename F>
    auto OnSim(F&& f)
    {
        // The result is made before the call and assigned inside it, so f must return a value of a
        // default-constructible type, not void. Capturing locals by reference works because
        // RunOnThread returns only after f has run.
        decltype(f()) result{};
        RunOnThread(m_host, [&] { result = f(); });
        return result;
    }
    void StartSim(const CSimCloudConfig& config);
    void SetInstall(const QString& key, const QVariant& value);
    void LoginAlice();
    SSimCloudAccount Alice();

    QTemporaryDir m_home;
    QThread m_thread;
    // Belongs to m_thread after initTestCase, so it is called and deleted there.
    CSimHost* m_host = nullptr;
};

// The home folder is set before the client starts, so the client and SetInstall work inside the
// temporary folder. The host is created without a parent because Qt refuses to move an object that
// has one.
void TestCloudAccount::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    m_host = new CSimHost;
    m_host->moveToThread(&m_thread);
    m_thread.start();
    Kalvo_Client_Init(0, nullptr, nullptr, 0);
}

// The order matters: the client shuts down while the simulator still exists, and the host is
// deleted on its own thread while that thread still runs. Qt aborts if a QThread is destroyed
// while running, hence the wait.
void TestCloudAccount::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    RunOnThread(m_host, [this] { delete m_host; });
    m_thread.quit();
    m_thread.wait();
}

void TestCloudAccount::init()
{
    CSimCloudConfig config;
    // Port 0 asks for any free port; StartSim reads back the one chosen.
    config.cloudPort = 0;
    config.updatePort = 0;
    config.updateResult = 1;
    config.updateVersion = "2.1.0.7";
    config.updater = "--from 1.0 --to 2.1.0.7";
    config.description = "Faster search.";
    SSimCloudAccount alice;
    alice.password = "s3cret";
    // The second name has 100 letters, more than the client's name field holds, so that the
    // listing test can see it cut.
    alice.devices = {{"SER0001", "Porch", "admin", "pw1", {}, {}}, {"SER0002", QByteArray(100, 'g'), "guest", "", {}, {}}};
    config.accounts.insert("alice", alice);
    config.accounts.insert("bob", SSimCloudAccount{"bobpw", {}});
    StartSim(config);
    SetInstall("CloudDeviceAddress", "127.0.0.9");
}

// Starts the service first, since the real ports are known only then, and stores them for the
// client. An empty error text means success. A failed check leaves this function only, not the
// test that called it.
void TestCloudAccount::StartSim(const CSimCloudConfig& config)
{
    const QString error = OnSim([&] { return m_host->StartCloud(config); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    SetInstall("CloudPort", OnSim([this] { return m_host->CloudPort(); }));
    SetInstall("UpdatePort", OnSim([this] { return m_host->UpdatePort(); }));
}

// Writes through a short-lived settings object and syncs at once, so that the next client call
// finds the new value.
void TestCloudAccount::SetInstall(const QString& key, const QVariant& value)
{
    CIniSettings settings(torvik::InApplicationFolder(QStringLiteral("config.ini")));
    settings.SetValue(QStringLiteral("Install/") + key, value);
    settings.Sync();
}

// The login's return does not mean the devices are loaded, so this also waits for the loader
// before a test asks for them.
void TestCloudAccount::LoginAlice()
{
    QCOMPARE(Kalvo_Client_UserLogin("alice", "s3cret", 1, "127.0.0.1"), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

// Returns a copy taken on the simulator's thread. It does not follow later changes, so tests call
// it again after each one.
SSimCloudAccount TestCloudAccount::Alice()
{
    return OnSim([this] { return m_host->Cloud()->Accounts().value("alice"); });
}

void TestCloudAccount::loginListsAccountDevices()
{
    LoginAlice();
    Kalvo_UserInfo user{};
    QCOMPARE(Kalvo_Client_GetLoginedUser(&user), 1);
    QCOMPARE(QByteArray(user.Name), QByteArray("alice"));
    QCOMPARE(user.AccountType, 1);
    QCOMPARE(user.ID, 2);
    QCOMPARE(user.Right, 65535);

    QMap<QByteArray, Kalvo_DeviceInfo> seen;
    Kalvo_DeviceInfo d;
    // Both calls return 1 while they deliver a device. The map sorts by serial, so the comparison
    // below does not depend on the listing order.
    for (int more = Kalvo_Client_GetFirstDevice(&d, 0); more == 1; more = Kalvo_Client_GetNextDevice(&d, 0))
        seen.insert(d.CloudID, d);
    QCOMPARE(seen.keys(), (QList<QByteArray>{"SER0001", "SER0002"}));
    QCOMPARE(QByteArray(seen["SER0001"].Name), QByteArray("Porch"));
    QCOMPARE(QByteArray(seen["SER0001"].UserName), QByteArray("admin"));
    QCOMPARE(QByteArray(seen["SER0001"].Password), QByteArray("pw1"));
    QCOMPARE(QByteArray(seen["SER0002"].Name), QByteArray(63, 'g'));  // cut to its field
    QCOMPARE(seen["SER0002"].LoginType, 2);
    QCOMPARE(seen["SER0002"].GroupID, 0);

    const QString folder = CClientContext::GetInstance()->DataFolder();
    QVERIFY(folder.endsWith(QLatin1String("data/cloudusers/alice")));
    QVERIFY(QFileInfo(folder).isDir());
    // The account's devices and its password stay off the disk.
    QDirIterator it(m_home.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY2(!bytes.contains("SER0001") && !bytes.contains("s3cret"), qPrintable(f.fileName()));
    }
}

void TestCloudAccount::refusedLoginLeavesNobody_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<int>("expected");
    // Differs from the real password in case alone, so passwords must be compared
    // case-sensitively.
    QTest::newRow("wrong password") << QByteArray("alice") << QByteArray("S3CRET") << false << -7;
    QTest::newRow("unknown account") << QByteArray("carol") << QByteArray("x") << false << -8;
    QTest::newRow("service unreachable") << QByteArray("alice") << QByteArray("s3cret") << true << -5;
}

void TestCloudAccount::refusedLoginLeavesNobody()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(bool, serviceDown);
    QFETCH(int, expected);
    // Bob is logged in first, so the checks below show that a refused login also drops the user
    // who was there before.
    QCOMPARE(Kalvo_Client_UserLogin("bob", "bobpw", 1, "127.0.0.1"), 1);
    if (serviceDown)
        SetInstall("CloudPort", ClosedPort());
    QCOMPARE(Kalvo_Client_UserLogin(user.constData(), password.constData(), 1, "127.0.0.1"), expected);
    Kalvo_UserInfo nobody{};
    // The call still returns 1 with nobody logged in; the empty name and zero rights tell the
    // difference.
    QCOMPARE(Kalvo_Client_GetLoginedUser(&nobody), 1);
    QCOMPARE(nobody.Name[0], '\0');
    QCOMPARE(nobody.Right, 0);
    // A null address gives -1 even with a correct name and password.
    QCOMPARE(Kalvo_Client_UserLogin("alice", "s3cret", 1, nullptr), -1);
}

void TestCloudAccount::deviceChangesReachService()
{
    LoginAlice();
    // The part before the underscore becomes the serial. The address checked below comes from the
    // CloudDeviceAddress setting made in init().
    const int id = Kalvo_Client_AddDeviceByID("SER0100_00:11:22:33:44:55", "admin", "pw9", 0, "Shed", 0);
    QVERIFY(id > 0);
    SSimCloudAccount alice = Alice();
    QCOMPARE(alice.devices.size(), 3);
    QCOMPARE(alice.devices.last().serial, QByteArray("SER0100"));
    QCOMPARE(alice.devices.last().name, QByteArray("Shed"));
    QCOMPARE(alice.devices.last().address, QByteArray("127.0.0.9"));
    QCOMPARE(alice.devices.last().port, QByteArray("34567"));
    QCOMPARE(alice.devices.last().password, QByteArray("pw9"));

    // The service refuses a serial it already holds; nothing is added here then.
    QCOMPARE(Kalvo_Client_AddDeviceByID("SER0100_00:11:22:33:44:66", "admin", "pw9", 0, "Shed 2", 0), -1);

    Kalvo_DeviceInfo edited;
    // The edit starts from the full stored record, so only the name and password differ.
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &edited), 1);
    std::strcpy(edited.Name, "Garden shed");
    std::strcpy(edited.Password, "new");
    QCOMPARE(Kalvo_Client_EditDevice(id, &edited), 1);
    alice = Alice();
    QCOMPARE(alice.devices.last().name, QByteArray("Garden shed"));
    QCOMPARE(alice.devices.last().password, QByteArray("new"));
    Kalvo_DeviceInfo stored;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &stored), 1);
    QCOMPARE(QByteArray(stored.Name), QByteArray("Garden shed"));

    // Removal reports success as 0, where add gives a positive id and edit gives 1. An id that is
    // gone gives -2.
    QCOMPARE(Kalvo_Client_RemoveDevice(id), 0);
    QCOMPARE(Alice().devices.size(), 2);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &stored), -2);
    QCOMPARE(Kalvo_Client_RemoveDevice(id), -2);
}

void TestCloudAccount::serviceDownChangesNothing()
{
    LoginAlice();
    Kalvo_DeviceInfo porch;
    QCOMPARE(Kalvo_Client_GetDeviceByCloudID("SER0001", &porch), 1);
    // The device operations keep the server of the login, whose port closes here.
    CSimCloudConfig moved;
    moved.cloudPort = 0;
    moved.updatePort = 0;
    // Calls StartCloud directly rather than StartSim, so the CloudPort setting keeps its old
    // value. The new service has no accounts.
    QCOMPARE(OnSim([&] { return m_host->StartCloud(moved); }), QString());

    QCOMPARE(Kalvo_Client_AddDeviceByID("SER0200_00:11:22:33:44:77", "admin", "", 0, "Attic", 0), -5);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceByCloudID("SER0200", &d), 0);

    QCOMPARE(Kalvo_Client_GetDeviceByCloudID("SER0001", &porch), 1);
    Kalvo_DeviceInfo edited = porch;
    std::strcpy(edited.Name, "Front");
    // The failed edit must leave the client's own record alone: the name read back is still Porch,
    // not Front.
    QCOMPARE(Kalvo_Client_EditDevice(porch.ID, &edited), -5);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(porch.ID, &d), 1);
    QCOMPARE(QByteArray(d.Name), QByteArray("Porch"));

    QCOMPARE(Kalvo_Client_RemoveDevice(porch.ID), -5);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(porch.ID, &d), 1);
}

void TestCloudAccount::updateCheckLeavesTheAccountServer()
{
    LoginAlice();
    // The update poller asks its own service between the login and the changes.
    char buffer[kBufferSize] = "1.0.0.3";
    QCOMPARE(Kalvo_Client_CheckAppUpdate(buffer), 1);
    const int id = Kalvo_Client_AddDeviceByID("SER0300_00:11:22:33:44:88", "admin", "pw", 0, "Loft", 0);
    QVERIFY(id > 0);
    QCOMPARE(Alice().devices.last().serial, QByteArray("SER0300"));
    // The first check put the offered version into the buffer, so this one asks with 2.1.0.7. The
    // answer is still 1, as set in init().
    QCOMPARE(Kalvo_Client_CheckAppUpdate(buffer), 1);
    QCOMPARE(Kalvo_Client_RemoveDevice(id), 0);
    QCOMPARE(Alice().devices.size(), 2);
}

void TestCloudAccount::updateOffer_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("installed");
    QTest::addColumn<QByteArray>("asked");
    // 6 + 25 = 31 characters, the longest version that leaves room for the zero byte in a 32-byte
    // field.
    const QByteArray v31 = "1.0.0." + QByteArray(25, '9');
    QTest::newRow("offered") << 1 << QByteArray("1.0.0.3") << QByteArray("1.0.0.3");
    QTest::newRow("none offered, texts still copied") << 0 << v31 << v31;
    QTest::newRow("long version cut") << 1 << v31 + "12345" << v31;
}

void TestCloudAccount::updateOffer()
{
    QFETCH(int, state);
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, asked);
    CSimCloudConfig config;
    config.cloudPort = 0;
    config.updatePort = 0;
    config.updateResult = state;
    config.updateVersion = "2.1.0.7";
    config.updater = "--to 2.1.0.7";
    config.description = QByteArray(1500, 'd');  // wider than its field
    // Replaces the service started by init() with one that answers as this row needs.
    StartSim(config);

    char buffer[kBufferSize];
    // The filler makes untouched bytes visible, so the zero bytes checked below must have been
    // written by the client.
    std::memset(buffer, 'x', sizeof buffer);
    // At most 32 bytes are copied. The 36-character version fills its field with no zero byte, and
    // the client must still stop there and ask with the first 31 characters. Shorter versions are
    // ended just below.
    std::memcpy(buffer, installed.constData(), size_t(std::min<qsizetype>(installed.size(), 32)));
    if (installed.size() < 32)
        buffer[installed.size()] = '\0';
    QCOMPARE(Kalvo_Client_CheckAppUpdate(buffer), state);
    QCOMPARE(OnSim([this] { return m_host->Update()->LastAskedVersion(); }), asked);
    QCOMPARE(QByteArray(buffer), QByteArray("2.1.0.7"));
    QCOMPARE(QByteArray(buffer + 32), QByteArray("--to 2.1.0.7"));
    // Of the 1500 letters, 1023 fit; the last byte of the buffer, 160 + 1023 = 1183, holds the
    // zero.
    QCOMPARE(QByteArray(buffer + 160, 1023), QByteArray(1023, 'd'));
    QCOMPARE(buffer[kBufferSize - 1], '\0');
}

void TestCloudAccount::updateWithoutServiceLeavesBuffer()
{
    QCOMPARE(Kalvo_Client_CheckAppUpdate(nullptr), -1);
    SetInstall("UpdatePort", ClosedPort());
    char buffer[kBufferSize];
    std::memset(buffer, 'x', sizeof buffer);
    std::strcpy(buffer, "1.0.0.3");
    // The explicit length copies all 1184 bytes, including those after the version's zero byte, so
    // a partial write anywhere would show.
    const QByteArray before(buffer, kBufferSize);
    QCOMPARE(Kalvo_Client_CheckAppUpdate(buffer), -1);
    QCOMPARE(QByteArray(buffer, kBufferSize), before);
}

// Creates a QCoreApplication, so no display is needed. The moc include must follow because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCloudAccount)
#include "tst_cloudaccount.moc"
