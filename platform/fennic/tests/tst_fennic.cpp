/*
 * Drives the Fennic_* calls from outside by port number, much as a player would: open a stream,
 * play it, feed wrapped pictures, then stop or close. Results are read back through a TestSink
 * registered under a window address, through the port's last error, or by probing the AVI files
 * that were written. Decoding runs beside the test, so most results are polled with QTRY_ macros.
 * Ports outlive a test function, so a test has to close its port and unregister its sink before
 * its locals go away.
 */
#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/mount.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "cfennicpacketpool.h"
#include "cfennicport.h"
#include "fennictestkit.h"

// Sanitizer hooks, unused in plain builds: ffprobe is started from a process with
// threads, and the fixture encoder libx265 keeps a few buffers until exit.
extern "C" const char* __tsan_default_options()
{
    // By default ThreadSanitizer ends a child that was forked from a process with threads once
    // that child starts a thread itself.
    return "die_after_fork=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    // The pattern matches leaks with a frame of libx265.so in their allocation stack; leaks from
    // elsewhere are still reported.
    return "leak:libx265.so\n";
}


// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the slot of the same name. A failed QVERIFY or QCOMPARE only returns from its
// function, so cleanup that must happen anyway sits in scope guards.
class TestFennic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void portRange();
    void decodeToSink_data();
    void decodeToSink();
    void regionAndRenderSwitch();
    void colourOfThePictureShown_data();
    void colourOfThePictureShown();
    void colourEndsWithItsVideo();
    void stopEndsPresents();
    void pausedStreamHoldsPictures();
    void keyFramesLeaveTheFeedingThread();
    void bufferFullRefuses();
    void lostPictureWaitsForTheKeyFrame_data();
    void lostPictureWaitsForTheKeyFrame();
    void fileModeIsPaced();
    void recordAvi_data();
    void recordAvi();
    void recordOnFullDisk();
    void convertFile_data();
    void convertFile();
    void microphoneTone();

private:
    // Shared by all tests and removed with the object. Files stay between rows, which convertFile
    // relies on.
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip all the other tests, so a missing encoder is reported once.
void TestFennic::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (Clip("h264").empty() || Clip("h265").empty())
        QFAIL("libx264 and libx265 encoders are needed for the fixtures");
    // Tests feed the clip from its beginning, and decoding can only start at a key frame.
    QVERIFY(Clip("h264").front().key);
}

void TestFennic::portRange()
{
    const uint8_t byte = 0;
    // FENNIC_MAX_PORT itself is the first port too high, so valid ports end one below it.
    for (int port : {-1, FENNIC_MAX_PORT, 100000}) {
        QVERIFY(!Fennic_OpenStream(port, &byte, 1, 1 << 20));
        QVERIFY(!Fennic_Play(port, nullptr));
        QVERIFY(!Fennic_InputData(port, &byte, 1));
        QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_PARA_OVER));
        // Starting from -1 shows that the failing call itself writes zeros to the outputs.
        int32_t w = -1, h = -1;
        QVERIFY(!Fennic_GetPictureSize(port, &w, &h));
        QCOMPARE(w, 0);
        QCOMPARE(h, 0);
    }
    // Calls out of order on a valid port.
    QVERIFY(!Fennic_Play(7, nullptr));
    // Port 7 is in range but not open, so the error is about order and not about the parameter.
    QCOMPARE(Fennic_GetLastError(7), uint32_t(FENNIC_ORDER_ERROR));
    QVERIFY(!Fennic_InputData(7, &byte, 1));
    QVERIFY(!Fennic_CloseStream(7));
    QVERIFY(Fennic_OpenStream(7, &byte, 1, 1 << 20));
    // A port that is open refuses a second open and keeps its first stream, as the later calls on
    // it show.
    QVERIFY(!Fennic_OpenStream(7, &byte, 1, 1 << 20));
    QVERIFY(!Fennic_Stop(7));
    QVERIFY(!Fennic_StopDataRecord(7));
    // The tests use modes 0 and 1; 2 is refused as a bad parameter.
    QVERIFY(!Fennic_SetStreamOpenMode(7, 2));
    QCOMPARE(Fennic_GetLastError(7), uint32_t(FENNIC_PARA_OVER));
    int32_t b, c, s, hue;
    QVERIFY(Fennic_GetColor(7, 0, &b, &c, &s, &hue));
    QCOMPARE(b, 64);
    // 64 is the neutral value and 128 the highest accepted one in these tests, so 129 is just past
    // the end.
    QVERIFY(!Fennic_SetColor(7, 0, 129, 64, 64, 64));
    QVERIFY(Fennic_SetVolume(7, 0x1234));
    QCOMPARE(Fennic_GetVolume(7), uint16_t(0x1234));
    QVERIFY(Fennic_CloseStream(7));
}

// The target is the size the sink asks for. The last row gives an invalid QSize, for which the
// picture must arrive in the stream's own 176x144.
void TestFennic::decodeToSink_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("h264 to pane size") << QByteArray("h264") << QSize(320, 240) << QSize(320, 240);
    QTest::newRow("h265 to pane size") << QByteArray("h265") << QSize(200, 100) << QSize(200, 100);
    QTest::newRow("h264 any size") << QByteArray("h264") << QSize() << QSize(176, 144);
}

