// The player's file playback: our record files (frames behind private headers, H.264
// and H.265, and AVI) played into a window, with pause, speeds, places, frame steps,
// the times of the pictures shown and the end of the file; and the shown time of a
// stream paced by its frames.
#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <vector>

#include "aviwriter.h"
#include "cfennicpacketpool.h"
#include "cfennicport.h"
#include "fennictestkit.h"

extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

namespace {

const QDateTime kBase(QDate(2024, 3, 5), QTime(10, 20, 30));

struct SEnd {
    std::atomic<int> ends{0};
    std::atomic<int> port{-1};
};

void OnFileEnd(int32_t port, void* user)
{
    auto* end = static_cast<SEnd*>(user);
    end->port = port;
    ++end->ends;
}

// A recording as the library writes it: each frame stamped with its own time.
QString WritePrivate(const QTemporaryDir& dir, const QByteArray& codec, const QByteArray& tail = QByteArray())
{
    const QString path = dir.filePath("rec-" + codec + ".h264");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    int i = 0;
    for (const SEncoded& f : Clip(codec)) {
        if (i == 40)
            file.write("damaged bytes between frames");  // the walker must find the next frame
        file.write(Wrap(f, kBase.addMSecs(qint64(i) * 40)));
        ++i;
    }
    file.write(tail);
    return path;
}

// The pictures alone, one after another, as an encoder writes them.
QString WriteElementary(const QTemporaryDir& dir, const QByteArray& codec)
{
    const QString path = dir.filePath("plain." + codec);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    for (const SEncoded& f : Clip(codec))
        file.write(f.data);
    return path;
}

// An AVI that the player records from a stream.
QString WriteAvi(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("rec.avi");
    const int port = 60;
    const uint8_t byte = 0;
    if (!Fennic_OpenStream(port, &byte, 1, 8 << 20) || !Fennic_StartDataRecord(port, path.toLocal8Bit().constData(), 0))
        return QString();
    int i = 0;
    for (const SEncoded& f : Clip("h264"))
        Feed(port, Wrap(f, kBase.addMSecs(qint64(i++) * 40)));
    Fennic_StopDataRecord(port);
    Fennic_CloseStream(port);
    return path;
}

// An AVI as the library records it, which pads no chunk of odd size; empty unless one
// of its chunks is odd.
QString WriteLibraryAvi(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("library.avi");
    AviWriter* writer = AviWriterOpen(path.toLocal8Bit().constData());
    if (!writer)
        return QString();
    bool odd = false;
    int i = 0;
    for (const SEncoded& f : Clip("h264")) {
        const QByteArray block = Wrap(f, kBase.addMSecs(qint64(i++) * 40));
        Sivvet_Frame frame{};
        frame.type = SIVVET_VIDEO;
        frame.subtype = f.key ? SIVVET_KEY_FRAME : SIVVET_OTHER_FRAME;
        AviWriterAddFrame(writer, reinterpret_cast<const uint8_t*>(block.constData()), int(block.size()), &frame);
        odd = odd || (block.size() - 8) % 2 == 1;  // the chunk: header off, key time in front
    }
    return AviWriterFinish(writer) == 0 && odd ? path : QString();
}

}  // namespace

class TestFennicFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsToTheEnd_data();
    void playsToTheEnd();
    void lostFrameWaitsForTheKeyFrame();
    void placesAndTimes();
    void frameSteps();
    void speedsUpToEightTimes();
    void refusesWhatIsNoFile();
    void noCallbackAfterStop();
    void streamShowsTheShownFramesTime();

private:
    QTemporaryDir m_dir;
};

void TestFennicFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (Clip("h264").empty() || Clip("h265").empty())
        QFAIL("libx264 and libx265 encoders are needed for the fixtures");
}

void TestFennicFile::playsToTheEnd_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("timed");
    QTest::newRow("private h264") << WritePrivate(m_dir, "h264") << true;
    // A last frame cut short when the recording stopped is left out.
    QTest::newRow("private h265, cut at the end") << WritePrivate(m_dir, "h265", Wrap(Clip("h265")[3]).left(30)) << true;
    QTest::newRow("avi") << WriteAvi(m_dir) << false;
    QTest::newRow("avi of the library, odd chunks unpadded") << WriteLibraryAvi(m_dir) << true;
    QTest::newRow("elementary h264") << WriteElementary(m_dir, "h264") << false;
    QTest::newRow("elementary h265") << WriteElementary(m_dir, "h265") << false;
}

