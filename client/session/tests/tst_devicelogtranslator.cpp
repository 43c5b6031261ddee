// Device log entries into log records: the keyword tables, the text splits and the
// bounds of every field.
#include <QTest>

#include <cstring>

#include "devicelogtranslator.h"

// Feeds device log entries, a keyword and its data, to TranslateDeviceLog and compares the record
// it fills. The first table checks which type, status, name and info come out for each form of
// data. The second sends texts too long for the fields into a record filled with a pattern, and
// the last test passes a smaller Info limit. The tests share no state, so their order does not
// matter.
class TestDeviceLogTranslator : public QObject
{
    Q_OBJECT
private slots:
    void translates_data();
    void translates();
    void fieldsStayWithinTheirSize_data();
    void fieldsStayWithinTheirSize();
    void infoLimitIsKept();
};

// Each row gives the keyword and data, then the expected SubLogType, Status, DeviceName and Info.
// The rows go by SubLogType from 1 to 8, where 8 takes keywords that no other row knows. An empty
// expected text means that the field stays empty.
void TestDeviceLogTranslator::translates_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("subType");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("info");

    // The word inside the brackets wins here: the result is "Abnormal" and not the "Off" before
    // it.
    QTest::newRow("shutdown abnormal") << QByteArray("ShutDown") << QByteArray("Off [Abnormal]") << 1 << 0
                                       << QByteArray() << QByteArray("Abnormal");
    // With any other bracket the text before it is kept, and "[x]" is dropped.
    QTest::newRow("shutdown bracket") << QByteArray("ShutDown") << QByteArray("Power off[x]") << 1 << 0
                                      << QByteArray() << QByteArray("Power off");
    // Without a bracket the data falls back to the split at the comma: the part before it is the
    // name, the part after it the info.
    QTest::newRow("shutdown split") << QByteArray("ShutDown") << QByteArray("a,b") << 1 << 0 << QByteArray("a")
                                    << QByteArray("b");
    // Here, and for NTP and Update below, the info is a fixed text for the keyword; the "x" of the
    // data appears nowhere.
    QTest::newRow("modify time") << QByteArray("ModifyTime") << QByteArray("x") << 1 << 2 << QByteArray()
                                 << QByteArray("TimeChanged");
    QTest::newRow("ntp") << QByteArray("NTP") << QByteArray("x") << 1 << 4 << QByteArray()
                         << QByteArray("ServerError");
    QTest::newRow("update") << QByteArray("Update") << QByteArray() << 1 << 8 << QByteArray()
                            << QByteArray("UpdateFailed");
    QTest::newRow("reboot data") << QByteArray("Reboot") << QByteArray("by admin") << 1 << 6 << QByteArray()
                                 << QByteArray("by admin");
    // The phrase is found although an address follows it. It goes into the name with a leading
    // "&", and the address is not kept.
    QTest::newRow("nat phrase") << QByteArray("NatServer") << QByteArray("Update host ip 1.2.3.4") << 1 << 10
                                << QByteArray("&Update host ip") << QByteArray();
    // Empty data does not count as unmatched: it gets a phrase, whereas "zzz" in the next row
    // leaves both fields empty.
    QTest::newRow("nat empty matches first") << QByteArray("NatServer") << QByteArray() << 1 << 10
                                             << QByteArray("&Reboot for update host ip") << QByteArray();
    QTest::newRow("nat other") << QByteArray("NatServer") << QByteArray("zzz") << 1 << 10 << QByteArray()
                               << QByteArray();
    // The colon stays with the info, so "admin:Encode" gives "admin" and ":Encode".
    QTest::newRow("save config colon") << QByteArray("SaveConfig") << QByteArray("admin:Encode") << 2 << 0
                                       << QByteArray("admin") << QByteArray(":Encode");
    QTest::newRow("save config plain") << QByteArray("SaveConfig") << QByteArray("Encode") << 2 << 0
                                       << QByteArray() << QByteArray("Encode");
    // The part after the comma is a pattern: it goes into the name as it stands, and into the info
    // with "%s" replaced by the part before the comma, here "Disk1".
    QTest::newRow("driver type") << QByteArray("SetDriverType") << QByteArray("Disk1,%s is read-only") << 3 << 0
                                 << QByteArray("%s is read-only") << QByteArray("Disk1 is read-only");
    // Without a comma there is no pattern to fill, so even "Disk1" is not kept.
    QTest::newRow("driver no comma") << QByteArray("SetDriverType") << QByteArray("Disk1") << 3 << 0
                                     << QByteArray() << QByteArray();
    QTest::newRow("disk over") << QByteArray("DiskOver") << QByteArray("x") << 3 << 2 << QByteArray()
                               << QByteArray("DiskOver");
    // The event word sets the status and what follows it becomes the info: "MotionDetect3" gives
    // 15 and "3".
    QTest::newRow("event stop motion") << QByteArray("EventStop") << QByteArray("MotionDetect3") << 4 << 15
                                       << QByteArray() << QByteArray("3");
    QTest::newRow("event start net abort") << QByteArray("EventStart") << QByteArray("NetAbort") << 4 << 9
                                           << QByteArray() << QByteArray();
    // Empty data still gets a status of its own, 24, unlike the unknown word in the next row,
    // which gives 0.
    QTest::newRow("event latch empty") << QByteArray("EventLatch") << QByteArray() << 4 << 24 << QByteArray()
                                       << QByteArray();
    QTest::newRow("event no word") << QByteArray("EventStart") << QByteArray("Other") << 4 << 0 << QByteArray()
                                   << QByteArray();
    // The word before the comma is turned into the status and does not appear as the name; the
    // info is the part after the comma.
    QTest::newRow("record timing") << QByteArray("Record") << QByteArray("Timing,ch2") << 5 << 1 << QByteArray()
                                   << QByteArray("ch2");
    // The info comes from behind the comma, so without one it stays empty, and "Close" is not
    // copied there.
    QTest::newRow("record no comma") << QByteArray("Record") << QByteArray("Close") << 5 << 0 << QByteArray()
                                     << QByteArray();
    // The name ends at the first comma and the number follows the last one; "device" between them
    // is dropped.
    QTest::newRow("login blacklist") << QByteArray("LogIn") << QByteArray("admin,device,206") << 6 << 0
                                     << QByteArray("admin") << QByteArray("Ipaddressintheblacklist!");
    // A number without a text of its own leaves the info empty; it does not fall back to the
    // split, which would have kept "device,204".
    QTest::newRow("login unknown code") << QByteArray("LogIn") << QByteArray("admin,device,204") << 6 << 0
                                        << QByteArray("admin") << QByteArray();
    // With a single comma, that one both ends the name and starts the number.
    QTest::newRow("login first comma") << QByteArray("LogIn") << QByteArray("admin,206") << 6 << 0
                                       << QByteArray("admin") << QByteArray("Ipaddressintheblacklist!");
    QTest::newRow("login locked") << QByteArray("LogIn") << QByteArray("u,205") << 6 << 0 << QByteArray("u")
                                  << QByteArray("Userislocked!");
    // The number does not fit into 32 bits. It must end like an unknown code and not wrap round to
    // one that has a text.
    QTest::newRow("login huge number") << QByteArray("LogIn") << QByteArray("u,2999999999999") << 6 << 0
                                       << QByteArray("u") << QByteArray();
    QTest::newRow("login plain") << QByteArray("LogIn") << QByteArray("admin") << 6 << 0 << QByteArray()
                                 << QByteArray("admin");
    // What follows the comma is no number, so the plain split applies and "web" is kept.
    QTest::newRow("login split") << QByteArray("LogIn") << QByteArray("admin,web") << 6 << 0
                                 << QByteArray("admin") << QByteArray("web");
    // The name still comes from the split, but the info is the fixed text, so "x" is lost.
    QTest::newRow("logout") << QByteArray("LogOut") << QByteArray("admin,x") << 6 << 1 << QByteArray("admin")
                            << QByteArray("LogOut");
    QTest::newRow("delete user") << QByteArray("DeleteUser") << QByteArray("bob") << 6 << 5 << QByteArray()
                                 << QByteArray("bob");
    QTest::newRow("account restore") << QByteArray("AccountRestore") << QByteArray("x") << 6 << 2 << QByteArray()
                                     << QByteArray("AccountManual");
    QTest::newRow("file write failed") << QByteArray("FileAccessError") << QByteArray("Wx") << 7 << 0
                                       << QByteArray() << QByteArray("IWriteFileFailed");
    // The time is accepted with one-digit month and day, and blanks after the commas do no harm;
    // the next row has the same form without them.
    QTest::newRow("file search alarm") << QByteArray("FileSearch") << QByteArray("2014-5-6 10:11:12, 3, A") << 7
                                       << 1 << QByteArray() << QByteArray("SearchAlarm");
    QTest::newRow("file search any") << QByteArray("FileSearch") << QByteArray("2014-5-6 10:11:12,3,?") << 7 << 1
                                     << QByteArray() << QByteArray("SearchAll");
    // Data that does not read as a time, a number and a letter is split at the comma instead.
    QTest::newRow("file search unread") << QByteArray("FileSearch") << QByteArray("when,what") << 7 << 1
                                        << QByteArray("when") << QByteArray("what");
    // The word before the comma fills both fields and "ch1" is dropped. Without a comma, as in the
    // next row, the name stays empty.
    QTest::newRow("file access playback") << QByteArray("FileAccess") << QByteArray("PlayBack,ch1") << 7 << 2
                                          << QByteArray("PlayBack") << QByteArray("PlayBack");
    QTest::newRow("file access no comma") << QByteArray("FileAccess") << QByteArray("Download") << 7 << 2
                                          << QByteArray() << QByteArray("Download");
    QTest::newRow("unknown keyword") << QByteArray("Whatever") << QByteArray("x,y") << 8 << 0 << QByteArray("x")
                                     << QByteArray("y");
    // "reboot" is not "Reboot", so it ends as an unknown keyword with 8 instead of 1 and 6.
    QTest::newRow("keyword is case-sensitive") << QByteArray("reboot") << QByteArray("x") << 8 << 0
                                               << QByteArray() << QByteArray("x");
    // Data from a device may hold percent signs; they have to come out as they went in, which
    // would fail if the text were used as a printf format.
    QTest::newRow("format text unchanged") << QByteArray("Whatever") << QByteArray("%s%n%x") << 8 << 0
                                           << QByteArray() << QByteArray("%s%n%x");
    // "%s" in "%s%x" is replaced by "%n", giving "%n%x". The result is plain text again and must
    // not be read as a format either.
    QTest::newRow("format text after replace") << QByteArray("SetDriverType") << QByteArray("%n,%s%x") << 3 << 0
                                               << QByteArray("%s%x") << QByteArray("%n%x");
}

