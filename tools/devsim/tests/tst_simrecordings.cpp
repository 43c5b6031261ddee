// The simulator's recording catalogue: what the fleet keys make of it, the bytes of a
// recording and of a span, and the control commands that read and steer it.
#include "cdevsim.h"
#include "csimfleet.h"
#include "csimrecordings.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// The LeakSanitizer runtime looks this function up by its unmangled name, hence the extern "C",
// and reads the returned text as suppression rules, one per line. The rule hides leak reports
// whose stack passes through libx265.so, so that library's own allocations do not fail the test
// run.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

// QtTest runs the private slots in the order they are declared, and the slot ending in _data feeds
// rows to the one it is named after. Config() sits outside the slots section so that it is not run
// as a test. The tests share no state: each builds its own catalogue, fleet or simulator.
class TstSimRecordings : public QObject
{
    Q_OBJECT

private slots:
    void fleetKeys();
    void badRecordKeys_data();
    void badRecordKeys();
    void dayLayoutAndNames();
    void searchOverlapsAndTypes();
    void todayUpToNow();
    void spanBytesAreTheFilesFrames();
    void keyFrameAtTime();
    void controlCommands();

private:
    static SSimDeviceConfig Config();
};

// The device most tests here work on; their expected numbers follow from it. Six recordings a day
// lie 24 h / 6 = 4 h apart and last 3 s each. The three marks repeat over them, so 00:00 and 12:00
// get R, 04:00 and 16:00 get MA, 08:00 and 20:00 get none. Changing a value here shifts names,
// types and frame counts in the tests below.
SSimDeviceConfig TstSimRecordings::Config()
{
    SSimDeviceConfig c;
    c.id = "rec";
    c.analog = 2;
    c.recordDays = 2;
    c.recordFiles = 6;
    c.recordSeconds = 3;
    c.recordMarks = {"R", "MA", ""};
    return c;
}

void TstSimRecordings::fleetKeys()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fleet.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The marks are written untidily on purpose: lower case is raised, blanks around an entry are
    // dropped, and "-" stands for a recording without a mark, so "r, MA ,-" loads as R, MA and an
    // empty string. Section [E] gives just an address, which leaves its recording keys at their
    // defaults.
    file.write("[D]\naddress=127.0.0.1\nrecordDays=5\nrecordFiles=150\nrecordSeconds=20\nrecordMarks=r, MA ,-\nrecordToday=true\n"
               "searchAnswerMs=40\n[E]\naddress=127.0.0.1\n");
    file.close();
    CSimFleet fleet;
    // Load returns an error text, and an empty one means success. The devices keep the order of
    // their sections, so [D] is index 0 and [E] index 1.
    QCOMPARE(fleet.Load(path), QString());
    const SSimDeviceConfig& d = fleet.devices[0];
    QCOMPARE(d.recordDays, 5);
    QVERIFY(d.recordToday);
    QCOMPARE(d.recordFiles, 150);
    QCOMPARE(d.recordSeconds, 20);
    QCOMPARE(d.recordMarks, (QStringList{"R", "MA", ""}));
    QCOMPARE(d.searchAnswerMs, 40);
    // Defaults: three days of hourly minute-long recordings with the four marks in turn.
    const SSimDeviceConfig& e = fleet.devices[1];
    QCOMPARE(e.recordDays, 3);
    QVERIFY(!e.recordToday);
    QCOMPARE(e.recordFiles, 24);
    QCOMPARE(e.recordMarks, (QStringList{"R", "M", "A", "H"}));
    QCOMPARE(e.searchAnswerMs, 0);
}

// Each row is one or two lines added to an otherwise valid device section, so a refusal can come
// only from those keys.
void TstSimRecordings::badRecordKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::newRow("no files") << "recordFiles=0";
    // 100 recordings of 900 s need 90000 s, more than the 86400 s of a day, although neither value
    // is out of range for the reason the other rows test.
    QTest::newRow("longer than a day") << "recordFiles=100\nrecordSeconds=900";
    QTest::newRow("negative days") << "recordDays=-1";
    QTest::newRow("unknown mark") << "recordMarks=R,X";
    QTest::newRow("negative search delay") << "searchAnswerMs=-1";
}

