/*
 * Tests a software decode channel through its public calls: opening by maker kind, feeding stream
 * blocks, playing, and recording to raw or AVI files. Streams are built from an encoded test
 * pattern and wrapped in the headers of the maker in question, then passed in through Feed.
 * Recordings are checked by reading the files back from a temporary folder that each test gets
 * anew. A raw recording holds the newest block back until the next one arrives, so many expected
 * files end one block early. Tests use their own port numbers so that they do not share a player.
 */
#include <QtTest>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <atomic>
#include <ctime>

#include "cdecodesoftchannel.h"
#include "ctestpattern.h"
#include "dhnet.h"
#include "fennic.h"
#include "playerutils.h"
#include "privatehead.h"
#include "renderbridge.h"

namespace {

// Appends the low byte first whatever the machine's own order: 300 becomes 2C 01 00 00.
void AppendLe32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i)));
}

// The device stream of the test pattern: every frame behind its private header.
QList<QByteArray> H264Stream(int width, int height)
{
    QList<QByteArray> frames;
    const auto loop = CTestPattern::Get(width, height, 25);
    // Without an encoder there is no pattern and the list stays empty; callers take that as a
    // reason to skip.
    if (!loop)
        return frames;
    Kalvo_FrameInfo info{};
    info.year = 2024;
    info.month = 3;
    info.day = 4;
    info.hour = 5;
    info.frameRate = 25;
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    for (const CTestPattern::SFrame& f : *loop) {
        uint8_t head[torvik::kPrivateHeadMax];
        // The header's length is what BuildPrivateHead returns, so only that many bytes of the
        // buffer go in front of the frame.
        const int size = torvik::BuildPrivateHead(info, f.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                                  int32_t(f.data.size()), head);
        frames.append(QByteArray(reinterpret_cast<const char*>(head), size) + f.data);
    }
    return frames;
}

// A key frame whose header names H.265 (codec byte 5).
QByteArray H265KeyFrame(const QByteArray& payload)
{
    // The length is given because the literal starts with zero bytes, at which a plain string
    // would end. With the two numbers behind it the header is 16 bytes long.
    QByteArray b("\x00\x00\x01\xFC\x05\x19\x16\x12", 8);
    AppendLe32(b, 0);
    AppendLe32(b, uint32_t(payload.size()));
    return b + payload;
}

// A frame that is not a key frame has a shorter header, four bytes and the payload length, and
// does not name the codec itself.
QByteArray H265OtherFrame(const QByteArray& payload)
{
    QByteArray b("\x00\x00\x01\xFD", 4);
    AppendLe32(b, uint32_t(payload.size()));
    return b + payload;
}

// The stream of another maker's device: Hikvision's header then H.264 as it comes,
// or Dahua's frames.
QList<QByteArray> MakerStream(int kind, int width, int height)
{
    QList<QByteArray> blocks;
    const auto loop = CTestPattern::Get(width, height, 25);
    // Hikvision's header is a block of its own, 40 bytes long, so that the first frame of such a
    // stream is at index 1.
    if (kind == 2)
        blocks.append(QByteArray("4HKH\xfe\xb3\xd0\xd6", 8) + QByteArray(32, '\0'));
    for (const CTestPattern::SFrame& f : *loop) {
        if (kind == 2) {
            blocks.append(f.data);
            continue;
        }
        // Zeroed first, so the fields not set here go out as 0.
        DhNet_FrameHeader h{};
        std::memcpy(h.magic, DHNET_FRAME_MAGIC, 4);
        h.type = f.key ? DHNET_FRAME_KEY : DHNET_FRAME_VIDEO;
        h.codec = 2;
        h.frameRate = 25;
        h.width = uint16_t(width);
        h.height = uint16_t(height);
        // A fixed local time, whose date the QueryPlayTime check of the Dahua player expects back.
        h.time = uint32_t(QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7)).toSecsSinceEpoch());
        h.payloadLength = uint32_t(f.data.size());
        blocks.append(QByteArray(reinterpret_cast<const char*>(&h), sizeof h) + f.data);
    }
    return blocks;
}

