// Hikvision's player on the stream its network library delivers: the 40-byte stream
// header, then H.264 as it comes.
#include "cfennicport.h"
#include "ctestpattern.h"
#include "playertest.h"
#include "playm4.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>
#include <thread>

namespace {

constexpr int kPort = 3;
constexpr uint32_t kBuffer = 4096000;

const uint8_t kHeader[PLAYM4_HEADER_SIZE] = {0x34, 0x48, 0x4B, 0x48, 0xFE, 0xB3, 0xD0, 0xD6, 0x08, 0x03,
                                             0x04, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03, 0x10, 0x01, 0x10,
                                             0x01, 0x10, 0x10, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x60, 0x01,
                                             0x20, 0x01, 0x11, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};

QByteArray Stream(int width, int height, int frames)
{
    const auto loop = CTestPattern::Get(width, height, 25);
    QByteArray out;
    for (int i = 0; i < frames && !loop->empty(); ++i)
        out += (*loop)[static_cast<size_t>(i) % loop->size()].data;
    return out;
}

bool Feed(const QByteArray& bytes, int block)
{
    for (qsizetype at = 0; at < bytes.size(); at += block) {
        const QByteArray part = bytes.mid(at, block);
        if (!PlayM4_InputData(kPort, reinterpret_cast<const uint8_t*>(part.constData()), uint32_t(part.size())))
            return false;
    }
    return true;
}

// Watches the port's decoders through the engine's tap: one thread in a decoder at a
// time, and no decoder opened over one still open (it would be lost with its pictures).
class CDecoderWatch
{
public:
    CDecoderWatch() { CFennicPort::SetDecoderTap(&CDecoderWatch::OnEvent, this); }
    ~CDecoderWatch() { CFennicPort::SetDecoderTap(nullptr, nullptr); }

    int overlaps = 0;
    int lost = 0;
    int packets = 0;

    int packetsSoFar()
    {
        std::lock_guard lock(m_lock);
        return packets;
    }

private:
    static void OnEvent(const CFennicPort::SDecoderEvent& e, void* user)
    {
        if (e.port != kPort)
            return;
        auto* w = static_cast<CDecoderWatch*>(user);
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard lock(w->m_lock);
        if (w->m_busy && (w->m_decoding != self || e.event == CFennicPort::EDecoderEvent::Packet))
            ++w->overlaps;
        switch (e.event) {
        case CFennicPort::EDecoderEvent::Open:
            w->lost += w->m_open ? 1 : 0;
            w->m_open = true;
            break;
        case CFennicPort::EDecoderEvent::Close:
            w->m_open = false;
            break;
        case CFennicPort::EDecoderEvent::Packet:
            ++w->packets;
            w->m_busy = true;
            w->m_decoding = self;
            break;
        case CFennicPort::EDecoderEvent::Decoded:
            w->m_busy = false;
            break;
        case CFennicPort::EDecoderEvent::Flush:
            break;
        }
    }

    std::mutex m_lock;
    bool m_open = false;
    bool m_busy = false;
    std::thread::id m_decoding;
};

QByteArray Fixture(const QString& name)
{
    QFile file(":/data/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TstPlayM4 : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void openTakesTheStreamHeader_data();
    void openTakesTheStreamHeader();
    void playsIntoTheWindow_data();
    void playsIntoTheWindow();
    void nothingIsShownAfterAStop();
    void garbageDoesNotShow();
    void damagedStreamFromTheStart_data();
    void damagedStreamFromTheStart();
    void files();
};

void TstPlayM4::cleanup()
{
    PlayM4_Stop(kPort);
    PlayM4_CloseStream(kPort);
    PlayM4_CloseFile(kPort);
}

void TstPlayM4::openTakesTheStreamHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("opens");
    const QByteArray good(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
    QTest::newRow("the header") << good << true;
    QTest::newRow("short") << good.left(39) << false;
    QTest::newRow("another magic") << QByteArray("XXXX") + good.mid(4) << false;
    QTest::newRow("none") << QByteArray() << false;
}

void TstPlayM4::openTakesTheStreamHeader()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, opens);
    const auto* data = header.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(header.constData());
    QCOMPARE(bool(PlayM4_OpenStream(kPort, data, uint32_t(header.size()), kBuffer)), opens);
    QCOMPARE(bool(PlayM4_SetStreamOpenMode(kPort, 0)), opens);
}