void TestFennic::decodeToSink()
{
    QFETCH(QByteArray, codec);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    const int port = 10;
    TestSink sink(target);
    int window = 0;
    // The address of a local int is the key that joins port and sink: it is registered here,
    // passed to Play, and must be unregistered before both locals go away.
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    int32_t w = -1, h = -1;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    // Until a picture is decoded there is no size, no time stamp and nothing to save.
    QVERIFY(!Fennic_GetPictureSize(port, &w, &h));
    QCOMPARE(Fennic_GetCurTimeStamp(port), 0u);
    QVERIFY(!Fennic_CatchPic(port, m_dir.filePath("none.bmp").toLocal8Bit().constData(), 0));
    QVERIFY(Fennic_SetStreamOpenMode(port, 0));
    QVERIFY(Fennic_Play(port, &window));
    FeedAll(port, codec);

    QTRY_VERIFY(sink.presents >= 10);
    const QImage picture = sink.Last();
    QCOMPARE(picture.size(), expected);
    // The fixture pictures are bright on the left and dark on the right. The limits 170 and 80
    // leave room for coding and scaling loss while still catching a mirrored or empty picture.
    QVERIFY2(Gray(picture, 0.25, 0.6) > 170, "left half bright");
    QVERIFY2(Gray(picture, 0.75, 0.6) < 80, "right half dark");
    QVERIFY(Fennic_GetPictureSize(port, &w, &h));
    // The port reports the size of the stream, not the size scaled for the sink.
    QCOMPARE(QSize(w, h), QSize(176, 144));
    // QDateTime takes this date and time as local time, so the port must read the stream's clock
    // as local time too before it counts seconds since the epoch.
    const QDateTime stamp(QDate(2024, 3, 5), QTime(10, 20, 30));
    QCOMPARE(Fennic_GetCurTimeStamp(port), uint32_t(stamp.toSecsSinceEpoch()));

    // The row's name goes into the file name, so one row can't pass on a snapshot left by another.
    const QString bmp = m_dir.filePath(QString("snap-%1.bmp").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
    QVERIFY(Fennic_CatchPic(port, bmp.toLocal8Bit().constData(), 0));
    QFile file(bmp);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(30);
    QCOMPARE(head.left(2), QByteArray("BM"));
    // Byte 28 of a BMP file is the low byte of the bits per pixel: 14 bytes of file header, then
    // 14 into the info header.
    QCOMPARE(int(uint8_t(head[28])), 24);
    const QImage snap(bmp);
    // The snapshot has the stream's size even where the sink was given 320x240 or 200x100.
    QCOMPARE(snap.size(), QSize(176, 144));
    QVERIFY(Gray(snap, 0.25, 0.6) > 170);
    QVERIFY(!Fennic_CatchPic(port, "/nonexistent-folder/x.bmp", 0));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_FILE_ERROR));

    QVERIFY(Fennic_Stop(port));
    // Stop must wipe the pane, or the last picture would stay on it.
    QVERIFY(sink.clears >= 1);
    QVERIFY(Fennic_CloseStream(port));
    QVERIFY(!Fennic_GetPictureSize(port, &w, &h));
    CRenderBridge::Unregister(&window);
}

void TestFennic::regionAndRenderSwitch()
{
    const int port = 11;
    TestSink sink(QSize(64, 64));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    // The right half only: all of the picture shown is dark.
    const Fennic_Rect right{88, 0, 176, 144};
    QVERIFY(Fennic_SetDisplayRegion(port, 0, &right, nullptr, 1));
    // The left edge, 50, lies beyond the right edge, 10. The refusal must leave the earlier region
    // in force, which the dark pictures below confirm.
    const Fennic_Rect bad{50, 0, 10, 144};
    QVERIFY(!Fennic_SetDisplayRegion(port, 0, &bad, nullptr, 1));
    QVERIFY(Fennic_Play(port, &window));
    const QByteArray stream = Stream("h264");
    // The first third is cut by bytes, without regard to where a picture ends; the remainder is
    // fed further down.
    QVERIFY(Feed(port, stream.left(stream.size() / 3)));
    QTRY_VERIFY(sink.presents >= 3);
    QImage picture = sink.Last();
    QCOMPARE(picture.size(), QSize(64, 64));
    // With the whole picture shown, a point at a tenth of the width would be bright; here it is
    // dark because the region starts at column 88.
    QVERIFY(Gray(picture, 0.1, 0.9) < 80);
    QVERIFY(Gray(picture, 0.9, 0.9) < 80);

    // Rendering off: decoding goes on, nothing is shown.
    QTRY_COMPARE(Fennic_GetSourceBufferRemain(port), 0u);
    const int32_t off = 0;
    QVERIFY(Fennic_SetParam(port, 1, &off));
    // Taken once the buffer is empty and rendering is off, so any higher count later means a
    // picture was shown that should not have been.
    const int shown = sink.presents;
    QVERIFY(Fennic_Stop(port));
    QVERIFY(Fennic_Play(port, &window));
    const QByteArray rest = stream.mid(stream.size() / 3);
    QVERIFY(Feed(port, rest));
    QTRY_COMPARE(Fennic_GetSourceBufferRemain(port), 0u);
    // An empty buffer does not prove that the last picture is finished. Stop ends all presents,
    // which makes the count final before it is compared.
    QVERIFY(Fennic_Stop(port));
    QCOMPARE(int(sink.presents), shown);

    // Region off again and rendering on: the whole picture.
    const int32_t on = 1;
    QVERIFY(Fennic_SetParam(port, 1, &on));
    QVERIFY(Fennic_SetDisplayRegion(port, 0, nullptr, nullptr, 0));
    QVERIFY(Fennic_Play(port, &window));
    // The stream is fed from its start again, so decoding begins at a key frame.
    QVERIFY(Feed(port, stream));
    QTRY_VERIFY(sink.presents > shown + 2);
    picture = sink.Last();
    QVERIFY(Gray(picture, 0.1, 0.9) > 170);
    QVERIFY(Fennic_CloseStream(port));
    CRenderBridge::Unregister(&window);
}

