// The library's callback into the facade: every pair fired from a thread of its own
// arrives as the facade's signal on the GUI thread, with its values.
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <thread>
#include <vector>

#include "calarmsoundplayer.h"
#include "cdevsim.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "corekit.h"
#include "ctoastentry.h"

using corekit::OperationRows;

namespace {

using Values = QList<qlonglong>;

// Fires one callback on a thread of its own, as the library does.
void Fire(int type, int code, const Values& v)
{
    // The callback takes six values, so a shorter list is padded with zeros: {7} goes out as 7, 0,
    // 0, 0, 0, 0.
    Values p = v;
    while (p.size() < 6)
        p << 0;
    // The lambda holds p by reference, which is sound because the join below keeps Fire from
    // returning first. The join also fixes the order of consecutive calls, and a buffer whose
    // address is passed in needs to live only until Fire returns.
    std::thread t([&] {
        CGlobalLogic::messageCallback(type, code, intptr_t(p[0]), intptr_t(p[1]), intptr_t(p[2]), intptr_t(p[3]),
                                      intptr_t(p[4]), intptr_t(p[5]), CGlobalLogic::current());
    });
    t.join();
}

// Remembers the thread and the order of each emission of the signals it watches.
class EmissionLog : public QObject
{
    Q_OBJECT
public:
    // Connects through meta-methods because the signal is known only as text at run time. A failed
    // check here marks the running test as failed but returns from watch alone; the test function
    // itself goes on.
    void watch(QObject* sender, const QByteArray& signature)
    {
        // An unknown signature gives index -1, so a misspelt signal fails here instead of looking
        // like one that was never emitted.
        const int index = sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature));
        QVERIFY2(index >= 0, signature.constData());
        const QMetaMethod signal = sender->metaObject()->method(index);
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("onEmission()"));
        // A direct connection runs onEmission in the emitting thread. A queued one would run it in
        // the thread of this object and hide an emission made on the wrong thread.
        connect(sender, signal, this, slot, Qt::DirectConnection);
    }
    // Both lists grow together, one entry per emission, so the same index in each refers to the
    // same signal. When several signals are watched, names holds their order across signals, which
    // separate spies could not show.
    QList<QByteArray> names;
    QList<QThread*> threads;

public slots:
    void onEmission()
    {
        // One slot serves all watched signals, so the name is looked up from the emitter's signal
        // index. Both sender() and senderSignalIndex() mean something only while the slot is being
        // run by a signal.
        const QMetaMethod m = sender()->metaObject()->method(senderSignalIndex());
        names << m.name();
        threads << QThread::currentThread();
    }
};

// Takes the place of the sound output and keeps the paths it is asked to play, so a test can
// compare the whole list, including an empty one when silence is expected.
class RecordingPlayer : public IAlarmSoundPlayer
{
public:
    void play(const QString& file) override { files << file; }
    QStringList files;
};

// Takes the place of the toast display and keeps the texts in order of arrival.
class RecordingToast : public IToastSink
{
public:
    void showMessage(const QString& text) override { texts << text; }
    QStringList texts;
};

// Turns one signal argument into text, so that a data row can list the expected arguments of
// differently typed signals in a single QStringList.
QString ArgumentText(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<bool>())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

QStringList ArgumentTexts(const QList<QVariant>& args)
{
    QStringList out;
    for (const QVariant& v : args)
        out << ArgumentText(v);
    return out;
}

}  // namespace

// The tests share one facade, one home folder and one connected device, and Qt Test runs the slots
// in the order they are declared. Rows of the operation log therefore pile up from test to test:
// most checks compare against a count taken beforehand, and a new test that writes log rows can
// upset the few that expect an absolute count.
class TestMessageCallback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void pairArrivesOnTheGuiThread_data();
    void pairArrivesOnTheGuiThread();
    void recordMarkFollowsBothRecordings_data();
    void recordMarkFollowsBothRecordings();
    void deviceRecordsAreReadForStatusAndInfo();
    void recordsArriveAsCopies();
    void texts();
    void downloadTextsAreCopiesOfTheirOwn();
    void pointersOfThePagesPassThrough();
    void outputModeComesBeforeTheSave();
    void tourModeOnlyWhileATourRuns();
    void capturesAndLibraryMessagesToast();
    void ignoredPairs_data();
    void ignoredPairs();
    void alarmsFollowTheirFilters_data();
    void alarmsFollowTheirFilters();
    void previewStatusWritesItsRecords();
    void playbackEndLogsItsOrigin();
    void operationRecordsOfTheLibrary();
    void rebootResultToast();

private:
    QTemporaryDir m_home;
    CDevSim m_sim;
    CGlobalLogic* m_logic = nullptr;
    // The id of the simulated device. Tests use it where the facade has to find a real device
    // record; those that check only how values are passed on use the made-up id 7.
    int m_device = 0;
    // The facade and the toast entry are handed the addresses of these two objects, so
    // cleanupTestCase takes the sink away and destroys the facade while both still exist.
    RecordingPlayer m_player;
    RecordingToast m_toast;
};

void TestMessageCallback::initTestCase()
{
    // The home folder is set before the first use of the facade's instance, so what the facade
    // sets up on creation already finds the temporary folder.
    QVERIFY(corekit::UseHome(m_home));
    m_logic = CGlobalLogic::instance();
    m_logic->setSoundPlayer(&m_player);
    CToastEntry::setSink(&m_toast);
    QVERIFY(corekit::LogIn(m_logic));
    // A connected device is quiet: nothing the library reports of it interferes.
    QVERIFY(corekit::StartSimulator(m_sim, 1));
    // The spy is attached before the device is added; a connection report that came quickly would
    // otherwise be missed and the wait below would time out.
    QSignalSpy status(m_logic, &CGlobalLogic::updateDeviceStatus);
    m_device = corekit::AddSimDevice(m_logic, m_sim, 0, "Door");
    QVERIFY(m_device > 0);
    QTRY_VERIFY_WITH_TIMEOUT(status.contains(QList<QVariant>{QVariant::fromValue(long(m_device)), 1}), 15000);
    // This folder is the prefix of the sound files that alarmsFollowTheirFilters expects, trailing
    // slash included.
    CGlobalData::instance()->setSoundPath(m_home.path() + "/sound/");
}

