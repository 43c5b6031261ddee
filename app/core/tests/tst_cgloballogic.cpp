/*
 * Checks the static helpers of CGlobalLogic: two mappings from result codes to texts, and the
 * reading, hex output and comparison of IPv6 addresses. The tests are table driven: a slot runs
 * once for each row that the method with its name plus _data adds. parseIpv6() and ipv6ToHex()
 * return 1 on success and 0 on refusal, and a refusal must leave the output untouched, so buffers
 * are filled with a pattern first. ipv6PrefixLength() takes hex digits in the form ipv6ToHex()
 * writes, not the notation with colons.
 */
#include <QLoggingCategory>
#include <QTest>
#include <QTranslator>

#include <cstring>

#include "cgloballogic.h"

namespace {

// Marks every text with the context it was looked up in.
class MarkingTranslator : public QTranslator
{
public:
    // Answers every lookup, so a text that comes back without the marks was never sent through
    // translation.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QStringLiteral("<%1:%2>").arg(QLatin1String(context), QLatin1String(sourceText));
    }
    // A QTranslator that has loaded no file counts as empty, and installTranslator() returns false
    // for it, which would fail the test.
    bool isEmpty() const override { return false; }
};

// Two digits make one byte, so the 32 digits of a full address give the 16 bytes to compare.
QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

}  // namespace

class TestCGlobalLogic : public QObject
{
    Q_OBJECT
private slots:
    void errorString_data();
    void errorString();
    void upgradeErrorString_data();
    void upgradeErrorString();
    void textsAreTranslatedInTheFacadeContext();

    void parseIpv6_data();
    void parseIpv6();
    void invalidIpv6IsRefused_data();
    void invalidIpv6IsRefused();
    void ipv6ToHex_data();
    void ipv6ToHex();
    void ipv6PrefixLength_data();
    void ipv6PrefixLength();
};

void TestCGlobalLogic::errorString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The texts are also the keys for translation, so their spelling has to match CGlobalLogic
    // letter for letter. The two extreme codes at the end would expose a lookup that negates the
    // code or uses it as an index.
    const struct { int code; const char* text; } rows[] = {
        {1, "Success"},
        {0, "Unknow Error"},
        {-1, "Invalid Param"},
        {-2, "Device Not Exist"},
        {-3, "Offline"},
        {-4, "Timeout"},
        {-5, "Connect Server Error!"},
        {-6, "Group Not Exist"},
        {-7, "Invalid Password"},
        {-8, "User Not Exist"},
        {-9, "No account logs in with an empty password"},
        {-12, "Device Name Is Exist"},
        {-13, "Device IP Is Exist"},
        {-14, "Group Is Exist"},
        {-15, "No power"},
        {-25, "Function is not supported"},
        {-27, "User is Locked"},
        {-28, "In BlackList"},
        {-100, "Success,Take effect affter reboot device"},
        // Codes the library returns that have no text of their own.
        {-23, "Unknow Error"},
        {-33, "Unknow Error"},
        {-37, "Unknow Error"},
        {-38, "Unknow Error"},
        {2, "Unknow Error"},
        {INT32_MIN, "Unknow Error"},
        {INT32_MAX, "Unknow Error"},
    };
    // The code becomes the row's name, so a failure tells which one it was.
    for (const auto& r : rows)
        QTest::addRow("%d", r.code) << r.code << QString::fromLatin1(r.text);
}

void TestCGlobalLogic::errorString()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(CGlobalLogic::errorString(code), text);
}

void TestCGlobalLogic::upgradeErrorString_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The two mappings are separate: -1 has another text here than in errorString(), and -3 and
    // -100, known there, are unknown here. -11803 and -11812 lie just outside the run from -11804
    // to -11811.
    const struct { int code; const char* text; } rows[] = {
        {1, "Success"},
        {0, "Unkown error"},
        {-1, "Device is not connected"},
        {-2, "Device is not existing"},
        {-10008, "Open file error"},
        {-11804, "No enough Memory"},
        {-11805, "Invalid Format"},
        {-11806, "Update part fail"},
        {-11807, "Invalid hardware"},
        {-11808, "Invalid vendor"},
        {-11809, "Invalid compalible"},
        {-11810, "Invalid version"},
        {-11811, "Invalid wifi drive"},
        {-11803, "Unkown error"},
        {-11812, "Unkown error"},
        {-10009, "Unkown error"},
        {-100, "Unkown error"},
        {-3, "Unkown error"},
    };
    for (const auto& r : rows)
        QTest::addRow("%d", r.code) << r.code << QString::fromLatin1(r.text);
}

