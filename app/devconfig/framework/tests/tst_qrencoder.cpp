#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include "qrencoder.h"

namespace {

const char kLevels[] = "LMQH";

// The segments as "A11 N7 B3 K2": mode letter and length in bytes.
QString Segments(const QrEncoder& e)
{
    QStringList out;
    for (int i = 0; i < e.segmentCount; ++i)
        out << QStringLiteral("%1%2").arg(QChar("NABK"[e.segmentModes[i]])).arg(e.segmentLengths[i]);
    return out.join(' ');
}

// The most characters of one mode that a version holds at a level.
int Capacity(int mode, int version, int level)
{
    const int bits = 8 * QrEncoder::dataCapacity(version, level);
    const int step = mode == QrEncoder::Kanji ? 2 : 1;
    int n = 0;
    while (QrEncoder::segmentBits(mode, n + step, QrEncoder::versionClass(version)) <= bits)
        n += step;
    return n;
}

// n bytes of text that the segmenter takes as a single segment of the mode.
QByteArray TextOf(int mode, int n)
{
    static const QByteArray alnum = "THE QUICK BROWN FOX $%*+-./:";
    static const QByteArray bytes = "jumps over the lazy dog#&?!\xF1\xFE\xA5";
    QByteArray out;
    out.reserve(n);
    for (int i = 0; out.size() < n; ++i) {
        switch (mode) {
        case QrEncoder::Numeric: out += char('0' + (i * 7) % 10); break;
        case QrEncoder::Alphanumeric: out += alnum[i % alnum.size()]; break;
        case QrEncoder::Byte: out += bytes[i % bytes.size()]; break;
        default:
            out += char(0x89 + i % 15);
            out += char(0x40 + (i * 5) % 0x3F);
            break;
        }
    }
    return out;
}

// The symbol as a picture: 3 pixels a module inside a quiet zone of 4 modules.
QImage Picture(const QrEncoder& e)
{
    constexpr int kScale = 3;
    constexpr int kQuiet = 4;
    const int side = (e.width + 2 * kQuiet) * kScale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < e.width; ++y) {
        for (int x = 0; x < e.width; ++x) {
            if (!e.dark(x, y))
                continue;
            for (int dy = 0; dy < kScale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * kScale + dy);
                std::memset(line + (x + kQuiet) * kScale, 0, kScale);
            }
        }
    }
    return image;
}

// The 15 format bits read from the copy around the top-left finder.
uint32_t FormatBits(const QrEncoder& e)
{
    uint32_t bits = 0;
    auto get = [&](int x, int y, int i) { bits |= uint32_t(e.dark(x, y)) << i; };
    for (int i = 0; i <= 5; ++i)
        get(8, i, i);
    get(8, 7, 6);
    get(8, 8, 7);
    get(7, 8, 8);
    for (int i = 9; i <= 14; ++i)
        get(14 - i, 8, i);
    return bits;
}

}  // namespace

class TestQrEncoder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void segments_data();
    void segments();
    void versionChoice_data();
    void versionChoice();
    void terminatorAndPad();
    void formatAndVersionInfo();
    void penaltyScores();
    void maskChoice();
    void roundTrip_data();
    void roundTrip();

private:
    std::unique_ptr<QrEncoder> m_e;
    QString m_zbar;
    QTemporaryDir m_dir;
};

void TestQrEncoder::initTestCase()
{
    m_e = std::make_unique<QrEncoder>();
    m_zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    QVERIFY(m_dir.isValid());
}