void TestMessageCallback::cleanupTestCase()
{
    // The order matters: first the sink goes, then the facade, and the simulator stops last, so
    // the facade is not left to report a lost device while it is being checked. After destroy()
    // there must be no current facade.
    CToastEntry::setSink(nullptr);
    CGlobalLogic::destroy();
    QVERIFY(!CGlobalLogic::current());
    m_sim.Stop();
}

// Runs before each test function and also before each data row, so a row sees only the sounds and
// toasts that arrive after it began.
void TestMessageCallback::init()
{
    m_player.files.clear();
    m_toast.texts.clear();
}

// One pair of type and code can raise several signals, so the same pair appears in several rows,
// each naming one signal and its complete arguments as text. Values are listed in the callback's
// order, which is often not the order of the signal's arguments.
void TestMessageCallback::pairArrivesOnTheGuiThread_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QStringList>("args");
    // Device and channel packed into one number, with the channel from bit 24 up and the device
    // below it: channel 3 and device 7 give 3 * 16777216 + 7 = 50331655.
    const qlonglong binding = (qlonglong(3) << 24) | 7;
    // A positive result is reduced to status 1 (here 5 becomes 1), while a negative one reaches
    // the pages unchanged, as the -3 of the next row shows.
    QTest::newRow("1,3 connected") << 1 << 3 << Values{7, 0, 5} << QByteArray("updateDeviceStatus(long,int)")
                                   << QStringList{"7", "1"};
    QTest::newRow("1,3 refused") << 1 << 3 << Values{7, 0, -3} << QByteArray("updateDeviceStatus(long,int)")
                                 << QStringList{"7", "-3"};
    QTest::newRow("1,4") << 1 << 4 << Values{7} << QByteArray("updateDeviceStatus(long,int)") << QStringList{"7", "0"};
    QTest::newRow("1,3 online follows") << 1 << 3 << Values{7, 0, 1} << QByteArray("deviceConnected(long)")
                                        << QStringList{"7"};
    QTest::newRow("1,4 offline follows") << 1 << 4 << Values{7} << QByteArray("deviceDisconected(long)")
                                         << QStringList{"7"};
    QTest::newRow("1,4 status last") << 1 << 4 << Values{7} << QByteArray("updateDeviceDisconnectStatus(long,int)")
                                     << QStringList{"7", "0"};
    QTest::newRow("1,7") << 1 << 7 << Values{7, 0, -4} << QByteArray("notifyRebootResult(long,int)")
                         << QStringList{"7", "-4"};
    QTest::newRow("1,11") << 1 << 11 << Values{7, 2, 1} << QByteArray("emitLoginfoDeviceBtnState(long,int,int)")
                          << QStringList{"7", "2", "1"};
    // The last argument is a state and not the stream or the window: 0 for a start that worked, -1
    // when the sixth value is negative, and 2 for the (2, 1) stop, whose third value 12 does not
    // appear in the signal.
    QTest::newRow("2,0 main") << 2 << 0 << Values{7, 3, 0, 0, 0, 0}
                              << QByteArray("updateRealPlayStatus(long,int,int)") << QStringList{"7", "3", "0"};
    QTest::newRow("2,0 failed") << 2 << 0 << Values{7, 3, 1, 0, 0, -2}
                                << QByteArray("updateRealPlayStatus(long,int,int)") << QStringList{"7", "3", "-1"};
    QTest::newRow("2,1") << 2 << 1 << Values{7, 3, 12} << QByteArray("updateRealPlayStatus(long,int,int)")
                         << QStringList{"7", "3", "2"};
    QTest::newRow("2,3") << 2 << 3 << Values{7, 3, 12, 0, 0, 1}
                         << QByteArray("closeVideoByDeviceDisConnect(long,int,int,int)")
                         << QStringList{"7", "3", "12", "1"};
    // The window comes first here, followed by device and channel in the packed form, unlike the
    // fish-eye signal of the same pair, which carries them separately.
    QTest::newRow("3,0") << 3 << 0 << Values{7, 3, 12} << QByteArray("showVideoRsp(int,long)")
                         << QStringList{"12", QString::number(binding)};
    QTest::newRow("3,0 fish-eye") << 3 << 0 << Values{7, 3, 12} << QByteArray("showFishEyeEnable(int,long,int)")
                                  << QStringList{"12", "7", "3"};
    QTest::newRow("3,1") << 3 << 1 << Values{7, 3, 12} << QByteArray("closeVideoRsp(int)") << QStringList{"12"};
    QTest::newRow("3,1 fish-eye") << 3 << 1 << Values{7, 3, 12} << QByteArray("showFishEyeEnable(int,long,int)")
                                  << QStringList{"12", "7", "3"};
    QTest::newRow("3,3 on") << 3 << 3 << Values{7, 3, 12, 1} << QByteArray("updateRecordStatus(long,int,int,bool)")
                            << QStringList{"7", "3", "12", "true"};
    QTest::newRow("3,3 off") << 3 << 3 << Values{7, 3, 12, 0} << QByteArray("updateRecordStatus(long,int,int,bool)")
                             << QStringList{"7", "3", "12", "false"};
    // For (3, 4) the fourth value works the other way round from (3, 3): a zero leaves the mark
    // on, where a zero with (3, 3) turns it off.
    QTest::newRow("3,4 on") << 3 << 4 << Values{7, 3, 12, 0} << QByteArray("updateRecordStatus(long,int,int,bool)")
                            << QStringList{"7", "3", "12", "true"};
    QTest::newRow("3,7") << 3 << 7 << Values{7, 3, 12} << QByteArray("resolutionChanged(int,int,int)")
                         << QStringList{"7", "3", "12"};
    QTest::newRow("3,8") << 3 << 8 << Values{7, 3, 256} << QByteArray("openPlaybackRsp(int,long)")
                         << QStringList{"256", QString::number(binding)};
    QTest::newRow("3,9") << 3 << 9 << Values{7, 3, 256} << QByteArray("closePlayBackRsp(int)") << QStringList{"256"};
    // The third value becomes the leading bool and the fifth the window. The next row sends the
    // same pair with a third value of 0 and expects the pause style to be reported as true.
    QTest::newRow("3,15 stopped") << 3 << 15 << Values{7, 3, 1, 0, 257, 1}
                                  << QByteArray("playbackStoped(bool,long,int,int)")
                                  << QStringList{"true", "7", "3", "257"};
    QTest::newRow("3,15 pause style") << 3 << 15 << Values{7, 3, 0, 0, 257, 1}
                                      << QByteArray("emitChangedPausedStyle(bool)") << QStringList{"true"};
    // This pair raises the fast and the slow signal together with the same speed. Tests further
    // down use it as an end marker and rely on that.
    QTest::newRow("3,16 fast") << 3 << 16 << Values{7, 3, 4} << QByteArray("playbackFastedSpeed(int)")
                               << QStringList{"4"};
    QTest::newRow("3,16 slow") << 3 << 16 << Values{7, 3, 4} << QByteArray("playbackSlowedSpeed(int)")
                               << QStringList{"4"};
    QTest::newRow("4,1") << 4 << 1 << Values{7, 3, 12, -40} << QByteArray("deviceConfigSaved(long,int,int,int)")
                         << QStringList{"7", "3", "12", "-40"};
    // The sixth value moves forward to become the bool, so {7, 2, 1, 0, 0, 1} arrives as 7, true,
    // 2, 1.
    QTest::newRow("4,5 on") << 4 << 5 << Values{7, 2, 1, 0, 0, 1}
                            << QByteArray("updateFishEyeEnable(long,bool,int,int)")
                            << QStringList{"7", "true", "2", "1"};
    QTest::newRow("4,5 off") << 4 << 5 << Values{7, 2, 1, 0, 0, 0}
                             << QByteArray("updateFishEyeEnable(long,bool,int,int)")
                             << QStringList{"7", "false", "2", "1"};
    // The second value selects the signal: 0 reports a single upgrade, 2 a batch one. The sixth
    // value moves to second place, so {7, 0, 55, 3, -11, 900} arrives as 7, 900, 0, 55, 3, -11.
    QTest::newRow("4,6 single") << 4 << 6 << Values{7, 0, 55, 3, -11, 900}
                                << QByteArray("updateDeviceUpgradeProgress(long,long,int,int,int,int)")
                                << QStringList{"7", "900", "0", "55", "3", "-11"};
    QTest::newRow("4,6 batch") << 4 << 6 << Values{7, 2, 100, 1, 0, 901}
                               << QByteArray("updateDeviceBatchUpgradeProgress(long,long,int,int,int,int)")
                               << QStringList{"7", "901", "2", "100", "1", "0"};
}