// Each row moves values from the neutral 64 to an end of the range, 1 or 128. The word in the
// second column picks the check; "turned" is the one that falls through to the last branch.
void TestFennic::colourOfThePictureShown_data()
{
    QTest::addColumn<QList<int>>("colour");  // brightness, contrast, saturation, hue
    QTest::addColumn<QString>("seen");
    QTest::newRow("brightness 1") << QList<int>{1, 64, 64, 64} << "darker";
    QTest::newRow("brightness 128") << QList<int>{128, 64, 64, 64} << "brighter";
    QTest::newRow("contrast 1") << QList<int>{64, 1, 64, 64} << "flat";
    QTest::newRow("saturation 1") << QList<int>{64, 64, 1, 64} << "grey";
    QTest::newRow("saturation 128") << QList<int>{64, 64, 128, 64} << "stronger";
    QTest::newRow("hue 128") << QList<int>{64, 64, 64, 128} << "turned";
    // Both of the extreme ends at once: each of the two passes stays in range.
    QTest::newRow("saturation 128, hue 1") << QList<int>{64, 64, 128, 1} << "turned";
}

// Raw pictures go straight to the port with no decoder between. The sink is read right after each
// call without polling, so Fennic_RenderYUV420 must present before it returns.
void TestFennic::colourOfThePictureShown()
{
    QFETCH(QList<int>, colour);
    QFETCH(QString, seen);
    // Left half orange, right half grey, shown 1:1; a width that is no multiple of 8.
    const int w = 68, h = 32;
    // Planar 4:2:0: a full plane of brightness and two colour planes of a quarter each. For 68x32
    // that is 2176 + 544 + 544 = 3264 bytes.
    std::vector<uint8_t> picture(size_t(w * h * 3 / 2));
    uint8_t* y = picture.data();
    uint8_t* u = y + w * h;
    uint8_t* v = u + w * h / 4;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            y[row * w + col] = col < w / 2 ? 110 : 100;
    // The colour planes have half the width and height, so columns below 17 here cover the left 34
    // columns of the picture. A value of 128 in both planes means no colour.
    for (int row = 0; row < h / 2; ++row) {
        for (int col = 0; col < w / 2; ++col) {
            u[row * w / 2 + col] = col < w / 4 ? 90 : 128;
            v[row * w / 2 + col] = col < w / 4 ? 180 : 128;
        }
    }
    const int port = 19;
    TestSink sink(QSize(w, h));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    // A failed row leaves the port as it found it for the next.
    const auto done = qScopeGuard([&] {
        Fennic_CloseStream(port);
        CRenderBridge::Unregister(&window);
    });
    QVERIFY(Fennic_Play(port, &window));
    QVERIFY(Fennic_RenderYUV420(port, picture.data(), w, h));
    // The picture at neutral settings is the yardstick for each check below, so it must be taken
    // before SetColor.
    const QImage neutral = sink.Last();
    QVERIFY(Fennic_SetColor(port, 0, colour[0], colour[1], colour[2], colour[3]));
    QVERIFY(Fennic_RenderYUV420(port, picture.data(), w, h));
    const QImage shown = sink.Last();
    QCOMPARE(shown.size(), QSize(w, h));
    // Columns 17 and 51 are the middle of each half, well away from the colour edge at column 34.
    const QColor orange = neutral.pixelColor(w / 4, h / 2), grey = neutral.pixelColor(3 * w / 4, h / 2);
    const QColor orangeNow = shown.pixelColor(w / 4, h / 2), greyNow = shown.pixelColor(3 * w / 4, h / 2);
    const QString said = QStringLiteral("orange %1 -> %2, grey %3 -> %4")
                             .arg(orange.name(), orangeNow.name(), grey.name(), greyNow.name());
    // The distance between the strongest and weakest channel: 0 for a pure grey, larger the
    // stronger the colour.
    auto spread = [](const QColor& c) {
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
    };
    if (seen == "darker") {
        QVERIFY2(qGray(greyNow.rgb()) < qGray(grey.rgb()) - 80, qPrintable(said));
        QVERIFY2(qGray(orangeNow.rgb()) < qGray(orange.rgb()) - 60, qPrintable(said));
    } else if (seen == "brighter") {
        QVERIFY2(qGray(greyNow.rgb()) > qGray(grey.rgb()) + 100, qPrintable(said));
    } else if (seen == "flat") {
        // Lowest contrast draws both halves to middle grey, 128, and not to black.
        for (const QColor& c : {orangeNow, greyNow})
            QVERIFY2(std::abs(c.red() - 128) <= 3 && std::abs(c.green() - 128) <= 3 && std::abs(c.blue() - 128) <= 3,
                     qPrintable(said));
    } else if (seen == "grey") {
        QVERIFY2(spread(orangeNow) < 8, qPrintable(said));
        // Taking the colour away must not change how bright the picture looks.
        QVERIFY2(std::abs(qGray(orangeNow.rgb()) - qGray(orange.rgb())) < 8, qPrintable(said));
    } else if (seen == "stronger") {
        QVERIFY2(spread(orangeNow) > spread(orange) + 40, qPrintable(said));
    } else {
        // Both ends of the hue range are about half a turn from neutral. The wrap at 360 needs no
        // handling: hues 330 and 140 differ by 190, or by 170 the other way round, and both pass.
        const int turned = std::abs(orangeNow.hsvHue() - orange.hsvHue());
        QVERIFY2(std::abs(turned - 180) < 30, qPrintable(said));
    }
    // The last columns are adjusted alike.
    QCOMPARE(shown.pixelColor(w - 1, h / 2), greyNow);
    // Greys keep their grey under saturation and hue.
    if (colour[0] == 64 && colour[1] == 64)
        QVERIFY2(spread(greyNow) <= 2 && std::abs(greyNow.red() - grey.red()) <= 2, qPrintable(said));
    // Back at the neutral values, the picture is as converted.
    QVERIFY(Fennic_SetColor(port, 0, 64, 64, 64, 64));
    // The whole images are compared exactly, so the neutral values must not even cause a rounding
    // change.
    QVERIFY(Fennic_RenderYUV420(port, picture.data(), w, h));
    QCOMPARE(sink.Last(), neutral);
}