void TestDeviceLogTranslator::translates()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, data);
    QFETCH(int, subType);
    QFETCH(int, status);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, info);
    // Zeroed first, so a field that the translator leaves alone reads as 0 or as an empty text.
    Kalvo_LogInfo log{};
    TranslateDeviceLog(type, data, QByteArray("user"), &log);
    QCOMPARE(log.SubLogType, subType);
    QCOMPARE(log.Status, status);
    QCOMPARE(QByteArray(log.DeviceName), name);
    QCOMPARE(QByteArray(log.Info), info);
}

// Texts as long as a device can send them, and longer ones made by the splits.
void TestDeviceLogTranslator::fieldsStayWithinTheirSize_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("data");
    const QByteArray longName(300, 'n');
    // An unknown keyword is split at the comma, so this one row overfills both the name and the
    // info with 300 bytes each.
    QTest::newRow("long name") << QByteArray("Whatever") << longName + "," + QByteArray(300, 'i');
    QTest::newRow("long info") << QByteArray("Reboot") << QByteArray(400, 'i');
    // Each "%s" grows by the text before the comma: far beyond the Info field.
    QTest::newRow("replace grows") << QByteArray("SetDriverType") << QByteArray(60, 'a') + "," + QByteArray(40, '%').replace("%", "%s");
    // The two bytes c3 a9 are one character in UTF-8. After 254 single bytes, a cut at 255 would
    // leave the first half of one.
    QTest::newRow("cut inside a character") << QByteArray("Reboot") << QByteArray(254, 'x') + "\xc3\xa9\xc3\xa9";
}