// Runs one row: spy and log are attached first, the pair is fired from its own thread, and the
// wait then runs the event loop that delivers the signal on this thread.
void TestMessageCallback::pairArrivesOnTheGuiThread()
{
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(Values, values);
    QFETCH(QByteArray, signal);
    QFETCH(QStringList, args);
    // The leading "2" is the code that Qt's SIGNAL() macro puts before a signature. The macro
    // needs a literal, so the string is built by hand for a signature that comes from the data
    // row.
    QSignalSpy spy(m_logic, QByteArray("2" + QMetaObject::normalizedSignature(signal)).constData());
    QVERIFY(spy.isValid());
    EmissionLog log;
    log.watch(m_logic, signal);
    Fire(type, code, values);
    // Counts the emissions whose arguments match the row exactly. The same signal with other
    // arguments, such as a report about another device, does not disturb the result.
    auto matching = [&] {
        int n = 0;
        for (const QList<QVariant>& emission : spy)
            n += ArgumentTexts(emission) == args ? 1 : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(matching() > 0, 5000);
    // The wait ends at the first match; this second check makes sure the pair did not deliver the
    // same signal twice.
    QCOMPARE(matching(), 1);
    // The threads come from the direct connection, so they show where the facade emitted,
    // including emissions whose arguments did not match.
    for (QThread* t : log.threads)
        QCOMPARE(t, qApp->thread());
}

// Both rows start and end with no recording on window 13, so they do not depend on each other.
// Only the order in which the two recordings end differs.
void TestMessageCallback::recordMarkFollowsBothRecordings_data()
{
    QTest::addColumn<QStringList>("steps");  // of window 13, as the library tells them
    QTest::addColumn<QStringList>("marks");  // the mark after each
    QTest::newRow("by hand ends first") << QStringList{"by hand starts", "plan starts", "by hand ends", "plan ends"}
                                        << QStringList{"true", "true", "true", "false"};
    QTest::newRow("plan ends first") << QStringList{"by hand starts", "plan starts", "plan ends", "by hand ends"}
                                     << QStringList{"true", "true", "true", "false"};
}

// The mark has to stay on while either recording runs. In the first row the recording by hand ends
// while the plan's still runs, so the third mark is true, and the last end turns it false. A
// facade that simply switched the mark off at each end would fail at the third step.
void TestMessageCallback::recordMarkFollowsBothRecordings()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, marks);
    QSignalSpy spy(m_logic, &CGlobalLogic::updateRecordStatus);
    QStringList seen;
    for (const QString& step : steps) {
        // (3, 3) started or (3, 4) ended, value 4 set; value 5 set for the recording by hand.
        Fire(3, step.endsWith("starts") ? 3 : 4, {7, 3, 13, 1, step.startsWith("by hand") ? 1 : 0});
        // Waiting for exactly one more emission after each step pairs every mark with its step;
        // firing all steps at once would not show which step produced which mark.
        QTRY_COMPARE(spy.size(), seen.size() + 1);
        QCOMPARE(spy.last().at(2).toInt(), 13);
        seen << ArgumentText(spy.last().at(3));
    }
    QCOMPARE(seen, marks);
}