// Colour values belong to the open stream: closing it must bring them back to neutral for the next
// one on the same port.
void TestFennic::colourEndsWithItsVideo()
{
    // A pane keeps its port from one video to the next.
    const int port = 20;
    const int w = 64, h = 32;
    const std::vector<uint8_t> picture(size_t(w * h * 3 / 2), 100);
    TestSink sink(QSize(w, h));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    // The port is opened twice below; the guard closes whichever stream is open when the function
    // returns.
    const auto done = qScopeGuard([&] {
        Fennic_CloseStream(port);
        CRenderBridge::Unregister(&window);
    });
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, &window));
    QVERIFY(Fennic_RenderYUV420(port, picture.data(), w, h));
    const QImage neutral = sink.Last();
    QVERIFY(Fennic_SetColor(port, 0, 1, 64, 64, 64));
    QVERIFY(Fennic_CloseStream(port));

    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, &window));
    int32_t b = 0, c = 0, s = 0, hue = 0;
    QVERIFY(Fennic_GetColor(port, 0, &b, &c, &s, &hue));
    // The values are checked by reading them back and by drawing, since a port could reset one and
    // go on using the other.
    QCOMPARE(QList<int>({b, c, s, hue}), QList<int>({64, 64, 64, 64}));
    QVERIFY(Fennic_RenderYUV420(port, picture.data(), w, h));
    QCOMPARE(sink.Last(), neutral);
}

// Stop must not return while a present is running or can still follow, because the owner may
// destroy the pane right after it. A second thread keeps feeding so that a late present has every
// chance to show.
void TestFennic::stopEndsPresents()
{
    const int port = 12;
    TestSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, &window));
    std::atomic<bool> run{true};
    std::atomic<int> loops{0};
    const QByteArray stream = Stream("h264");
    std::thread feeder([&] {
        while (run) {
            Feed(port, stream);  // refusals while full are fine
            ++loops;
        }
    });
    QTRY_VERIFY(sink.presents >= 20);
    for (int round = 0; round < 5; ++round) {
        QVERIFY(Fennic_Stop(port));
        // From here on the sink counts any present as one that came too late.
        sink.closed = true;
        const int cleared = sink.clears;
        // Each Stop must clear at least once: one clear by round 0, five by round 4.
        QVERIFY(cleared >= round + 1);
        const int before = loops;
        // The pass under way may have begun before Stop. Waiting for three more counts ensures at
        // least two whole passes were fed after it.
        QTRY_VERIFY(loops > before + 2);  // data keeps coming, nothing is shown
        QCOMPARE(int(sink.presentsAfterClose), 0);
        // Reset before Play, or the presents that rightly follow would count as late.
        sink.closed = false;
        const int shown = sink.presents;
        QVERIFY(Fennic_Play(port, &window));
        QTRY_VERIFY(sink.presents > shown);
    }
    run = false;
    // The feeder uses this function's locals and the open port, so it has to end before the port
    // is closed.
    feeder.join();
    QVERIFY(Fennic_CloseStream(port));
    sink.closed = true;
    QVERIFY(Fennic_InputData(port, &byte, 1) == 0);
    QCOMPARE(int(sink.presentsAfterClose), 0);
    CRenderBridge::Unregister(&window);
}

