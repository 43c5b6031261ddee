/*
 * Checks that a Sivvet reader cuts a device's byte stream into the right records however the bytes
 * arrive. The builders make a frame's bytes together with the record expected for it, Join strings
 * those bytes into a stream, Feed and Drain push it through a reader, and Same compares what came
 * out with what was expected. One test replays a table of streams at different cuts, one overfills
 * a small buffer, and one probes the argument checks. Bytes that form no frame are expected as a
 * record with their length, so lost data must be accounted for.
 */
#include <QTest>

#include <vector>

#include "sivvet.h"

namespace {

// One expected record: a whole frame (bytes set) or a skipped run (bytes empty).
struct Expect
{
    // The defaults describe a whole frame. A builder sets just the fields its kind carries, and
    // those left at 0 are compared too: an information frame must come out with codec 0 and no
    // size.
    int whole = 1;
    int length = 0;
    int type = 0;
    int subtype = 0;
    int codec = 0;
    int frameRate = 0;
    int width = 0;
    int height = 0;
    uint32_t packedTime = 0;
    int audioRate = 0;
    QByteArray bytes;
};

void PutLe32(QByteArray& b, uint32_t v)
{
    // Lowest byte first: 0x5A3C1234 goes out as 34 12 3C 5A.
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
}

QByteArray Payload(int n, char seed)
{
    // Values step by 7 from the seed and wrap within a byte, so neighbours differ and a copy
    // shifted by one byte fails the comparison. Seed 'k' gives 6B, 72, 79 in hex.
    QByteArray p;
    for (int i = 0; i < n; ++i)
        p.append(char(seed + i * 7));
    return p;
}

// A key frame as the device sends it: codec, rate, size / 8, time, length.
Expect KeyFrame(int codec, int rate, int width, int height, uint32_t time, int payload)
{
    QByteArray b("\x00\x00\x01\xFC", 4);
    b.append(char(codec));
    b.append(char(rate));
    // Each dimension travels as one byte in units of 8, so it must be a multiple of 8 and at most
    // 2040: 1920 goes as 240, 1080 as 135.
    b.append(char(width / 8));
    b.append(char(height / 8));
    PutLe32(b, time);
    PutLe32(b, uint32_t(payload));
    b.append(Payload(payload, 'k'));
    Expect e;
    // The length covers header and payload: 16 header bytes and a payload of 40 make 56.
    e.length = b.size();
    e.type = SIVVET_VIDEO;
    e.subtype = SIVVET_KEY_FRAME;
    e.codec = codec;
    e.frameRate = rate;
    e.width = width;
    e.height = height;
    e.packedTime = time;
    e.bytes = b;
    return e;
}

Expect OtherFrame(int codecOfLastKey, int payload)
{
    // This header has just a marker and a length, 8 bytes, so the codec has to come from the key
    // frame before it; rate, size and time stay 0.
    QByteArray b("\x00\x00\x01\xFD", 4);
    PutLe32(b, uint32_t(payload));
    b.append(Payload(payload, 'p'));
    Expect e;
    e.length = b.size();
    e.type = SIVVET_VIDEO;
    e.subtype = SIVVET_OTHER_FRAME;
    e.codec = codecOfLastKey;
    e.bytes = b;
    return e;
}

Expect AudioFrame(int payload)
{
    QByteArray b("\x00\x00\x01\xFA\x0E\x02", 6);
    // Two length bytes here instead of four, low byte first: 320 goes as 40 01 in hex, and the
    // record is 8 + 320 = 328 long.
    b.append(char(payload));
    b.append(char(payload >> 8));
    // A-law bytes may look like anything, a frame marker included.
    QByteArray body = Payload(payload, 'a');
    // A reader that looked for markers inside a frame, instead of stepping over its stated length,
    // would cut here.
    if (payload >= 4)
        body.replace(0, 4, QByteArray("\x00\x00\x01\xFC", 4));
    b.append(body);
    Expect e;
    e.length = b.size();
    e.type = SIVVET_AUDIO;
    e.codec = 0x0E;
    e.audioRate = 8000;
    e.bytes = b;
    return e;
}

Expect InfoFrame(int payload)
{
    QByteArray b("\x00\x00\x01\xF9", 4);
    PutLe32(b, uint32_t(payload));
    b.append(Payload(payload, 'i'));
    Expect e;
    e.length = b.size();
    e.type = SIVVET_INFO;
    e.bytes = b;
    return e;
}

Expect Skipped(int length, int type = 0)
{
    // The bytes stay empty because Drain copies none for a skipped run. Runs that begin with a
    // video marker are expected with the video type, others with 0.
    Expect e;
    e.whole = 0;
    e.length = length;
    e.type = type;
    return e;
}

QByteArray Join(const QList<Expect>& frames, const QList<QByteArray>& garbageAfter = {})
{
    QByteArray s;
    // Entry i of the garbage goes behind frame i; the list may be shorter than the frames.
    for (int i = 0; i < frames.size(); ++i) {
        s.append(frames[i].bytes);
        if (i < garbageAfter.size())
            s.append(garbageAfter[i]);
    }
    return s;
}

QList<Expect> Drain(Sivvet_Handle r)
{
    QList<Expect> out;
    while (const Sivvet_Frame* f = Sivvet_GetNextFrame(r)) {
        Expect e;
        e.whole = f->whole;
        e.length = f->length;
        e.type = f->type;
        e.subtype = f->subtype;
        e.codec = f->codec;
        e.frameRate = f->frameRate;
        e.width = f->width;
        e.height = f->height;
        e.packedTime = f->packedTime;
        e.audioRate = f->audioRate;
        // The data is copied, since records are compared after the reader is destroyed. Expect has
        // no field for bits or channels, so a wrong audio format turns the rate into -1, which no
        // expected record has.
        if (f->whole) {
            e.bytes = QByteArray(reinterpret_cast<const char*>(f->data), f->length);
            if (f->type == SIVVET_AUDIO && (f->audioBits != 16 || f->audioChannels != 1))
                e.audioRate = -1;
        }
        out.append(e);
    }
    return out;
}

bool Feed(Sivvet_Handle r, const QByteArray& block)
{
    return Sivvet_InputData(r, reinterpret_cast<const uint8_t*>(block.constData()),
                            int32_t(block.size()));
}

QString Describe(const Expect& e)
{
    return QString("{whole %1 len %2 type %3 sub %4 codec %5 rate %6 %7x%8 time %9 audio %10}")
        .arg(e.whole).arg(e.length).arg(e.type).arg(e.subtype).arg(e.codec).arg(e.frameRate)
        .arg(e.width).arg(e.height).arg(e.packedTime).arg(e.audioRate);
}

bool Same(const QList<Expect>& got, const QList<Expect>& want, QString* why)
{
    // Running to the longer list catches missing and surplus records alike, shown as "none". Bytes
    // are compared separately because Describe leaves them out; when they alone differ, both texts
    // in the message are equal.
    for (int i = 0; i < std::max(got.size(), want.size()); ++i) {
        const QString g = i < got.size() ? Describe(got[i]) : "none";
        const QString w = i < want.size() ? Describe(want[i]) : "none";
        if (g != w || (i < got.size() && got[i].bytes != want[i].bytes)) {
            *why = QString("record %1: got %2, want %3").arg(i).arg(g, w);
            return false;
        }
    }
    return true;
}

}  // namespace

