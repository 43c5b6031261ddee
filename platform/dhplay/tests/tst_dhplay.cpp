// Dahua's player on the frames its network library delivers.
#include "ctestpattern.h"
#include "dhnet.h"
#include "dhplay.h"
#include "playertest.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

// Drives the DhPlay functions with streams built from the CTestPattern loop. DahuaStream puts a
// DhNet header before each encoded frame, Feed passes the bytes on in blocks of a chosen size, and
// the tests check return values, written files and the pictures a CCountingSink receives. Pictures
// and the file end arrive in their own time, so the tests wait for them with a timeout. Apart from
// the one for bad port numbers, the tests share one port, which cleanup has to close after each of
// them.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer, where it is built in, calls this function by name and then ignores leaks
    // whose call stack passes through libx265.so.
    return "leak:libx265.so\n";
}

namespace {

constexpr int kPort = 7;
constexpr uint32_t kBuffer = 4096000;

// A second of the test loop as a Dahua device sends it, frames stamped from start on.
QByteArray DahuaStream(int width, int height, bool h265, uint32_t start, int frames = 25)
{
    const auto loop = CTestPattern::Get(width, height, 25, h265);
    QByteArray out;
    // The loop of pictures is repeated when more frames are asked for than it has. If it is empty,
    // the stream is empty too.
    for (int i = 0; i < frames && !loop->empty(); ++i) {
        const CTestPattern::SFrame& f = (*loop)[static_cast<size_t>(i) % loop->size()];
        DhNet_FrameHeader h{};
        std::memcpy(h.magic, DHNET_FRAME_MAGIC, 4);
        h.type = f.key ? DHNET_FRAME_KEY : DHNET_FRAME_VIDEO;
        h.codec = h265 ? 5 : 2;
        h.frameRate = 25;
        h.width = static_cast<uint16_t>(width);
        h.height = static_cast<uint16_t>(height);
        // Whole seconds, as the header has them: of 50 frames, 0 to 24 carry start and 25 to 49
        // carry start + 1.
        h.time = start + static_cast<uint32_t>(i / 25);
        h.payloadLength = static_cast<uint32_t>(f.data.size());
        out += QByteArray(reinterpret_cast<const char*>(&h), sizeof h) + f.data;
    }
    return out;
}

bool Feed(const QByteArray& stream, int block)
{
    // The last block may be shorter, as mid() stops at the end. Blocks smaller than a header make
    // the player put it together over several calls.
    for (qsizetype at = 0; at < stream.size(); at += block) {
        const QByteArray part = stream.mid(at, block);
        if (!DhPlay_InputData(kPort, reinterpret_cast<const uint8_t*>(part.constData()), uint32_t(part.size())))
            return false;
    }
    return true;
}

}  // namespace

class TstDhPlay : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void playsIntoTheWindow_data();
    void playsIntoTheWindow();
    void snapshotTimeAndSize();
    void recordsAvi();
    void nothingIsShownAfterAStop();
    void garbageIsSkipped();
    void settingsRoundTrip();
    void filesOfFrames();
    void outOfRangePorts();

private:
    // Deleted with its contents when the test object goes; the tests share it, so each uses file
    // names of its own.
    QTemporaryDir m_dir;
};

void TstDhPlay::cleanup()
{
    // Runs after a failed test too, so the results are ignored: closing what is not open just
    // returns 0. The stream mode is not reset here, so a test that depends on it must set it
    // itself.
    DhPlay_Stop(kPort);
    DhPlay_StopDataRecord(kPort);
    DhPlay_CloseStream(kPort);
    DhPlay_CloseFile(kPort);
}

void TstDhPlay::playsIntoTheWindow_data()
{
    QTest::addColumn<bool>("h265");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("mode");
    // A block of 1 does not mean single bytes: it selects the branch that passes exactly one frame
    // per call.
    QTest::newRow("H.264 in whole frames, live") << false << 1 << 0;
    // With 7 bytes a call, markers, headers and payloads are all split, which exercises the
    // joining in pending.
    QTest::newRow("H.264 in pieces, live") << false << 7 << 0;
    QTest::newRow("H.265 in large blocks, file stream") << true << 50000 << 1;
}