void TestFennic::pausedStreamHoldsPictures()
{
    // The feeding thread decodes a live stream itself while the port's thread is idle:
    // a pause must hold the pictures on either thread, and a resume show them in turn.
    const int port = 17;
    TestSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, &window));
    const std::vector<SEncoded>& clip = Clip("h264");
    // At a live pace, one picture at a time: a burst would be cut back to its newest key frame.
    const int half = 10;
    for (int i = 0; i < half; ++i) {
        // Waiting for each picture before feeding the next leaves the port idle between them,
        // which is when the feeding thread may decode.
        QVERIFY(Feed(port, Wrap(clip[size_t(i)])));
        QTRY_COMPARE(int(sink.presents), i + 1);
    }

    QVERIFY(Fennic_Pause(port, 1));
    const int shown = sink.presents;
    for (int i = half; i < half + 5; ++i)
        QVERIFY(Feed(port, Wrap(clip[size_t(i)])));
    // The five pictures are accepted and kept, neither refused nor dropped nor shown.
    QVERIFY(Fennic_GetSourceBufferRemain(port) > 0u);
    QCOMPARE(int(sink.presents), shown);

    QVERIFY(Fennic_Pause(port, 0));
    QTRY_COMPARE(Fennic_GetSourceBufferRemain(port), 0u);
    // Ten were shown before the pause; all five held ones must follow, making fifteen.
    QTRY_COMPARE(int(sink.presents), shown + 5);
    // And the next picture goes straight through again.
    QVERIFY(Feed(port, Wrap(clip[size_t(half + 5)])));
    QTRY_COMPARE(int(sink.presents), shown + 6);
    QVERIFY(Fennic_CloseStream(port));
    CRenderBridge::Unregister(&window);
}

void TestFennic::keyFramesLeaveTheFeedingThread()
{
    // A device library's reader feeds many streams: a key frame, each stream's dearest
    // picture and its first, is decoded on the port's own thread, never on the reader's.
    struct SThreadSink : TestSink {
        using TestSink::TestSink;
        // Notes the presenting thread before the base class handles the picture, so the entry is
        // there once the test sees the count rise. The inner block frees the lock before the base
        // call.
        void PresentFrame(const QImage& frame) override
        {
            {
                std::lock_guard lock(threadsLock);
                threads.push_back(std::this_thread::get_id());
            }
            TestSink::PresentFrame(frame);
        }
        std::mutex threadsLock;
        std::vector<std::thread::id> threads;
    };
    const int port = 18;
    SThreadSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, &window));
    const std::vector<SEncoded>& clip = Clip("h264");
    // At a live pace, one picture at a time, so that the port's thread is idle between.
    const int count = 55;
    // One present is awaited per picture fed, so entry i of the thread list belongs to picture i
    // of the clip.
    for (int i = 0; i < count; ++i) {
        QVERIFY(Feed(port, Wrap(clip[size_t(i)])));
        QTRY_COMPARE(int(sink.presents), i + 1);
    }
    QVERIFY(Fennic_CloseStream(port));
    CRenderBridge::Unregister(&window);
    std::lock_guard lock(sink.threadsLock);
    QCOMPARE(int(sink.threads.size()), count);
    int keys = 0;
    for (int i = 0; i < count; ++i) {
        if (!clip[size_t(i)].key)
            continue;
        ++keys;
        // Pictures that are not key frames may be shown from either thread; only key frames are
        // checked.
        QVERIFY2(sink.threads[size_t(i)] != std::this_thread::get_id(), qPrintable(QString::number(i)));
    }
    // Key frames come every 25 pictures: 0, 25 and 50 lie within the first 55. The count also
    // shows that the loop did compare something.
    QCOMPARE(keys, 3);
}

void TestFennic::bufferFullRefuses()
{
    const int port = 13;
    const uint8_t byte = 0;
    QVERIFY(!Fennic_OpenStream(port, &byte, 1, 0));
    // So small that a few pictures fill it, yet large enough for the first one.
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 1000));
    // Not playing: nothing drains the buffer.
    int accepted = 0;
    bool refused = false;
    for (const SEncoded& f : Clip("h264")) {
        if (!Feed(port, Wrap(f))) {
            refused = true;
            break;
        }
        ++accepted;
    }
    QVERIFY(refused);
    QVERIFY(accepted > 0);
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_BUF_OVER));
    QVERIFY(Fennic_GetSourceBufferRemain(port) <= 1000u);
    QVERIFY(Fennic_GetSourceBufferRemain(port) > 0u);
    // Playing drains it and data is taken again.
    QVERIFY(Fennic_Play(port, nullptr));
    QTRY_COMPARE(Fennic_GetSourceBufferRemain(port), 0u);
    // Picture 25 is a key frame, so it can be decoded although pictures before it were refused.
    QVERIFY(Feed(port, Wrap(Clip("h264").at(25))));
    QVERIFY(Fennic_CloseStream(port));
}