// Passes one block in with the remaining arguments at 0 and returns whether the channel took it.
bool Feed(CDecodeChannel& channel, const QByteArray& block)
{
    return channel.InputData(0, reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()), 0, 0, 0, 0);
}

// A file that is missing or cannot be opened reads as empty, so a comparison with expected content
// fails instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands in for a window and counts the pictures that arrive. The counter is atomic because frames
// may be presented from a thread other than the test's.
class CountingSink : public IRenderSink
{
public:
    QSize TargetSize() const override { return QSize(); }
    void PresentFrame(const QImage& frame) override
    {
        if (!frame.isNull())
            ++frames;
    }
    void ClearFrame() override {}
    std::atomic<int> frames{0};
};

}  // namespace

class TestCDecodeSoftChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openAndCloseRules();
    void kindsWithoutPlayer_data();
    void kindsWithoutPlayer();
    void otherMakersOperations_data();
    void otherMakersOperations();
    void otherMakersRecordTheirStreamRaw_data();
    void otherMakersRecordTheirStreamRaw();
    void openFileKind6();
    void queryPlayTime();
    void pictureSizeNeedsBothPointers();
    void startRecordTwiceOnRaw();
    void recordModeByExtension_data();
    void recordModeByExtension();
    void longBlockIsWrittenWhole();
    void heldBlockNeverReachesLaterFile();
    void writeFailureIsReported();
    void aviRecordingInNewFolder();
    void h265StreamSwitchesToRawFile();
    void liveDecodeReachesSink();
    void talkPortAndConversion();

private:
    QString Path(const QString& name) const { return m_dir->filePath(name); }
    // Replaced in init, which also removes the folder of the test before, so recordings cannot
    // meet files of the same name from an earlier test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCDecodeSoftChannel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestCDecodeSoftChannel::openAndCloseRules()
{
    CDecodeSoftChannel channel(10);
    // Closing is not an error when nothing is open, nor when it is done twice, as the second
    // channel shows.
    QVERIFY(channel.close(0));  // not open
    QVERIFY(channel.open(0, 7, 1));
    QVERIFY(channel.StartPreview(0));
    // Kind 4 has no player and fails on a closed channel, but here the channel is open already and
    // the kind is not looked at.
    QVERIFY(channel.open(0, 4, 1));  // already open: true at once

    CDecodeSoftChannel stream(11);
    QVERIFY(stream.open(0, 0, 1));
    QVERIFY(stream.open(0, 0, 1));
    QVERIFY(stream.close(0));
    QVERIFY(stream.close(0));
}

void TestCDecodeSoftChannel::kindsWithoutPlayer_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("none") << 4;
    QTest::newRow("files only") << 6;
}

void TestCDecodeSoftChannel::kindsWithoutPlayer()
{
    QFETCH(int, kind);
    // The kind is part of the port number, 24 or 26, so the rows do not share a port.
    CDecodeSoftChannel channel(20 + kind);
    QVERIFY(!channel.open(0, kind, 1));
    QVERIFY(!Feed(channel, QByteArray(100, 'x')));
    QVERIFY(!channel.OpenSound(0));
    QVERIFY(!channel.SetColor(0, 64, 64, 64, 64));
    int w = 1;
    int h = 1;
    QVERIFY(!channel.GetPictureSize(0, &w, &h));
    int needed = 0;
    // The buffer has the right size of 24 bytes, so the refusal is down to the kind and not to the
    // buffer.
    int record[6] = {};
    QVERIFY(!channel.QueryPlayTime(0, 1, record, sizeof record, &needed));
    QVERIFY(!TalkAudioPort_Open(30 + kind, kind));
    QVERIFY(!TalkAudioCapture_Start(nullptr, 16, 8000, 640, 0, nullptr, kind));
}

