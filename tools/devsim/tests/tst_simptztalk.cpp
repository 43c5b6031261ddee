// The simulator's PTZ head and talk on their own: commands, presets, tours, the checks
// of talk packets and the tone that goes back.
#include "csimptz.h"
#include "csimtalk.h"
#include "cwiremessage.h"
#include "g711.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// A value of a "KEY name=value ..." line among the state lines.
QString Value(const QStringList& lines, const QString& prefix, const QString& key)
{
    for (const QString& line : lines) {
        // The prefix has to be followed by a space or be the whole line, so "TOUR 1" doesn't pick
        // up a line of tour 10.
        if (!line.startsWith(prefix + ' ') && line != prefix)
            continue;
        // The name must start a word, and its value may be empty. An empty value gives the same
        // result as a line that isn't there.
        const QRegularExpressionMatch m = QRegularExpression("(?:^| )" + key + "=(\\S*)").match(line);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

// Compares just the start of a line, without the word boundary that Value asks for: "PRESET 1"
// would also find preset 10 if it came first.
QString Line(const QStringList& lines, const QString& prefix)
{
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line;
    }
    return QString();
}

double Pan(CSimPtz& ptz)
{
    return Value(ptz.StateLines(), "POSITION", "pan").toDouble();
}

// 320 samples of a tone as the microphone gives them, as A-law.
QByteArray AlawTone(double hz, double amplitude)
{
    // 320 samples of two bytes each, 40 ms at 8000 samples a second. A-law takes one byte a
    // sample, so the result is half as long.
    QByteArray pcm(640, Qt::Uninitialized);
    auto* samples = reinterpret_cast<int16_t*>(pcm.data());
    for (int i = 0; i < 320; ++i)
        samples[i] = static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000));
    QByteArray alaw(320, '\0');
    EncodeALaw(reinterpret_cast<const uint8_t*>(pcm.constData()), reinterpret_cast<uint8_t*>(alaw.data()), 640,
               nullptr);
    return alaw;
}

// Lays out the id with its lowest byte first, then the header and the audio. With a full header
// the audio starts at byte 12.
QByteArray TalkPayload(uint32_t id, const QByteArray& header, const QByteArray& audio)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(id >> (8 * i)));
    return out + header + audio;
}

// The length is given because the bytes include zeros, which would end a plain string. The last
// two are the audio length, lowest byte first: 0x0140 is 320.
const QByteArray kGoodHeader("\x00\x00\x01\xFA\x0E\x02\x40\x01", 8);

}  // namespace

class TstSimPtzTalk : public QObject
{
    Q_OBJECT

private slots:
    void movesAtSpeedUntilStopped();
    void presetsAndTours();
    void refusedCommandsChangeNothing_data();
    void refusedCommandsChangeNothing();
    void talkPacketsChecked_data();
    void talkPacketsChecked();
    void toneGoesBack();
    void malformedVoice();
};

void TstSimPtzTalk::movesAtSpeedUntilStopped()
{
    CSimPtz ptz;
    QCOMPARE(Line(ptz.StateLines(), "MOVING"), QStringLiteral("MOVING none"));
    QCOMPARE(ptz.Command(3, 8, 0, 0, false), 0);  // right at speed 8
    QCOMPARE(ptz.Command(9, 0, 0, 0, false), 0);  // zoom in; the lens may come with speed 0
    // A running movement is listed as command:speed; two can run side by side.
    QCOMPARE(Line(ptz.StateLines(), "MOVING"), QStringLiteral("MOVING 3:8 9:0"));
    QTRY_VERIFY(Pan(ptz) > 1.0);
    QTRY_VERIFY(Value(ptz.StateLines(), "POSITION", "zoom").toDouble() > 0.1);

    // The last argument stops the named movement and leaves the zoom running.
    QCOMPARE(ptz.Command(3, 8, 0, 0, true), 0);
    QCOMPARE(Line(ptz.StateLines(), "MOVING"), QStringLiteral("MOVING 9:0"));
    const double stoppedAt = Pan(ptz);
    // Waits on the zoom to be sure that time has passed; a pan that was still moving would show up
    // in the next line.
    QTRY_VERIFY(Value(ptz.StateLines(), "POSITION", "zoom").toDouble() > 1.0);  // time passes
    QCOMPARE(Pan(ptz), stoppedAt);

    // A diagonal ends with a stop of either of its axes; leftward pan wraps below 0.
    QCOMPARE(ptz.Command(4, 5, 0, 0, false), 0);
    QTRY_VERIFY(Value(ptz.StateLines(), "POSITION", "tilt").toDouble() > 0.5);
    // Command 0 is one axis of the diagonal 4, and stopping it must end the whole movement.
    QCOMPARE(ptz.Command(0, 5, 0, 0, true), 0);
    QCOMPARE(Line(ptz.StateLines(), "MOVING"), QStringLiteral("MOVING 9:0"));
    QCOMPARE(ptz.Command(31, 0, 0, 0, false), 0);  // a position stops everything
    QCOMPARE(Line(ptz.StateLines(), "MOVING"), QStringLiteral("MOVING none"));
    QCOMPARE(ptz.Command(2, 8, 0, 0, false), 0);
    // The position command left the pan at 0, so moving left wraps around to just below 360 and
    // this holds soon after.
    QTRY_VERIFY(Pan(ptz) > 300.0);
    // A caller on the same machine times its command by the stamp of the last one.
    const qint64 before = CSimPtz::StampNs();
    QCOMPARE(ptz.Command(2, 8, 0, 0, true), 0);
    const qint64 after = CSimPtz::StampNs();
    QCOMPARE(ptz.Command(99, 0, 0, 0, false), -11001);  // not offered: no stamp
    // Eight commands were accepted so far, stops included; the refused one isn't counted.
    QCOMPARE(Value(ptz.StateLines(), "COMMANDS", "count"), QStringLiteral("8"));
    const qint64 at = Value(ptz.StateLines(), "COMMANDS", "at").toLongLong();
    QVERIFY2(at >= before && at <= after, qPrintable(QStringLiteral("%1 not in %2..%3").arg(at).arg(before).arg(after)));
}

