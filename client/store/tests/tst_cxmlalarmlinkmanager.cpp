/*
 * Checks how the alarm link store turns an XML document into devices, linkages and policies, and
 * which code LoadFile returns. A document that cannot be read or parsed gives -102 and leaves
 * earlier entries in place, one without an AlarmLink element gives -201, and a missing attribute
 * gives -401 but keeps what was read before it. Documents come from the fixture folder or are
 * assembled as strings and written to a temporary file. Each case builds its own store, so nothing
 * carries over between cases.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cxmlalarmlinkmanager.h"

namespace {
// TORVIK_STORE_TEST_DATA must be defined by the build as a string literal, because it is joined to
// the slash at compile time.
QByteArray Fixture(const char* name)
{
    return QByteArray(TORVIK_STORE_TEST_DATA "/") + name;
}

// The file name is fixed, so a second call with the same folder replaces the first document. The
// file is closed on return, which puts its bytes in place before LoadFile opens it.
QByteArray Write(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath("alarmlink.xml");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path.toUtf8();
}

// Nothing is escaped, which lets a case pass in bytes that are not valid UTF-8 or an entity
// reference.
QByteArray Device(const QByteArray& attributes, const QByteArray& children = {})
{
    return "<AlarmDevice " + attributes + ">" + children + "</AlarmDevice>";
}

// The six values all differ, so attributes read into the wrong field would show; Sound, for one,
// must come back as 6.
const QByteArray kSix = R"(AlarmRecord="1" TimeBefore="2" TimeAfter="3" Emap="4" Capture="5" Sound="6")";
// A complete set for one Policy. The incomplete one in partialLoads is written out by hand, since
// it lacks Prepoint.
const QByteArray kSeven = R"(DevID="1" Channel="2" window="3" stayTime="4" Prepoint="5" Decoder="6" DecoderChanner="7")";
}  // namespace

class TestCXmlAlarmLinkManager : public QObject
{
    Q_OBJECT
private slots:
    void loadsFixture();
    void keyForm();
    void resultCodes_data();
    void resultCodes();
    void partialLoads();
    void unreadableFileKeepsEntries();
    void entitiesAreNotExpanded();
};

void TestCXmlAlarmLinkManager::loadsFixture()
{
    CXmlAlarmLinkManager store;
    QCOMPARE(store.LoadFile(Fixture("alarmlink.xml")), int(CXmlAlarmLinkManager::Loaded));
    QStringList keys;
    for (const auto& [key, device] : store.Devices())
        keys << key;
    QCOMPARE(keys, (QStringList{"12:3:0", "40:1:0", "4294967295:0:1"}));

    const CXmlAlarmDevice* d = store.FindDevice("12:3:0");
    QVERIFY(d);
    QCOMPARE(d->DevID, 12);
    QCOMPARE(d->linkages.size(), size_t(2));
    const CXmlAlarmLinkage* motion = d->Linkage(CXmlAlarmLinkage::MotionDetecet);
    QVERIFY(motion);
    QCOMPARE(motion->kind, uint16_t(1));
    QCOMPARE(motion->AlarmRecord, uint16_t(1));
    QCOMPARE(motion->TimeBefore, uint16_t(5));
    QCOMPARE(motion->TimeAfter, uint16_t(4464));  // low 16 bits of 70000
    QCOMPARE(motion->Emap, uint16_t(1));
    QCOMPARE(motion->Sound, uint16_t(1));
    QCOMPARE(motion->policies.size(), size_t(2));
    const auto& p = motion->policies[1];
    QCOMPARE(p.DevID, 13);
    QCOMPARE(p.Channel, uint16_t(1));
    QCOMPARE(p.window, uint16_t(5));
    // Unlike the 16-bit fields around it, stayTime can hold a negative value.
    QCOMPARE(p.stayTime, -1);
    QCOMPARE(p.Prepoint, uint16_t(0));
    QCOMPARE(p.Decoder, 7);
    QCOMPARE(p.DecoderChanner, uint16_t(2));

    // Only the first VideoLost counts; "" reads 0 and " +20s" reads 20.
    const CXmlAlarmLinkage* lost = d->Linkage(CXmlAlarmLinkage::VideoLost);
    QVERIFY(lost);
    QCOMPARE(lost->TimeBefore, uint16_t(0));
    QCOMPARE(lost->TimeAfter, uint16_t(20));
    QCOMPARE(lost->Capture, uint16_t(1));
    QVERIFY(lost->policies.empty());
    // A kind the document does not mention gives a null pointer, not a linkage with default
    // values.
    QVERIFY(!d->Linkage(CXmlAlarmLinkage::AlarmSensor));

    const CXmlAlarmDevice* all = store.FindDevice("4294967295:0:1");
    QVERIFY(all);
    // DevID is signed in the record but printed unsigned in the key, so -1 is found under
    // 4294967295, which is 2^32 - 1.
    QCOMPARE(all->DevID, -1);
    QCOMPARE(all->ChannelType, uint16_t(1));
    QCOMPARE(all->Linkage(CXmlAlarmLinkage::VideoShelter)->policies.at(0).DevID, 12);  // "12abc"
    QVERIFY(all->Linkage(CXmlAlarmLinkage::AlarmSensor));

    // The second element with the same key replaced the first.
    const CXmlAlarmDevice* twice = store.FindDevice("40:1:0");
    QVERIFY(twice->Linkage(CXmlAlarmLinkage::MotionDetecet));
    QVERIFY(!twice->Linkage(CXmlAlarmLinkage::AlarmSensor));
    QVERIFY(!store.FindDevice("99:0:0"));
}

void TestCXmlAlarmLinkManager::keyForm()
{
    QCOMPARE(CXmlAlarmLinkManager::Key(12, 3, 0), QString("12:3:0"));
    // Only the first part is printed as unsigned: -2 stays -2. The third part is not cut to 16
    // bits either, although the ChannelType of a device is compared as a 16-bit value above.
    QCOMPARE(CXmlAlarmLinkManager::Key(-1, -2, 70000), QString("4294967295:-2:70000"));
}

void TestCXmlAlarmLinkManager::resultCodes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("devices");
    QByteArray noise(3000, 0);
    // A fixed formula in wrapping unsigned arithmetic gives the same bytes on every run, so a
    // failure can be repeated.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2246822519u) >> 11);
    const QByteArray good = Device(R"(DevID="1" Channel="0" ChannelType="0")");

    QTest::newRow("AlarmLink without devices") << QByteArray("<AlarmLink><Other/></AlarmLink>") << 0 << 0;
    // Element names are case-sensitive: Alarmlink is not AlarmLink.
    QTest::newRow("no AlarmLink") << QByteArray("<Alarmlink>" + good + "</Alarmlink>") << -201 << 0;
    // The last element repeats the key of the first, so the count of 1 says that the incomplete
    // device is not stored, not where reading stopped.
    QTest::newRow("device without ChannelType")
        << QByteArray("<AlarmLink>" + good + Device(R"(DevID="2" Channel="0")") + good + "</AlarmLink>") << -401 << 1;
    QTest::newRow("empty file") << QByteArray() << -102 << 0;
    QTest::newRow("random bytes") << noise << -102 << 0;
    // The first device is complete, yet none is stored: the whole document has to parse before
    // entries are taken from it.
    QTest::newRow("truncated") << QByteArray("<AlarmLink>" + good + "<AlarmDevice DevID=\"2\" Chan") << -102 << 0;
    // Stray bytes inside attribute values do not make the document unreadable; the device is still
    // stored.
    QTest::newRow("not UTF-8 values")
        << QByteArray("<AlarmLink>" + Device("DevID=\"7\xff\" Channel=\"\xfe\" ChannelType=\"0\"") + "</AlarmLink>")
        << 0 << 1;
}

void TestCXmlAlarmLinkManager::resultCodes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(int, devices);
    QTemporaryDir dir;
    CXmlAlarmLinkManager store;
    QCOMPARE(store.LoadFile(Write(dir, content)), result);
    QCOMPARE(int(store.Devices().size()), devices);
}

void TestCXmlAlarmLinkManager::partialLoads()
{
    QTemporaryDir dir;
    CXmlAlarmLinkManager store;
    QCOMPARE(store.LoadFile(nullptr), int(CXmlAlarmLinkManager::NoPath));

    // A policy without Prepoint: the policies before it stay, nothing after it is read.
    const QByteArray policies = "<MotionDetecet " + kSix + "><Policy " + kSeven + "/><Policy " + kSeven +
                                "/><Policy DevID=\"9\" Channel=\"2\" window=\"3\" stayTime=\"4\" Decoder=\"6\" "
                                "DecoderChanner=\"7\"/><Policy " + kSeven + "/></MotionDetecet>";
    QCOMPARE(store.LoadFile(Write(dir, "<AlarmLink>" + Device(R"(DevID="1" Channel="0" ChannelType="0")", policies) +
                                           Device(R"(DevID="2" Channel="0" ChannelType="0")") + "</AlarmLink>")),
             -401);
    // Device 2 is complete but comes after the faulty policy, so it is not read.
    QCOMPARE(store.Devices().size(), size_t(1));
    const CXmlAlarmLinkage* l = store.FindDevice("1:0:0")->Linkage(CXmlAlarmLinkage::MotionDetecet);
    QCOMPARE(l->policies.size(), size_t(2));
    // The attributes of the linkage itself are kept even though one of its policies ended the
    // load.
    QCOMPARE(l->Sound, uint16_t(6));

    // A kind element without TimeAfter: stored with what was read, defaults for the rest.
    QCOMPARE(store.LoadFile(Write(dir, "<AlarmLink>" +
                                           Device(R"(DevID="1" Channel="0" ChannelType="0")",
                                                  R"(<VideoLost AlarmRecord="1" TimeBefore="2" Emap="4"/>)") +
                                           "</AlarmLink>")),
             -401);
    const CXmlAlarmLinkage* lost = store.FindDevice("1:0:0")->Linkage(CXmlAlarmLinkage::VideoLost);
    QVERIFY(lost);
    QCOMPARE(lost->AlarmRecord, uint16_t(1));
    QCOMPARE(lost->TimeBefore, uint16_t(2));
    // 60 is what a new linkage starts with. A missing attribute therefore differs from an empty
    // one, which reads 0 in loadsFixture.
    QCOMPARE(lost->TimeAfter, uint16_t(60));
    QCOMPARE(lost->Emap, uint16_t(0));  // after the missing one: not read
    QVERIFY(lost->policies.empty());
}

void TestCXmlAlarmLinkManager::unreadableFileKeepsEntries()
{
    QTemporaryDir dir;
    CXmlAlarmLinkManager store;
    QCOMPARE(store.LoadFile(dir.filePath("none.xml").toUtf8()), -102);
    QVERIFY(store.Devices().empty());
    QCOMPARE(store.LoadFile(Fixture("alarmlink.xml")), 0);
    QCOMPARE(store.LoadFile(dir.path().toUtf8()), -102);  // a folder
    // Still the three fixture devices: old entries may be dropped only once the new document has
    // parsed. Clearing them at the start of LoadFile would break this.
    QCOMPARE(store.Devices().size(), size_t(3));
    const QByteArray broken = Write(dir, "<AlarmLink><AlarmDevice DevID=\"1\"");
    // Hashed from the literal rather than from the file, so the final comparison also confirms
    // what Write put there.
    const QByteArray before = QCryptographicHash::hash(QByteArray("<AlarmLink><AlarmDevice DevID=\"1\""),
                                                       QCryptographicHash::Sha1);
    QCOMPARE(store.LoadFile(broken), -102);
    QCOMPARE(store.Devices().size(), size_t(3));
    QFile f(QString::fromUtf8(broken));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1), before);  // read only, never rewritten
}

void TestCXmlAlarmLinkManager::entitiesAreNotExpanded()
{
    QTemporaryDir dir;
    QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE AlarmLink [\n<!ENTITY a \"1234567890\">\n";
    // Defines b to j, each as ten references to the letter before it. With ten characters in a, a
    // full expansion of j would take 10 x 10^9 bytes, about 10 GB.
    for (int i = 1; i < 10; ++i)
        doc += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">\n")
                   .arg(QChar('a' + i))
                   .arg(QChar('a' + i - 1))
                   .toUtf8();
    doc += "]>\n<AlarmLink>" + Device(R"(DevID="&j;" Channel="0" ChannelType="0")") + "</AlarmLink>";
    CXmlAlarmLinkManager store;
    const int result = store.LoadFile(Write(dir, doc));
    // Either the document is refused, or the reference stays text and reads as 0.
    if (result == 0) {
        QCOMPARE(store.Devices().size(), size_t(1));
        // An expanded value would begin with 1234567890. Plain reference text has no leading
        // digits, which is why it reads as 0.
        QCOMPARE(store.Devices().begin()->second->DevID, 0);
    } else {
        QCOMPARE(result, -102);
    }
}

QTEST_GUILESS_MAIN(TestCXmlAlarmLinkManager)
#include "tst_cxmlalarmlinkmanager.moc"