void TestCDecodeSoftChannel::otherMakersOperations_data()
{
    // What each player offers on a playback stream it decodes, as its kind gives it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("offered");
    // One row per call, with what each of the two players is expected to answer. The name picks
    // the branch in the test below.
    const struct { const char* operation; bool hikvision; bool dahua; } rows[] = {
        {"InputData", true, true},        {"OpenSound", false, true},     {"CloseSound", false, true},
        {"CatchPic", false, true},        {"SetColor", false, true},      {"GetColor", false, true},
        {"Fast", false, true},            {"Slow", false, true},          {"Pause", false, true},
        {"NextFrame", false, true},       {"ResetSourceBuffer", false, true}, {"ResetBuffer", false, true},
        {"RefreshPlay", false, true},     {"QueryPlayTime", false, true}, {"StartDataRecord", false, true},
        {"SetVolume", false, true},       {"GetPictureSize", false, true}, {"SetFileEndCallBack", false, true},
        {"GetCurTimeStamp", false, false}, {"SetRenderStatus", false, false}, {"SetTimerType", true, true},
        {"StopPreview", true, true},      {"close", true, true},
    };
    for (const auto& r : rows) {
        QTest::addRow("Hikvision %s", r.operation) << 2 << r.operation << r.hikvision;
        QTest::addRow("Dahua %s", r.operation) << 3 << r.operation << r.dahua;
    }
}

void TestCDecodeSoftChannel::otherMakersOperations()
{
    QFETCH(int, kind);
    QFETCH(QString, operation);
    QFETCH(bool, offered);
    CDecodeSoftChannel channel(40 + kind);
    // The channel leaves its player port open when it goes: close it whatever happens.
    struct SClose {
        CDecodeSoftChannel& c;
        ~SClose()
        {
            c.StopPreview(0, 1);
            c.close(0);
        }
    } closer{channel};
    QVERIFY(channel.open(0, kind, 0));
    QVERIFY(channel.open(0, kind, 0));  // already open
    QVERIFY(channel.StartPreview(0));
    for (const QByteArray& block : MakerStream(kind, 176, 144))
        QVERIFY(Feed(channel, block));
    // Decoding goes on in the background, so the test waits for a picture before it asks for one.
    // Hikvision's player does not offer the size, which leaves nothing to wait for there.
    if (kind == 3) {
        int w = 0, h = 0;
        QTRY_VERIFY_WITH_TIMEOUT(channel.GetPictureSize(0, &w, &h), 10000);
        QCOMPARE(QSize(w, h), QSize(176, 144));
    }
    bool result = false;
    if (operation == "InputData") {
        // Index 1 skips Hikvision's header block and gives the first frame; for Dahua index 0
        // already is one.
        result = Feed(channel, MakerStream(kind, 176, 144).value(kind == 2 ? 1 : 0));
    } else if (operation == "OpenSound") {
        result = channel.OpenSound(0);
    } else if (operation == "CloseSound") {
        result = channel.CloseSound(0);
    } else if (operation == "CatchPic") {
        const QString path = Path("snap.bmp");
        result = channel.CatchPic(0, QFile::encodeName(path).constData());
        // When the call is refused no file is written, and an image that cannot be loaded has the
        // size 0 by 0.
        QCOMPARE(QImage(path).size(), result ? QSize(176, 144) : QSize(0, 0));
    } else if (operation == "SetColor") {
        result = channel.SetColor(0, 10, 20, 30, 40);
    } else if (operation == "GetColor") {
        int b = 0, c = 0, sat = 0, h = 0;
        result = channel.GetColor(0, &b, &c, &sat, &h);
    } else if (operation == "Fast") {
        result = channel.Fast(0);
    } else if (operation == "Slow") {
        result = channel.Slow(0);
    } else if (operation == "Pause") {
        // Pausing and resuming must both work for the operation to count as offered.
        result = channel.Pause(0, 1) && channel.Pause(0, 0);
    } else if (operation == "NextFrame") {
        result = channel.NextFrame(0);
    } else if (operation == "ResetSourceBuffer") {
        result = channel.ResetSourceBuffer(0);
    } else if (operation == "ResetBuffer") {
        result = channel.ResetBuffer(0);
    } else if (operation == "RefreshPlay") {
        result = channel.RefreshPlay(0);
    } else if (operation == "QueryPlayTime") {
        int32_t record[6] = {};
        int needed = 0;
        result = channel.QueryPlayTime(0, 1, record, sizeof record, &needed);
        if (result)
            QCOMPARE(QDate(record[0], record[1], record[2]), QDate(2024, 3, 4));
    } else if (operation == "StartDataRecord") {
        // The stop is tried only if the start was accepted, so a player without recording gives
        // false from the first call.
        result = channel.StartDataRecord(0, QFile::encodeName(Path("player.avi")).constData(), 0)
            && channel.StopDataRecord(0);
    } else if (operation == "SetVolume") {
        // Reading the value back shows that it was stored and not merely accepted.
        result = channel.SetVolume(0, 0x4000) && channel.GetVolume(0) == 0x4000;
    } else if (operation == "GetPictureSize") {
        int w = 0, h = 0;
        result = channel.GetPictureSize(0, &w, &h);
    } else if (operation == "SetFileEndCallBack") {
        result = channel.SetFileEndCallBack(0, [](int32_t, void*) {}, nullptr);
    } else if (operation == "GetCurTimeStamp") {
        result = channel.GetCurTimeStamp(0) != 0;
    } else if (operation == "SetRenderStatus") {
        result = channel.SetRenderStatus(1);
    } else if (operation == "SetTimerType") {
        // The own maker's player on the same port, whatever the kind.
        result = channel.SetTimerType(1);
    } else if (operation == "StopPreview") {
        result = channel.StopPreview(0, 1);
    } else if (operation == "close") {
        result = channel.close(0);
        QVERIFY(!channel.IsOpened());
    }
    QCOMPARE(result, offered);
}