void TestQrEncoder::segments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<int>("bits");
    QTest::newRow("HELLO WORLD") << QByteArray("HELLO WORLD") << "A11" << 74;
    // 68 bits either way: an equal cost keeps them apart.
    QTest::newRow("ABC1234567 apart") << QByteArray("ABC1234567") << "A3 N7" << 68;
    QTest::newRow("ABC123456 joined") << QByteArray("ABC123456") << "A9" << 63;
    QTest::newRow("a1B, lower case is never alphanumeric") << QByteArray("a1B") << "B3" << 36;
    QTest::newRow("digits only") << QByteArray("01234567") << "N8" << 41;
    QTest::newRow("long digit run inside bytes") << QByteArray("abc0123456789012def") << "B3 N13 B3" << 130;
    QTest::newRow("short digit run joins the bytes") << QByteArray("abc12def") << "B8" << 76;
    QTest::newRow("9F FC is Kanji") << QByteArray("\x9F\xFC") << "K2" << 25;
    QTest::newRow("9F FD is two bytes") << QByteArray("\x9F\xFD") << "B2" << 28;
    QTest::newRow("EB C0 is two bytes") << QByteArray("\xEB\xC0") << "B2" << 28;
    QTest::newRow("81 FF is Kanji") << QByteArray("\x81\xFF") << "K2" << 25;
    QTest::newRow("lone 81 at the end") << QByteArray("AB\x81") << "B3" << 36;
    QTest::newRow("Kanji then letters") << QByteArray("\x88\x9F\x88\xA0HELLO") << "K4 A5" << 38 + 41;
}

void TestQrEncoder::segments()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, segments);
    QFETCH(int, bits);
    QVERIFY(m_e->encode(1, 0, false, -1, text.constData(), int(text.size())));
    QCOMPARE(Segments(*m_e), segments);
    QCOMPARE(m_e->bitCount, bits);
}

void TestQrEncoder::versionChoice_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("requested");
    QTest::addColumn<bool>("allowLarger");
    QTest::addColumn<int>("version");  // 0: no symbol

    const QByteArray fits3 = TextOf(QrEncoder::Byte, Capacity(QrEncoder::Byte, 3, 1));
    const QByteArray fits12 = TextOf(QrEncoder::Byte, Capacity(QrEncoder::Byte, 12, 1));
    const QByteArray fits20 = TextOf(QrEncoder::Byte, Capacity(QrEncoder::Byte, 20, 1));
    QTest::newRow("HELLO WORLD") << QByteArray("HELLO WORLD") << 1 << 0 << false << 1;
    QTest::newRow("84 lower-case letters") << QByteArray(84, 'x') << 1 << 0 << false << 5;
    QTest::newRow("85 lower-case letters") << QByteArray(85, 'x') << 1 << 0 << false << 6;
    QTest::newRow("fits 3") << fits3 << 1 << 0 << false << 3;
    QTest::newRow("fits 3, 5 asked") << fits3 << 1 << 5 << false << 5;
    QTest::newRow("fits 12") << fits12 << 1 << 0 << false << 12;
    QTest::newRow("fits 12, 20 asked") << fits12 << 1 << 20 << false << 20;
    QTest::newRow("needs 20, 12 asked, larger allowed") << fits20 << 1 << 12 << true << 20;
    QTest::newRow("needs 20, 12 asked, larger refused") << fits20 << 1 << 12 << false << 0;
    QTest::newRow("one byte past 12 asked, larger allowed") << fits12 + "x" << 1 << 12 << true << 13;
    QTest::newRow("2331 bytes at M") << QByteArray(2331, 'x') << 1 << 0 << false << 40;
    QTest::newRow("2332 bytes at M") << QByteArray(2332, 'x') << 1 << 0 << false << 0;
    QTest::newRow("2953 bytes at L") << QByteArray(2953, 'x') << 0 << 0 << false << 40;
    QTest::newRow("7089 digits at L") << QByteArray(7089, '7') << 0 << 0 << false << 40;
    QTest::newRow("7090 digits at L") << QByteArray(7090, '7') << 0 << 0 << false << 0;
    // More runs than the segment tables hold, though merged it would fit.
    QByteArray runs;
    for (int i = 0; i < 1479; ++i)
        runs += "A1";
    QTest::newRow("2958 runs") << runs << 0 << 0 << false << 0;
    int fitsRuns = 1;
    while (Capacity(QrEncoder::Alphanumeric, fitsRuns, 0) < 2956)
        ++fitsRuns;
    QTest::newRow("2956 runs") << runs.left(2956) << 0 << 0 << false << fitsRuns;
}