void TestFennicFile::playsToTheEnd()
{
    QFETCH(QString, path);
    QFETCH(bool, timed);
    QVERIFY(!path.isEmpty());
    const int port = 20;
    TestSink sink(QSize(176, 144));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    SEnd end;
    QVERIFY(Fennic_OpenFile(port, path.toLocal8Bit().constData()));
    QVERIFY(Fennic_SetFileEndCallBack(port, OnFileEnd, &end));
    QCOMPARE(Fennic_GetPlayPos(port), 0.0f);
    QVERIFY(Fennic_Play(port, &window));
    QVERIFY(Fennic_Fast(port) && Fennic_Fast(port) && Fennic_Fast(port));
    QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 1, 10000);
    QCOMPARE(end.port.load(), port);
    // Every frame shown once, in a picture of the file's size.
    QCOMPARE(sink.presents.load(), int(Clip("h264").size()));
    QCOMPARE(sink.Last().size(), QSize(176, 144));
    QVERIFY2(Gray(sink.Last(), 0.25, 0.6) > 170, "left half bright");
    QCOMPARE(Fennic_GetPlayPos(port), 1.0f);
    // The last picture's own time: three seconds of frames from the base time.
    QCOMPARE(qint64(Fennic_GetCurTimeStamp(port)), timed ? kBase.addSecs(2).toSecsSinceEpoch() : 0);
    QVERIFY(Fennic_CloseFile(port));
    CRenderBridge::Unregister(&window);
}

void TestFennicFile::lostFrameWaitsForTheKeyFrame()
{
    // No memory for one frame in the middle of a group: the file goes on from the next
    // key frame, and no picture is decoded against the lost one.
    const int port = 27;
    PacketTap tap(port);
    TestSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    auto cleanup = qScopeGuard([&] {
        Fennic_CloseFile(port);
        CRenderBridge::Unregister(&window);
        CFennicPacketPool::FailForTest(0, 0);
    });
    const std::vector<SEncoded>& clip = Clip("h264");
    QVERIFY(clip[0].key && !clip[3].key && clip[25].key && clip.size() == 75);
    SEnd end;
    QVERIFY(Fennic_OpenFile(port, WritePrivate(m_dir, "h264").toLocal8Bit().constData()));
    QVERIFY(Fennic_SetFileEndCallBack(port, OnFileEnd, &end));
    // The feeder takes a buffer for each frame; the fourth gets none.
    CFennicPacketPool::FailForTest(3, 1);
    QVERIFY(Fennic_Play(port, &window));
    QVERIFY(Fennic_Fast(port) && Fennic_Fast(port) && Fennic_Fast(port));
    QTRY_COMPARE_WITH_TIMEOUT(end.ends.load(), 1, 10000);
    QCOMPARE(sink.presents.load(), 3 + 50);
    QVERIFY2(Gray(sink.Last(), 0.25, 0.6) > 170, "left half bright");
    std::vector<bool> expected(53, false);
    expected[0] = expected[3] = expected[28] = true;
    QCOMPARE(tap.Keys(), expected);
}