void TestCDecodeSoftChannel::otherMakersRecordTheirStreamRaw_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Hikvision") << 2;
    QTest::newRow("Dahua") << 3;
}

void TestCDecodeSoftChannel::otherMakersRecordTheirStreamRaw()
{
    QFETCH(int, kind);
    CDecodeSoftChannel channel(50 + kind);
    QVERIFY(channel.open(0, kind, 1));
    QVERIFY(channel.StartPreview(0));
    // The extension chooses the raw mode, in which the channel writes the blocks as they come
    // without asking the maker's player.
    const QString path = Path("plan.h264");
    QVERIFY(channel.StartRecord(0, QFile::encodeName(path).constData()));
    const QList<QByteArray> blocks = MakerStream(kind, 176, 144);
    QByteArray expected;
    for (const QByteArray& block : blocks) {
        QVERIFY(Feed(channel, block));
        expected += block;
    }
    // Starts at 1, so the 0 below proves that StopRecord wrote to it.
    int isH265 = 1;
    QVERIFY(channel.StopRecord(0, &isH265));
    QCOMPARE(isH265, 0);
    // Each block reaches the file when the next comes: all but the last.
    QCOMPARE(ReadAll(path), expected.left(expected.size() - blocks.last().size()));
    // The player's port stays open when the channel goes, so it is closed here.
    channel.close(0);
}

void TestCDecodeSoftChannel::openFileKind6()
{
    const auto loop = CTestPattern::Get(176, 144, 25);
    if (!loop || loop->empty())
        QSKIP("no H.264 encoder");
    const QString path = Path("clip.h264");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Plain H.264 without private headers, the form in which kind 6 is given its files.
    for (const CTestPattern::SFrame& f : *loop)
        file.write(f.data);
    // Closed before the channel opens it, so that everything written is on disk by then.
    file.close();

    CDecodeSoftChannel channel(40);
    QVERIFY(!channel.OpenFile(0, 6, Path("missing.h264").toUtf8().constData()));
    QVERIFY(!channel.OpenFile(0, 6, QByteArray(300, 'a').constData()));  // longer than the path field
    QVERIFY(channel.OpenFile(0, 6, path.toUtf8().constData()));
    QVERIFY(channel.SetRenderStatus(0));
    QVERIFY(channel.CloseFile(0));
    // The file is a good one that opened before, so it is the kind without a player that is
    // refused.
    QVERIFY(!channel.OpenFile(0, 4, path.toUtf8().constData()));
}