// In the first row the full buffer makes the input call fail. In the second the call succeeds, but
// the picture is lost behind it, so the caller has no sign of it.
void TestFennic::lostPictureWaitsForTheKeyFrame_data()
{
    QTest::addColumn<bool>("refusedByInput");
    QTest::newRow("input refused it") << true;
    QTest::newRow("no memory to queue it") << false;
}

void TestFennic::lostPictureWaitsForTheKeyFrame()
{
    // A picture in the middle of a group is lost on the way in: the pictures after it
    // refer to it, so none goes to the decoder until the next key frame.
    QFETCH(bool, refusedByInput);
    const int port = 19;
    // Records which packets reach the decoder, as the sink alone can't tell a dropped picture from
    // one that failed to decode.
    PacketTap tap(port);
    const std::vector<SEncoded>& clip = Clip("h264");
    QVERIFY(clip[0].key && clip[25].key);
    int largest = 0;
    for (const SEncoded& f : clip)
        largest = std::max(largest, int(Wrap(f).size()));
    // Room for any one frame and a little: not for the group's first pictures at once.
    const uint32_t room = refusedByInput ? uint32_t(largest + Wrap(clip[1]).size() + Wrap(clip[2]).size()) : 4096000u;
    TestSink sink(QSize(88, 72));
    int window = 0;
    QVERIFY(CRenderBridge::Register(&window, &sink));
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, room));
    // Also covers an early return from a failed check. The pool's test failure is set on the class
    // and not on this port, so it could otherwise reach later tests.
    auto close = qScopeGuard([&] {
        Fennic_CloseStream(port);
        CRenderBridge::Unregister(&window);
        CFennicPacketPool::FailForTest(0, 0);
    });

    // Not playing yet: the pictures wait in the buffer.
    int lost = 0;
    for (int i = 0; i < 25 && lost == 0; ++i) {
        // Armed just before picture 3 is fed, so pictures 0 to 2 are already queued and picture 3
        // is the one lost.
        if (!refusedByInput && i == 3)
            CFennicPacketPool::FailForTest(0, 1);
        if (!Feed(port, Wrap(clip[size_t(i)]))) {
            QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_BUF_OVER));
            lost = i;
        } else if (!refusedByInput && i == 3) {
            lost = i;
        }
    }
    QVERIFY2(lost > 1, "a picture after the key frame is lost");
    QVERIFY(Fennic_Play(port, &window));
    // The index of the lost picture is also the number of pictures before it: with 3 lost,
    // pictures 0, 1 and 2 are shown.
    QTRY_COMPARE(int(sink.presents), lost);

    // The rest of the group is taken, and dropped.
    for (int i = lost + 1; i < 25; ++i) {
        QVERIFY(Feed(port, Wrap(clip[size_t(i)])));
        // Emptying the buffer after each picture keeps the small one from refusing again, so any
        // picture not shown was dropped on purpose.
        QTRY_COMPARE(Fennic_GetSourceBufferRemain(port), 0u);
    }
    // The next key frame and the pictures after it are shown again, whole.
    for (int i = 25; i < 30; ++i) {
        QVERIFY(Feed(port, Wrap(clip[size_t(i)])));
        // With picture 3 lost, picture 25 is the fourth shown and picture 29 the eighth; 4 to 24
        // never appear.
        QTRY_COMPARE(int(sink.presents), lost + 1 + (i - 25));
    }
    const QImage picture = sink.Last();
    QVERIFY2(Gray(picture, 0.25, 0.6) > 170, "left half bright");
    QVERIFY2(Gray(picture, 0.75, 0.6) < 80, "right half dark");
    close.dismiss();
    QVERIFY(Fennic_CloseStream(port));
    CRenderBridge::Unregister(&window);

    // One entry per packet decoded, true for a key frame. With picture 3 lost: true, false, false
    // for the start, true for picture 25, then four times false for 26 to 29.
    std::vector<bool> expected(size_t(lost), false);
    expected[0] = true;
    expected.push_back(true);
    expected.insert(expected.end(), 4, false);
    QCOMPARE(tap.Keys(), expected);
}

// In mode 1 the port plays at the stream's frame rate, even when the data arrives all at once.
void TestFennic::fileModeIsPaced()
{
    const int port = 14;
    const uint8_t byte = 0;
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_SetStreamOpenMode(port, 1));
    QVERIFY(Fennic_Play(port, nullptr));
    QVERIFY(!Fennic_SetStreamOpenMode(port, 0));  // only before playing
    QElapsedTimer timer;
    timer.start();
    // Holds eleven pictures, which have ten gaps of 40 ms between them.
    QByteArray tenFrames;
    for (int i = 0; i < 11; ++i)
        tenFrames += Wrap(Clip("h264").at(i));
    QVERIFY(Feed(port, tenFrames));
    QTRY_COMPARE(Fennic_GetSourceBufferRemain(port), 0u);
    // 11 frames at 25 per second: the last is due 400 ms after the first.
    QVERIFY2(timer.elapsed() >= 350, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(Fennic_CloseStream(port));
}

