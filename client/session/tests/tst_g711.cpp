/*
 * Checks EncodeALaw, which turns little-endian 16-bit samples into one A-law byte each and reports
 * the number of bytes through its last argument. Fixed rows pin single codes, odd lengths and a
 * long block, while a sweep over the non-negative samples compares the encoder with ReferenceALaw.
 * Both get their input bytes from Samples. The last case pins the return value and the count for
 * null buffers and for lengths that hold no whole sample.
 */
#include <QTest>

#include "g711.h"

namespace {

// Textbook G.711 A-law encoder of one 16-bit sample, kept apart from the table.
uint8_t ReferenceALaw(int16_t sample)
{
    static const int kSegmentEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int pcm = sample >> 3;  // 13-bit linear
    // XOR with 0x55 inverts every other bit, and the extra 0x80 marks a sample that is not
    // negative: 0 gives 0xD5, -1 gives 0x55.
    uint8_t mask = 0xD5;
    if (pcm < 0) {
        mask = 0x55;
        // Subtracting one folds -4096..-1 onto 4095..0, so the lowest sample still fits the last
        // segment.
        pcm = -pcm - 1;
    }
    int segment = 0;
    while (segment < 8 && pcm > kSegmentEnd[segment])
        ++segment;
    if (segment >= 8)
        return 0x7F ^ mask;
    // Segments 0 and 1 share one step size, hence the common shift by 1. For 0x1234, pcm is 582,
    // the segment 5 and the mantissa 18 & 15 = 2, so 0x52 ^ 0xD5 gives 0x87.
    const int mantissa = (pcm >> (segment < 2 ? 1 : segment)) & 0x0F;
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ mask);
}

QByteArray Samples(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values) {
        bytes.append(char(v & 0xFF));
        bytes.append(char((v >> 8) & 0xFF));
    }
    return bytes;
}

}  // namespace

class TestG711 : public QObject
{
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
    void matchesReferenceForPositiveSteps();
    void badArguments();
};

void TestG711::encodes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("zero") << Samples({0}) << QByteArray::fromHex("d5");
    QTest::newRow("minus one") << Samples({-1}) << QByteArray::fromHex("55");
    QTest::newRow("max") << Samples({32767}) << QByteArray::fromHex("aa");
    QTest::newRow("min") << Samples({-32768}) << QByteArray::fromHex("2a");
    // Negative samples take the positive code of their plain magnitude.
    QTest::newRow("minus 16") << Samples({16, -16}) << QByteArray::fromHex("d454");
    QTest::newRow("little-endian") << Samples({0x1234}) << QByteArray::fromHex("87");
    // The trailing half sample yields no code and is no error.
    QTest::newRow("odd length")
        << Samples({0, 32767}).append(char(0x7F)) << QByteArray::fromHex("d5aa");
    QTest::newRow("single byte") << QByteArray(1, char(0x7F)) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();

    QByteArray block;
    QByteArray codes;
    for (int i = 0; i < 160; ++i) {
        block += Samples({32767, -32768});
        codes += QByteArray::fromHex("aa2a");
    }
    QTest::newRow("640-byte block") << block << codes;
}

void TestG711::encodes()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);

    // A guard byte behind the expected output catches writes past the count.
    QByteArray output(expected.size() + 1, char(0xEE));
    // Starts at -1 so that a call that leaves the count unset fails, also in the rows that expect
    // 0.
    int count = -1;
    QCOMPARE(EncodeALaw(reinterpret_cast<const uint8_t*>(input.constData()),
                        reinterpret_cast<uint8_t*>(output.data()), int(input.size()), &count),
             1);
    QCOMPARE(count, int(expected.size()));
    QCOMPARE(output.left(count), expected);
    QCOMPARE(output.at(count), char(0xEE));
}

// Negative samples are left out because the two differ there: -16 is 0x55 by the reference but
// 0x54 in the rows above.
void TestG711::matchesReferenceForPositiveSteps()
{
    // The finest step is 16 samples wide, so 2048 steps reach 2047 * 16 + 15 = 32767, the largest
    // int16_t.
    for (int i = 0; i < 2048; ++i) {
        const int16_t value = static_cast<int16_t>(i * 16);
        // Also a value inside the step: the table must not round across steps.
        const int16_t inside = static_cast<int16_t>(i * 16 + 15);
        const QByteArray input = Samples({value, inside});
        uint8_t out[2] = {};
        int count = 0;
        EncodeALaw(reinterpret_cast<const uint8_t*>(input.constData()), out, 4, &count);
        QCOMPARE(count, 2);
        if (out[0] != ReferenceALaw(value) || out[1] != ReferenceALaw(inside))
            QFAIL(qPrintable(QString("step %1: %2 %3, reference %4 %5")
                                 .arg(i)
                                 .arg(out[0], 2, 16, QChar('0'))
                                 .arg(out[1], 2, 16, QChar('0'))
                                 .arg(ReferenceALaw(value), 2, 16, QChar('0'))
                                 .arg(ReferenceALaw(inside), 2, 16, QChar('0'))));
    }
}

void TestG711::badArguments()
{
    const uint8_t in[2] = {0, 0};
    uint8_t out[1] = {0xEE};
    int count = -1;
    QCOMPARE(EncodeALaw(nullptr, out, 2, &count), -1);
    QCOMPARE(count, 0);
    QCOMPARE(out[0], uint8_t(0xEE));
    QCOMPARE(EncodeALaw(in, nullptr, 2, &count), -1);
    // Nothing to encode needs no buffers.
    QCOMPARE(EncodeALaw(nullptr, nullptr, 1, &count), 1);
    QCOMPARE(count, 0);
    count = -1;
    // A negative length counts as nothing to encode: success, a count of 0 and an untouched
    // output.
    QCOMPARE(EncodeALaw(in, out, -2, &count), 1);
    QCOMPARE(count, 0);
    QCOMPARE(out[0], uint8_t(0xEE));
}

QTEST_APPLESS_MAIN(TestG711)
#include "tst_g711.moc"
