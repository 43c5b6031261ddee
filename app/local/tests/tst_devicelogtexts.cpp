/*
 * Checks CLogInfoDevice::entryTexts(), which turns a category, a sub-kind and a detail string into
 * display texts. A table of rows covers the listed combinations and the fallbacks for unlisted
 * ones. Two further tests cover what a table of single calls does not: that one call leaves
 * nothing behind for the next, and that a translator changes the fixed words but not the detail.
 */
#include <QTest>
#include <QTranslator>

#include "cloginfodevice.h"

// The "Type" and "Remark" texts of device log entries, case by case.
class TestDeviceLogTexts : public QObject
{
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void noEntryInheritsTheOneBefore();
    void translationKeepsBracketsAndDetail();
};

void TestDeviceLogTexts::texts_data()
{
    // Three inputs, then the two expected texts. The names and types must agree with the QFETCH
    // lines in texts().
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("subKind");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("remark");
    // A known detail is replaced by its own wording, while the next row shows an unknown one
    // passed through as it is.
    QTest::newRow("time changed, check time") << 1 << 1 << "TimeChanged" << "SystemManager" << "[Time Changed]Check Time";
    QTest::newRow("time changed, other detail") << 1 << 1 << "x" << "SystemManager" << "[Time Changed]x";
    QTest::newRow("shut down") << 1 << 0 << "Abnormal" << "SystemManager" << "[Shut Down]Abnormal";
    QTest::newRow("recover time, sub-kind only") << 1 << 3 << "RecoverTime" << "SystemManager" << "Recover Time";
    QTest::newRow("ntp server error") << 1 << 4 << "ServerError" << "SystemManager" << "[NTP]Server Error";
    // A listed sub-kind may still have an empty remark, whatever the detail says.
    QTest::newRow("reboot, empty") << 1 << 6 << "d" << "SystemManager" << "";
    QTest::newRow("save system state") << 1 << 11 << "d" << "SystemManager" << "[Save System State]d";
    QTest::newRow("system, unlisted sub-kind") << 1 << 12 << "d" << "SystemManager" << "";
    QTest::newRow("config, masking") << 2 << 0 << "BlindDetect" << "ConfigOperation" << "[Save Config]Camera Masking";
    QTest::newRow("config, key as itself") << 2 << 0 << "Encode" << "ConfigOperation" << "[Save Config]Encode";
    // The part up to the colon is dropped only when a listed key follows it: ":Encode" becomes
    // "Encode", but ":Nope" below keeps its colon.
    QTest::newRow("config, key after the user's colon") << 2 << 0 << ":Encode" << "ConfigOperation" << "[Save Config]Encode";
    QTest::newRow("config, masking named by a user") << 2 << 0 << "admin:BlindDetect" << "ConfigOperation" << "[Save Config]Camera Masking";
    QTest::newRow("config, unlisted key after a colon") << 2 << 0 << ":Nope" << "ConfigOperation" << "[Save Config]:Nope";
    QTest::newRow("config, case matters") << 2 << 0 << "blinddetect" << "ConfigOperation" << "[Save Config]blinddetect";
    QTest::newRow("config, sub-kind 1") << 2 << 1 << "BlindDetect" << "ConfigOperation" << "";
    QTest::newRow("disk over") << 3 << 2 << "DiskOver" << "StorageManager" << "Disk Over";
    QTest::newRow("disk error") << 3 << 4 << "e" << "StorageManager" << "[Disk Error]e";
    // One sub-kind number selects both the action in brackets and the event: 15 gives stop and
    // motion, 0 gives start and local alarm. The detail "2" is followed by " Channel"; an empty
    // detail, as in the row for 35, gets no such ending.
    QTest::newRow("event stop, motion") << 4 << 15 << "2" << "AlarmEvent" << "[Event Stop]Motion Detect2 Channel";
    QTest::newRow("event start, local alarm") << 4 << 0 << "1" << "AlarmEvent" << "[Event Start]Local Alarm1 Channel";
    // Here the action has no name, so the brackets stay empty, and no " Channel" follows the
    // detail.
    QTest::newRow("event kind 3, video split") << 4 << 42 << "x" << "AlarmEvent" << "[]Video Splitx";
    QTest::newRow("ip conflict, no channel") << 4 << 35 << "" << "AlarmEvent" << "[Event Latch]IP Conflict";
    QTest::newRow("event, negative") << 4 << -1 << "x" << "AlarmEvent" << "";
    QTest::newRow("timing record ignores detail") << 5 << 1 << "anything" << "RecordOperation" << "[Record]Timing Record";
    QTest::newRow("record unknow") << 5 << 3 << "" << "RecordOperation" << "[Record]Unknow";
    QTest::newRow("record, unlisted") << 5 << 4 << "" << "RecordOperation" << "";
    QTest::newRow("logout") << 6 << 1 << "x" << "UserManager" << "Logout";
    QTest::newRow("modify group") << 6 << 9 << "g" << "UserManager" << "[Modify Group]g";
    QTest::newRow("file search") << 7 << 1 << "f" << "FileAccess" << "[File Search]f";
    // The categories just outside 1 to 7 give neither a type nor a remark.
    QTest::newRow("category 0") << 0 << 0 << "x" << "" << "";
    QTest::newRow("category 8") << 8 << 0 << "x" << "" << "";
}

