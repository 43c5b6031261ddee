/*
 * Checks the two frame writers, AddPrivateHead into a stdio stream and AddPrivateHead1 into a
 * memory buffer, against the same cases. The data functions add every case once per writer, and
 * the toFile column makes the test body pick ToFile or ToBuffer. Both helpers return a Written, so
 * the checks on result code, header bytes and payload are shared. Frames come from SampleFrame
 * without a data pointer; the tests point it at bytes that outlive the call.
 */
#include <QTest>

#include <cstdio>

#include "kalvo_client.h"

Q_DECLARE_METATYPE(Kalvo_FrameInfo)

namespace {

// 1920 x 1080 at 25 frames per second, recorded 2017-02-15 09:05:03.
Kalvo_FrameInfo SampleFrame()
{
    Kalvo_FrameInfo f{};
    f.year = 2017;
    f.month = 2;
    f.day = 15;
    f.hour = 9;
    f.minute = 5;
    f.second = 3;
    f.frameRate = 25;
    f.width = 1920;
    f.height = 1080;
    return f;
}

template <typename Change>
Kalvo_FrameInfo SampleFrame(Change change)
{
    Kalvo_FrameInfo f = SampleFrame();
    change(f);
    return f;
}

QByteArray Payload(int length)
{
    QByteArray data(length, Qt::Uninitialized);
    // Runs 1, 8, 15 and so on; 7 is odd, so the low byte repeats only after 256 positions and a
    // shifted or shortened copy shows up.
    for (int i = 0; i < length; ++i)
        data[i] = char(i * 7 + 1);
    return data;
}

struct Written {
    int result;
    QByteArray bytes;
    bool overrun = false;  // bytes changed behind the expected size
};

Written ToFile(const Kalvo_FrameInfo* frame, int type, int length)
{
    FILE* file = std::tmpfile();
    // 0 is none of the codes the tests expect, so a missing temporary file fails the row, with
    // this text left in bytes.
    if (!file)
        return {0, "no temporary file"};
    Written w{AddPrivateHead(frame, type, length, file), {}};
    // A stream opened for update needs a flush or a reposition between writing and reading;
    // without it the fread below is undefined.
    std::fflush(file);
    std::rewind(file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        w.bytes.append(chunk, qsizetype(n));
    std::fclose(file);
    return w;
}

// Hands back the first expectedSize bytes of a guarded buffer and whether anything
// behind them changed.
Written ToBuffer(const Kalvo_FrameInfo* frame, int type, int length, qsizetype expectedSize)
{
    constexpr char kGuard = char(0xCC);
    // 16 bytes hold the longest header expected here and 64 more act as guard; a length of -1
    // counts as 0, which gives 80 bytes.
    QByteArray buffer(16 + qMax(length, 0) + 64, kGuard);
    // Braced initialisers run left to right, so the writer has filled the buffer before left()
    // copies from it.
    Written w{AddPrivateHead1(frame, reinterpret_cast<uint8_t*>(buffer.data()), type, length),
              buffer.left(expectedSize)};
    // With expectedSize 0, as for rejected arguments, the whole buffer must still hold the guard
    // value.
    w.overrun = buffer.mid(expectedSize) != QByteArray(buffer.size() - expectedSize, kGuard);
    return w;
}

}  // namespace

class TestPrivateHead : public QObject
{
    Q_OBJECT
private slots:
    void writesFrame_data();
    void writesFrame();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void nullDestination();
};

void TestPrivateHead::writesFrame_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<Kalvo_FrameInfo>("frame");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("header");