void TstSimPtzTalk::presetsAndTours()
{
    CSimPtz ptz;
    // Command 31 puts the head straight at pan, tilt and zoom, so the preset stored next has exact
    // values to compare.
    QCOMPARE(ptz.Command(31, 100, 10, 20, false), 0);
    QCOMPARE(ptz.Command(17, 1, 2, 3, false), 0);
    QCOMPARE(ptz.Command(31, 200, -10, 50, false), 0);
    QCOMPARE(ptz.Command(17, 2, 2, 3, false), 0);
    QCOMPARE(ptz.Command(17, 2, 2, 3, false), 0);  // set again: still one preset 2
    QStringList state = ptz.StateLines();
    QCOMPARE(Line(state, "PRESET 1"), QStringLiteral("PRESET 1 pan=100.0 tilt=10.0 zoom=20.0"));
    QCOMPARE(state.filter("PRESET 2").size(), 1);

    // The head stands at the second preset now, so reaching 100, 10 and 20 proves that the values
    // came from preset 1.
    QCOMPARE(ptz.Command(19, 1, 2, 3, false), 0);
    QCOMPARE(Line(ptz.StateLines(), "POSITION"), QStringLiteral("POSITION pan=100.0 tilt=10.0 zoom=20.0 iris=50.0 focus=50.0"));

    QCOMPARE(ptz.Command(26, 1, 1, 5, false), 0);
    QCOMPARE(ptz.Command(26, 1, 2, 0, false), 0);
    // The same preset may appear twice in a tour; the steps stay in the order they were added.
    QCOMPARE(ptz.Command(26, 1, 1, 3, false), 0);
    QCOMPARE(ptz.Command(26, 2, 1, 1, false), 0);
    QCOMPARE(Line(ptz.StateLines(), "TOUR 1"), QStringLiteral("TOUR 1 running=0 step=-1 presets=1/5,2/0,1/3"));

    // Starting a tour goes to its first preset at once.
    QCOMPARE(ptz.Command(31, 0, 0, 0, false), 0);
    QCOMPARE(ptz.Command(28, 1, 1, 3, false), 0);
    // One snapshot serves both checks, so the tour can't move on between them.
    state = ptz.StateLines();
    QCOMPARE(Line(state, "TOUR 1"), QStringLiteral("TOUR 1 running=1 step=0 presets=1/5,2/0,1/3"));
    QCOMPARE(Value(state, "POSITION", "pan"), QStringLiteral("100.0"));
    // Another tour's start stops the first.
    QCOMPARE(ptz.Command(28, 2, 1, 3, false), 0);
    QCOMPARE(Value(ptz.StateLines(), "TOUR 1", "running"), QStringLiteral("0"));
    QCOMPARE(ptz.Command(29, 2, 1, 3, false), 0);
    QCOMPARE(Value(ptz.StateLines(), "TOUR 2", "running"), QStringLiteral("0"));

    // Removing takes the first step with that preset; deleting a preset takes it out of every tour.
    QCOMPARE(ptz.Command(27, 1, 1, 3, false), 0);
    // The step 1/5 goes and the later 1/3 stays.
    QCOMPARE(Value(ptz.StateLines(), "TOUR 1", "presets"), QStringLiteral("2/0,1/3"));
    QCOMPARE(ptz.Command(27, 1, 7, 3, false), 0);  // not in the tour: nothing to do
    QCOMPARE(ptz.Command(18, 1, 2, 3, false), 0);
    state = ptz.StateLines();
    QVERIFY(Line(state, "PRESET 1").isEmpty());
    // Preset 1 was the step 1/3 here and the sole step of tour 2, which is therefore left empty.
    QCOMPARE(Value(state, "TOUR 1", "presets"), QStringLiteral("2/0"));
    QCOMPARE(Value(state, "TOUR 2", "presets"), QString());
    QCOMPARE(ptz.Command(19, 1, 2, 3, false), -10002);  // gone

    // Tour 1 still has the step of preset 2, so it can start, and the clear that follows meets a
    // running tour.
    QCOMPARE(ptz.Command(28, 1, 1, 3, false), 0);
    QCOMPARE(ptz.Command(30, 1, 2, 3, false), 0);  // a cleared tour stops and is gone
    QVERIFY(Line(ptz.StateLines(), "TOUR 1").isEmpty());
}