void TestQrEncoder::versionChoice()
{
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(int, requested);
    QFETCH(bool, allowLarger);
    QFETCH(int, version);
    const bool made = m_e->encode(level, requested, allowLarger, -1, text.constData(), int(text.size()));
    QCOMPARE(made, version > 0);
    if (made) {
        QCOMPARE(m_e->version, version);
        QCOMPARE(m_e->width, 4 * version + 17);
    }
}

void TestQrEncoder::terminatorAndPad()
{
    // 34 digits fill version 1 at M exactly: no terminator, no pad; the last digit is
    // the low nibble of the last codeword.
    QByteArray digits = TextOf(QrEncoder::Numeric, 33) + "9";
    QVERIFY(m_e->encode(1, 0, false, -1, digits.constData(), 0));
    QCOMPARE(m_e->version, 1);
    QCOMPARE(m_e->bitCount, 128);
    QCOMPARE(int(m_e->dataCodewords[15] & 0x0F), 9);

    // 41 digits end one bit short of version 1 at L: one terminator bit, no pad.
    digits = TextOf(QrEncoder::Numeric, 39) + "99";
    QVERIFY(m_e->encode(0, 0, false, -1, digits.constData(), 0));
    QCOMPARE(m_e->version, 1);
    QCOMPARE(m_e->bitCount, 151);
    QCOMPARE(int(m_e->dataCodewords[18]), 0xC6);  // 99 in 7 bits, then the terminator's 0

    // One digit: 18 bits, 4 terminator bits, the byte completed, then EC 11 EC ... .
    QVERIFY(m_e->encode(1, 0, false, -1, "1", 0));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_e->dataCodewords), 16).toHex(),
             QByteArray("100440ec11ec11ec11ec11ec11ec11ec"));

    // An empty text and a text that starts with its NUL make nothing.
    QVERIFY(!m_e->encode(1, 0, false, -1, "", 0));
    QVERIFY(!m_e->encode(1, 0, false, -1, "\0abc", 0));
    QVERIFY(!m_e->encode(1, 0, false, -1, "\0abc", -5));
}

void TestQrEncoder::formatAndVersionInfo()
{
    // The standard's format words for mask 0 at each level.
    const uint32_t formats[4] = {0b111011111000100, 0b101010000010010, 0b011010101011111, 0b001011010001001};
    for (int level = 0; level < 4; ++level) {
        QVERIFY(m_e->encode(level, 0, false, 0, "HELLO", 0));
        QCOMPARE(FormatBits(*m_e), formats[level]);
        QCOMPARE(m_e->dark(8, m_e->width - 8), true);
    }
    // Version words of 7 and 40 in both copies; 6 has none: its corner area is data and
    // changes with the text.
    const QList<QPair<int, uint32_t>> versions{{7, 0x07C94}, {40, 0x28C69}};
    for (const auto& [version, word] : versions) {
        QVERIFY(m_e->encode(1, version, false, 0, "1", 0));
        const int w = m_e->width;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 3; ++j) {
                const bool bit = (word >> (3 * i + j)) & 1;
                QCOMPARE(m_e->dark(i, w - 11 + j), bit);
                QCOMPARE(m_e->dark(w - 11 + j, i), bit);
            }
    }
    QByteArray corners[2];
    const QByteArray texts[2] = {TextOf(QrEncoder::Byte, 60), TextOf(QrEncoder::Numeric, 150)};
    for (int t = 0; t < 2; ++t) {
        QVERIFY(m_e->encode(1, 6, false, 0, texts[t].constData(), 0));
        QCOMPARE(m_e->version, 6);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 3; ++j)
                corners[t] += char('0' + m_e->dark(i, m_e->width - 11 + j));
    }
    QVERIFY(corners[0] != corners[1]);
}