void TstPlayM4::playsIntoTheWindow_data()
{
    QTest::addColumn<int>("block");
    QTest::newRow("whole pictures") << 0;
    QTest::newRow("pieces") << 13;
}

void TstPlayM4::playsIntoTheWindow()
{
    QFETCH(int, block);
    CCountingSink sink(QSize(160, 120));
    QVERIFY(PlayM4_OpenStream(kPort, kHeader, sizeof kHeader, kBuffer));
    QVERIFY(PlayM4_SetStreamOpenMode(kPort, 0));
    QVERIFY(PlayM4_Play(kPort, sink.Window()));
    // The device sends the header again first.
    QVERIFY(PlayM4_InputData(kPort, kHeader, sizeof kHeader));
    if (block == 0) {
        const auto loop = CTestPattern::Get(352, 288, 25);
        for (int i = 0; i < 25; ++i) {
            const QByteArray& f = (*loop)[size_t(i)].data;
            QVERIFY(PlayM4_InputData(kPort, reinterpret_cast<const uint8_t*>(f.constData()), uint32_t(f.size())));
        }
    } else {
        QVERIFY(Feed(Stream(352, 288, 25), block));
    }
    QTRY_VERIFY_WITH_TIMEOUT(sink.pictures >= 10, 10000);
    QCOMPARE(sink.Last().size(), QSize(160, 120));
}

void TstPlayM4::nothingIsShownAfterAStop()
{
    CCountingSink sink(QSize(88, 72));
    QVERIFY(PlayM4_OpenStream(kPort, kHeader, sizeof kHeader, kBuffer));
    QVERIFY(PlayM4_Play(kPort, sink.Window()));
    QVERIFY(Feed(Stream(176, 144, 40), 100000));
    QTRY_VERIFY_WITH_TIMEOUT(sink.pictures > 0, 10000);
    QVERIFY(PlayM4_Stop(kPort));
    sink.stopped = true;
    QVERIFY(Feed(Stream(176, 144, 40), 100000));
    QVERIFY(PlayM4_CloseStream(kPort));
    QCOMPARE(sink.late.load(), 0);
    QVERIFY(!PlayM4_InputData(kPort, kHeader, sizeof kHeader));
}

void TstPlayM4::garbageDoesNotShow()
{
    CCountingSink sink(QSize(88, 72));
    QVERIFY(PlayM4_OpenStream(kPort, kHeader, sizeof kHeader, kBuffer));
    QVERIFY(PlayM4_Play(kPort, sink.Window()));
    QByteArray noise(20000, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + i / 13) & 0xff);
    QVERIFY(Feed(noise, 999));
    QVERIFY(Feed(Stream(176, 144, 30), 5000));
    QTRY_VERIFY_WITH_TIMEOUT(sink.pictures > 0, 10000);
}

void TstPlayM4::damagedStreamFromTheStart_data()
{
    // block 0: picture by picture, as the stand-in's cutter hands them on.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("reopenAfter");  // bytes fed before a stop, close and reopen; -1 none
    QTest::addColumn<int>("rounds");
    const QString changed = "hik-stream-crash.h264";
    QTest::newRow("16-byte blocks") << changed << 16 << -1 << 300;
    // The closest to the start: many rounds, the moment is short.
    QTest::newRow("whole pictures") << changed << 0 << -1 << 3000;
    // The input with which the fuzzer found both threads in the decoder.
    QTest::newRow("fuzzed, 512-byte blocks, reopened after 21 bytes") << "hik-stream-fuzzed.h264" << 512 << 21 << 2000;
}

