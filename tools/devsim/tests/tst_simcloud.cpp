// The simulator's cloud and update settings file, and its loopback-only binds.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "csimcloudconfig.h"
#include "csimcloudservice.h"
#include "csimupdateservice.h"

// Checks that the settings file turns into accounts and an update offer, that broken input is
// reported, and that the services bind to loopback addresses alone. The loading tests write an ini
// text into a temporary directory with Write and pass its path to Load, which answers an empty
// string on success and an error text otherwise. Listen follows the same convention, so the bind
// tests look at nothing but whether the text is empty.
class TestSimCloud : public QObject
{
    Q_OBJECT
private slots:
    void loadsAccountsAndOffer();
    void refusesBrokenDeviceLine();
    void refusesNonLoopbackBind();
};

namespace {

// The file is closed when f goes out of scope, so the text is on disk before the caller hands the
// name to Load. The directory must outlive that call.
QString Write(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString name = dir.filePath(QStringLiteral("cloud.ini"));
    QFile f(name);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return name;
}

}  // namespace

void TestSimCloud::loadsAccountsAndOffer()
{
    QTemporaryDir dir;
    CSimCloudConfig config;
    QCOMPARE(config.Load(Write(dir, "[Cloud]\nport=0\nupdatePort=0\n"
                                    "[Update]\nresult=1\nversion=2.0.0.1\ndescription=Fixes\n"
                                    "[Account.alice]\npassword=pw\ndevice1=SER1|Porch|admin|x\ndevice2=SER2|Yard||\n"
                                    "[Account.bob]\npassword=b\n")),
             QString());
    QCOMPARE(config.cloudPort, 0);
    QCOMPARE(config.updateResult, 1);
    QCOMPARE(config.updateVersion, QByteArray("2.0.0.1"));
    QCOMPARE(config.accounts.keys(), (QList<QByteArray>{"alice", "bob"}));
    const SSimCloudAccount alice = config.accounts.value("alice");
    QCOMPARE(alice.password, QByteArray("pw"));
    QCOMPARE(alice.devices.size(), 2);
    // A device line is split at the bars, so device2 gives serial SER2 and, from its empty third
    // part, an empty user name, which is accepted.
    QCOMPARE(alice.devices[1].serial, QByteArray("SER2"));
    QCOMPARE(alice.devices[1].userName, QByteArray());
    QVERIFY(config.accounts.value("bob").devices.isEmpty());
}

void TestSimCloud::refusesBrokenDeviceLine()
{
    QTemporaryDir dir;
    CSimCloudConfig config;
    // Two parts where four belong; the error has to name the offending key.
    QVERIFY(config.Load(Write(dir, "[Account.alice]\npassword=pw\ndevice1=SER1|Porch\n")).contains("device1"));
    QVERIFY(!config.Load(dir.filePath(QStringLiteral("missing.ini"))).isEmpty());
}

void TestSimCloud::refusesNonLoopbackBind()
{
    CSimCloudService cloud({});
    QVERIFY(!cloud.Listen(QStringLiteral("0.0.0.0"), 0).isEmpty());
    CSimUpdateService update(0, {}, {}, {});
    QVERIFY(!update.Listen(QStringLiteral("10.0.0.1"), 0).isEmpty());
    // The refused bind leaves the service usable. Port 0 lets the system choose, and Port then
    // tells the real number.
    QCOMPARE(update.Listen(QStringLiteral("127.0.0.1"), 0), QString());
    QVERIFY(update.Port() != 0);
}

QTEST_GUILESS_MAIN(TestSimCloud)
#include "tst_simcloud.moc"