// Lets a record list be stored in a test table column and fetched again.
Q_DECLARE_METATYPE(QList<Expect>)

class TestSivvet : public QObject
{
    Q_OBJECT
private slots:
    void splitsAnywhere_data();
    void splitsAnywhere();
    void overflowReportsDroppedBytes_data();
    void overflowReportsDroppedBytes();
    void refusesUnusableArguments();
};

void TestSivvet::splitsAnywhere_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<Expect>>("records");

    {
        const Expect k = KeyFrame(SIVVET_CODEC_H264, 25, 704, 576, 0x5A3C1234u, 40);
        const Expect p1 = OtherFrame(SIVVET_CODEC_H264, 12);
        // An empty payload still makes a whole frame, of 8 bytes.
        const Expect p2 = OtherFrame(SIVVET_CODEC_H264, 0);
        QTest::newRow("h264 key and others") << Join({k, p1, p2}) << QList<Expect>{k, p1, p2};
    }
    {
        const Expect k = KeyFrame(SIVVET_CODEC_H265, 15, 1920, 1080, 7, 30);
        const Expect p = OtherFrame(SIVVET_CODEC_H265, 9);
        QTest::newRow("h265 key sets the codec of later frames")
            << Join({k, p}) << QList<Expect>{k, p};
    }
    {
        const Expect k5 = KeyFrame(SIVVET_CODEC_H265, 30, 352, 288, 1, 5);
        const Expect k2 = KeyFrame(SIVVET_CODEC_H264, 30, 352, 288, 2, 5);
        const Expect p = OtherFrame(SIVVET_CODEC_H264, 3);
        QTest::newRow("codec follows the newest key frame")
            << Join({k5, k2, p}) << QList<Expect>{k5, k2, p};
    }
    {
        const Expect k = KeyFrame(SIVVET_CODEC_H264, 25, 640, 480, 3, 20);
        const Expect a = AudioFrame(320);
        const Expect i = InfoFrame(6);
        const Expect p = OtherFrame(SIVVET_CODEC_H264, 4);
        QTest::newRow("audio and information frames between video")
            << Join({k, a, i, p}) << QList<Expect>{k, a, i, p};
    }
    {
        const Expect k = KeyFrame(SIVVET_CODEC_H264, 25, 640, 480, 3, 10);
        const Expect p = OtherFrame(SIVVET_CODEC_H264, 10);
        // Holds 00 00 01 followed by a byte that starts none of the frames built here, and its
        // closing zeros run into those of the next marker. All 8 bytes must come out as one run.
        const QByteArray junk("\x11\x00\x00\x01\x42\x00\x00\x00", 8);
        QTest::newRow("garbage between frames") << Join({k, p}, {junk})
            << QList<Expect>{k, Skipped(junk.size()), p};
    }
    {
        const Expect a = AudioFrame(8);
        // No key frame comes before this one, so the row also expects H.264 as the codec a new
        // reader assumes.
        const Expect p = OtherFrame(SIVVET_CODEC_H264, 10);
        // Zeros right up to the next marker must not hide it.
        const QByteArray junk("\xAA\x00\x00", 3);
        QTest::newRow("garbage ending in zeros") << Join({a, p}, {junk})
            << QList<Expect>{a, Skipped(junk.size()), p};
    }
    {
        const Expect p1 = OtherFrame(SIVVET_CODEC_H264, 6);
        const Expect p2 = OtherFrame(SIVVET_CODEC_H264, 6);
        // A marker whose length could never fit the buffer is damage, not a frame.
        QByteArray falseMarker("\x00\x00\x01\xFD", 4);
        // The run to be skipped is 8 bytes, marker and length field, and it keeps the type its
        // marker named.
        PutLe32(falseMarker, 0x7FFFFFF0u);
        QTest::newRow("false marker with impossible length") << Join({p1, p2}, {falseMarker})
            << QList<Expect>{p1, Skipped(falseMarker.size(), SIVVET_VIDEO), p2};
    }
}