void TstSimRecordings::badRecordKeys()
{
    QFETCH(QString, keys);
    QTemporaryDir dir;
    const QString path = dir.filePath("fleet.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(("[D]\naddress=127.0.0.1\n" + keys + "\n").toUtf8());
    file.close();
    CSimFleet fleet;
    QVERIFY(!fleet.Load(path).isEmpty());
}

// Works on yesterday because past days are complete, while today is empty unless recordToday is
// set. Channels count from 0 in calls but from 1 in names, so channel 1 appears as ch02.
void TstSimRecordings::dayLayoutAndNames()
{
    const CSimRecordings catalogue(Config());
    const QDate yesterday = QDate::currentDate().addDays(-1);
    const QList<SSimRecording> day = catalogue.Day(1, yesterday);
    QCOMPARE(day.size(), 6);
    // Spread from midnight, a quarter of a day apart.
    QCOMPARE(day[0].start, QDateTime(yesterday, QTime(0, 0)));
    QCOMPARE(day[1].start, QDateTime(yesterday, QTime(4, 0)));
    QCOMPARE(day[1].End(), QDateTime(yesterday, QTime(4, 0, 3)));
    const QByteArray date = yesterday.toString("yyyyMMdd").toLatin1();
    QCOMPARE(day[0].name, "/ch02/" + date + "/000000-000003[R].h264");
    // The name carries date, start and end time, then one bracket pair per mark letter: MA becomes
    // [M][A], and an empty mark leaves no brackets at all.
    QCOMPARE(day[1].name, "/ch02/" + date + "/040000-040003[M][A].h264");
    QCOMPARE(day[2].name, "/ch02/" + date + "/080000-080003.h264");
    // A recording marked R and one without any mark both report type 3, while MA reports 2, so the
    // type alone does not tell the first two apart.
    QCOMPARE(day[0].Type(), 3);
    QCOMPARE(day[1].Type(), 2);
    QCOMPARE(day[2].Type(), 3);
    // Only past days, only the configured ones, only existing channels.
    QVERIFY(catalogue.Day(1, QDate::currentDate()).isEmpty());
    // With recordDays = 2 the catalogue reaches back to the day before yesterday and no further.
    QCOMPARE(catalogue.Day(0, yesterday.addDays(-1)).size(), 6);
    QVERIFY(catalogue.Day(0, yesterday.addDays(-2)).isEmpty());
    QVERIFY(catalogue.Day(2, yesterday).isEmpty());
    SSimRecording found;
    QVERIFY(catalogue.Find(day[1].name, found));
    QCOMPARE(found.start, day[1].start);
    QCOMPARE(found.channel, 1);
    // Find matches whole names from the catalogue. A well-formed name whose times are one second
    // off is refused just like a path that has nothing to do with recordings.
    QVERIFY(!catalogue.Find("/ch02/" + date + "/040001-040004.h264", found));
    QVERIFY(!catalogue.Find("../../etc/passwd", found));
}

void TstSimRecordings::searchOverlapsAndTypes()
{
    const CSimRecordings catalogue(Config());
    const QDate d = QDate::currentDate().addDays(-1);
    // Reduces each hit to its start time. "/ch01/" is 6 characters, the date 8 and the next slash
    // 1, so the six digits begin at index 15.
    auto names = [&](int type, const QDateTime& b, const QDateTime& e) {
        QList<QByteArray> out;
        for (const SSimRecording& r : catalogue.Search(0, type, b, e))
            out.append(r.name.mid(15, 6));
        return out;
    };
    // Touching ends do not overlap; one second inside does.
    QCOMPARE(names(0, QDateTime(d, QTime(0, 0, 3)), QDateTime(d, QTime(4, 0))), QList<QByteArray>());
    QCOMPARE(names(0, QDateTime(d, QTime(0, 0, 2)), QDateTime(d, QTime(4, 0, 1))),
             (QList<QByteArray>{"000000", "040000"}));
    // Across midnight from the day before, and a type filter ([M] is type 2).
    QCOMPARE(names(0, QDateTime(d.addDays(-1), QTime(20, 0)), QDateTime(d, QTime(0, 0, 1))),
             (QList<QByteArray>{"200000", "000000"}));
    // Only the MA recordings have type 2, and they are the second and fifth of the day: 04:00 and
    // 16:00. Type 0 in the other calls lets every type through.
    QCOMPARE(names(2, QDateTime(d, QTime(0, 0)), QDateTime(d.addDays(1), QTime(0, 0))),
             (QList<QByteArray>{"040000", "160000"}));
    QVERIFY(catalogue.Search(0, 0, QDateTime(d, QTime(5, 0)), QDateTime(d, QTime(4, 0))).isEmpty());
    // A begin late in a day still finds the recording it cuts into, and none before it.
    QCOMPARE(names(0, QDateTime(d, QTime(8, 0, 2)), QDateTime(d, QTime(16, 0, 1))),
             (QList<QByteArray>{"080000", "120000", "160000"}));
    QCOMPARE(names(0, QDateTime(d, QTime(8, 0, 3)), QDateTime(d, QTime(12, 0, 1))), QList<QByteArray>{"120000"});
    // A limit keeps the first ones in time order, across days and through a type filter.
    const QDateTime all(d.addDays(-1), QTime(0, 0)), later(d.addDays(1), QTime(0, 0));
    // Returns whole names, unlike the helper above, because this range covers two days and the
    // same start times occur in both.
    auto full = [&](int type, int limit) {
        QList<QByteArray> out;
        for (const SSimRecording& r : catalogue.Search(0, type, all, later, limit))
            out.append(r.name);
        return out;
    };
    QCOMPARE(full(0, 1000).size(), 12);
    // Each day holds six recordings, so a limit of 8 takes all of the first day and two of the
    // second.
    QCOMPARE(full(0, 8), full(0, 1000).mid(0, 8));
    // Two recordings a day have type 2, so the third hit lies in the second day. The limit has to
    // count matches, not recordings looked at.
    QCOMPARE(full(2, 3), full(2, 1000).mid(0, 3));
}

// A first search of today finds the recordings that have ended, none still to come.
void TstSimRecordings::todayUpToNow()
{
    SSimDeviceConfig c = Config();
    c.recordToday = true;
    c.recordFiles = 1440;  // one a minute, so some have always ended
    const CSimRecordings catalogue(c);
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // The catalogue reads the clock itself, so this list reflects a moment slightly later than the
    // one saved in now.
    const QList<SSimRecording> day = catalogue.Day(0, today);
    QVERIFY(!day.isEmpty());
    QCOMPARE(day.first().start, QDateTime(today, QTime(0, 0)));
    for (const SSimRecording& r : day)
        QVERIFY(r.End() <= QDateTime::currentDateTime());
    QVERIFY(day.last().End().secsTo(now) <= 60 + 3);
    const QList<SSimRecording> found =
        catalogue.Search(0, 0, QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0)));
    // At least as many, not equally many: the clock moves on between the two calls, and another
    // recording may have ended by the time of the search.
    QVERIFY(found.size() >= day.size());
    SSimRecording back;
    QVERIFY(catalogue.Find(day.first().name, back));
    QVERIFY(catalogue.Day(0, today.addDays(1)).isEmpty());
}