// Here the facade has to fetch the device's record itself, because the callback brings just the
// id. The name proves that the record is the one stored when the device was added.
void TestMessageCallback::deviceRecordsAreReadForStatusAndInfo()
{
    QSignalSpy info(m_logic, &CGlobalLogic::updateDeviceInfo);
    EmissionLog log;
    log.watch(m_logic, "updateDeviceStatus(long,int)");
    log.watch(m_logic, "updateDeviceInfo(Kalvo_DeviceInfo)");
    Fire(1, 1, {m_device});
    QVERIFY(info.wait(5000));
    QCOMPARE(QByteArray(info.first().first().value<Kalvo_DeviceInfo>().Name), QByteArray("Door"));
    Fire(1, 3, {m_device, 0, -7});
    QTRY_COMPARE(info.size(), 2);
    // The first entry belongs to (1, 1). The other two belong to (1, 3), which tells the status
    // before it sends the refreshed record.
    QCOMPARE(log.names, (QList<QByteArray>{"updateDeviceInfo", "updateDeviceStatus", "updateDeviceInfo"}));
    // A device the library does not know gives no record.
    Fire(1, 1, {m_device + 1000});
    // This pair gives a status and no record, so it serves as the end marker: once its entry is
    // the fourth in the log, the unknown device's call has been handled, and the count of records
    // must still be 2.
    Fire(1, 4, {m_device});
    QTRY_COMPARE(log.names.size(), 4);
    QCOMPARE(info.size(), 2);
}

// Checks that records are copied while the callback runs. The event loop does not run between the
// calls and the overwriting, so a facade that kept only the addresses would deliver bytes of 0xAB.
void TestMessageCallback::recordsArriveAsCopies()
{
    QSignalSpy logs(m_logic, &CGlobalLogic::deviceLogInfoSearch);
    QSignalSpy records(m_logic, &CGlobalLogic::recordSearched);
    {
        Kalvo_LogInfo entry;
        // Clearing the whole record first gives the texts copied in below defined bytes after
        // their end and sets the fields that are not filled in to zero.
        std::memset(&entry, 0, sizeof entry);
        entry.SubLogType = 4;
        std::strcpy(entry.Info, "disk replaced");
        Kalvo_RecordInfo found;
        std::memset(&found, 0, sizeof found);
        std::strcpy(found.FileName, "ch03_0815.h264");
        found.StartTime = 1700000000;
        Fire(1, 10, {7, 0, 2, qlonglong(intptr_t(&entry))});
        Fire(1, 12, {7, 3, 0, qlonglong(intptr_t(&found))});
        // The library's memory is gone once the callbacks returned.
        std::memset(&entry, 0xAB, sizeof entry);
        std::memset(&found, 0xAB, sizeof found);
    }
    // A search that ends without a record sends a null pointer and a negative result. The pages
    // still get a signal, with an empty record and the -1 as its last checked argument.
    Fire(1, 12, {7, 3, -1, 0});
    // The calls are handled in the order they were fired, so once the second search signal is here
    // the log entry fired before it has arrived too, and its count can be checked without waiting.
    QTRY_COMPARE(records.size(), 2);
    QCOMPARE(logs.size(), 1);
    QCOMPARE(QByteArray(logs.first().at(0).value<Kalvo_LogInfo>().Info), QByteArray("disk replaced"));
    QCOMPARE(logs.first().at(1).toInt(), 2);
    const Kalvo_RecordInfo r = records.first().at(2).value<Kalvo_RecordInfo>();
    QCOMPARE(QByteArray(r.FileName), QByteArray("ch03_0815.h264"));
    QCOMPARE(r.StartTime, int64_t(1700000000));
    const Kalvo_RecordInfo end = records.at(1).at(2).value<Kalvo_RecordInfo>();
    QCOMPARE(QByteArray(end.FileName), QByteArray());
    QCOMPARE(records.at(1).at(3).toInt(), -1);
}