void TestCDecodeSoftChannel::queryPlayTime()
{
    CDecodeSoftChannel channel(41);
    QVERIFY(channel.open(0, 0, 1));
    int record[6] = {};
    int needed = 0;
    // A buffer of 20 bytes is too small for six 4-byte numbers; the call fails but still reports
    // the 24 it needs.
    QVERIFY(!channel.QueryPlayTime(0, 1, record, 20, &needed));
    QCOMPARE(needed, 24);
    // The size is right this time, so it is the query number 2 that is turned down.
    QVERIFY(!channel.QueryPlayTime(0, 2, record, 24, &needed));

    // Read from the player directly on the same port. The channel has to return this moment, split
    // into its parts in local time.
    const time_t stamp = time_t(Fennic_GetCurTimeStamp(41));
    QVERIFY(channel.QueryPlayTime(0, 1, record, 24, &needed));
    struct tm local = {};
    localtime_r(&stamp, &local);
    // tm counts years from 1900 and months from 0, so March 2024 is held as 124 and 2.
    const int expected[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour, local.tm_min, local.tm_sec};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(record[i], expected[i]);
    QVERIFY(channel.close(0));
}

void TestCDecodeSoftChannel::pictureSizeNeedsBothPointers()
{
    CDecodeSoftChannel channel(42);
    QVERIFY(channel.open(0, 0, 1));
    int width = 5;
    QVERIFY(!channel.GetPictureSize(0, &width, nullptr));
    QVERIFY(!channel.GetPictureSize(0, nullptr, &width));
    // A refusal over a missing pointer leaves the other value as it was, whereas the refusal
    // below, with both pointers given, sets both to 0.
    QCOMPARE(width, 5);
    int height = 5;
    QVERIFY(!channel.GetPictureSize(0, &width, &height));  // nothing decoded yet
    QCOMPARE(width, 0);
    QCOMPARE(height, 0);
    QVERIFY(channel.close(0));
}

// A second start is refused and also ends the recording that was running, so the stop that follows
// has nothing to stop. The channel is never opened here: recording does not depend on it.
void TestCDecodeSoftChannel::startRecordTwiceOnRaw()
{
    CDecodeSoftChannel channel(43);
    const QByteArray path = Path("twice.h264").toUtf8();
    QVERIFY(channel.StartRecord(0, path.constData()));
    QVERIFY(channel.IsRecording());
    QVERIFY(!channel.StartRecord(0, path.constData()));
    QVERIFY(!channel.IsRecording());
    int h265 = 7;
    QVERIFY(!channel.StopRecord(0, &h265));
    // The flag is written even when the stop fails: 7 has become 0.
    QCOMPARE(h265, 0);
}

// Only the last extension of the file name decides, in either case of letters. Folder names, and
// "avi" elsewhere in the name, have no say.
void TestCDecodeSoftChannel::recordModeByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("avi");
    QTest::newRow("folder named .avi") << "rec.avi.d/x.h264" << false;
    QTest::newRow("dotted folder, .avi file") << "rec.v2/x.avi" << true;
    QTest::newRow("upper case") << "X.AVI" << true;
    QTest::newRow("avi inside the name") << "x.avix.h264" << false;
    QTest::newRow("avi without dot") << "xavi" << false;
}

void TestCDecodeSoftChannel::recordModeByExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, avi);
    const QString path = Path(name);
    CDecodeSoftChannel channel(44);
    QVERIFY(channel.open(0, 7, 1));
    QVERIFY(channel.StartRecord(0, path.toUtf8().constData()));
    // The name is reported for AVI recordings only; a raw recording gives an empty one.
    QCOMPARE(QString::fromUtf8(channel.GetRecordName()), avi ? path : QString());
    const QByteArray first(1000, 'a');
    QVERIFY(Feed(channel, first));
    // The second block pushes the first into the raw file and is then held itself, so the b's are
    // never written.
    QVERIFY(Feed(channel, QByteArray(1000, 'b')));
    int h265 = 7;
    QVERIFY(channel.StopRecord(0, &h265));
    QCOMPARE(h265, 0);
    // An AVI recording takes nothing of the raw blocks; without a key frame it stays blank.
    QCOMPARE(ReadAll(path), avi ? QByteArray(2048, 0) : first);
}