// With closeEnds the recording is ended by closing the stream instead of by its own stop call.
// With streamKnown five pictures are fed before the recording starts.
void TestFennic::recordAvi_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<bool>("closeEnds");
    QTest::addColumn<bool>("streamKnown");
    QTest::newRow("h264 stop") << QByteArray("h264") << false << false;
    QTest::newRow("h264 close") << QByteArray("h264") << true << false;
    QTest::newRow("h264 started mid-stream") << QByteArray("h264") << false << true;
    QTest::newRow("h265 stop") << QByteArray("h265") << false << false;
}

void TestFennic::recordAvi()
{
    QFETCH(QByteArray, codec);
    QFETCH(bool, closeEnds);
    QFETCH(bool, streamKnown);
    const int port = 15;
    const uint8_t byte = 0;
    const QString path = m_dir.filePath(QString("rec-%1.avi").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, nullptr));
    const std::vector<SEncoded>& clip = Clip(codec);
    size_t first = 0;
    if (streamKnown) {
        // Started after some frames: the recording begins at the next key frame.
        for (first = 0; first < 5; ++first)
            QVERIFY(Feed(port, Wrap(clip[first])));
    }
    QVERIFY(Fennic_StartDataRecord(port, path.toLocal8Bit().constData(), 0));
    // A port records to one file at a time; the refused second start must not disturb the first,
    // as the frame count shows later.
    QVERIFY(!Fennic_StartDataRecord(port, path.toLocal8Bit().constData(), 0));
    for (size_t i = first; i < clip.size(); ++i) {
        const QByteArray block = Wrap(clip[i]);
        // A refused block is fed again once the buffer has drained below 100000 bytes. Skipping it
        // would lose a picture and spoil the exact count.
        while (!Feed(port, block))
            QTRY_VERIFY(Fennic_GetSourceBufferRemain(port) < 100000);
    }
    // Either call must finish the file before it returns, because it is probed straight
    // afterwards.
    if (closeEnds)
        QVERIFY(Fennic_CloseStream(port));
    else
        QVERIFY(Fennic_StopDataRecord(port));
    // The clip has 75 pictures with key frames at 0, 25 and 50. Started after picture 4, the
    // recording begins at 25 and holds 50.
    const int expected = streamKnown ? 50 : 75;
    const SProbe probe = Probe(path);
    QVERIFY2(probe.ok, probe.errors.constData());
    QCOMPARE(probe.codec, codec == "h265" ? QString("hevc") : QString("h264"));
    QCOMPARE(probe.frames, expected);
    // Five percent either way at 25 pictures per second: 3.0 s may be off by 0.15, 2.0 s by 0.1.
    QVERIFY2(qAbs(probe.duration - expected / 25.0) <= 0.05 * expected / 25.0, qPrintable(QString::number(probe.duration)));
    if (!closeEnds)
        QVERIFY(Fennic_CloseStream(port));
}

void TestFennic::recordOnFullDisk()
{
    const QString dir = m_dir.filePath("small");
    QVERIFY(QDir().mkpath(dir));
    // Mounting needs privileges that many test machines don't give, so the test is skipped there
    // and not failed.
    if (::mount("tmpfs", dir.toLocal8Bit().constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("no small tmpfs can be mounted here");
    // Unmounts on each way out of the function. MNT_DETACH lets this work even while a file there
    // is still open.
    struct Unmount {
        QString dir;
        ~Unmount() { ::umount2(dir.toLocal8Bit().constData(), MNT_DETACH); }
    } unmount{dir};

    const int port = 16;
    const uint8_t byte = 0;
    const QString path = dir + "/full.avi";
    QVERIFY(Fennic_OpenStream(port, &byte, 1, 4096000));
    QVERIFY(Fennic_Play(port, nullptr));
    QVERIFY(Fennic_StartDataRecord(port, path.toLocal8Bit().constData(), 0));
    const QByteArray stream = Stream("h264");
    bool failed = false;
    // The bound of 200 passes over the clip ends the test if the disk never fills or the error is
    // never reported.
    for (int loop = 0; loop < 200 && !failed; ++loop) {
        for (const SEncoded& f : Clip("h264")) {
            const QByteArray block = Wrap(f);
            while (!Feed(port, block))
                QTRY_VERIFY(Fennic_GetSourceBufferRemain(port) < 100000);
            // The input call may still succeed when the recording fails, so the write error is
            // looked for in the port's last error.
            if (Fennic_GetLastError(port) == FENNIC_FILE_ERROR) {
                failed = true;
                break;
            }
        }
    }
    QVERIFY(failed);
    // Stopping reports the failure too, but the file must still be closed in a form that can be
    // read: more than one full group of 25 pictures is expected in it.
    QVERIFY(!Fennic_StopDataRecord(port));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_FILE_ERROR));
    const SProbe probe = Probe(path);
    QCOMPARE(probe.codec, QString("h264"));
    QVERIFY(probe.frames > 25);

    // Whatever room is left is taken; a new recording then fails at its start.
    QFile filler(dir + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray chunk(4096, 'x');
    // QFile buffers its writes, so a full disk may only show at the flush.
    while (filler.write(chunk) == chunk.size() && filler.flush()) {
    }
    filler.close();
    const QString second = dir + "/second.avi";
    QVERIFY(!Fennic_StartDataRecord(port, second.toLocal8Bit().constData(), 0));
    QCOMPARE(Fennic_GetLastError(port), uint32_t(FENNIC_FILE_ERROR));
    QVERIFY(Fennic_CloseStream(port));
}

// The rows depend on their order: "avi" is made from the source file that "elementary h264" leaves
// in m_dir.
void TestFennic::convertFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("private h264") << "private-h264";
    QTest::newRow("private h265") << "private-h265";
    QTest::newRow("elementary h264") << "h264";
    QTest::newRow("elementary h265") << "h265";
    QTest::newRow("avi") << "avi";
}