// Ties the two ways of getting media together: File gives one recording, Span gives whatever a
// time range covers, and both must yield the same frames byte for byte.
void TstSimRecordings::spanBytesAreTheFilesFrames()
{
    const CSimRecordings catalogue(Config());
    const QDate d = QDate::currentDate().addDays(-1);
    const QList<SSimRecording> day = catalogue.Day(0, d);
    const CSimMedia first = catalogue.File(day[0]);
    const CSimMedia second = catalogue.File(day[1]);
    QCOMPARE(first.FrameCount(), 3 * 25);
    // The size needs no walk over the frames, and must agree with one.
    qint64 walked = 0;
    for (int i = 0; i < first.FrameCount(); ++i)
        walked += first.Frame(i).size();
    QCOMPARE(first.Bytes(), walked);
    // A span over two whole recordings is their frames one after the other.
    const CSimMedia span = catalogue.Span(0, day[0].start, day[1].End());
    QCOMPARE(span.FrameCount(), first.FrameCount() + second.FrameCount());
    QCOMPARE(span.Bytes(), first.Bytes() + second.Bytes());
    // Hashing the frames of both files in turn gives the expected digest independently of Span, so
    // this also catches frames in the wrong order, which the count and size checks above would
    // miss.
    QCryptographicHash both(QCryptographicHash::Md5);
    for (int i = 0; i < first.FrameCount(); ++i)
        both.addData(first.Frame(i));
    for (int i = 0; i < second.FrameCount(); ++i)
        both.addData(second.Frame(i));
    QCOMPARE(span.Md5Hex(), both.result().toHex());
    // A span that starts one second in leaves out that second's frames.
    const CSimMedia cut = catalogue.Span(0, day[0].start.addSecs(1), day[0].End());
    // At 25 frames a second, the range from second 1 to second 3 holds 50 frames, and the first of
    // them is frame 25 of the whole recording.
    QCOMPARE(cut.FrameCount(), 2 * 25);
    QCOMPARE(cut.Frame(0), first.Frame(25));
    // The gap between two recordings gives empty media: neither the one ending at its begin nor
    // the one starting at its end adds a frame.
    QCOMPARE(catalogue.Span(0, day[0].End(), day[1].start).FrameCount(), 0);
}