void TestCDecodeSoftChannel::longBlockIsWrittenWhole()
{
    const QString path = Path("long.h264");
    CDecodeSoftChannel channel(45);
    QVERIFY(channel.open(0, 7, 1));
    QVERIFY(channel.StartRecord(0, path.toUtf8().constData()));
    // Longer than the store for the held block, so it cannot be kept there in one piece and takes
    // another way to the file.
    QByteArray longBlock(CDecodeSoftChannel::kHeldBlockSize + 500000, 0);
    // The pattern repeats only after 256 bytes, so a piece that was lost or moved shows in the
    // comparison, unless the shift is a multiple of that.
    for (int i = 0; i < longBlock.size(); ++i)
        longBlock[i] = char(i * 7);
    const QByteArray small(100, 's');
    Feed(channel, small);
    // The small block held at this point has to be written before the long one, or the order in
    // the file would be wrong.
    Feed(channel, longBlock);
    Feed(channel, small);
    // Pushes the second small block out; these ten bytes are themselves still held at the stop and
    // do not appear.
    Feed(channel, QByteArray(10, 'e'));
    QVERIFY(channel.StopRecord(0, nullptr));
    QCOMPARE(ReadAll(path), small + longBlock + small);
    QVERIFY(!channel.RecordWriteFailed());
}

void TestCDecodeSoftChannel::heldBlockNeverReachesLaterFile()
{
    CDecodeSoftChannel channel(46);
    QVERIFY(channel.open(0, 7, 1));
    const QString first = Path("first.h264");
    const QString second = Path("second.h264");
    QVERIFY(channel.StartRecord(0, first.toUtf8().constData()));
    Feed(channel, QByteArray(10, '1'));
    Feed(channel, QByteArray(10, '2'));
    // The 2s are held at this point and must be dropped here, or the first block of the next
    // recording would push them into the second file.
    QVERIFY(channel.StopRecord(0, nullptr));
    QVERIFY(channel.StartRecord(0, second.toUtf8().constData()));
    Feed(channel, QByteArray(10, '3'));
    Feed(channel, QByteArray(10, '4'));
    QVERIFY(channel.StopRecord(0, nullptr));
    QCOMPARE(ReadAll(first), QByteArray(10, '1'));
    QCOMPARE(ReadAll(second), QByteArray(10, '3'));

    // Nor does a block held when a second start is refused.
    const QString third = Path("third.h264");
    QVERIFY(channel.StartRecord(0, third.toUtf8().constData()));
    Feed(channel, QByteArray(10, '5'));
    QVERIFY(!channel.StartRecord(0, third.toUtf8().constData()));
    // The refused start ended the recording, so this one succeeds and begins the file afresh. The
    // 5s were still held then and must not show up.
    QVERIFY(channel.StartRecord(0, third.toUtf8().constData()));
    Feed(channel, QByteArray(10, '6'));
    Feed(channel, QByteArray(10, '7'));
    QVERIFY(channel.StopRecord(0, nullptr));
    QCOMPARE(ReadAll(third), QByteArray(10, '6'));
}