void TestCGlobalLogic::upgradeErrorString()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(CGlobalLogic::upgradeErrorString(code), text);
}

void TestCGlobalLogic::textsAreTranslatedInTheFacadeContext()
{
    MarkingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString general = CGlobalLogic::errorString(-7);
    // A code without a text of its own, to see that the fallback is translated too.
    const QString upgrade = CGlobalLogic::upgradeErrorString(12345);
    const QString reboot = CGlobalLogic::errorString(-100);
    // Removed before the comparisons, because a failing QCOMPARE returns at once and would skip
    // this step.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(general, QString("<CGlobalLogic:Invalid Password>"));
    QCOMPARE(upgrade, QString("<CGlobalLogic:Unkown error>"));
    // The two halves are looked up apart and joined without a blank.
    QCOMPARE(reboot, QString("<CGlobalLogic:Success>,<CGlobalLogic:Take effect affter reboot device>"));
}

void TestCGlobalLogic::parseIpv6_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("link local") << QByteArray("fe80::1") << Bytes("fe800000000000000000000000000001");
    QTest::newRow("loopback") << QByteArray("::1") << Bytes("00000000000000000000000000000001");
    QTest::newRow("trailing ::") << QByteArray("1::") << Bytes("00010000000000000000000000000000");
    QTest::newRow("full") << QByteArray("2001:0db8:85a3:0000:0000:8a2e:0370:7334")
                          << Bytes("20010db885a3000000008a2e03707334");
    QTest::newRow("short groups") << QByteArray("1:2:3:4:5:6:7:8") << Bytes("00010002000300040005000600070008");
    QTest::newRow("upper case") << QByteArray("FE80::ABCD:1") << Bytes("fe8000000000000000000000abcd0001");
    // The upper limit for "::": seven groups are given, so it stands for a single zero group.
    QTest::newRow(":: stands for one group") << QByteArray("1:2:3:4:5:6:7::")
                                             << Bytes("00010002000300040005000600070000");
    // Four groups are given, so "::" fills the other 8 - 4 = 4 with zeros.
    QTest::newRow(":: in the middle") << QByteArray("1:2::7:8") << Bytes("00010002000000000000000000070008");
    // The bare "::" is refused further down, so the zero address needs a digit here.
    QTest::newRow("all zero") << QByteArray("::0") << Bytes("00000000000000000000000000000000");
}

void TestCGlobalLogic::parseIpv6()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    uint8_t out[16];
    // The zero groups have to be written as well; one that was skipped would still read aa.
    std::memset(out, 0xAA, sizeof out);
    QCOMPARE(CGlobalLogic::parseIpv6(text.constData(), out), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 16), bytes);
}

void TestCGlobalLogic::invalidIpv6IsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("line");
    // ignoreMessage() compares the whole line, so blanks and punctuation in these four texts
    // matter. %1 takes the address as it was passed in.
    const QString plain = "Invalid ipv6 addr[%1]!";
    const QString twice = "Invalid ipv6 addr[%1],:: appears once!";
    const QString group = "Invalid ipv6 addr[%1], every 2Bytes not more than 4 chars!";
    const QString format = "Invalid ipv6 addr [%1] format!";
    QTest::newRow("empty") << QByteArray("") << plain;
    QTest::newRow("two characters") << QByteArray("::") << plain;
    QTest::newRow("lone colon first") << QByteArray(":1:2:3:4:5:6:7") << plain;
    QTest::newRow("lone colon last") << QByteArray("1:2:3:4:5:6:7:") << plain;
    QTest::newRow("not a digit") << QByteArray("fe80::g1") << plain;
    QTest::newRow("blank") << QByteArray("fe80:: 1") << plain;
    QTest::newRow("ipv4") << QByteArray("192.168.1.1") << plain;
    QTest::newRow("two ::") << QByteArray("1::2::3") << twice;
    // Three colons hold "::" at two overlapping places, so this counts as a second one.
    QTest::newRow("three colons") << QByteArray("1:::2") << twice;
    QTest::newRow("five digits") << QByteArray("12345::1") << group;
    QTest::newRow("too few groups") << QByteArray("1:2:3") << format;
    QTest::newRow("nine groups") << QByteArray("1:2:3:4:5:6:7:8:9") << format;
    // Eight groups leave nothing for "::" to stand for, while seven are accepted in the table
    // above.
    QTest::newRow(":: with eight groups") << QByteArray("1:2:3:4::5:6:7:8") << format;
}