// Two kinds of refusal: -10002 for a value out of range or a preset that isn't set, and -11001 for
// a command the head doesn't offer.
void TstSimPtzTalk::refusedCommandsChangeNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value1");
    QTest::addColumn<int>("value2");
    QTest::addColumn<int>("expected");
    QTest::newRow("speed negative") << 3 << -1 << 0 << -10002;
    QTest::newRow("speed too high") << 3 << 256 << 0 << -10002;
    QTest::newRow("preset 0") << 17 << 0 << 0 << -10002;
    QTest::newRow("preset 256") << 17 << 256 << 0 << -10002;
    QTest::newRow("go to a preset never set") << 19 << 5 << 0 << -10002;
    QTest::newRow("tour 0") << 28 << 0 << 0 << -10002;
    QTest::newRow("tour step of preset 0") << 26 << 1 << 0 << -10002;
    QTest::newRow("lamp") << 14 << 0 << 0 << -11001;
    QTest::newRow("scan") << 24 << 0 << 0 << -11001;
    QTest::newRow("unknown") << 99 << 0 << 0 << -11001;
}

void TstSimPtzTalk::refusedCommandsChangeNothing()
{
    QFETCH(int, command);
    QFETCH(int, value1);
    QFETCH(int, value2);
    QFETCH(int, expected);
    CSimPtz ptz;
    const QStringList before = ptz.StateLines();
    QCOMPARE(ptz.Command(command, value1, value2, 0, false), expected);
    // All state lines are compared, so a refusal may not even show in the command count.
    QCOMPARE(ptz.StateLines(), before);
}

void TstSimPtzTalk::talkPacketsChecked_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("good");
    const QByteArray tone = AlawTone(1000, 8000);
    QTest::newRow("microphone block") << TalkPayload(7, kGoodHeader, tone) << true;
    // The header announces 0x0010 = 16 bytes and 16 follow: a packet may be shorter than the
    // microphone's usual block.
    QTest::newRow("short payload") << TalkPayload(7, QByteArray("\x00\x00\x01\xFA\x0E\x02\x10\x00", 8), tone.left(16))
                                   << true;
    QTest::newRow("other talk") << TalkPayload(8, kGoodHeader, tone) << false;
    QTest::newRow("not audio") << TalkPayload(7, QByteArray("\x00\x00\x01\xFD\x0E\x02\x40\x01", 8), tone) << false;
    QTest::newRow("other codec") << TalkPayload(7, QByteArray("\x00\x00\x01\xFA\x0F\x02\x40\x01", 8), tone) << false;
    // Announces 0x0141 = 321 bytes where 320 follow.
    QTest::newRow("length too long") << TalkPayload(7, QByteArray("\x00\x00\x01\xFA\x0E\x02\x41\x01", 8), tone)
                                     << false;
    QTest::newRow("no payload") << TalkPayload(7, QByteArray("\x00\x00\x01\xFA\x0E\x02\x00\x00", 8), QByteArray())
                                << false;
    // These last two rows end inside the header and inside the id, so the check of the length must
    // come before any field is read.
    QTest::newRow("half a header") << TalkPayload(7, kGoodHeader.left(5), QByteArray()) << false;
    QTest::newRow("no talk id") << QByteArray("\x07\x00", 2) << false;
}