void TestFennicFile::placesAndTimes()
{
    const int port = 21;
    TestSink sink(QSize(176, 144));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    QVERIFY(Fennic_OpenFile(port, WritePrivate(m_dir, "h264").toLocal8Bit().constData()));
    // A place chosen before playing: the play starts there.
    QVERIFY(Fennic_SetPlayPos(port, 0.5f));
    QVERIFY(Fennic_Play(port, &window));
    QTRY_VERIFY(sink.presents >= 1);
    QVERIFY(Fennic_Pause(port, 1));
    QVERIFY(Fennic_GetPlayPos(port) >= 0.5f && Fennic_GetPlayPos(port) < 0.6f);
    QCOMPARE(qint64(Fennic_GetCurTimeStamp(port)), kBase.addSecs(1).toSecsSinceEpoch());

    // Paused: a new place shows its picture at once (a picture on its way when the
    // pause came may still show first) and stays paused.
    int before = sink.presents;
    QVERIFY(Fennic_SetPlayPos(port, 0.9f));
    QTRY_VERIFY(sink.presents >= before + 1 && qAbs(Fennic_GetPlayPos(port) - 0.9f) < 0.02f);
    QCOMPARE(qint64(Fennic_GetCurTimeStamp(port)), kBase.addSecs(2).toSecsSinceEpoch());
    // By milliseconds from the start.
    before = sink.presents;
    QVERIFY(Fennic_SetPlayedTimeEx(port, 400));
    QTRY_COMPARE(sink.presents.load(), before + 1);
    QVERIFY(qAbs(Fennic_GetPlayPos(port) - 10.0f / 74.0f) < 1e-4f);
    QCOMPARE(qint64(Fennic_GetCurTimeStamp(port)), kBase.toSecsSinceEpoch());
    QVERIFY(!Fennic_SetPlayPos(port, 1.5f));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_PARA_OVER));
    QVERIFY(Fennic_Stop(port));
    QVERIFY(Fennic_CloseFile(port));
    CRenderBridge::Unregister(&window);
}

void TestFennicFile::frameSteps()
{
    const int port = 22;
    TestSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    QVERIFY(Fennic_OpenFile(port, WritePrivate(m_dir, "h264").toLocal8Bit().constData()));
    QVERIFY(!Fennic_NextFrame(port));  // not playing
    QVERIFY(Fennic_SetPlayPos(port, 0.5f));
    QVERIFY(Fennic_Play(port, &window));
    // A step pauses the play and shows exactly the next picture.
    QVERIFY(Fennic_NextFrame(port));
    QTRY_VERIFY(sink.presents >= 1);
    const float first = Fennic_GetPlayPos(port);
    int before = sink.presents;
    QVERIFY(Fennic_NextFrame(port));
    QTRY_COMPARE(sink.presents.load(), before + 1);
    QVERIFY(qAbs(Fennic_GetPlayPos(port) - (first + 1.0f / 74.0f)) < 1e-4f);
    // Back over a key frame: decoded from the key before, only the target shown.
    before = sink.presents;
    for (int i = 0; i < 15; ++i) {
        QVERIFY(Fennic_PrevFrame(port));
        QTRY_COMPARE(sink.presents.load(), before + i + 1);
    }
    QVERIFY(qAbs(Fennic_GetPlayPos(port) - (first - 14.0f / 74.0f)) < 1e-4f);
    // Still paused: nothing more comes until it resumes.
    before = sink.presents;
    QVERIFY(Fennic_Pause(port, 0));
    QTRY_VERIFY(sink.presents >= before + 3);
    QVERIFY(Fennic_Stop(port));
    QVERIFY(Fennic_CloseFile(port));
    CRenderBridge::Unregister(&window);
}

void TestFennicFile::speedsUpToEightTimes()
{
    const int port = 23;
    QVERIFY(Fennic_OpenFile(port, WritePrivate(m_dir, "h264").toLocal8Bit().constData()));
    for (int i = 0; i < 3; ++i)
        QVERIFY(Fennic_Fast(port));
    QVERIFY(!Fennic_Fast(port));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_PARA_OVER));
    for (int i = 0; i < 6; ++i)
        QVERIFY(Fennic_Slow(port));
    QVERIFY(!Fennic_Slow(port));
    QVERIFY(Fennic_CloseFile(port));
    // A new file starts at normal speed.
    QVERIFY(Fennic_OpenFile(port, WritePrivate(m_dir, "h264").toLocal8Bit().constData()));
    for (int i = 0; i < 3; ++i)
        QVERIFY(Fennic_Fast(port));
    QVERIFY(Fennic_CloseFile(port));
}