void TestCGlobalLogic::invalidIpv6IsRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, line);
    // With the category switched off no line would come, and a message announced to
    // ignoreMessage() that never arrives fails the test.
    QLoggingCategory::setFilterRules(QStringLiteral("torvik.trace.debug=true"));  // the reason is a trace line
    QTest::ignoreMessage(QtDebugMsg, qPrintable(line.arg(QString::fromLatin1(text))));
    uint8_t out[16];
    std::memset(out, 0xAA, sizeof out);
    QCOMPARE(CGlobalLogic::parseIpv6(text.constData(), out), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 16), QByteArray(16, char(0xAA)));

    // Room for 32 digits and the terminator. X is no hex digit, so any write would show.
    char hex[33];
    std::memset(hex, 'X', sizeof hex);
    // An announcement covers one message only, so it is repeated for the second call, which has to
    // give the same reason.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(line.arg(QString::fromLatin1(text))));
    QCOMPARE(CGlobalLogic::ipv6ToHex(hex, text.constData()), 0);
    QCOMPARE(QByteArray(hex, 33), QByteArray(33, 'X'));
}

void TestCGlobalLogic::ipv6ToHex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("documentation") << QByteArray("2001:db8::1") << QByteArray("20010db8000000000000000000000001");
    QTest::newRow("upper in, lower out") << QByteArray("FE80::ABCD") << QByteArray("fe80000000000000000000000000abcd");
}

void TestCGlobalLogic::ipv6ToHex()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hex);
    char out[40];
    std::memset(out, 'X', sizeof out);
    QCOMPARE(CGlobalLogic::ipv6ToHex(out, text.constData()), 1);
    QCOMPARE(QByteArray(out), hex);
    // The digits fill 0 to 31 and the terminator is at 32, so index 33 is the first byte that must
    // stay as it was.
    QCOMPARE(out[33], 'X');
}

void TestCGlobalLogic::ipv6PrefixLength_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("bits");
    const QByteArray base = "20010db8000000000000000000000001";
    // Each digit counts four bits, so 32 equal digits make 128.
    QTest::newRow("equal") << base << base << 128;
    // Third digit 0 (0000) against 8 (1000): the first bit of it differs.
    QTest::newRow("third digit, top bit") << base << QByteArray("20810db8000000000000000000000001") << 8;
    // First digit 2 (0010) against 3 (0011): only the last bit differs.
    QTest::newRow("first digit, low bit") << base << QByteArray("30010db8000000000000000000000001") << 3;
    // 31 equal digits give 124 bits; 1 (0001) and 0 (0000) share three more, which makes 127.
    QTest::newRow("last digit") << base << QByteArray("20010db8000000000000000000000000") << 127;
    // 16 equal digits make 64 bits; then 0 (0000) meets f (1111) and differs in the first bit.
    QTest::newRow("/64 network") << QByteArray("fe800000000000000000000000000001")
                                 << QByteArray("fe80000000000000ffffffffffffffff") << 64;
    // Comparison stops where the shorter text ends: 4 digits * 4 bits = 16.
    QTest::newRow("shorter text") << QByteArray("2001") << base << 16;
    QTest::newRow("nothing in common") << QByteArray("8") << QByteArray("0") << 0;
}

void TestCGlobalLogic::ipv6PrefixLength()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, bits);
    QCOMPARE(CGlobalLogic::ipv6PrefixLength(a.constData(), b.constData()), bits);
    // Swapped arguments must give the same result, which also puts the shorter text second.
    QCOMPARE(CGlobalLogic::ipv6PrefixLength(b.constData(), a.constData()), bits);
}

// Creates a QCoreApplication, which the translator needs, but no GUI, so the tests run without a
// display.
QTEST_GUILESS_MAIN(TestCGlobalLogic)
#include "tst_cgloballogic.moc"