// Covers texts that the signals carry as QString. The umlauts show that the bytes are read as
// UTF-8, and overwriting the buffers before the event loop runs shows that the text was taken
// during the callback.
void TestMessageCallback::texts()
{
    QSignalSpy picture(m_logic, &CGlobalLogic::capturePicture);
    QSignalSpy configPicture(m_logic, &CGlobalLogic::capturePictureByDeviceConfig);
    QSignalSpy byTime(m_logic, &CGlobalLogic::downloadByTimePosChanged);
    QSignalSpy byTimeState(m_logic, &CGlobalLogic::downloadByTimeState);
    {
        QByteArray path = QStringLiteral("/captures/Tür_1/x.bmp").toUtf8();
        QByteArray file = QStringLiteral("/down/Straße.h264").toUtf8();
        QByteArray name = QStringLiteral("Einfahrt Süd").toUtf8();
        // The same pair leads to two signals: with a third value of 4 the picture goes to
        // capturePicture, with -1 to capturePictureByDeviceConfig.
        Fire(3, 2, {7, 0, 4, qlonglong(intptr_t(path.data()))});
        Fire(3, 2, {7, 0, -1, qlonglong(intptr_t(path.data()))});
        // The callback brings the name before the file, the signal the file before the name; the
        // sixth value, 33, ends up last.
        Fire(3, 11, {7, 1, 500, qlonglong(intptr_t(name.data())), qlonglong(intptr_t(file.data())), 33});
        Fire(3, 13, {7, 1, 1, qlonglong(intptr_t(name.data()))});
        // fill() keeps the length and writes over the bytes in place, so an address kept by the
        // facade would now show a row of '#'.
        path.fill('#');
        file.fill('#');
        name.fill('#');
    }
    QTRY_COMPARE(byTimeState.size(), 1);
    QCOMPARE(ArgumentTexts(picture.first()), (QStringList{"7", "0", "4", QStringLiteral("/captures/Tür_1/x.bmp")}));
    QCOMPARE(ArgumentTexts(configPicture.first()),
             (QStringList{"7", "0", "-1", QStringLiteral("/captures/Tür_1/x.bmp")}));
    QCOMPARE(ArgumentTexts(byTime.first()), (QStringList{"7", "1", "500", QStringLiteral("/down/Straße.h264"),
                                                         QStringLiteral("Einfahrt Süd"), "33"}));
    QCOMPARE(ArgumentTexts(byTimeState.first()), (QStringList{"7", "1", QStringLiteral("Einfahrt Süd"), "1"}));
}

void TestMessageCallback::downloadTextsAreCopiesOfTheirOwn()
{
    // Receivers read the texts while the signal runs: each report keeps its own.
    QList<QByteArray> seen;
    // These signals carry plain char pointers, and a spy would store just the addresses. The
    // lambdas below therefore copy the text while the signal is running.
    QList<QByteArray> states;
    auto c1 = connect(m_logic, &CGlobalLogic::updateDownloadFilesPos, this,
                      [&](long, int, int pos, char* file, char* name, long) {
                          seen << QByteArray::number(pos) + ":" + file + ":" + name;
                      });
    auto c2 = connect(m_logic, &CGlobalLogic::updateDownloadFileState, this,
                      [&](long, int, const char* name, int state) { states << QByteArray(name) + ":" + QByteArray::number(state); });
    {
        // The expected result is the first 255 characters, so a longer path arrives shortened and
        // not as a refusal.
        QByteArray file(300, 'f');  // longer than 255: cut
        QByteArray name("first");
        Fire(3, 10, {7, 0, 10, qlonglong(intptr_t(file.data())), qlonglong(intptr_t(name.data())), 5});
        file = "second.h264";
        name = "second";
        // Fired before the first report has been delivered. If both reports shared one buffer, the
        // first would arrive with the second one's texts.
        Fire(3, 10, {7, 0, 20, qlonglong(intptr_t(file.data())), qlonglong(intptr_t(name.data())), 5});
        Fire(3, 12, {7, 0, 2, qlonglong(intptr_t(name.data()))});
        file.fill('#');
        name.fill('#');
    }
    QTRY_COMPARE(states.size(), 1);
    // The lambdas refer to local lists, while the test object they are tied to lives on, so the
    // connections have to end before this function returns.
    disconnect(c1);
    disconnect(c2);
    QCOMPARE(seen, (QList<QByteArray>{"10:" + QByteArray(255, 'f') + ":first", "20:second.h264:second"}));
    QCOMPARE(states, QList<QByteArray>{"second:2"});
}

// Two kinds of pointer are told apart: the configuration and the channel names arrive with the
// address the library was given, whereas the two rate lists arrive at a new address with the same
// content.
void TestMessageCallback::pointersOfThePagesPassThrough()
{
    char config[64] = "cfg";
    char names[4096] = "Gate";
    // The bit-rate lists are the library's only during the callback: the pages get copies.
    int32_t rate[32] = {256, 512, 0};
    int32_t bitrate[32] = {1024, 0};
    QSignalSpy updated(m_logic, &CGlobalLogic::deviceConfigUpdated);
    QSignalSpy channelNames(m_logic, &CGlobalLogic::updateChannelNames);
    QSignalSpy qualified(m_logic, &CGlobalLogic::getQualifiedRate);
    QSignalSpy encode(m_logic, &CGlobalLogic::deviceConfigGetEncodeBitRateValue);
    QList<int32_t> firstRates;
    // The list comes as char*, so its first number is read with memcpy from the leading four
    // bytes. This happens while the signal runs and does not assume that the copy lives any
    // longer.
    auto first = [&](const char* list) {
        int32_t v = 0;
        std::memcpy(&v, list, 4);
        firstRates << v;
    };
    const auto c1 = connect(m_logic, &CGlobalLogic::getQualifiedRate, this,
                            [&](long, int, int, char* list) { first(list); });
    const auto c2 = connect(m_logic, &CGlobalLogic::deviceConfigGetEncodeBitRateValue, this,
                            [&](long, int, int, char* list, int) { first(list); });
    Fire(4, 0, {7, 1, 12, qlonglong(intptr_t(config)), 64, 1});
    Fire(4, 4, {7, 0, 1, qlonglong(intptr_t(names))});
    Fire(4, 2, {7, 1, 0, qlonglong(intptr_t(rate)), 0, 1});
    Fire(4, 3, {7, 1, 50, qlonglong(intptr_t(bitrate)), 0, 1});
    // Changes the originals before the event loop delivers the signals. The values 256 and 1024
    // expected below can then come only from copies made during the callbacks.
    rate[0] = bitrate[0] = -1;
    QTRY_COMPARE(encode.size(), 1);
    QCOMPARE(updated.first().at(3).value<const char*>(), static_cast<const char*>(config));
    QCOMPARE((QList<int>{updated.first().at(2).toInt(), updated.first().at(4).toInt(), updated.first().at(5).toInt()}),
             (QList<int>{12, 64, 1}));
    QCOMPARE(channelNames.first().at(1).value<char*>(), static_cast<char*>(names));
    QCOMPARE(channelNames.first().at(2).toInt(), 1);
    QVERIFY(qualified.first().at(3).value<char*>() != reinterpret_cast<char*>(rate));
    QVERIFY(encode.first().at(3).value<char*>() != reinterpret_cast<char*>(bitrate));
    disconnect(c1);
    disconnect(c2);
    QCOMPARE(firstRates, (QList<int32_t>{256, 1024}));
    QCOMPARE(encode.first().at(4).toInt(), 1);
}