// Checks the limits, not the texts themselves. The replace row turns 141 bytes of data into 40
// times 60, or 2400, bytes of info. Half a character would be caught by the conversion to QString
// and back: the broken byte becomes a replacement character, and the bytes no longer match.
void TestDeviceLogTranslator::fieldsStayWithinTheirSize()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, data);
    Kalvo_LogInfo log;
    // The pattern has no zero byte, so a missing terminator is not hidden by a zeroed record, and
    // ID still reads 0x7f7f7f7f at the end if nothing wrote over it.
    std::memset(&log, 0x7f, sizeof log);
    // Both texts start out empty, so a field that the translator does not write is not taken for
    // an unterminated one.
    log.DeviceName[0] = 0;
    log.Info[0] = 0;
    TranslateDeviceLog(type, data, QByteArray(), &log);
    // strnlen stops at the size of the field; a result equal to that size means that no terminator
    // was found.
    const size_t name = strnlen(log.DeviceName, sizeof log.DeviceName);
    const size_t info = strnlen(log.Info, sizeof log.Info);
    QVERIFY(name < sizeof log.DeviceName);
    QVERIFY(info < sizeof log.Info);
    // No half character at the cut.
    QVERIFY(QString::fromUtf8(log.Info, qsizetype(info)).toUtf8() == QByteArray(log.Info, qsizetype(info)));
    // Nothing written past the record's text fields.
    QCOMPARE(log.ID, 0x7f7f7f7f);
}

void TestDeviceLogTranslator::infoLimitIsKept()
{
    Kalvo_LogInfo log{};
    // The limit of 16 includes the terminator, so 15 of the 100 bytes remain.
    TranslateDeviceLog("Reboot", QByteArray(100, 'x'), QByteArray(), &log, 16);
    QCOMPARE(QByteArray(log.Info), QByteArray(15, 'x'));
}

QTEST_APPLESS_MAIN(TestDeviceLogTranslator)
#include "tst_devicelogtranslator.moc"
