/*
 * Tests two readers of BackupManager documents: one holds the main values, disks and channels of a
 * backup plan, the other the weeks with their periods. Both ignore parts they do not need, so
 * resultCodes can hand the same file to each. Loading empties the lists even when the document
 * turns out to be unusable, while a null path changes nothing. The main values behave differently
 * from the lists: they outlive a document that has no Maininfo element.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include "cxmlbackupmanager.h"
#include "cxmlbackupperiodtimemanager.h"

namespace {
QByteArray Fixture(const char* name)
{
    return QByteArray(TORVIK_STORE_TEST_DATA "/") + name;
}

// Writing again under the same name replaces the earlier document, which lets one case load
// several in turn from a single folder.
QByteArray Write(const QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path.toUtf8();
}

QByteArray Backup(const QByteArray& inner)
{
    return "<BackupManager>" + inner + "</BackupManager>";
}

// These are the values of a plan that has read no Maininfo. Three of them, 15, 1 and 5, differ
// from the 0 that a missing number in a Maininfo gives, so a case can tell the two situations
// apart. A failed QCOMPARE here leaves this helper only; the calling case is marked as failed but
// runs on.
void VerifyConstructionValues(const CXmlBackUpManager& plan)
{
    QCOMPARE(plan.PacketTime(), 15);
    QCOMPARE(int(plan.Cover()), 0);
    QCOMPARE(plan.Linkpackettime(), 1);
    QCOMPARE(plan.Reservetime(), 5);
    QCOMPARE(QByteArray(plan.Name()), QByteArray());
}
}  // namespace

// The cases share no state: each builds its own plan object, so their order does not matter.
class TestCXmlBackupManager : public QObject
{
    Q_OBJECT
private slots:
    void missingFilesLeaveEmptyPlan();
    void loadsFixtures();
    void mainInfoValues_data();
    void mainInfoValues();
    void channelWithoutName();
    void longNamesAreCutAtCharacters();
    void withoutMainInfoValuesStay();
    void resultCodes_data();
    void resultCodes();
};

void TestCXmlBackupManager::missingFilesLeaveEmptyPlan()
{
    QTemporaryDir dir;
    CXmlBackUpManager plan;
    CXmlBackupPeriodTimeManager periods;
    QCOMPARE(plan.LoadFile(dir.filePath("backup.xml").toUtf8()), int(CXmlBackUpManager::NotReadable));
    QCOMPARE(periods.LoadFile(dir.filePath("backupPeriod.xml").toUtf8()), int(CXmlBackupPeriodTimeManager::NotReadable));
    QVERIFY(plan.Channels().empty());
    QVERIFY(plan.Disks().empty());
    QVERIFY(periods.Weeks().empty());
    VerifyConstructionValues(plan);
}

void TestCXmlBackupManager::loadsFixtures()
{
    CXmlBackUpManager plan;
    QCOMPARE(plan.LoadFile(Fixture("backup.xml")), 0);
    QCOMPARE(plan.PacketTime(), 30);
    QCOMPARE(int(plan.Cover()), 1);  // "2"
    QCOMPARE(plan.Reservetime(), 7);
    QCOMPARE(plan.Linkpackettime(), 3);
    QCOMPARE(QByteArray(plan.Name()), QByteArray("Nightly backup"));
    QCOMPARE(plan.Disks().size(), size_t(3));
    QCOMPARE(plan.Disks()[1]->DiskId, 4);
    QCOMPARE(plan.Disks()[2]->DiskId, 0);
    QCOMPARE(plan.Channels().size(), size_t(3));
    QCOMPARE(plan.Channels()[1]->DevID, 12);
    QCOMPARE(plan.Channels()[1]->ChannelNo, 1);
    QCOMPARE(plan.Channels()[1]->ChannelType, 1);
    // A bare ampersand is not well-formed XML, so this name shows that character references are
    // resolved.
    QCOMPARE(QByteArray(plan.Channels()[1]->Name), QByteArray("Hall & stairs"));
    QCOMPARE(plan.Channels()[2]->ChannelType, 0);
    // The name is empty, not absent: an absent one would have ended the load with
    // ChannelWithoutName.
    QCOMPARE(QByteArray(plan.Channels()[2]->Name), QByteArray());

    // Loading again replaces the lists rather than adding to them.
    QCOMPARE(plan.LoadFile(Fixture("backup.xml")), 0);
    QCOMPARE(plan.Channels().size(), size_t(3));
    QCOMPARE(plan.Disks().size(), size_t(3));

    CXmlBackupPeriodTimeManager periods;
    QCOMPARE(periods.LoadFile(Fixture("backupPeriod.xml")), 0);
    const auto& weeks = periods.Weeks();
    QCOMPARE(weeks.size(), size_t(3));
    QCOMPARE(weeks[0]->WeekNo, 1);
    QCOMPARE(weeks[0]->Periods.size(), size_t(3));
    // Position is the running number of a period within its week, starting at 0.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(weeks[0]->Periods[size_t(i)]->Position, i);
    QCOMPARE(weeks[0]->Periods[1]->StartTime, 7200);
    QCOMPARE(weeks[0]->Periods[1]->EndTime, 10800);
    QCOMPARE(weeks[0]->Periods[2]->Status, 0);
    QCOMPARE(weeks[0]->Periods[2]->EndTime, 0);
    // Week 0 comes after week 1, so the list is not sorted by WeekNo, and WeekNo must not be used
    // as an index into it.
    QCOMPARE(weeks[1]->WeekNo, 0);
    QCOMPARE(weeks[1]->Periods[0]->Position, 0);  // counted per week
    QVERIFY(weeks[2]->Periods.empty());
    QCOMPARE(periods.LoadFile(Fixture("backupPeriod.xml")), 0);
    QCOMPARE(periods.Weeks().size(), size_t(3));
}

void TestCXmlBackupManager::mainInfoValues_data()
{
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<int>("packetTime");
    QTest::addColumn<int>("cover");
    QTest::addColumn<int>("reserveTime");
    // Once there is a Maininfo, a missing number becomes 0 and does not keep its starting value,
    // here 15.
    QTest::newRow("no PacketTime gives 0") << QByteArray(R"(Cover="1" Reservetime="9")") << 0 << 1 << 9;
    QTest::newRow("Cover 2") << QByteArray(R"(PacketTime="20" Cover="2")") << 20 << 1 << 0;
    // Any non-zero number turns Cover on, as the row above shows with 2; text without digits
    // counts as 0.
    QTest::newRow("Cover without digits") << QByteArray(R"(PacketTime="20" Cover="yes")") << 20 << 0 << 0;
    // Leading blanks are skipped and reading stops at the first character that is not a digit. So
    // " 45min" gives 45, and "0x1" gives 0, because the hexadecimal prefix is not understood.
    QTest::newRow("digits then text") << QByteArray(R"(PacketTime=" 45min" Cover="0x1")") << 45 << 0 << 0;
    QTest::newRow("negative") << QByteArray(R"(PacketTime="-3" Reservetime="-0")") << -3 << 0 << 0;
    // -1 is what remains of the largest signed 64-bit number, 0x7fffffffffffffff, when it is cut
    // to its low 32 bits.
    QTest::newRow("beyond 64 bits") << QByteArray(R"(PacketTime="99999999999999999999999")") << -1 << 0 << 0;
}

void TestCXmlBackupManager::mainInfoValues()
{
    QFETCH(QByteArray, attributes);
    QFETCH(int, packetTime);
    QFETCH(int, cover);
    QFETCH(int, reserveTime);
    QTemporaryDir dir;
    CXmlBackUpManager plan;
    QCOMPARE(plan.LoadFile(Write(dir, "backup.xml", Backup("<Maininfo " + attributes + "/>"))), 0);
    QCOMPARE(plan.PacketTime(), packetTime);
    QCOMPARE(int(plan.Cover()), cover);
    QCOMPARE(plan.Reservetime(), reserveTime);
    // No row sets this attribute, so it reads 0 rather than the starting value 1.
    QCOMPARE(plan.Linkpackettime(), 0);
}

void TestCXmlBackupManager::channelWithoutName()
{
    QTemporaryDir dir;
    CXmlBackUpManager plan;
    const QByteArray doc = Backup(R"(<ChannelS><Channel DevID="1" Name="a"/><Channel DevID="2"/><Channel DevID="3" Name="c"/></ChannelS>)");
    // The second channel ends the load: the one before it stays, and the third is not read
    // although it has a name.
    QCOMPARE(plan.LoadFile(Write(dir, "backup.xml", doc)), int(CXmlBackUpManager::ChannelWithoutName));
    QCOMPARE(plan.Channels().size(), size_t(1));
    QCOMPARE(plan.Channels()[0]->DevID, 1);
}

void TestCXmlBackupManager::longNamesAreCutAtCharacters()
{
    QTemporaryDir dir;
    // 2-byte characters after an odd prefix: a cut by bytes alone would split one.
    const QByteArray channelName = "x" + QString(40, QChar(0x00e4)).toUtf8();
    const QByteArray planName = "y" + QString(200, QChar(0x20ac)).toUtf8();  // 601 bytes
    CXmlBackUpManager plan;
    QCOMPARE(plan.LoadFile(Write(dir, "backup.xml",
                                 Backup("<Maininfo Name=\"" + planName + "\"/><ChannelS><Channel Name=\"" + channelName +
                                        "\"/></ChannelS>"))),
             0);
    const QByteArray cutChannel(plan.Channels()[0]->Name);
    // One more two-byte character would end at byte 37, beyond the space for a channel name.
    QCOMPARE(cutChannel, channelName.left(35));  // 1 + 17 x 2 bytes
    // Decoding replaces a broken character with a substitute, so the bytes survive the trip to
    // QString and back only if the cut fell between two characters.
    QCOMPARE(QString::fromUtf8(cutChannel).toUtf8(), cutChannel);
    const QByteArray cutPlan(plan.Name());
    // The next three-byte character would end at byte 256.
    QCOMPARE(cutPlan, planName.left(253));  // 1 + 84 x 3 bytes
    QCOMPARE(QString::fromUtf8(cutPlan).toUtf8(), cutPlan);
}

void TestCXmlBackupManager::withoutMainInfoValuesStay()
{
    QTemporaryDir dir;
    CXmlBackUpManager plan;
    QCOMPARE(plan.LoadFile(Write(dir, "backup.xml", Backup("<ChannelS/>"))), 0);
    // Still the starting values: a document without Maininfo loads without error and leaves them
    // alone.
    VerifyConstructionValues(plan);
    QCOMPARE(plan.LoadFile(Fixture("backup.xml")), 0);
    QCOMPARE(plan.LoadFile(Write(dir, "backup.xml", Backup(R"(<ChannelS><Channel Name="only"/></ChannelS>)"))), 0);
    QCOMPARE(plan.PacketTime(), 30);
    QCOMPARE(QByteArray(plan.Name()), QByteArray("Nightly backup"));
    QVERIFY(plan.Disks().empty());  // the lists are replaced all the same
    QCOMPARE(plan.Channels().size(), size_t(1));

    // A Maininfo without Name keeps the name.
    QCOMPARE(plan.LoadFile(Write(dir, "backup.xml", Backup(R"(<Maininfo PacketTime="1"/>)"))), 0);
    QCOMPARE(QByteArray(plan.Name()), QByteArray("Nightly backup"));
    // Shows that this Maininfo was read. Name is the exception in being kept when absent; a
    // missing number would have become 0.
    QCOMPARE(plan.PacketTime(), 1);
}

void TestCXmlBackupManager::resultCodes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("plan");
    QTest::addColumn<int>("periods");
    QByteArray noise(2048, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 3266489917u) >> 9);
    QTest::newRow("random bytes") << noise << -102 << -102;
    QTest::newRow("empty") << QByteArray() << -102 << -102;
    // Parsing fails as a whole, so the PacketTime that stands complete before the cut does not
    // help.
    QTest::newRow("truncated") << QByteArray("<BackupManager><Maininfo PacketTime=\"3\"><Disk Dis") << -102 << -102;
    // The inner elements have the right names, but they are not looked at under another root.
    QTest::newRow("other root") << QByteArray("<Backup><Maininfo/><Weeks><Week/></Weeks></Backup>") << -201 << -201;
    // Both lists are optional: without them the load succeeds and they are simply empty.
    QTest::newRow("no ChannelS, no Weeks") << Backup("<Maininfo PacketTime=\"3\"/>") << 0 << 0;
    QTest::newRow("empty ChannelS and Weeks") << Backup("<ChannelS/><Weeks/>") << 0 << 0;
}

void TestCXmlBackupManager::resultCodes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, plan);
    QFETCH(int, periods);
    QTemporaryDir dir;
    CXmlBackUpManager p;
    CXmlBackupPeriodTimeManager w;
    // Both objects are filled first, so the empty lists below prove that a load clears them, also
    // when it ends in -102 or -201. The alarm link store does the opposite and keeps its entries
    // after a -102.
    QCOMPARE(p.LoadFile(Fixture("backup.xml")), 0);
    QCOMPARE(w.LoadFile(Fixture("backupPeriod.xml")), 0);
    const QByteArray file = Write(dir, "any.xml", content);
    QCOMPARE(p.LoadFile(file), plan);
    QCOMPARE(w.LoadFile(file), periods);
    QVERIFY(p.Channels().empty());
    QVERIFY(w.Weeks().empty());

    // No path: nothing changes.
    QCOMPARE(p.LoadFile(Fixture("backup.xml")), 0);
    QCOMPARE(w.LoadFile(Fixture("backupPeriod.xml")), 0);
    // The null path has to be turned away before the lists are cleared; the three counts below
    // depend on that order.
    QCOMPARE(p.LoadFile(nullptr), -101);
    QCOMPARE(w.LoadFile(nullptr), -101);
    QCOMPARE(p.Channels().size(), size_t(3));
    QCOMPARE(p.Disks().size(), size_t(3));
    QCOMPARE(w.Weeks().size(), size_t(3));
}

// Runs the cases with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCXmlBackupManager)
#include "tst_cxmlbackupmanager.moc"