void TestCDecodeSoftChannel::writeFailureIsReported()
{
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    const QString full = Path("full.h264");
    // A link gives the device a name with the right extension. Every write to /dev/full fails as
    // on a full disk.
    QVERIFY(QFile::link("/dev/full", full));
    CDecodeSoftChannel channel(47);
    QVERIFY(channel.open(0, 7, 1));
    QVERIFY(channel.StartRecord(0, full.toUtf8().constData()));
    const QByteArray block(256 * 1024, 'x');  // beyond the stream buffer: each write reaches the device
    Feed(channel, block);
    // No failure yet, since the first block is only held. The next one causes the first write and
    // with it the error.
    QVERIFY(!channel.RecordWriteFailed());
    Feed(channel, block);
    QVERIFY(channel.RecordWriteFailed());
    Feed(channel, block);
    // A failed write does not end the recording: blocks are still taken, and the stop succeeds as
    // usual. The caller has to ask RecordWriteFailed.
    QVERIFY(channel.IsRecording());
    QVERIFY(channel.StopRecord(0, nullptr));

    // The next recording starts without the mark.
    const QString good = Path("good.h264");
    QVERIFY(channel.StartRecord(0, good.toUtf8().constData()));
    QVERIFY(!channel.RecordWriteFailed());
    QVERIFY(channel.StopRecord(0, nullptr));

    // AVI: the writer's failure reaches the channel too.
    const QString fullAvi = Path("full.avi");
    QVERIFY(QFile::link("/dev/full", fullAvi));
    const QList<QByteArray> stream = H264Stream(176, 144);
    if (stream.isEmpty())
        QSKIP("no H.264 encoder");
    CDecodeSoftChannel avi(48);
    QVERIFY(avi.open(0, 0, 1));
    QVERIFY(avi.StartRecord(0, fullAvi.toUtf8().constData()));
    for (const QByteArray& frame : stream)
        Feed(avi, frame);
    QVERIFY(avi.StopRecord(0, nullptr));
    // Asked after the stop, so the mark outlasts the recording. It is cleared by the next start,
    // as checked above.
    QVERIFY(avi.RecordWriteFailed());
    QVERIFY(avi.close(0));
}

void TestCDecodeSoftChannel::aviRecordingInNewFolder()
{
    const QList<QByteArray> stream = H264Stream(176, 144);
    if (stream.isEmpty())
        QSKIP("no H.264 encoder");
    const QString path = Path("newfolder/clip.avi");
    CDecodeSoftChannel channel(49);
    QVERIFY(channel.open(0, 0, 1));
    QVERIFY(channel.StartRecord(0, path.toUtf8().constData()));
    QVERIFY(QDir(Path("newfolder")).exists());
    QVERIFY(channel.IsRecording());
    QCOMPARE(QString::fromUtf8(channel.GetRecordName()), path);
    // Blocks cut across frame boundaries: the reader puts the frames together again.
    const QByteArray all = stream.join();
    // The last piece may be shorter than 3000 bytes; mid returns what is left.
    for (int at = 0; at < all.size(); at += 3000)
        Feed(channel, all.mid(at, 3000));
    int h265 = 7;
    QVERIFY(channel.StopRecord(0, &h265));
    QCOMPARE(h265, 0);
    QVERIFY(!channel.IsRecording());
    QVERIFY(channel.close(0));

    const QByteArray avi = ReadAll(path);
    QCOMPARE(avi.left(4), QByteArray("RIFF"));
    // The frame data begins at 2048, straight after the list's name, which matches the 2048 blank
    // bytes of an AVI recording that got no key frame.
    QCOMPARE(avi.mid(2044, 8), QByteArray("movi00dc"));
    // The frame count of the AVI main header, low byte first; two of its four bytes are enough for
    // this short stream.
    const uint32_t frames = uint32_t(uint8_t(avi[48])) | uint32_t(uint8_t(avi[49])) << 8;
    // All frames are in the file, the last one included: an AVI recording does not lose the final
    // block as a raw one does.
    QCOMPARE(frames, uint32_t(stream.size()));
    // The index file used along the way is gone once the recording has been stopped.
    QVERIFY(!QFile::exists(path + ".idx"));

    // Two levels of missing folders are not created.
    CDecodeSoftChannel deep(50);
    QVERIFY(!deep.StartRecord(0, Path("a/b/clip.avi").toUtf8().constData()));
}