void TstDhPlay::playsIntoTheWindow()
{
    QFETCH(bool, h265);
    QFETCH(int, block);
    QFETCH(int, mode);
    CCountingSink sink(QSize(200, 150));
    QVERIFY(DhPlay_SetStreamOpenMode(kPort, uint32_t(mode)));
    QVERIFY(DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    // A second open must be refused while the first stream is open.
    QVERIFY(!DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_Play(kPort, sink.Window()));
    const QByteArray stream = DahuaStream(176, 144, h265, 1700000000);
    if (block == 1) {
        // As the network library gives it: one frame a block.
        qsizetype at = 0;
        while (at < stream.size()) {
            DhNet_FrameHeader h;
            std::memcpy(&h, stream.constData() + at, sizeof h);
            const qsizetype size = qsizetype(sizeof h + h.payloadLength);
            QVERIFY(DhPlay_InputData(kPort, reinterpret_cast<const uint8_t*>(stream.constData() + at), uint32_t(size)));
            at += size;
        }
    } else {
        QVERIFY(Feed(stream, block));
    }
    // Only 10 of the 25 pictures are demanded, because mode 0 may drop late ones.
    QTRY_VERIFY_WITH_TIMEOUT(sink.pictures >= 10, 10000);
    // Pictures come at the pane's size.
    QCOMPARE(sink.Last().size(), QSize(200, 150));
    int32_t width = 0;
    int32_t height = 0;
    QVERIFY(DhPlay_GetPictureSize(kPort, &width, &height));
    // The size of the decoded picture, not the 200 by 150 of the pane.
    QCOMPARE(QSize(width, height), QSize(176, 144));
}

void TstDhPlay::snapshotTimeAndSize()
{
    QVERIFY(DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_Play(kPort, nullptr));
    // Local time, which DhPlay_QueryInfo also answers in, so the comparison holds in any time
    // zone. The 25 frames all carry this one second, so it does not matter which of them is
    // current.
    const QDateTime stamp(QDate(2024, 5, 6), QTime(7, 8, 9));
    QVERIFY(Feed(DahuaStream(320, 240, false, uint32_t(stamp.toSecsSinceEpoch())), 100000));
    int32_t width = 0;
    int32_t height = 0;
    QTRY_VERIFY_WITH_TIMEOUT(DhPlay_GetPictureSize(kPort, &width, &height), 10000);
    const QString path = m_dir.filePath("snap.bmp");
    QVERIFY(DhPlay_CatchPic(kPort, QFile::encodeName(path).constData()));
    QCOMPARE(QImage(path, "BMP").size(), QSize(320, 240));

    int32_t record[6] = {};
    int32_t needed = 0;
    // 20 bytes are too few for six int32 values, yet needed must still come back as 24.
    QVERIFY(!DhPlay_QueryInfo(kPort, DHPLAY_QUERY_TIME, reinterpret_cast<char*>(record), 20, &needed));
    QCOMPARE(needed, 24);
    QVERIFY(DhPlay_QueryInfo(kPort, DHPLAY_QUERY_TIME, reinterpret_cast<char*>(record), sizeof record, &needed));
    QCOMPARE(QDateTime(QDate(record[0], record[1], record[2]), QTime(record[3], record[4], record[5])), stamp);
    QVERIFY(!DhPlay_QueryInfo(kPort, 2, reinterpret_cast<char*>(record), sizeof record, &needed));
}

void TstDhPlay::recordsAvi()
{
    QVERIFY(DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_Play(kPort, nullptr));
    const QString path = m_dir.filePath("record.avi");
    // Started before any data is fed, so the recording can have the stream from its first key
    // frame.
    QVERIFY(DhPlay_StartDataRecord(kPort, QFile::encodeName(path).constData(), 0));
    QVERIFY(Feed(DahuaStream(176, 144, false, 1700000000, 50), 4096));
    // Stopped before the file is opened below, so that it is read as a finished recording.
    QVERIFY(DhPlay_StopDataRecord(kPort));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("RIFF"));
    QVERIFY(file.size() > 10000);
}

void TstDhPlay::nothingIsShownAfterAStop()
{
    CCountingSink sink(QSize(88, 72));
    QVERIFY(DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_Play(kPort, sink.Window()));
    QVERIFY(Feed(DahuaStream(176, 144, false, 1700000000, 50), 100000));
    QTRY_VERIFY_WITH_TIMEOUT(sink.pictures > 0, 10000);
    QVERIFY(DhPlay_Stop(kPort));
    // Set only once DhPlay_Stop has returned: pictures up to then are allowed, and any later one
    // is counted in late.
    sink.stopped = true;
    // Gives the stopped port fresh frames, so that a picture could show up if stopping had not
    // taken effect.
    QVERIFY(Feed(DahuaStream(176, 144, false, 1700000000, 50), 100000));
    QVERIFY(DhPlay_CloseStream(kPort));
    QCOMPARE(sink.late.load(), 0);
    QVERIFY(!DhPlay_InputData(kPort, reinterpret_cast<const uint8_t*>("x"), 1));  // closed
}

void TstDhPlay::garbageIsSkipped()
{
    CCountingSink sink(QSize(88, 72));
    QVERIFY(DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_Play(kPort, sink.Window()));
    // Noise, a frame header promising far too much, a header of an unknown type: then
    // the stream again.
    QByteArray noise(5000, '\0');
    // A fixed pattern instead of random bytes, so each run sees the same noise: 0, 239, 222 and so
    // on.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) & 0xff);
    DhNet_FrameHeader huge{};
    std::memcpy(huge.magic, DHNET_FRAME_MAGIC, 4);
    huge.type = DHNET_FRAME_KEY;
    huge.codec = 2;
    // Far above the 4 MiB limit. The header must be refused at once, or the player would wait for
    // this payload and swallow the good stream.
    huge.payloadLength = 0x7fffffff;
    DhNet_FrameHeader odd = huge;
    // Here the length is plausible and only the type is wrong, so the refusal rests on the type
    // check.
    odd.type = 9;
    odd.payloadLength = 10;
    const QByteArray bad = noise + QByteArray(reinterpret_cast<const char*>(&huge), sizeof huge)
        + QByteArray(reinterpret_cast<const char*>(&odd), sizeof odd) + QByteArray(10, 'z');
    // Blocks of 333 bytes end at places unrelated to the headers.
    QVERIFY(Feed(bad, 333));
    QCOMPARE(sink.pictures.load(), 0);
    QVERIFY(Feed(DahuaStream(176, 144, false, 1700000000), 1000));
    QTRY_VERIFY_WITH_TIMEOUT(sink.pictures > 0, 10000);
}

