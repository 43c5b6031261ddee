// A simulated recorder's digital channels: bound to the other devices of its fleet,
// and a found device moved to another address with its own login.
#include "csimconfigchannels.h"
#include "csimdevice.h"

#include <QtTest>

#include <cstring>

namespace {

// Drives the digital-channel record and the address change against two simulated devices that
// really listen. init builds a fresh pair before each test or data row and cleanup deletes it, so
// a device moved in one row is back home in the next. The record test reads raw offsets through
// Field and Le32. The address test packs a request with Change, passes it to Readdress together
// with the peers, and then checks the result code and where both devices ended up.
QByteArray Field(const QByteArray& r, int offset, int width)
{
    const QByteArray f = r.mid(offset, width);
    return f.left(f.indexOf('\0'));
}

// Copies the four bytes because a record offset need not be aligned for an int. They are taken in
// host order, so the value is right on a little-endian host.
int32_t Le32(const QByteArray& r, int offset)
{
    int32_t v = 0;
    memcpy(&v, r.constData() + offset, 4);
    return v;
}

// An address change as the recorder gets it: the found device's block with the new
// address, and the login.
QByteArray Change(const QByteArray& name, const QByteArray& mac, const QByteArray& user, const QByteArray& password,
                  const uint8_t address[4])
{
    // The found device's block starts at 8, so its address lands at 72 and its MAC at 117.
    // Replacing as many bytes as are put in keeps the size at 220, and an empty name or MAC leaves
    // its field all zero.
    QByteArray r(220, '\0');
    r.replace(8, name.size(), name);
    memcpy(r.data() + 8 + 64, address, 4);
    r.replace(8 + 109, mac.size(), mac);
    r.replace(152, user.size(), user);
    r.replace(184, password.size(), password);
    return r;
}

}  // namespace

class TstSimChannels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void channelsShowThePeers();
    void readdress_data();
    void readdress();

private:
    SSimDeviceConfig Config(int i)
    {
        SSimDeviceConfig c;
        c.id = QStringLiteral("d%1").arg(i);
        c.name = QStringLiteral("cam %1").arg(i);
        c.address = QStringLiteral("127.0.31.%1").arg(i + 1);
        c.users = {{"admin", "pw"}};
        c.mac = QStringLiteral("00:12:31:00:01:%1").arg(i, 2, 10, QChar('0'));
        c.deviceType = 2;
        return c;
    }

    // Owns the devices as their QObject parent; m_peers holds plain pointers that dangle once
    // cleanup has run.
    QObject* m_fleet = nullptr;
    QList<CSimDevice*> m_peers;
};

void TstSimChannels::init()
{
    m_fleet = new QObject;
    m_peers.clear();
    for (int i = 0; i < 2; ++i) {
        auto* d = new CSimDevice(Config(i), m_fleet);
        QCOMPARE(d->Listen(), QString());
        m_peers << d;
    }
}

void TstSimChannels::cleanup()
{
    delete m_fleet;
}

void TstSimChannels::channelsShowThePeers()
{
    SimConfigDefaults::SDevice recorder;
    recorder.config.analog = 4;
    recorder.config.digital = 3;
    const QByteArray r = SimConfigChannels::DigitalChannel(recorder, m_peers);
    QCOMPARE(r.size(), 1239336);
    QCOMPARE(Le32(r, 4), 3);
    QCOMPARE(Le32(r, 8), 4);
    for (int ch = 0; ch < 3; ++ch) {
        // Channel blocks start at 296 and are 19356 bytes long, with the first source 20 bytes in:
        // channel 1 has its first source at 19672.
        const int entry = 296 + 19356 * ch + 20;
        // Three channels share two peers, so the binding wraps: channel 2 shows peer 0 again.
        const CSimDevice* peer = m_peers[ch % 2];
        QCOMPARE(Field(r, entry + 129, 131), peer->Address().toUtf8());
        QCOMPARE(Le32(r, entry + 264), int(peer->Port()));
        QCOMPARE(Field(r, entry + 1, 64), QByteArray("admin"));
        QCOMPARE(Field(r, entry + 276, 64), peer->Config().name.toUtf8());
        QCOMPARE(Le32(r, 296 + 19356 * ch + 12), 1);
    }
    // Channel 0 lists the second peer too; the others one source each.
    QCOMPARE(Field(r, 296 + 20 + 604 + 129, 131), m_peers[1]->Address().toUtf8());
    QCOMPARE(Field(r, 296 + 19356 + 20 + 604 + 129, 131), QByteArray());
    // Without peers the channels are there, bound to nothing.
    const QByteArray alone = SimConfigChannels::DigitalChannel(recorder, {});
    QCOMPARE(Field(alone, 296 + 20 + 129, 131), QByteArray());
}

// Name or MAC alone is enough to find the device. The two failing rows expect the old address,
// since a refused change must leave the device where it was.
void TstSimChannels::readdress_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("address");
    QTest::newRow("by MAC") << QByteArray() << QByteArray("00:12:31:00:01:01") << QByteArray("pw") << 0
                            << "127.0.31.77";
    QTest::newRow("by name") << QByteArray("cam 1") << QByteArray() << QByteArray("pw") << 0 << "127.0.31.77";
    QTest::newRow("wrong password") << QByteArray("cam 1") << QByteArray() << QByteArray("nope") << -11404
                                    << "127.0.31.2";
    QTest::newRow("nobody") << QByteArray("cam 9") << QByteArray("00:00:00:00:00:00") << QByteArray("pw") << -11300
                            << "127.0.31.2";
}

void TstSimChannels::readdress()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, password);
    QFETCH(int, result);
    QFETCH(QString, address);
    const uint8_t target[4] = {127, 0, 31, 77};
    // Taken before the change, because the move must keep the port.
    const quint16 port = m_peers[1]->Port();
    QCOMPARE(SimConfigChannels::Readdress(Change(name, mac, "admin", password, target), m_peers, QByteArray()), result);
    QCOMPARE(m_peers[1]->Address(), address);
    QCOMPARE(m_peers[1]->Port(), port);
    QCOMPARE(m_peers[0]->Address(), QStringLiteral("127.0.31.1"));
}

QTEST_MAIN(TstSimChannels)
#include "tst_simchannels.moc"