// The third value decides: 40 raises outputModeConfigChanged and then deviceConfigSaved, 41 raises
// just the latter, which makes three emissions for two calls. One log watches both signals because
// their order relative to each other is the point.
void TestMessageCallback::outputModeComesBeforeTheSave()
{
    EmissionLog log;
    log.watch(m_logic, "outputModeConfigChanged(long,int)");
    log.watch(m_logic, "deviceConfigSaved(long,int,int,int)");
    Fire(4, 1, {7, 0, 40, 1});
    Fire(4, 1, {7, 0, 41, 1});
    QTRY_COMPARE(log.names.size(), 3);
    QCOMPARE(log.names, (QList<QByteArray>{"outputModeConfigChanged", "deviceConfigSaved", "deviceConfigSaved"}));
}

void TestMessageCallback::tourModeOnlyWhileATourRuns()
{
    QSignalSpy mode(m_logic, &CGlobalLogic::tourChangeWindowMode);
    QSignalSpy fast(m_logic, &CGlobalLogic::playbackFastedSpeed);
    // No tour page is set at this point, so this change of window mode has to be dropped.
    Fire(3, 17, {0, 0, 9});
    Fire(3, 16, {0, 0, 1});  // a marker: everything fired before it has arrived
    QVERIFY(fast.wait(5000));
    QCOMPARE(mode.size(), 0);
    QObject page;
    // The facade needs no more than a page that is set; a plain QObject is enough. It is a local
    // object, so the pointer is cleared again at the end of the test.
    m_logic->m_tourPage = &page;
    Fire(3, 17, {0, 0, 16});
    QVERIFY(mode.wait(5000));
    QCOMPARE(mode.first().first().toInt(), 16);
    m_logic->m_tourPage = nullptr;
}

// Four calls, two toasts: a capture without a path gives the fixed failure text and no picture
// signal, a library message gives its own text, and neither an empty text nor a null pointer with
// a length of 5 shows anything.
void TestMessageCallback::capturesAndLibraryMessagesToast()
{
    QSignalSpy picture(m_logic, &CGlobalLogic::capturePicture);
    Fire(3, 2, {7, 0, 4, 0});
    QByteArray text = QStringLiteral("Datenbank „users.db“ lässt sich nicht öffnen").toUtf8();
    // The third value is the length in bytes, not in characters; with umlauts and typographic
    // quotes in UTF-8 it is larger than the number of letters.
    Fire(7, 0, {0, 0, text.size(), qlonglong(intptr_t(text.data()))});
    QByteArray empty("");
    Fire(7, 0, {0, 0, 0, qlonglong(intptr_t(empty.data()))});
    Fire(7, 0, {0, 0, 5, 0});
    QTRY_COMPARE(m_toast.texts.size(), 2);
    QCOMPARE(m_toast.texts, (QStringList{"Capture Failed!", QString::fromUtf8(text)}));
    QCOMPARE(picture.size(), 0);
}

// The rows hold types with no handling at all, a negative one among them, as well as unused codes
// of types that are otherwise handled.
void TestMessageCallback::ignoredPairs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::newRow("5,0") << 5 << 0;
    QTest::newRow("6,1") << 6 << 1;
    QTest::newRow("9,0") << 9 << 0;
    QTest::newRow("-1,0") << -1 << 0;
    QTest::newRow("1,2") << 1 << 2;
    QTest::newRow("2,2") << 2 << 2;
    QTest::newRow("3,5") << 3 << 5;
    QTest::newRow("3,24") << 3 << 24;
    QTest::newRow("4,7") << 4 << 7;
    QTest::newRow("7,1") << 7 << 1;
}

void TestMessageCallback::ignoredPairs()
{
    QFETCH(int, type);
    QFETCH(int, code);
    EmissionLog log;
    // Starts after the methods of QObject itself, so its own signals are left out, and watches
    // each signal the facade declares. A signal added to the facade later is covered without
    // changing this test.
    for (int i = QObject::staticMetaObject.methodCount(); i < m_logic->metaObject()->methodCount(); ++i) {
        const QMetaMethod m = m_logic->metaObject()->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            log.watch(m_logic, m.methodSignature());
    }
    QSignalSpy marker(m_logic, &CGlobalLogic::playbackFastedSpeed);
    Fire(type, code, {7, 1, 2, 0, 0, 0});
    Fire(3, 16, {0, 0, 1});
    QVERIFY(marker.wait(5000));
    // The marker pair raises exactly these two signals, so a log with nothing else in it means
    // that the pair under test raised none.
    QCOMPARE(log.names, (QList<QByteArray>{"playbackFastedSpeed", "playbackSlowedSpeed"}));
    QVERIFY(m_toast.texts.isEmpty());
}