void TestFennicFile::refusesWhatIsNoFile()
{
    const int port = 24;
    const QString junk = m_dir.filePath("junk.h264");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    QVERIFY(!Fennic_OpenFile(port, junk.toLocal8Bit().constData()));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_FILE_ERROR));
    QVERIFY(!Fennic_OpenFile(port, m_dir.filePath("missing.h264").toLocal8Bit().constData()));
    // Only video frames before any key frame: nothing to decode.
    const QString noKey = m_dir.filePath("nokey.h264");
    QFile keyless(noKey);
    QVERIFY(keyless.open(QIODevice::WriteOnly));
    keyless.write(Wrap(Clip("h264")[1]) + Wrap(Clip("h264")[2]));
    keyless.close();
    QVERIFY(!Fennic_OpenFile(port, noKey.toLocal8Bit().constData()));
    // Places belong to files; a stream has none and cannot step back.
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 1 << 20));
    QVERIFY(!Fennic_SetPlayPos(port, 0.5f));
    QCOMPARE(Fennic_GetPlayPos(port), 0.0f);
    QVERIFY(Fennic_Play(port, nullptr));
    QVERIFY(!Fennic_PrevFrame(port));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_NOT_SUPPORTED));
    QVERIFY(Fennic_NextFrame(port));
    QVERIFY(Fennic_CloseStream(port));
}

void TestFennicFile::noCallbackAfterStop()
{
    const int port = 25;
    const int clockPort = 27;
    TestSink sink(QSize(88, 72));
    TestSink clock(QSize(88, 72));
    int window = 0;
    int clockWindow = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    QVERIFY(CRenderBridge::Register(&clockWindow, &clock));
    const QString path = WritePrivate(m_dir, "h264");
    SEnd end;
    QVERIFY(Fennic_OpenFile(port, path.toLocal8Bit().constData()));
    QVERIFY(Fennic_SetFileEndCallBack(port, OnFileEnd, &end));
    QVERIFY(Fennic_OpenFile(clockPort, path.toLocal8Bit().constData()));
    // A failed check below must not leave the ports playing into this frame's sinks.
    const auto closeAll = qScopeGuard([&] {
        Fennic_CloseFile(port);
        Fennic_CloseFile(clockPort);
        CRenderBridge::Unregister(&window);
        CRenderBridge::Unregister(&clockWindow);
    });
    QVERIFY(Fennic_Play(clockPort, &clockWindow));
    // Close to the end at 8x: the stop comes while the last frames are on their way.
    QVERIFY(Fennic_SetPlayPos(port, 0.9f));
    QVERIFY(Fennic_Fast(port) && Fennic_Fast(port) && Fennic_Fast(port));
    QVERIFY(Fennic_Play(port, &window));
    QTRY_VERIFY(sink.presents >= 1);
    QVERIFY(Fennic_Stop(port));
    sink.closed = true;
    const int ends = end.ends;
    // The other file keeps time: several of its pictures later, nothing of the stopped one came.
    const int clockPresents = clock.presents;
    QTRY_VERIFY(clock.presents >= clockPresents + 10);
    QCOMPARE(sink.presentsAfterClose.load(), 0);
    QCOMPARE(end.ends.load(), ends);
    // Playing again starts over from the beginning.
    sink.closed = false;
    const int before = sink.presents;
    QVERIFY(Fennic_Play(port, &window));
    QTRY_VERIFY(sink.presents > before);
    // Still at 8x, a loaded machine may show a good part of the file before this look.
    QVERIFY(Fennic_GetPlayPos(port) < 0.6f);
}

void TestFennicFile::streamShowsTheShownFramesTime()
{
    const int port = 26;
    TestSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 8 << 20));
    QVERIFY(Fennic_SetStreamOpenMode(port, 1));
    // Three seconds of frames at once; they are shown at their rate, so the time shown
    // is that of the first second while the newest key frame in is of the third.
    QByteArray all;
    int i = 0;
    for (const SEncoded& f : Clip("h264"))
        all += Wrap(f, kBase.addMSecs(qint64(i++) * 40));
    QVERIFY(Feed(port, all));
    QVERIFY(Fennic_Play(port, &window));
    QTRY_VERIFY(sink.presents >= 1);
    QVERIFY(Fennic_Pause(port, 1));
    QCOMPARE(qint64(Fennic_GetCurTimeStamp(port)), kBase.toSecsSinceEpoch());
    // A step shows one more picture, still paused.
    const int before = sink.presents;
    QVERIFY(Fennic_NextFrame(port));
    QTRY_COMPARE(sink.presents.load(), before + 1);
    QVERIFY(Fennic_CloseStream(port));
    CRenderBridge::Unregister(&window);
}

QTEST_GUILESS_MAIN(TestFennicFile)
#include "tst_fennicfile.moc"