void TestQrEncoder::penaltyScores()
{
    // All light: 42 runs of 21 (19 each), 400 blocks, no finder, 0 % dark.
    m_e->version = 1;
    std::memset(m_e->modules, 0, sizeof m_e->modules);
    QCOMPARE(m_e->penalty(), 42 * 19 + 400 * 3 + 100);

    // One finder-like row segment with four light modules before it.
    static constexpr int kDark[] = {5, 7, 8, 9, 11};
    for (int x : kDark)
        m_e->modules[x * QrEncoder::kMaxWidth + 10] = 1;
    // Runs: row 10 has 5 and 9 light, the other rows 21; five columns have two runs of 10.
    const int runs = 3 + 7 + 20 * 19 + 5 * 16 + 16 * 19;
    QCOMPARE(m_e->penalty(), runs + (400 - 16) * 3 + 40 + 90);

    // Dark modules three before and three after leave no room of four light on either side.
    m_e->modules[2 * QrEncoder::kMaxWidth + 10] = 1;
    m_e->modules[14 * QrEncoder::kMaxWidth + 10] = 1;
    // Runs: row 10 ends in 6 light, seven columns have two runs of 10; the finder scores nothing.
    const int runs2 = 4 + 20 * 19 + 7 * 16 + 14 * 19;
    QCOMPARE(m_e->penalty(), runs2 + (400 - 24) * 3 + 90);
}

void TestQrEncoder::maskChoice()
{
    for (const char* text : {"HELLO WORLD", "0123456789", "torvik device 12", "https://example.invalid/a?b=c"}) {
        int scores[8];
        for (int p = 0; p < 8; ++p) {
            QVERIFY(m_e->encode(1, 0, false, p, text, 0));
            QCOMPARE(m_e->mask, p);
            scores[p] = m_e->penalty();
        }
        int best = 0;
        for (int p = 1; p < 8; ++p)
            if (scores[p] < scores[best])
                best = p;
        QVERIFY(m_e->encode(1, 0, false, -1, text, 0));
        QCOMPARE(m_e->mask, best);
        QCOMPARE(m_e->penalty(), scores[best]);
    }
}

void TestQrEncoder::roundTrip_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("version");  // 0: whichever the text needs
    static const char* const kModes[] = {"numeric", "alphanumeric", "byte", "kanji"};
    // Every version at every level, filled to capacity, the modes taking turns.
    for (int version = 1; version <= 40; ++version)
        for (int level = 0; level < 4; ++level) {
            const int mode = (version + level) % 4;
            const QByteArray text = TextOf(mode, Capacity(mode, version, level));
            QTest::addRow("v%d %c %s", version, kLevels[level], kModes[mode]) << text << level << 0 << -1 << version;
        }
    for (int mask = 0; mask < 8; ++mask)
        QTest::addRow("mask %d", mask) << QByteArray("Torvik 0123456789 ABC") << 2 << 0 << mask << 0;
    QTest::newRow("mixed segments") << QByteArray("ID:12345678901234567890 name=\x88\x9F\x88\xA0 HELLO 42") << 1 << 0
                                    << -1 << 0;
    QTest::newRow("short text in version 20") << QByteArray("HELLO WORLD") << 3 << 20 << -1 << 20;
}

void TestQrEncoder::roundTrip()
{
    if (m_zbar.isEmpty())
        QSKIP("zbarimg (Debian package zbar-tools) is not installed: no independent decoder to read the symbols back");
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(int, requested);
    QFETCH(int, mask);
    QFETCH(int, version);
    QVERIFY(m_e->encode(level, requested, false, mask, text.constData(), int(text.size())));
    if (version > 0)
        QCOMPARE(m_e->version, version);
    if (mask >= 0)
        QCOMPARE(m_e->mask, mask);
    const QString file = m_dir.filePath(QStringLiteral("symbol.png"));
    QVERIFY(Picture(*m_e).save(file));
    QProcess zbar;
    zbar.setProcessChannelMode(QProcess::SeparateChannels);
    zbar.start(m_zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    QVERIFY(zbar.waitForFinished(20000));
    QCOMPARE(zbar.readAllStandardOutput(), text);
}

QTEST_GUILESS_MAIN(TestQrEncoder)
#include "tst_qrencoder.moc"