// A taken alarm reaches the pages. Whether it is also heard depends on the sound switch, and
// whether it is logged depends on the kind: motion is taken but leaves no log row. Kinds 3 and 5
// are not taken even with the filters on.
void TestMessageCallback::alarmsFollowTheirFilters_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("filterOn");
    QTest::addColumn<bool>("soundOn");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("sound");
    QTest::addColumn<bool>("logged");
    QTest::newRow("motion off") << 2 << false << true << false << "" << false;
    QTest::newRow("motion on, sound") << 2 << true << true << true << "motion.wav" << false;
    QTest::newRow("motion on, silent") << 2 << true << false << true << "" << false;
    QTest::newRow("video loss") << 0 << true << true << true << "lost.wav" << true;
    QTest::newRow("video loss off") << 0 << false << true << false << "" << false;
    QTest::newRow("input") << 1 << true << true << true << "outAlarm.wav" << true;
    QTest::newRow("masking") << 4 << true << true << true << "cover.wav" << true;
    QTest::newRow("masking, silent") << 4 << true << false << true << "" << true;
    QTest::newRow("analysis") << 3 << true << true << false << "" << false;
    QTest::newRow("disk full") << 5 << true << true << false << "" << false;
}

void TestMessageCallback::alarmsFollowTheirFilters()
{
    QFETCH(int, kind);
    QFETCH(bool, filterOn);
    QFETCH(bool, soundOn);
    QFETCH(bool, taken);
    QFETCH(QString, sound);
    QFETCH(bool, logged);
    // All four filters and all four sound switches are set alike, so a row needs no knowledge of
    // which switch belongs to its kind, and nothing is left over from the row before.
    AppSettings::setMotionDetectAlarm(filterOn);
    AppSettings::setVideoLossAlarm(filterOn);
    AppSettings::setIOAlarm(filterOn);
    AppSettings::setBlindDetectAlarm(filterOn);
    AppSettings::setSoundMD(soundOn);
    AppSettings::setSoundVL(soundOn);
    AppSettings::setSoundIOAlarm(soundOn);
    AppSettings::setSoundBD(soundOn);
    const int rowsBefore = corekit::LogRows("alarmLogInfo").size();

    QSignalSpy alarm(m_logic, &CGlobalLogic::alarmInfo);
    QSignalSpy marker(m_logic, &CGlobalLogic::playbackFastedSpeed);
    // Built as local time and sent as seconds since the epoch. The record must split it back into
    // the same local date and time, so the check holds in whatever time zone the test runs.
    const QDateTime when(QDate(2024, 5, 17), QTime(13, 45, 12));
    Fire(8, kind, {7, 3, when.toSecsSinceEpoch(), 1});
    Fire(3, 16, {0, 0, 1});
    // The marker was fired after the alarm, so by now the alarm has been either taken or dropped,
    // and a count of 0 is a real result and not just an early look.
    QVERIFY(marker.wait(5000));
    QCOMPARE(alarm.size(), taken ? 1 : 0);
    if (taken) {
        const Kalvo_LogInfo r = alarm.first().first().value<Kalvo_LogInfo>();
        // The facade builds this record from four values: the kind becomes SubLogType, LogType is
        // 1, ID is -1, and device, channel and status are passed on.
        QCOMPARE((QList<int>{r.LogType, r.SubLogType, r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second, r.DeviceID,
                             r.ChannelID, r.ID, r.Status}),
                 (QList<int>{1, kind, 2024, 5, 17, 13, 45, 12, 7, 3, -1, 1}));
    }
    QCOMPARE(m_player.files, sound.isEmpty() ? QStringList{} : QStringList{m_home.path() + "/sound/" + sound});
    // The row is written some time after the signal, hence the wait; the signal and the sound
    // above can be compared directly.
    if (logged)
        QTRY_COMPARE(corekit::LogRows("alarmLogInfo").size(), rowsBefore + 1);
    // Give a row that should not come the time to arrive, behind one that must.
    m_logic->logOperation(-1, -1, 19, 0);
    QTRY_COMPARE(OperationRows(19).size() > 0, true);
    QCOMPARE(corekit::LogRows("alarmLogInfo").size(), rowsBefore + (logged ? 1 : 0));
}

// Earlier tests fire the same pairs, so the rows are counted first and compared as differences. Of
// the two starts one fails, and it must add neither a signal nor a row.
void TestMessageCallback::previewStatusWritesItsRecords()
{
    const int started = OperationRows(3).size();
    const int stopped = OperationRows(4).size();
    QSignalSpy playing(m_logic, &CGlobalLogic::realPlayStarted);
    QSignalSpy stops(m_logic, &CGlobalLogic::realPlayStoped);
    Fire(2, 0, {m_device, 2, 1, 0, 0, 0});
    Fire(2, 0, {m_device, 2, 0, 0, 0, -3});  // a failed start
    Fire(2, 1, {m_device, 2, 5});
    // The stop is fired last, so its signal shows that both starts have been handled before their
    // count is checked.
    QVERIFY(stops.wait(5000));
    QCOMPARE(playing.size(), 1);
    QCOMPARE(ArgumentTexts(playing.first()), (QStringList{QString::number(m_device), "2", "1"}));
    QTRY_COMPARE(OperationRows(4).size(), stopped + 1);
    QCOMPARE(OperationRows(3).size(), started + 1);
    const corekit::LogRow r = OperationRows(3).last();
    QCOMPARE((QList<int>{r.device, r.channel}), (QList<int>{m_device, 2}));
    // The text follows from the third value of the start, which is 1 here. The stop's row carries
    // no text.
    QCOMPARE(r.info, QStringLiteral("Stream Type:Sub Stream"));
    QCOMPARE(OperationRows(4).last().info, QString());
}