void TstSimPtzTalk::talkPacketsChecked()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, good);
    SSimTalkStats stats;
    QElapsedTimer clock;
    clock.start();
    // The talk writes into the caller's stats, which are declared first and so outlive it. It
    // accepts packets of talk 7.
    CSimTalk talk(7, stats, clock, [](const QByteArray&) {}, nullptr, nullptr);
    talk.Receive(payload);
    QCOMPARE(stats.packets, good ? 1 : 0);
    QCOMPARE(stats.badPackets, good ? 0 : 1);
    // Kept for bad packets too. When the payload ends early this is whatever part of the header
    // arrived, possibly nothing.
    QCOMPARE(stats.lastHeader, payload.mid(4, 8));
    if (!good)
        return;
    // The 4 bytes of the id and the 8 of the header don't count as audio.
    QCOMPARE(stats.bytes, payload.size() - 12);
    QCOMPARE(stats.sizes, std::set<int>{int(payload.size() - 12)});
    if (payload.size() - 12 == 320) {
        // A 1 kHz tone of amplitude 8000 has an RMS level of 8000 / sqrt(2).
        QCOMPARE(stats.frequency, 1000);
        QVERIFY2(qAbs(stats.level - 5657) < 150, qPrintable(QString::number(stats.level)));
    }
    QVERIFY(stats.Text().contains("header=" + payload.mid(4, 8).toHex()));
}

void TstSimPtzTalk::toneGoesBack()
{
    SSimTalkStats stats;
    QElapsedTimer clock;
    clock.start();
    // Declared before the talk, because the callback appends to it for as long as the talk lives.
    QList<QByteArray> sent;
    CSimTalk talk(0x01020304, stats, clock, [&](const QByteArray& bytes) { sent << bytes; }, nullptr, nullptr);
    // The talk sends without being asked; this wait runs the event loop until two frames are out.
    QTRY_VERIFY(sent.size() >= 2);
    QCOMPARE(stats.voiceFrames, qint64(sent.size()));
    QByteArray buffer = sent.first();
    CWireMessage message;
    QCOMPARE(CWireMessage::Take(buffer, message), CWireMessage::Parse::Done);
    QCOMPARE(message.type, uint16_t(CWireMessage::Voice));
    // The id 0x01020304 goes out lowest byte first, followed by a word of zero.
    QCOMPARE(message.payload.left(8), QByteArray("\x04\x03\x02\x01\x00\x00\x00\x00", 8));
    const QByteArray frame = message.payload.mid(8);
    QCOMPARE(frame.left(8), kGoodHeader);
    QCOMPARE(frame.size(), 8 + 320);
    int level = 0;
    int frequency = 0;
    // Measures the audio behind the frame's 8 header bytes, with the same routine that can be
    // checked against a known tone.
    CSimTalk::Measure(reinterpret_cast<const uint8_t*>(frame.constData()) + 8, 320, level, frequency);
    QCOMPARE(frequency, CSimTalk::kToneHz);
    QVERIFY(level > 3000);
}

void TstSimPtzTalk::malformedVoice()
{
    SSimTalkStats stats;
    QElapsedTimer clock;
    clock.start();
    QList<CWireMessage> sent;
    // The fourth argument, which answers true, turns the malformed frames on; the other tests pass
    // nullptr there.
    CSimTalk talk(9, stats, clock, [&](const QByteArray& bytes) {
        QByteArray buffer = bytes;
        CWireMessage m;
        // What is malformed lies inside the payload: the messages around it still have to parse,
        // or they would be missing from the list.
        if (CWireMessage::Take(buffer, m) == CWireMessage::Parse::Done)
            sent << m;
    }, [] { return true; }, nullptr);
    // The bad frames come in a fixed order with a good one as the fifth, so five messages cover
    // them all.
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 5, 5000);
    QCOMPARE(sent[0].payload.size(), 3);                    // shorter than the two words
    QCOMPARE(sent[1].payload.left(4), QByteArray("\x53\x5a\x00\x00", 4));  // a talk that does not exist
    QCOMPARE(sent[2].payload.size(), 8 + 8 + 100);          // the header promises 320
    QVERIFY(sent[3].payload.size() > 100000);               // far more than a frame
    // The length field at bytes 6 and 7 of the header holds 65535, the most it can, while the
    // payload is larger still.
    QCOMPARE(sent[3].payload.mid(8 + 6, 2), QByteArray("\xff\xff", 2));
    QCOMPARE(sent[4].payload.size(), 8 + 8 + 320);          // and a good one between
}

QTEST_GUILESS_MAIN(TstSimPtzTalk)
#include "tst_simptztalk.moc"