void TestSivvet::splitsAnywhere()
{
    // Records must not depend on the cut. A cut inside garbage may not report the run in two
    // parts, and draining between blocks must leave a partial frame waiting for its rest.
    QFETCH(QByteArray, stream);
    QFETCH(QList<Expect>, records);
    QString why;

    // One cut at every byte boundary (0: all frames in one block).
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // A fresh reader for each cut, because the codec of the last key frame carries over within
        // a reader.
        Sivvet_Handle r = Sivvet_CreateEx(0, 4096);
        QVERIFY(r);
        QVERIFY(Feed(r, stream.left(cut)));
        QList<Expect> got = Drain(r);
        QVERIFY(Feed(r, stream.mid(cut)));
        got += Drain(r);
        Sivvet_Destroy(r);
        QVERIFY2(Same(got, records, &why), qPrintable(QString("cut %1: %2").arg(cut).arg(why)));
    }

    // A byte at a time.
    Sivvet_Handle r = Sivvet_CreateEx(0, 4096);
    QList<Expect> got;
    for (char c : stream) {
        QVERIFY(Feed(r, QByteArray(1, c)));
        got += Drain(r);
    }
    Sivvet_Destroy(r);
    QVERIFY2(Same(got, records, &why), qPrintable("bytewise: " + why));
}