    struct Case {
        const char* name;
        Kalvo_FrameInfo frame;
        int type;
        int length;
        const char* header;
    };
    // The header is in hex, with multi-byte numbers low byte first: length 1000 is e8 03 00 00.
    // Width and height are in units of 8, so 1920 gives f0 (240) and both 1080 and 1081 give 87
    // (135). Values too large for their field run into the next one: width 2048 is 256 units,
    // which leaves 00 and turns the 5a of height 720 into 5b. Types 5 and -1 expect the payload
    // with no header.
    const Case cases[] = {
        {"key frame", SampleFrame(), 0, 1000, "000001fc0219f08743919e44e8030000"},
        {"height 1081", SampleFrame([](auto& f) { f.height = 1081; }), 0, 1000,
         "000001fc0219f08743919e44e8030000"},
        {"day 32 spills into month", SampleFrame([](auto& f) { f.day = 32; }), 0, 4,
         "000001fc0219f0874391c04404000000"},
        {"rate 256 spills into width", SampleFrame([](auto& f) { f.frameRate = 256; }), 0, 4,
         "000001fc0200f18743919e4404000000"},
        {"width 2048 spills into height",
         SampleFrame([](auto& f) { f.width = 2048; f.height = 720; }), 0, 4,
         "000001fc0219005b43919e4404000000"},
        {"year 2064 wraps", SampleFrame([](auto& f) { f.year = 2064; }), 0, 4,
         "000001fc0219f08743919e0004000000"},
        {"video frame", SampleFrame(), 1, 300, "000001fd2c010000"},
        {"video frame, no data", SampleFrame(), 1, 0, "000001fd00000000"},
        {"audio frame", SampleFrame(), 2, 320, "000001fa0e024001"},
        {"audio frame, low 16 bits", SampleFrame(), 2, 0x10000 + 320, "000001fa0e024001"},
        {"type 5", SampleFrame(), 5, 10, ""},
        {"type -1", SampleFrame(), -1, 10, ""},
    };
    for (bool toFile : {true, false}) {
        for (const Case& c : cases) {
            QTest::addRow("%s: %s", toFile ? "file" : "buffer", c.name)
                << toFile << c.frame << c.type << c.length << QByteArray::fromHex(c.header);
        }
    }
}

void TestPrivateHead::writesFrame()
{
    QFETCH(bool, toFile);
    QFETCH(Kalvo_FrameInfo, frame);
    QFETCH(int, type);
    QFETCH(int, length);
    QFETCH(QByteArray, header);

    const QByteArray payload = Payload(length);
    // An empty payload goes in as a null pointer, which must be accepted with length 0.
    frame.data = payload.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(payload.constData());
    const qsizetype size = header.size() + payload.size();
    const Written w = toFile ? ToFile(&frame, type, length) : ToBuffer(&frame, type, length, size);
    QCOMPARE(w.result, 1);
    QVERIFY(!w.overrun);
    QCOMPARE(w.bytes.size(), size);
    QCOMPARE(w.bytes.left(header.size()).toHex(' '), header.toHex(' '));
    QVERIFY(w.bytes.mid(header.size()) == payload);
}

void TestPrivateHead::rejectsBadArguments_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::addColumn<bool>("noFrame");
    QTest::addColumn<bool>("noData");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("result");

    for (bool toFile : {true, false}) {
        const char* writer = toFile ? "file" : "buffer";
        QTest::addRow("%s: null frame", writer) << toFile << true << false << 8 << -1;
        QTest::addRow("%s: negative length", writer) << toFile << false << false << -1 << -1;
        QTest::addRow("%s: null data", writer) << toFile << false << true << 8 << -1;
    }
}

void TestPrivateHead::rejectsBadArguments()
{
    QFETCH(bool, toFile);
    QFETCH(bool, noFrame);
    QFETCH(bool, noData);
    QFETCH(int, length);
    QFETCH(int, result);

    const QByteArray payload = Payload(8);
    Kalvo_FrameInfo frame = SampleFrame();
    frame.data = noData ? nullptr : reinterpret_cast<const uint8_t*>(payload.constData());
    const Kalvo_FrameInfo* arg = noFrame ? nullptr : &frame;
    // Type 5 gets no header, yet its arguments must be refused like those of the others.
    for (int type : {0, 1, 2, 5}) {
        const Written w = toFile ? ToFile(arg, type, length) : ToBuffer(arg, type, length, 0);
        QCOMPARE(w.result, result);
        QVERIFY2(w.bytes.isEmpty() && !w.overrun, qPrintable(w.bytes.toHex(' ')));
    }
}

void TestPrivateHead::nullDestination()
{
    const uint8_t data[4] = {1, 2, 3, 4};
    Kalvo_FrameInfo frame = SampleFrame();
    frame.data = data;
    QCOMPARE(AddPrivateHead(&frame, 0, 4, nullptr), -2);
    QCOMPARE(AddPrivateHead1(&frame, nullptr, 0, 4), -2);
    // The missing destination is reported first.
    QCOMPARE(AddPrivateHead(nullptr, 0, -1, nullptr), -2);
    QCOMPARE(AddPrivateHead1(nullptr, nullptr, 0, -1), -2);
}

QTEST_APPLESS_MAIN(TestPrivateHead)
#include "tst_privatehead.moc"