void TstDhPlay::settingsRoundTrip()
{
    QVERIFY(DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_SetVolume(kPort, 0x1234));
    QCOMPARE(DhPlay_GetVolume(kPort), uint16_t(0x1234));
    QVERIFY(DhPlay_SetColor(kPort, 0, 10, 20, 30, 40));
    int32_t b = 0, c = 0, s = 0, h = 0;
    QVERIFY(DhPlay_GetColor(kPort, 0, &b, &c, &s, &h));
    QCOMPARE(QList<int>({b, c, s, h}), QList<int>({10, 20, 30, 40}));
    // 200 lies beyond the highest colour value, 128.
    QVERIFY(!DhPlay_SetColor(kPort, 0, 200, 0, 0, 0));
    QVERIFY(DhPlay_PlaySoundShare(kPort));
    QVERIFY(DhPlay_StopSoundShare(kPort));
    QVERIFY(DhPlay_Play(kPort, nullptr));
    QVERIFY(DhPlay_Pause(kPort, 1));
    QVERIFY(DhPlay_Pause(kPort, 0));
    QVERIFY(DhPlay_ResetBuffer(kPort, 3));
    QVERIFY(DhPlay_ResetSourceBuffer(kPort));
    QCOMPARE(DhPlay_GetSourceBufferRemain(kPort), 0u);
    // Starts at -1, so a 0 afterwards proves that the function wrote it. The last check passes a
    // null width, which must be accepted.
    int32_t width = -1;
    int32_t height = -1;
    QVERIFY(!DhPlay_GetPictureSize(kPort, &width, &height));  // nothing decoded yet
    QCOMPARE(width, 0);
    QVERIFY(!DhPlay_GetPictureSize(kPort, nullptr, &height));
}

void TstDhPlay::filesOfFrames()
{
    // A download as the network library writes it.
    const QString path = m_dir.filePath("download.dav");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(DahuaStream(176, 144, false, 1700000000, 50));
    file.close();
    CCountingSink sink(QSize(88, 72));
    // Static, so that the lambda can reach it without a capture; only a lambda without captures
    // converts to the plain function pointer the callback needs.
    static std::atomic<int> ends{0};
    ends = 0;
    QVERIFY(DhPlay_SetFileEndCallBack(kPort, [](int32_t, void*) { ++ends; }, nullptr));
    QVERIFY(DhPlay_OpenFile(kPort, QFile::encodeName(path).constData()));
    // An open file blocks a stream on the same port.
    QVERIFY(!DhPlay_OpenStream(kPort, nullptr, 0, kBuffer));
    QVERIFY(DhPlay_Play(kPort, sink.Window()));
    // 50 frames at 25 a second take about 2 seconds, well within the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(ends.load() == 1, 10000);
    QVERIFY(sink.pictures > 0);
    QVERIFY(DhPlay_SetPlayPos(kPort, 0.5f));
    QVERIFY(DhPlay_Stop(kPort));
    QVERIFY(DhPlay_CloseFile(kPort));
    QVERIFY(!DhPlay_CloseFile(kPort));

    const QString other = m_dir.filePath("other.bin");
    QFile junk(other);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // These bytes begin with no frame marker, so the file is refused at its first header.
    junk.write(QByteArray(100, 'j'));
    junk.close();
    QVERIFY(!DhPlay_OpenFile(kPort, QFile::encodeName(other).constData()));
    QVERIFY(!DhPlay_OpenFile(kPort, "/no/such/file"));
}

void TstDhPlay::outOfRangePorts()
{
    // The nearest numbers on either side of the valid range, 0 to 511.
    for (int32_t port : {-1, DHPLAY_MAX_PORT}) {
        QVERIFY(!DhPlay_OpenStream(port, nullptr, 0, kBuffer));
        QVERIFY(!DhPlay_InputData(port, reinterpret_cast<const uint8_t*>("x"), 1));
        QVERIFY(!DhPlay_Play(port, nullptr));
        QVERIFY(!DhPlay_CatchPic(port, "x.bmp"));
        int32_t w = 5, h = 5;
        QVERIFY(!DhPlay_GetPictureSize(port, &w, &h));
        QCOMPARE(w, 0);
    }
}

// Runs without a GUI application, so no display is needed: the pictures go to a counting sink
// instead of a real window.
QTEST_GUILESS_MAIN(TstDhPlay)
#include "tst_dhplay.moc"