void TestSivvet::overflowReportsDroppedBytes_data()
{
    // "held" is how much of the key frame is fed first, "blockPadding" the filler before the next
    // frame of 38 bytes. 30 + 38 = 68 exceeds 64, and with 80 bytes of filler the block alone is
    // 118.
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("blockPadding");

    // The buffer holds 64 bytes; a 56-byte key frame arrives partly, then a block that
    // does not fit beside it.
    QTest::newRow("block fits alone") << 30 << 0;
    QTest::newRow("block larger than the buffer") << 30 << 80;
}

void TestSivvet::overflowReportsDroppedBytes()
{
    QFETCH(int, held);
    QFETCH(int, blockPadding);

    const Expect key = KeyFrame(SIVVET_CODEC_H264, 25, 640, 480, 1, 40);
    const Expect next = OtherFrame(SIVVET_CODEC_H264, 30);
    Sivvet_Handle r = Sivvet_CreateEx(0, 64);
    QVERIFY(Feed(r, key.bytes.left(held)));
    // 30 of 56 bytes are no whole frame yet, and they may not be given up as skipped either.
    QVERIFY(Drain(r).isEmpty());

    // Padding in front of the frame is lost with the block's head when it overflows.
    const QByteArray block = QByteArray(blockPadding, '\x55') + next.bytes;
    QVERIFY(Feed(r, block));
    QString why;
    // The loss is 30 + 0 = 30 or 30 + 80 = 110 bytes, reported as one record. Its type is that of
    // the lost key frame, whose marker begins the run, and the frame at the block's end survives.
    const int dropped = held + blockPadding;
    QVERIFY2(Same(Drain(r), {Skipped(dropped, SIVVET_VIDEO), next}, &why), qPrintable(why));

    // The reader goes on normally afterwards.
    const Expect again = OtherFrame(SIVVET_CODEC_H264, 8);
    QVERIFY(Feed(r, again.bytes));
    QVERIFY2(Same(Drain(r), {again}, &why), qPrintable(why));
    Sivvet_Destroy(r);
}

void TestSivvet::refusesUnusableArguments()
{
    // A non-zero first argument, a size of zero or less, null pointers and a negative length are
    // refused. An empty block is accepted and yields no record, and destroying null must simply
    // return.
    QVERIFY(!Sivvet_CreateEx(1, 1024000));
    QVERIFY(!Sivvet_CreateEx(0, 0));
    QVERIFY(!Sivvet_CreateEx(0, -5));
    const uint8_t byte = 0;
    QVERIFY(!Sivvet_InputData(nullptr, &byte, 1));
    QVERIFY(!Sivvet_GetNextFrame(nullptr));
    Sivvet_Destroy(nullptr);

    Sivvet_Handle r = Sivvet_CreateEx(0, 1024000);
    QVERIFY(r);
    QVERIFY(!Sivvet_InputData(r, nullptr, 4));
    QVERIFY(!Sivvet_InputData(r, &byte, -1));
    QVERIFY(Sivvet_InputData(r, &byte, 0));
    QVERIFY(!Sivvet_GetNextFrame(r));
    Sivvet_Destroy(r);
}

// Runs without an application object. The moc include below is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_APPLESS_MAIN(TestSivvet)
#include "tst_sivvet.moc"