// The simulator's stream with a few digits changed, fed while the port plays, as
// fuzzing fed it: the port's thread starts as the pictures come in, when both it and the
// feeding thread may go for the decoder.
void TstPlayM4::damagedStreamFromTheStart()
{
    QFETCH(QString, fixture);
    QFETCH(int, block);
    QFETCH(int, reopenAfter);
    QFETCH(int, rounds);
    const QByteArray stream = Fixture(fixture);
    QVERIFY(!stream.isEmpty());
    std::vector<QByteArray> pictures;
    if (block == 0) {
        for (qsizetype at = 0; at < stream.size();) {
            // Cut before each slice of a new picture (NAL type 1 or 5), parameter sets
            // in front of theirs.
            qsizetype next = stream.indexOf(QByteArray("\0\0\1", 3), at + 4);
            while (next >= 0 && next + 3 < stream.size() && (stream[next + 3] & 0x1f) != 1 && (stream[next + 3] & 0x1f) != 5
                   && (stream[next + 3] & 0x1f) != 7)
                next = stream.indexOf(QByteArray("\0\0\1", 3), next + 3);
            if (next < 0)
                next = stream.size();
            pictures.push_back(stream.mid(at, next - at));
            at = next;
        }
    }
    CDecoderWatch watch;
    // The damaged pictures would fill the log with the decoder's complaints.
    const int logLevel = av_log_get_level();
    av_log_set_level(AV_LOG_QUIET);
    auto restore = qScopeGuard([logLevel] { av_log_set_level(logLevel); });
    for (int round = 0; round <= rounds; ++round) {
        // On a busy machine the port's thread may not reach the decoder before any of the
        // stops: one more round then waits for it, so the stream is known to be decoded.
        const bool last = round == rounds;
        if (last && watch.packetsSoFar() > 0)
            break;
        QVERIFY(PlayM4_OpenStream(kPort, kHeader, sizeof kHeader, 65536));
        QVERIFY(PlayM4_Play(kPort, nullptr));
        QVERIFY(PlayM4_InputData(kPort, kHeader, sizeof kHeader));
        if (block == 0) {
            for (const QByteArray& p : pictures)
                QVERIFY(PlayM4_InputData(kPort, reinterpret_cast<const uint8_t*>(p.constData()), uint32_t(p.size())));
        } else if (reopenAfter >= 0) {
            QVERIFY(Feed(stream.left(reopenAfter), block));
            QVERIFY(PlayM4_Stop(kPort));
            QVERIFY(PlayM4_CloseStream(kPort));
            QVERIFY(PlayM4_OpenStream(kPort, kHeader, sizeof kHeader, 65536));
            QVERIFY(PlayM4_Play(kPort, nullptr));
            QVERIFY(PlayM4_InputData(kPort, kHeader, sizeof kHeader));
            QVERIFY(Feed(stream.mid(reopenAfter), block));
        } else {
            QVERIFY(Feed(stream, block));
        }
        if (last)
            QTRY_VERIFY_WITH_TIMEOUT(watch.packetsSoFar() > 0, 10000);
        QVERIFY(PlayM4_Stop(kPort));
        QVERIFY(PlayM4_CloseStream(kPort));
    }
    QVERIFY(watch.packets > 0);
    QCOMPARE(watch.overlaps, 0);
    QCOMPARE(watch.lost, 0);
}

void TstPlayM4::files()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.h264");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Stream(176, 144, 5));
    file.close();
    QVERIFY(PlayM4_OpenFile(kPort, QFile::encodeName(path).constData()));
    QVERIFY(!PlayM4_OpenStream(kPort, kHeader, sizeof kHeader, kBuffer));
    QVERIFY(PlayM4_CloseFile(kPort));
    QVERIFY(!PlayM4_OpenFile(kPort, "/no/such/file.h264"));
    QVERIFY(!PlayM4_Play(-1, nullptr));
    QVERIFY(!PlayM4_OpenStream(PLAYM4_MAX_PORT, kHeader, sizeof kHeader, kBuffer));
}

QTEST_GUILESS_MAIN(TstPlayM4)
#include "tst_playm4.moc"