// An AVI recording cannot go on when the stream turns out to be H.265. The channel removes the AVI
// file and continues in a raw file of the same name with the extension .h265, without a new start
// from the caller.
void TestCDecodeSoftChannel::h265StreamSwitchesToRawFile()
{
    const QString avi = Path("cam.avi");
    const QString h265 = Path("cam.h265");
    CDecodeSoftChannel channel(51);
    QVERIFY(channel.open(0, 1, 1));
    QVERIFY(channel.StartRecord(0, avi.toUtf8().constData()));
    const QByteArray key = H265KeyFrame(QByteArray(200, 'K'));
    const QByteArray other = H265OtherFrame(QByteArray(80, 'P'));
    Feed(channel, key);
    // The switch happens within the call that brings the first key frame, so both files can be
    // checked right after it.
    QVERIFY(!QFile::exists(avi));
    QVERIFY(QFile::exists(h265));
    QVERIFY(channel.IsRecording());
    Feed(channel, other);
    Feed(channel, other);
    Feed(channel, key);
    int isH265 = 0;
    QVERIFY(channel.StopRecord(0, &isH265));
    // Tells the caller that the recording is not under the name it asked for.
    QCOMPARE(isH265, 1);
    QVERIFY(channel.close(0));
    // The raw stream from the switching block on; the last block is still held at the stop.
    QCOMPARE(ReadAll(h265), key + other + other);
    QVERIFY(!QFile::exists(avi));
    QVERIFY(!QFile::exists(avi + ".idx"));
}

void TestCDecodeSoftChannel::liveDecodeReachesSink()
{
    const QList<QByteArray> stream = H264Stream(176, 144);
    if (stream.isEmpty())
        QSKIP("no H.264 encoder");
    // Declared before the channel, so it is destroyed after it.
    CountingSink sink;
    int windowTag = 0;
    // The address of a local serves as the window handle; the bridge uses it here just to find the
    // sink.
    void* window = &windowTag;
    QVERIFY(CRenderBridge::Register(window, &sink));

    CDecodeSoftChannel channel(52);
    QCOMPARE(channel.SetWnd(window), window);
    // A null window is answered with null and does not replace the one set before, as the next
    // line shows.
    QCOMPARE(channel.SetWnd(nullptr), nullptr);
    QCOMPARE(channel.GetWnd(), window);
    QVERIFY(channel.open(0, 0, 1));
    QVERIFY(channel.SetTimerType(1));
    QVERIFY(channel.StartPreview(0));
    for (const QByteArray& frame : stream)
        QVERIFY(Feed(channel, frame));
    // Pictures come from the background, so the test polls for the first one, for up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(sink.frames.load() > 0, 10000);
    int width = 0;
    int height = 0;
    QTRY_VERIFY_WITH_TIMEOUT(channel.GetPictureSize(0, &width, &height), 5000);
    QCOMPARE(width, 176);
    QCOMPARE(height, 144);
    QVERIFY(channel.StopPreview(0, 0));
    QVERIFY(channel.close(0));
    // Taken out before the sink goes out of scope, so the bridge keeps no pointer to a dead
    // object.
    CRenderBridge::Unregister(window);
}

void TestCDecodeSoftChannel::talkPortAndConversion()
{
    // No sound is fed: the sound system's own threads are outside the race detector's view.
    QVERIFY(TalkAudioPort_Open(60, 0));
    const QByteArray block = QByteArray("\x00\x00\x01\xFA\x0E\x02\x40\x01", 8) + QByteArray(320, char(0xD5));
    // The port was opened for kind 0. Input or a close that names another kind is refused and
    // leaves the port open, so the close with kind 0 still works.
    QVERIFY(!TalkAudioPort_Input(60, 2, reinterpret_cast<const uint8_t*>(block.constData()), int(block.size())));
    QVERIFY(!TalkAudioPort_Close(60, 3));
    QVERIFY(TalkAudioPort_Close(60, 0));
    // No capture was started, so there is nothing to stop and the call says so.
    QVERIFY(!TalkAudioCapture_Stop(1));

    // A source file that does not exist gives 0, and both callback arguments may be null.
    QCOMPARE(ConvertRecordFile(Path("missing.h264").toUtf8().constData(), Path("out.avi").toUtf8().constData(), 0,
                               nullptr, nullptr),
             0);
}

// No window system is needed: pictures go to the counting sink and to files.
QTEST_GUILESS_MAIN(TestCDecodeSoftChannel)
#include "tst_cdecodesoftchannel.moc"
