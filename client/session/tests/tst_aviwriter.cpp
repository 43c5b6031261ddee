/*
 * Checks the AVI writer by its output: frames are built by hand in the stream's framing, passed to
 * the writer, and the finished file is read back and compared at fixed offsets. The expected
 * layout is a 2048-byte header area, the chunks, a pad byte if their total is odd, an index of 16
 * bytes per entry and 16 closing bytes. Files are compared after AviWriterFinish, which completes
 * headers and index. The last two tests write encoded H.264 and let ffprobe count the frames, and
 * are skipped where ffprobe or the encoder is absent.
 */
#include <QtTest>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include "aviwriter.h"
#include "ctestpattern.h"
#include "privatehead.h"

namespace {

// Each byte goes through uint8_t first, as a signed char such as 0xFC would otherwise spread its
// sign over the higher bytes. The bytes 78 56 34 12 give 0x12345678. The caller must make sure
// that at + 3 lies inside the array.
uint32_t Le32(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
        | uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t Le16(const QByteArray& b, int at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Writes the lowest byte first, whatever the byte order of the machine, so that Le32 reads the
// same value back.
void AppendLe32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
}

// A key frame as the stream carries it: 16-byte header, then the payload.
QByteArray KeyFrame(uint8_t rateByte, int width, int height, uint32_t packedTime, const QByteArray& payload)
{
    // The length is given because the text starts with a zero byte; without it the array would be
    // empty.
    QByteArray b("\x00\x00\x01\xFC", 4);
    // Width and height travel in units of 8 pixels, one byte each: 704 x 576 becomes 88 and 72. A
    // size must be a multiple of 8 and at most 2040 to survive this.
    b.append(char(2)).append(char(rateByte)).append(char(width / 8)).append(char(height / 8));
    AppendLe32(b, packedTime);
    AppendLe32(b, uint32_t(payload.size()));
    return b + payload;
}

// A video frame that is not a key frame has an 8-byte header, marker and payload length, with no
// rate, size or time of its own.
QByteArray OtherFrame(const QByteArray& payload)
{
    QByteArray b("\x00\x00\x01\xFD", 4);
    AppendLe32(b, uint32_t(payload.size()));
    return b + payload;
}

QByteArray AudioFrame(const QByteArray& alaw)
{
    QByteArray b("\x00\x00\x01\xFA\x0E\x02", 6);
    // The length is 16 bits, low byte first: 320 is 0x0140 and goes out as 40 01. Longer payloads
    // than 65535 bytes do not fit.
    b.append(char(alaw.size())).append(char(alaw.size() >> 8));
    return b + alaw;
}

// Fields not named here stay zero. The audio format is filled in for video records as well, so one
// helper serves both.
Sivvet_Frame Record(int type, int subtype)
{
    Sivvet_Frame f{};
    f.type = type;
    f.subtype = subtype;
    f.whole = 1;
    f.audioBits = 16;
    f.audioRate = 8000;
    return f;
}

// Type 1 is video, with subtype 0 for a key frame and 1 for another frame; type 2 is audio. The
// result is the writer's own: 0 when the frame was taken, -1 when it was refused or could not be
// written.
int Add(AviWriter* w, const QByteArray& frame, int type, int subtype = 0)
{
    const Sivvet_Frame record = Record(type, subtype);
    return AviWriterAddFrame(w, reinterpret_cast<const uint8_t*>(frame.constData()), int(frame.size()), &record);
}

// A file that cannot be opened gives an empty array, so compare the size or a mid() before
// indexing into the result.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Qt Test runs the private slots as tests, except init and those ending in _data, which supply the
// rows for the test of the same name.
class TestAviWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void frameRate_data();
    void frameRate();
    void headerLayout_data();
    void headerLayout();
    void oddTotalGetsPadByte();
    void indexSpillsAndMergesOldestFirst();
    void nothingBeforeKeyFrame();
    void alawTable_data();
    void alawTable();
    void longAudioFrameIsSplit();
    void writeFailureIsReported();
    void realStreamReadsAsH264();
    void fileLimitContinuesInTheNextFile();

private:
    QString Path(const char* name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    // Replacing the pointer deletes the previous directory with its files, so a path from Path()
    // is good only within one test row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test and each data row, which is why the rows can reuse one file name.
void TestAviWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAviWriter::frameRate_data()
{
    QTest::addColumn<int>("rateByte");
    QTest::addColumn<uint32_t>("microseconds");
    QTest::addColumn<uint32_t>("rate");
    // The rate is given in thousandths: 30 is written as 29970, that is 29.97 frames a second,
    // while the frame time stays 1000000 / 30 = 33333 microseconds.
    QTest::newRow("30 is NTSC") << 30 << 33333u << 29970u;
    QTest::newRow("25") << 25 << 40000u << 25000u;
    // 0x3F has six bits set; keeping the low five leaves 31, hence 31000 and 1000000 / 31 = 32258
    // microseconds.
    QTest::newRow("low five bits only") << 0x3F << 1000000u / 31u << 31000u;
}

void TestAviWriter::frameRate()
{
    QFETCH(int, rateByte);
    QFETCH(uint32_t, microseconds);
    QFETCH(uint32_t, rate);
    const QString path = Path("rate.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    QCOMPARE(Add(w, KeyFrame(uint8_t(rateByte), 176, 144, 0, QByteArray(10, 'k')), 1), 0);
    QCOMPARE(AviWriterFinish(w), 0);
    const QByteArray b = ReadAll(path);
    // The frame time is in the main header; the stream header holds the same rate as a fraction,
    // the value at 132 over the one at 128, such as 25000 / 1000 = 25.
    QCOMPARE(Le32(b, 32), microseconds);
    QCOMPARE(Le32(b, 128), 1000u);
    QCOMPARE(Le32(b, 132), rate);
}

void TestAviWriter::headerLayout_data()
{
    QTest::addColumn<bool>("withAudio");
    QTest::newRow("video") << false;
    QTest::newRow("video and audio") << true;
}

void TestAviWriter::headerLayout()
{
    QFETCH(bool, withAudio);
    const QString path = Path("layout.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    const uint32_t packed = 0x12345678;
    QCOMPARE(Add(w, KeyFrame(25, 704, 576, packed, QByteArray(100, 'k')), 1), 0);
    QCOMPARE(Add(w, OtherFrame(QByteArray(50, 'p')), 1, 1), 0);
    if (withAudio)
        QCOMPARE(Add(w, AudioFrame(QByteArray(320, char(0xD5))), 2), 0);
    QCOMPARE(AviWriterFinish(w), 0);
    QVERIFY(!QFile::exists(path + ".idx"));

    const QByteArray b = ReadAll(path);
    // The key frame's 16-byte header gives way to an 8-byte prefix, so 100 bytes become 108. The
    // other frame loses its 8-byte header and stays at 50. The 320 A-law bytes become 640 bytes of
    // 16-bit samples. Each chunk adds 8 bytes for tag and size, which makes 174 bytes in all, or
    // 822 with audio.
    const int chunks = 8 + 108 + 8 + 50 + (withAudio ? 8 + 640 : 0);
    const int moviEnd = 2048 + chunks;  // even: no pad
    const uint32_t entries = withAudio ? 3 : 2;
    // After the chunks come 8 bytes of index header, the entries and 16 closing bytes: 2222 + 8 +
    // 32 + 16 = 2278 for video alone.
    QCOMPARE(b.size(), moviEnd + 8 + int(entries) * 16 + 16);

    QCOMPARE(b.mid(0, 4), QByteArray("RIFF"));
    // A RIFF size leaves out its own first 8 bytes, which here cancel against the 8 of the index
    // header: 2222 + 32 = 2254. The 16 closing bytes lie outside the RIFF chunk.
    QCOMPARE(Le32(b, 4), uint32_t(moviEnd) + entries * 16);
    QCOMPARE(b.mid(8, 4), QByteArray("AVI "));
    QCOMPARE(b.mid(12, 4), QByteArray("LIST"));
    // Counted from offset 20, the header list ends at 212 without audio and at 312 with it,
    // exactly where the JUNK chunk is expected below.
    QCOMPARE(Le32(b, 16), withAudio ? 292u : 192u);
    QCOMPARE(b.mid(20, 8), QByteArray("hdrlavih"));
    QCOMPARE(Le32(b, 28), 56u);
    QCOMPARE(Le32(b, 36), 50000u);
    QCOMPARE(Le32(b, 44), 0x910u);
    QCOMPARE(Le32(b, 48), 2u);  // video frames
    QCOMPARE(Le32(b, 56), withAudio ? 2u : 1u);
    QCOMPARE(Le32(b, 60), 1048576u);
    QCOMPARE(Le32(b, 64), 704u);
    QCOMPARE(Le32(b, 68), 576u);
    QCOMPARE(b.mid(88, 4), QByteArray("LIST"));
    // Counted from 96, the video stream list ends at 212, where either the audio list or the JUNK
    // chunk begins.
    QCOMPARE(Le32(b, 92), 116u);
    QCOMPARE(b.mid(96, 8), QByteArray("strlstrh"));
    QCOMPARE(b.mid(108, 8), QByteArray("vidsH264"));
    QCOMPARE(Le32(b, 140), 2u);
    QCOMPARE(Le32(b, 148), 0xFFFFFFFFu);
    QCOMPARE(Le16(b, 160), uint16_t(704));
    QCOMPARE(Le16(b, 162), uint16_t(576));
    QCOMPARE(b.mid(164, 4), QByteArray("strf"));
    QCOMPARE(Le32(b, 172), 40u);
    QCOMPARE(Le16(b, 186), uint16_t(24));
    QCOMPARE(b.mid(188, 4), QByteArray("H264"));
    // Three bytes for each pixel, in line with the 24 bits checked at 186, although the data is
    // compressed.
    QCOMPARE(Le32(b, 192), 704u * 576u * 3u);

    const int junk = withAudio ? 312 : 212;
    if (withAudio) {
        QCOMPARE(b.mid(212, 4), QByteArray("LIST"));
        QCOMPARE(Le32(b, 216), 92u);
        QCOMPARE(b.mid(232, 4), QByteArray("auds"));
        QCOMPARE(Le32(b, 252), 2u);
        // Rate over scale, 16000 / 2, gives the 8000 samples a second that the format block
        // repeats at 300.
        QCOMPARE(Le32(b, 256), 16000u);
        QCOMPARE(Le32(b, 264), 3791u);
        QCOMPARE(Le32(b, 268), 960u);
        QCOMPARE(b.mid(288, 4), QByteArray("strf"));
        QCOMPARE(Le16(b, 296), uint16_t(1));
        QCOMPARE(Le32(b, 300), 8000u);
        QCOMPARE(Le32(b, 304), 16000u);
        QCOMPARE(Le16(b, 308), uint16_t(2));
        QCOMPARE(Le16(b, 310), uint16_t(16));
    }
    QCOMPARE(b.mid(junk, 4), QByteArray("JUNK"));
    // The filler makes the movi list start at 2036 whatever the header holds: junk + 8 + (2028 -
    // junk) = 2036. Its size is 1816 without audio and 1716 with it. A longer header must shorten
    // the filler, or all chunk offsets move.
    QCOMPARE(Le32(b, junk + 4), uint32_t(2028 - junk));
    QCOMPARE(b.mid(2036, 4), QByteArray("LIST"));
    // The size counts from the movi tag at 2044, so it is the chunks plus 4: 2222 - 2044 = 178.
    QCOMPARE(Le32(b, 2040), uint32_t(moviEnd - 2044));
    QCOMPARE(b.mid(2044, 4), QByteArray("movi"));

    // First chunk: the key frame behind 00 00 00 FD and the packed time.
    QCOMPARE(b.mid(2048, 4), QByteArray("00dc"));
    QCOMPARE(Le32(b, 2052), 108u);
    QCOMPARE(b.mid(2056, 4), QByteArray("\x00\x00\x00\xFD", 4));
    QCOMPARE(Le32(b, 2060), packed);
    QCOMPARE(b.mid(2064, 100), QByteArray(100, 'k'));
    QCOMPARE(b.mid(2164, 4), QByteArray("00dc"));
    QCOMPARE(Le32(b, 2168), 50u);

    QCOMPARE(b.mid(moviEnd, 4), QByteArray("idx1"));
    QCOMPARE(Le32(b, moviEnd + 4), entries * 16);
    const int idx = moviEnd + 8;
    QCOMPARE(b.mid(idx, 4), QByteArray("00dc"));
    // 16 marks the entry as a key frame; the other frame's entry has 0 there.
    QCOMPARE(Le32(b, idx + 4), 16u);
    // Index offsets count from the movi tag, not from the start of the file, so the first chunk at
    // 2048 has offset 4. The second follows 8 + 108 = 116 bytes later, at 120.
    QCOMPARE(Le32(b, idx + 8), 4u);
    QCOMPARE(Le32(b, idx + 12), 108u);
    QCOMPARE(Le32(b, idx + 16 + 4), 0u);
    QCOMPARE(Le32(b, idx + 16 + 8), 4u + 116u);
    if (withAudio) {
        QCOMPARE(b.mid(idx + 32, 4), QByteArray("01wb"));
        QCOMPARE(Le32(b, idx + 32 + 12), 640u);
    }
    // The closing bytes are all zero.
    QCOMPARE(b.right(16), QByteArray(16, 0));
}

void TestAviWriter::oddTotalGetsPadByte()
{
    const QString path = Path("odd.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    QCOMPARE(Add(w, KeyFrame(25, 176, 144, 0, QByteArray(11, 'k')), 1), 0);
    QCOMPARE(Add(w, OtherFrame(QByteArray(10, 'p')), 1, 1), 0);  // chunks are not padded each
    QCOMPARE(AviWriterFinish(w), 0);
    const QByteArray b = ReadAll(path);
    // The 11-byte payload and its 8-byte prefix make a 19-byte chunk, and the next chunk follows
    // it directly at 2048 + 27. The chunks end at 2093, an odd offset, so one byte has to come
    // before the index.
    const int moviEnd = 2048 + 8 + 19 + 8 + 10;
    QCOMPARE(b.mid(2048 + 27, 4), QByteArray("00dc"));
    // The pad byte is the character '0', not a zero byte.
    QCOMPARE(b.at(moviEnd), '0');
    QCOMPARE(b.mid(moviEnd + 1, 4), QByteArray("idx1"));
    // Both sizes include the pad byte: 2094 - 2044 = 50 for the list, and 2094 + 32 = 2126 for the
    // RIFF chunk.
    QCOMPARE(Le32(b, 2040), uint32_t(moviEnd + 1 - 2044));
    QCOMPARE(Le32(b, 4), uint32_t(moviEnd + 1 + 32));
}

void TestAviWriter::indexSpillsAndMergesOldestFirst()
{
    const QString path = Path("long.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    // Five more than the 30000 entries expected in the side file, so that the finished index has
    // to be joined from the side file and the entries still in memory.
    constexpr int kFrames = 30005;
    QCOMPARE(Add(w, KeyFrame(25, 176, 144, 0, QByteArray(2, 'k')), 1), 0);
    const QByteArray other = OtherFrame(QByteArray(10, 'p'));
    for (int i = 1; i < kFrames; ++i)
        QCOMPARE(Add(w, other, 1, 1), 0);
    // Has to be checked before the finish, which removes the side file. At this point it holds
    // 30000 entries of 16 bytes, 480000 bytes.
    QCOMPARE(QFileInfo(path + ".idx").size(), qint64(30000 * 16));
    QCOMPARE(AviWriterFinish(w), 0);
    QVERIFY(!QFile::exists(path + ".idx"));

    const QByteArray b = ReadAll(path);
    // Both kinds of chunk are 18 bytes here: 8 + 8 + 2 for the key frame and 8 + 10 for the
    // others. Entry i must therefore have offset 4 + 18 * i.
    const int moviEnd = 2048 + 18 + (kFrames - 1) * 18;
    QCOMPARE(b.mid(moviEnd, 4), QByteArray("idx1"));
    QCOMPARE(Le32(b, moviEnd + 4), uint32_t(kFrames * 16));
    QCOMPARE(Le32(b, 48), uint32_t(kFrames));
    const int idx = moviEnd + 8;
    QCOMPARE(Le32(b, idx + 4), 16u);  // the key frame's entry comes first
    QCOMPARE(Le32(b, idx + 8), 4u);
    // Walks the whole index, so an entry lost, doubled or out of order where the two parts meet
    // shows up as a wrong offset.
    for (int i = 1; i < kFrames; ++i)
        QCOMPARE(Le32(b, idx + i * 16 + 8), uint32_t(4 + 18 + (i - 1) * 18));
    QCOMPARE(b.size(), idx + kFrames * 16 + 16);
}

void TestAviWriter::nothingBeforeKeyFrame()
{
    const QString path = Path("audio.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    // Without a key frame the writer has no picture size or rate for the headers, so video and
    // audio alike are refused.
    QCOMPARE(Add(w, OtherFrame(QByteArray(40, 'p')), 1, 1), -1);
    QCOMPARE(Add(w, AudioFrame(QByteArray(320, 0)), 2), -1);
    QCOMPARE(Add(w, QByteArray(16, 0), 1), -1);  // too short for a key frame
    QCOMPARE(AviWriterFinish(w), -1);
    // A file that never got a key frame keeps only its reserved header area, still zero, and
    // finishing it reports a failure.
    QCOMPARE(ReadAll(path), QByteArray(2048, 0));
    QCOMPARE(AviWriterFinish(nullptr), -1);
    // A path of 1020 characters must give a null writer.
    QVERIFY(!AviWriterOpen(QByteArray(1020, 'a').constData()));

    // Refused frames are not counted in the headers.
    const QString counted = Path("counted.avi");
    w = AviWriterOpen(counted.toUtf8().constData());
    QVERIFY(w);
    QCOMPARE(Add(w, OtherFrame(QByteArray(40, 'p')), 1, 1), -1);
    QCOMPARE(Add(w, KeyFrame(25, 176, 144, 0, QByteArray(40, 'k')), 1), 0);
    QCOMPARE(Add(w, OtherFrame(QByteArray(40, 'p')), 1, 1), 0);
    QCOMPARE(AviWriterFinish(w), 0);
    const QByteArray b = ReadAll(counted);
    // Three frames were passed in and the first was refused, so both the file's and the stream's
    // frame count must say 2.
    QCOMPARE(Le32(b, 48), 2u);
    QCOMPARE(Le32(b, 140), 2u);
}

void TestAviWriter::alawTable_data()
{
    QTest::addColumn<int>("alaw");
    QTest::addColumn<int>("linear");
    // A-law stores its bits XORed with 0x55, and a set top bit means positive. 0x80 becomes 0xD5:
    // positive, segment 5, step 5, so (5 * 16 + 264) * 16 = 5504. 0x55 becomes 0, the smallest
    // step, which decodes to -8 and not to 0.
    QTest::newRow("0x00") << 0x00 << -5504;
    QTest::newRow("0x80") << 0x80 << 5504;
    QTest::newRow("0x55 smallest negative") << 0x55 << -8;
    QTest::newRow("0xD5 smallest positive") << 0xD5 << 8;
    QTest::newRow("0x2A largest negative") << 0x2A << -32256;
    QTest::newRow("0xAA largest positive") << 0xAA << 32256;
}

void TestAviWriter::alawTable()
{
    QFETCH(int, alaw);
    QFETCH(int, linear);
    // Two equal samples show that the decoder moves on in both arrays: 2 input bytes must give 4
    // output bytes, and out[1] must be written too.
    const uint8_t in[2] = {uint8_t(alaw), uint8_t(alaw)};
    int16_t out[2] = {};
    int bytes = 0;
    QCOMPARE(G711AlawToPcm(in, out, 2, &bytes), 1);
    QCOMPARE(bytes, 4);
    QCOMPARE(int(out[0]), linear);
    QCOMPARE(int(out[1]), linear);
}

void TestAviWriter::longAudioFrameIsSplit()
{
    const QString path = Path("split.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    QCOMPARE(Add(w, KeyFrame(25, 176, 144, 0, QByteArray(2, 'k')), 1), 0);
    // 2500 samples become 5000 bytes, which are cut into chunks of at most 1024 samples: 2048 +
    // 2048 + 904.
    QCOMPARE(Add(w, AudioFrame(QByteArray(2500, char(0x80))), 2), 0);
    QCOMPARE(AviWriterFinish(w), 0);
    const QByteArray b = ReadAll(path);
    int at = 2048 + 8 + 10;
    for (uint32_t expected : {2048u, 2048u, 904u}) {
        QCOMPARE(b.mid(at, 4), QByteArray("01wb"));
        QCOMPARE(Le32(b, at + 4), expected);
        // The first and last sample of each piece are checked, so a cut that falls inside a sample
        // or leaves a gap is noticed. 0x80 decodes to 5504, as in the table test.
        QCOMPARE(int16_t(Le16(b, at + 8)), int16_t(5504));
        QCOMPARE(int16_t(Le16(b, at + 8 + int(expected) - 2)), int16_t(5504));
        at += 8 + int(expected);
    }
    QCOMPARE(b.mid(at, 4), QByteArray("idx1"));
    // One index entry for the key frame and one for each of the three pieces.
    QCOMPARE(Le32(b, at + 4), 4u * 16u);
}

void TestAviWriter::writeFailureIsReported()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    const QString path = Path("full.avi");
    // Writes to /dev/full fail for lack of space, so a link under the usual name gives a full disk
    // without filling one. Opening still succeeds.
    QVERIFY(QFile::link("/dev/full", path));
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    const QByteArray big(256 * 1024, 'k');  // beyond the stream buffer: the write reaches the device
    QCOMPARE(Add(w, KeyFrame(25, 176, 144, 0, big), 1), -1);
    // The error must be remembered in the writer, so that the finish reports it again instead of
    // passing the file off as complete.
    QVERIFY(w->writeFailed);
    QCOMPARE(AviWriterFinish(w), -1);
}

void TestAviWriter::realStreamReadsAsH264()
{
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        QSKIP("ffprobe not installed");
    // The pattern must begin with a key frame, since the writer refuses what comes before one and
    // each Add below has to return 0.
    const auto loop = CTestPattern::Get(176, 144, 25);
    if (!loop || loop->empty())
        QSKIP("no H.264 encoder");

    const QString path = Path("real.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    Kalvo_FrameInfo info{};
    info.year = 2024;
    info.month = 5;
    info.day = 6;
    info.frameRate = 25;
    info.width = 176;
    info.height = 144;
    int frames = 0;
    for (const CTestPattern::SFrame& f : *loop) {
        uint8_t head[torvik::kPrivateHeadMax];
        // The head's size is the return value and can be less than the buffer, so only headSize
        // bytes go in front of the encoded data.
        const int headSize = torvik::BuildPrivateHead(info, f.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                                      int32_t(f.data.size()), head);
        const QByteArray frame = QByteArray(reinterpret_cast<const char*>(head), headSize) + f.data;
        QCOMPARE(Add(w, frame, 1, f.key ? 0 : 1), 0);
        ++frames;
    }
    QCOMPARE(AviWriterFinish(w), 0);

    QProcess probe;
    // -count_frames makes ffprobe read the stream through and report what it really found, instead
    // of trusting the frame count in the header.
    probe.start(ffprobe, {"-v", "error", "-count_frames", "-show_entries", "stream=codec_name,nb_read_frames",
                          "-of", "json", path});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["streams"].toArray();
    QCOMPARE(streams.size(), 1);
    QCOMPARE(streams[0].toObject()["codec_name"].toString(), QString("h264"));
    // ffprobe writes this number as a JSON string, hence the way through toString.
    QCOMPARE(streams[0].toObject()["nb_read_frames"].toString().toInt(), frames);
}

void TestAviWriter::fileLimitContinuesInTheNextFile()
{
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        QSKIP("ffprobe not installed");
    const auto loop = CTestPattern::Get(176, 144, 25);
    if (!loop || loop->empty())
        QSKIP("no H.264 encoder");

    Kalvo_FrameInfo info{};
    info.year = 2024;
    info.frameRate = 25;
    info.width = 176;
    info.height = 144;
    QList<QByteArray> frames;
    QList<bool> keys;
    qint64 loopBytes = 0;
    for (const CTestPattern::SFrame& f : *loop) {
        uint8_t head[torvik::kPrivateHeadMax];
        const int headSize = torvik::BuildPrivateHead(info, f.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                                      int32_t(f.data.size()), head);
        frames << QByteArray(reinterpret_cast<const char*>(head), headSize) + f.data;
        keys << f.key;
        // Counts the frames with their heads, so the limit below scales with whatever the encoder
        // produced.
        loopBytes += frames.last().size();
    }
    // A limit that three passes of the loop cross twice, as 2 GiB are crossed by a long
    // recording of a high-rate stream.
    const qint64 limit = loopBytes + loopBytes / 2 + 4096;
    const QString path = Path("cut.avi");
    AviWriter* w = AviWriterOpen(path.toUtf8().constData());
    QVERIFY(w);
    // Set before the first frame, so that it holds for the first file too.
    w->fileLimit = limit;
    int written = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < frames.size(); ++i) {
            // A refused frame is no error here: after a cut the new file cannot begin until a key
            // frame comes. Only accepted frames are counted, to be compared with what ffprobe
            // reads.
            if (Add(w, frames[i], 1, keys[i] ? 0 : 1) == 0)
                ++written;
        }
    }
    const QByteArray last = AviWriterPath(w);
    // The writer's path must have moved on from the one it was opened with, which proves that at
    // least one cut took place.
    QVERIFY(last != path.toUtf8());
    QCOMPARE(AviWriterFinish(w), 0);

    QStringList files = {path};
    // Collects cut_1.avi, cut_2.avi and so on up to the first missing number. The last one found
    // must be the writer's final path, so a skipped number or a stray extra file fails the test.
    for (int n = 1; QFile::exists(Path(qPrintable(QStringLiteral("cut_%1.avi").arg(n)))); ++n)
        files << Path(qPrintable(QStringLiteral("cut_%1.avi").arg(n)));
    QCOMPARE(files.last().toUtf8(), last);
    int read = 0;
    for (const QString& file : files) {
        // The limit applies to the finished file, with header area and index, not just to the
        // frame data.
        QVERIFY2(QFileInfo(file).size() <= limit, qPrintable(file));
        QProcess probe;
        probe.start(ffprobe, {"-v", "error", "-count_frames", "-show_entries", "stream=codec_name,nb_read_frames",
                              "-of", "json", file});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QJsonArray streams =
            QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["streams"].toArray();
        // Each file has to open by itself as one H.264 stream, so each needs its own headers,
        // index and leading key frame.
        QCOMPARE(streams.size(), 1);
        QCOMPARE(streams[0].toObject()["codec_name"].toString(), QString("h264"));
        read += streams[0].toObject()["nb_read_frames"].toString().toInt();
    }
    // Every frame written is in one of the files; at most the frames of one loop (up
    // to its key frame) wait for the next file.
    QCOMPARE(read, written);
    // With a loop of 25 frames, 75 are passed in and more than 50 must have been accepted.
    QVERIFY(written > 3 * frames.size() - frames.size());
}

// QProcess needs an application object but no display, which the guiless main provides. The moc
// output is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestAviWriter)
#include "tst_aviwriter.moc"