void TestFennic::convertFile()
{
    QFETCH(QString, kind);
    const QString source = m_dir.filePath("source-" + kind);
    const QString target = m_dir.filePath("converted-" + kind + ".avi");
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray codec = kind.endsWith("h265") ? "h265" : "h264";
    if (kind.startsWith("private")) {
        // Private sources hold the wrapped stream as it is fed to a port; elementary ones hold
        // only the bare encoded data.
        file.write(Stream(codec));
    } else if (kind == "avi") {
        // The source must be closed first, because the converter writes to the same path.
        file.close();
        QVERIFY(Fennic_ConvertFile(m_dir.filePath("source-h264").toLocal8Bit().constData(),
                                   source.toLocal8Bit().constData(), 2, nullptr, nullptr));
    } else {
        for (const SEncoded& f : Clip(codec))
            file.write(f.data);
    }
    file.close();

    std::vector<int> progress;
    // It captures nothing, so it converts to a plain function pointer; the list to fill comes in
    // through the user pointer.
    auto note = [](int32_t percent, int32_t, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); };
    QVERIFY(Fennic_ConvertFile(source.toLocal8Bit().constData(), target.toLocal8Bit().constData(), 2, note,
                               &progress));
    QVERIFY(!progress.empty());
    QCOMPARE(progress.back(), 100);
    // Percentages may repeat but never go back, and a successful conversion ends at 100.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    const SProbe probe = Probe(target);
    QVERIFY2(probe.ok, probe.errors.constData());
    QCOMPARE(probe.codec, codec == "h265" ? QString("hevc") : QString("h264"));
    QCOMPARE(probe.frames, 75);
    QVERIFY(qAbs(probe.duration - 3.0) <= 0.15);

    progress.clear();
    QVERIFY(!Fennic_ConvertFile(target.toLocal8Bit().constData(), "/nonexistent-folder/x.avi", 2, note, &progress));
    // A failed conversion must tell the callback as well, with -1 as its last value, and not just
    // return false.
    QCOMPARE(progress.back(), -1);
    progress.clear();
    const QString junk = m_dir.filePath("junk.bin");
    QFile j(junk);
    QVERIFY(j.open(QIODevice::WriteOnly));
    j.write(QByteArray(1000, 'j'));
    j.close();
    QVERIFY(!Fennic_ConvertFile(junk.toLocal8Bit().constData(), target.toLocal8Bit().constData(), 2, note, &progress));
    QCOMPARE(progress.back(), -1);
    // The same source converted with 2 above, so it is the 1 that is refused here.
    QVERIFY(!Fennic_ConvertFile(source.toLocal8Bit().constData(), target.toLocal8Bit().constData(), 1, nullptr,
                                nullptr));
}

namespace {
// Filled by the capture callback while the test polls it, hence the atomics.
struct SCaptured {
    std::atomic<int> blocks{0};
    std::atomic<int> loud{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> afterStop{0};
};
}  // namespace

void TestFennic::microphoneTone()
{
    SCaptured got;
    auto callback = [](const char* data, uint32_t length, void* user) {
        auto* g = static_cast<SCaptured*>(user);
        // A call after the flag is set means that StopAudioCapture returned too early, when the
        // user data might already be gone.
        if (g->stopped)
            ++g->afterStop;
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        int peak = 0;
        for (uint32_t i = 0; i < length / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        // 320 bytes are 160 samples of 16 bits, or 20 ms at 8000 per second. A block of another
        // length is not counted as loud, so it fails the comparison at the end.
        if (length == 320 && peak > 4000)
            ++g->loud;
        ++g->blocks;
    };
    QVERIFY(!Fennic_StartAudioCapture(callback, 8, 8000, 320, &got));
    // The refused 8-bit start must leave nothing running, so there is nothing to stop.
    QVERIFY(!Fennic_StopAudioCapture());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(Fennic_StartAudioCapture(callback, 16, 8000, 320, &got));
    QVERIFY(!Fennic_StartAudioCapture(callback, 16, 8000, 320, &got));
    QTRY_VERIFY(got.blocks >= 10);
    // 20 ms per block: ten blocks take about 200 ms, not a burst.
    QVERIFY2(timer.elapsed() >= 150, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(Fennic_StopAudioCapture());
    // Set only after Stop has returned, so calls made while it was stopping don't count as late.
    got.stopped = true;
    // Equal counts mean that each block had the full length and carried the tone, including the
    // first and the last.
    QCOMPARE(got.loud.load(), got.blocks.load());
    // Long enough for three more blocks of 20 ms, had the capture gone on.
    QTest::qWait(60);
    QCOMPARE(got.afterStop.load(), 0);
}

// Runs on a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestFennic)
#include "tst_fennic.moc"