// KeyAt turns a time in seconds into the index of the key frame at or before it. Key frames lie 25
// frames, one second, apart.
void TstSimRecordings::keyFrameAtTime()
{
    const CSimRecordings catalogue(Config());
    const QList<SSimRecording> day = catalogue.Day(0, QDate::currentDate().addDays(-1));
    const CSimMedia media = catalogue.File(day[0]);
    QCOMPARE(media.KeyAt(0), 0);
    QCOMPARE(media.KeyAt(1.0), 25);
    // 1.96 s is frame 49, the last one before the key frame at 50, so the answer must still be 25
    // and not round up.
    QCOMPARE(media.KeyAt(1.96), 25);
    QCOMPARE(media.KeyAt(2.5), 50);
    // The recording ends at 3.0 s. From there on the answer is the frame count, 75, one past the
    // last valid index; a negative time is held at 0.
    QCOMPARE(media.KeyAt(3.0), media.FrameCount());
    QCOMPARE(media.KeyAt(-4), 0);
}

void TstSimRecordings::controlCommands()
{
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices = {Config()};
    CDevSim sim;
    QCOMPARE(sim.Start(fleet, 0), QString());
    const QDate d = QDate::currentDate().addDays(-1);
    const QStringList catalogue = sim.Control("CATALOG rec 0 " + d.toString("yyyy-MM-dd"));
    // One line for each of the six recordings, then the closing OK.
    QCOMPARE(catalogue.size(), 7);
    QCOMPARE(catalogue.last(), QStringLiteral("OK"));
    const QStringList first = catalogue[0].split(' ');
    // The fields used here, split at blanks and counted from 0, are 1 start and 2 end in epoch
    // seconds, 3 size in bytes, 4 type and 5 name.
    QCOMPARE(first.value(1).toLongLong(), QDateTime(d, QTime(0, 0)).toSecsSinceEpoch());
    QCOMPARE(first.value(4), QStringLiteral("3"));
    const QStringList digest = sim.Control("DIGEST rec " + first.value(5));
    QCOMPARE(digest.value(0).split(' ').value(2), first.value(3));
    QCOMPARE(digest.value(0).split(' ').value(1).size(), 32);
    // The start and end of the first recording are passed back as the range, so the span is
    // exactly that file and its digest line must be identical.
    const QStringList span = sim.Control(QStringLiteral("SPANDIGEST rec 0 %1 %2").arg(first.value(1), first.value(2)));
    QCOMPARE(span.value(0), digest.value(0));

    QCOMPARE(sim.Control("RATE rec max").last(), QStringLiteral("OK"));
    QCOMPARE(sim.Control("RATE rec 2.5").last(), QStringLiteral("OK"));
    QCOMPARE(sim.Control("STALLREC rec 1 on").last(), QStringLiteral("OK"));
    QCOMPARE(sim.Control("STALLREC rec 1 on 500").last(), QStringLiteral("OK"));
    QCOMPARE(sim.Control("FAILSEARCH rec on -11001").last(), QStringLiteral("OK"));
    QCOMPARE(sim.Control("MALFORM rec stuckpage").last(), QStringLiteral("OK"));
    // Wrong values, missing arguments and unknown names all answer with a line starting "ERR
    // usage". A delay goes with "on" and not with "off", and the search failure code has to be
    // negative.
    for (const char* bad : {"RATE rec -1", "RATE rec", "STALLREC rec x on", "STALLREC rec 1 on -5", "STALLREC rec 1 off 5",
                            "FAILSEARCH rec on 5", "CATALOG rec 0 yesterday", "DIGEST rec /ch01/none.h264",
                            "SPANDIGEST rec 0 1"})
        QVERIFY2(sim.Control(bad).last().startsWith("ERR usage"), bad);
}

QTEST_GUILESS_MAIN(TstSimRecordings)
#include "tst_simrecordings.moc"