void TestDeviceLogTexts::texts()
{
    // Qt Test runs this function once for each row of texts_data(), and a failure is reported
    // under the row's name.
    QFETCH(int, category);
    QFETCH(int, subKind);
    QFETCH(QString, info);
    const CLogInfoDevice::EntryTexts t = CLogInfoDevice::entryTexts(category, subKind, info);
    QFETCH(QString, type);
    QFETCH(QString, remark);
    QCOMPARE(t.typeText, type);
    QCOMPARE(t.remarkText, remark);
}

void TestDeviceLogTexts::noEntryInheritsTheOneBefore()
{
    CLogInfoDevice::EntryTexts t = CLogInfoDevice::entryTexts(1, 7, "v2");
    QCOMPARE(t.remarkText, QStringLiteral("[Upgrade]v2"));
    // Sub-kind 6 has no remark, so a leftover "[Upgrade]v2" would show up here. The sub-kind text
    // is compared too, to prove that the entry was recognised and not merely left blank.
    t = CLogInfoDevice::entryTexts(1, 6, "v2");
    QCOMPARE(t.remarkText, QString());
    QCOMPARE(t.subKindText, QStringLiteral("Reboot"));
}

namespace {
// A translator of this test's own: every text of the viewer's context in capitals.
class Upper : public QTranslator
{
public:
    // The base class calls itself empty while no catalogue is loaded, and this translator loads
    // none.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string tells Qt there is no translation here, so texts of other contexts keep
        // their source wording.
        return qstrcmp(context, "CLogInfoDevice") == 0 ? QString::fromLatin1(source).toUpper() : QString();
    }
};
}  // namespace

void TestDeviceLogTexts::translationKeepsBracketsAndDetail()
{
    Upper upper;
    QCoreApplication::installTranslator(&upper);
    const CLogInfoDevice::EntryTexts t = CLogInfoDevice::entryTexts(4, 15, "2b");
    // Removed before the comparisons, because a failing QCOMPARE returns from the function at
    // once.
    QCoreApplication::removeTranslator(&upper);
    QCOMPARE(t.typeText, QStringLiteral("ALARMEVENT"));
    // The small "b" is the point: the fixed words are translated piece by piece, and the detail
    // "2b" is put between them unchanged. Translating the joined text would have given "2B".
    QCOMPARE(t.remarkText, QStringLiteral("[EVENT STOP]MOTION DETECT2b CHANNEL"));
}

QTEST_MAIN(TestDeviceLogTexts)
#include "tst_devicelogtexts.moc"