// Follows playbackLogState through two playbacks: a start sets it to 2 for a local one or 1 for
// the device's, and the end writes the matching text and puts it back to 0, which is what keeps a
// second end from being logged.
void TestMessageCallback::playbackEndLogsItsOrigin()
{
    const int stops = OperationRows(8).size();
    QSignalSpy position(m_logic, &CGlobalLogic::playbackTimePos);
    // A local playback (origin 0) starts, then ends.
    Fire(3, 15, {m_device, 1, 0, 0, 256, 0});
    QTRY_COMPARE(m_logic->playbackLogState(), 2);
    // A position of -1 means the end of the playback. The pages still receive it as an ordinary
    // position signal, and the log row is written in addition.
    CGlobalLogic::playbackPosCallback(256, -1, 1700000000, 0, m_logic);
    QVERIFY(position.wait(5000));
    QCOMPARE(ArgumentTexts(position.first()), (QStringList{"256", "-1", "1700000000"}));
    QCOMPARE(m_logic->playbackLogState(), 0);
    QTRY_COMPARE(OperationRows(8).size(), stops + 1);
    QCOMPARE(OperationRows(8).last().info, QStringLiteral("Local Playback"));
    // The next playback is the device's.
    Fire(3, 14, {m_device, 1, 0, 0, 0, 1});
    QTRY_COMPARE(m_logic->playbackLogState(), 1);
    // A normal position such as 500 must leave the state alone; only the -1 that follows writes
    // the row. Together with the first playback that makes three positions and two rows.
    CGlobalLogic::playbackPosCallback(256, 500, 1700000001, 0, m_logic);
    CGlobalLogic::playbackPosCallback(256, -1, 1700000002, 0, m_logic);
    QTRY_COMPARE(position.size(), 3);
    QTRY_COMPARE(OperationRows(8).size(), stops + 2);
    QCOMPARE(OperationRows(8).last().info, QStringLiteral("Device Playback"));
    QCOMPARE(m_logic->playbackLogState(), 0);
    // An end with nothing to log writes nothing.
    CGlobalLogic::playbackPosCallback(256, -1, 1700000003, 0, m_logic);
    QTRY_COMPARE(position.size(), 4);
    // An unrelated row of type 20, requested after the end, shows that the log has caught up, so
    // the unchanged count of stops can be trusted.
    m_logic->logOperation(-1, -1, 20, 0);
    QTRY_VERIFY(OperationRows(20).size() > 0);
    QCOMPARE(OperationRows(8).size(), stops + 2);
}

void TestMessageCallback::operationRecordsOfTheLibrary()
{
    // Maps a code and its third value to the type of the log row. Code 19 splits in two: a third
    // value of 1 gives type 10, and 0 gives type 11. The fourth value, 77, is not expected
    // anywhere in the row.
    const struct { int code; qlonglong p3; int subType; } rows[] = {
        {18, 0, 14}, {19, 1, 10}, {19, 0, 11}, {20, 64, 15},
    };
    for (const auto& row : rows) {
        const int before = OperationRows(row.subType).size();
        Fire(3, row.code, {m_device, 2, row.p3, 77});
        QTRY_COMPARE(OperationRows(row.subType).size(), before + 1);
        const corekit::LogRow r = OperationRows(row.subType).last();
        QCOMPARE((QList<int>{r.device, r.channel}), (QList<int>{m_device, 2}));
        QCOMPARE(r.info, QString());
    }
    // Only type 5 is compared with an earlier count. The checks for types 6, 12, 13 and 17 expect
    // exactly one row, so no test that runs before this one may write those types.
    const int starts = OperationRows(5).size();
    Fire(1, 13, {m_device, 3, 9});
    Fire(1, 14, {m_device, 3, 9});
    Fire(1, 5, {m_device});
    Fire(1, 6, {m_device});
    QTRY_COMPARE(OperationRows(13).size(), 1);
    QCOMPARE(OperationRows(5).size(), starts + 1);
    QCOMPARE(OperationRows(6).size(), 1);
    QCOMPARE(OperationRows(12).size(), 1);
    // The call behind this row names just the device; the zero that Fire adds for the second value
    // is logged as the channel.
    QCOMPARE(OperationRows(12).first().channel, 0);

    Kalvo_ProjectInfo view;
    std::memset(&view, 0, sizeof view);
    view.ProjectID = 4;
    std::strcpy(view.Name, "Lobby");
    Fire(3, 22, {0, 0, 0, qlonglong(intptr_t(&view))});
    QTRY_COMPARE(OperationRows(17).size(), 1);
    QCOMPARE(OperationRows(17).first().info, QStringLiteral("View Name : Lobby"));
    // A view belongs to no device, so its row has -1 for both device and channel.
    QCOMPARE((QList<int>{OperationRows(17).first().device, OperationRows(17).first().channel}), (QList<int>{-1, -1}));
}

// The third value chooses the text: 1 reports success, and -3 is spelled out as the device being
// offline.
void TestMessageCallback::rebootResultToast()
{
    Fire(1, 7, {m_device, 0, 1});
    Fire(1, 7, {m_device, 0, -3});
    QTRY_COMPARE(m_toast.texts.size(), 2);
    QCOMPARE(m_toast.texts, (QStringList{"Reboot device success", "Reboot error,Offline"}));
}

// The generated main creates the application object and runs the tests on the same thread, which
// is why qApp->thread() can stand for the GUI thread above. The moc file is included below because
// classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestMessageCallback)
#include "tst_messagecallback.moc"
