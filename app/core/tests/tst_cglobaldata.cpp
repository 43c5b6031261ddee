/*
 * Exercises CGlobalData, which keeps the playing panes, reconnects and device states and carries
 * the panes over a restart in preview.xml. Playing panes and opened pages are saved to that file;
 * loading it opens the pages through IMainWindowPages and queues the panes, which takeResume()
 * then hands out. RecordingMainWindow takes the main window's place and notes the calls, and small
 * helpers write and read the file in a temporary folder. The expected values rest on two rules: a
 * page holds 64 windows, so window 130 is on page 2, and page p is opened as function p + 2.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cglobaldata.h"
#include "imainwindowpages.h"

namespace {

// Records what the run-time state asks of the main window; the pages it "has" are
// given by the test.
class RecordingMainWindow : public IMainWindowPages
{
public:
    // Noted for any id, even one not in pages, unlike the two methods below. A page without a
    // widget therefore shows up as an "open" with no "mode" after it.
    void openFunction(int id) override { calls << QStringLiteral("open %1").arg(id); }
    // A refused call returns false and leaves no trace, so calls holds just the accepted ones.
    bool setPageWindowMode(int id, int count) override
    {
        if (!pages.contains(id))
            return false;
        calls << QStringLiteral("mode %1 %2").arg(id).arg(count);
        return true;
    }
    bool triggerPageTour(int id) override
    {
        if (!pages.contains(id))
            return false;
        calls << QStringLiteral("tour %1").arg(id);
        return true;
    }
    // Function ids, not page numbers: 2 stands for page 0. Left empty, every mode and tour request
    // is refused.
    QList<int> pages;
    QStringList calls;
};

// Values are not checked, so that tests can build panes a loader has to refuse. Chained arg()
// calls work because numbers cannot bring in a new % marker.
QString Monitor(int wnd, int device, int channel, int stream, int record = 0, int audio = 0)
{
    return QStringLiteral("<Monitor WndNo=\"%1\" DeviceID=\"%2\" Channel=\"%3\" Stream=\"%4\" Record=\"%5\" Audio=\"%6\"/>")
        .arg(wnd).arg(device).arg(channel).arg(stream).arg(record).arg(audio);
}

bool Write(const QString& folder, const QByteArray& bytes)
{
    QFile f(folder + "/preview.xml");
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray Read(const QString& folder)
{
    QFile f(folder + "/preview.xml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Flattens the records so that QCOMPARE can compare whole lists. The window comes first here,
// while addPlaying() takes device, channel and then window.
QList<QList<int>> Rows(const QList<PlayWndRecord>& list)
{
    QList<QList<int>> out;
    for (const PlayWndRecord& r : list)
        out << QList<int>{r.WndNo, r.DeviceID, r.Channel, r.Stream, int(r.Record), int(r.Audio)};
    return out;
}

}  // namespace

class TestCGlobalData : public QObject
{
    Q_OBJECT
private slots:
    void skinPathIsProcessWide();
    void playingListFollowsWindowsAndChannels();
    void resumeTakesTheFirstRecordOnce();
    void reconnectFindsFirstAndRemovesAll();
    void deviceStatesKeepTheFirstRecord();
    void savedPanesGoToTheirOpenedPage();
    void saveWritesRecordAndAudioAsZero();
    void loadOpensPagesAndQueuesPanes();
    void loadSkipsHostileInput_data();
    void loadSkipsHostileInput();
    void missingOrBrokenFileRestoresNothing_data();
    void missingOrBrokenFileRestoresNothing();
    void tourStartsOnTheFirstPage();
};

// The path outlives the test, so it is set back to empty at the end.
void TestCGlobalData::skinPathIsProcessWide()
{
    setSkinPath(QStringLiteral("/skins/dark"));
    QCOMPARE(getSkinPath(), QStringLiteral("/skins/dark"));
    setSkinPath(QString());
    QCOMPARE(getSkinPath(), QString());
}

void TestCGlobalData::playingListFollowsWindowsAndChannels()
{
    CGlobalData d;
    d.addPlaying(1, 0, 0, 0, false, false);
    d.addPlaying(1, 1, 1, 1, false, false);
    d.addPlaying(2, 0, 2, 0, false, false);
    d.addPlaying(1, 0, 3, 0, false, false);
    // Device 1 shows channel 0 in windows 0 and 3, and both go. Window 2 also shows channel 0, but
    // of device 2, and stays.
    d.removePlayingByChannel(1, 0);
    QCOMPARE(Rows(d.playingList()), (QList<QList<int>>{{1, 1, 1, 1, 0, 0}, {2, 2, 0, 0, 0, 0}}));
    d.removePlayingByWnd(2);
    QCOMPARE(Rows(d.playingList()), (QList<QList<int>>{{1, 1, 1, 1, 0, 0}}));
    // No pane plays in window 40; the list must come through unchanged.
    d.removePlayingByWnd(40);
    QCOMPARE(d.playingList().size(), 1);
}

void TestCGlobalData::resumeTakesTheFirstRecordOnce()
{
    QTemporaryDir dir;
    // Two windows show the same device and channel. Each takeResume() removes the record it
    // returns, so the calls give window 1, then window 3, then false.
    const QString xml = "<preview><page PageNo=\"0\" WndCount=\"4\">" + Monitor(1, 7, 2, 0) + Monitor(3, 7, 2, 1) +
                        "</page></preview>";
    QVERIFY(Write(dir.path(), xml.toUtf8()));
    CGlobalData d;
    // Without a main window no page can be opened, but the panes are queued all the same.
    d.loadPreviewXml(dir.path(), nullptr);
    int window = -1, stream = -1;
    QVERIFY(d.takeResume(7, 2, &window, &stream));
    QCOMPARE((QList<int>{window, stream}), (QList<int>{1, 0}));
    QVERIFY(d.takeResume(7, 2, &window, &stream));
    QCOMPARE((QList<int>{window, stream}), (QList<int>{3, 1}));
    QVERIFY(!d.takeResume(7, 2, &window, &stream));
}

void TestCGlobalData::reconnectFindsFirstAndRemovesAll()
{
    CGlobalData d;
    d.addReconnect({5, 1, 10, 0});
    d.addReconnect({5, 1, 11, 1});
    d.addReconnect({5, 2, 12, 0});
    int window = -1, stream = -1;
    QVERIFY(d.findReconnect(5, 1, &window, &stream));
    QCOMPARE((QList<int>{window, stream}), (QList<int>{10, 0}));
    // Unlike takeResume(), a find leaves the list as it was, so all three records are still there.
    // The removal then takes both records of device 5, channel 1, and spares channel 2.
    QCOMPARE(d.reconnectList().size(), 3);
    d.removeReconnect(5, 1);
    QVERIFY(!d.findReconnect(5, 1, &window, &stream));
    QVERIFY(d.findReconnect(5, 2, &window, &stream));
}

void TestCGlobalData::deviceStatesKeepTheFirstRecord()
{
    CGlobalData d;
    d.insertDeviceState({3, 9, false});
    // A second record for device 9 must not hide the first: the lookup still gives vendor 3, and
    // one removal leaves nothing to find.
    d.insertDeviceState({0, 9, true});
    DeviceStateRecord* r = d.findDeviceState(9);
    QVERIFY(r);
    QCOMPARE(r->Vendor, 3);
    // The pointer leads to the stored record, not to a copy, so the next lookup sees the change.
    r->Talking = true;
    QVERIFY(d.findDeviceState(9)->Talking);
    d.removeDeviceState(9);
    QVERIFY(!d.findDeviceState(9));
    QCOMPARE(d.getTalkDevice(), -1);
}

void TestCGlobalData::savedPanesGoToTheirOpenedPage()
{
    QTemporaryDir dir;
    CGlobalData d;
    d.addPlaying(4, 1, 130, 1, false, false);  // page 2
    d.addPlaying(4, 2, 5, 0, false, false);    // page 0, not opened
    d.setPageOpened(2, true);
    d.setPageWndCount(2, 9);
    d.setPageOpened(3, true);  // opened, nothing playing
    d.setPageWndCount(3, 16);
    QVERIFY(d.savePreviewXml(dir.path()));
    // The window number is saved as 130, not as its place within the page (130 - 2 * 64 = 2). An
    // opened page without panes is still written, as an empty element. Comparing the bytes also
    // fixes indentation, attribute order and the final line break.
    QCOMPARE(Read(dir.path()),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preview>\n"
                        "    <page PageNo=\"2\" WndCount=\"9\" Detach=\"0\" Actived=\"0\">\n"
                        "        <Monitor WndNo=\"130\" DeviceID=\"4\" Channel=\"1\" Stream=\"1\" Record=\"0\" "
                        "Audio=\"0\"/>\n    </page>\n"
                        "    <page PageNo=\"3\" WndCount=\"16\" Detach=\"0\" Actived=\"0\"/>\n</preview>\n"));
}

void TestCGlobalData::saveWritesRecordAndAudioAsZero()
{
    QTemporaryDir dir;
    QVERIFY(Write(dir.path(), ("<preview><page PageNo=\"1\" WndCount=\"4\">" + Monitor(65, 3, 0, 0, 1, 1) +
                               "</page></preview>").toUtf8()));
    CGlobalData d;
    d.loadPreviewXml(dir.path(), nullptr);
    // Loading keeps both flags as 1. They are passed on to addPlaying() below, so the zeros in the
    // saved file can only come from saving.
    QCOMPARE(Rows(d.resumeList()), (QList<QList<int>>{{65, 3, 0, 0, 1, 1}}));
    const PlayWndRecord r = d.resumeList().first();
    d.addPlaying(r.DeviceID, r.Channel, r.WndNo, r.Stream, r.Record, r.Audio);
    d.setPageOpened(1, true);
    QVERIFY(d.savePreviewXml(dir.path()));
    QVERIFY(Read(dir.path()).contains("Record=\"0\" Audio=\"0\""));
    // A device id above 2^31 is written unsigned and read back as the same 32 bits.
    CGlobalData e;
    // As a signed number this id is -2147483643; its unsigned form is 2147483653. Window 64 is the
    // first one of page 1, so that page must be opened for the pane to be saved.
    e.addPlaying(int32_t(0x80000005u), 0, 64, 0, false, false);
    e.setPageOpened(1, true);
    QVERIFY(e.savePreviewXml(dir.path()));
    QVERIFY(Read(dir.path()).contains("DeviceID=\"2147483653\""));
    CGlobalData f;
    f.loadPreviewXml(dir.path(), nullptr);
    // value(0) gives a default record for an empty list, so a failed load ends in a failed
    // comparison instead of an assertion.
    QCOMPARE(f.resumeList().value(0).DeviceID, int32_t(0x80000005u));
}

void TestCGlobalData::loadOpensPagesAndQueuesPanes()
{
    QTemporaryDir dir;
    const QString xml = "<?xml version=\"1.0\"?><preview>"
                        "<page PageNo=\"0\" WndCount=\"4\">" + Monitor(0, 1, 0, 0) + "</page>"
                        "<page PageNo=\"3\" WndCount=\"16\" Detach=\"1\" Actived=\"1\">" + Monitor(200, 2, 5, 1) +
                        "</page><page PageNo=\"1\">" + Monitor(70, 3, 1, 0) + "</page></preview>";
    QVERIFY(Write(dir.path(), xml.toUtf8()));
    RecordingMainWindow main;
    main.pages = {2, 5};  // page 1 (function 3) has no page widget
    CGlobalData d;
    d.loadPreviewXml(dir.path(), &main);
    // Calls follow the order of the pages in the file, not their numbers. Detach and Actived lead
    // to no call here.
    QCOMPARE(main.calls, (QStringList{"open 2", "mode 2 4", "open 5", "mode 5 16", "open 3"}));
    QCOMPARE(Rows(d.resumeList()),
             (QList<QList<int>>{{0, 1, 0, 0, 0, 0}, {200, 2, 5, 1, 0, 0}, {70, 3, 1, 0, 0, 0}}));
    // Loading only queues panes; none counts as playing yet.
    QVERIFY(d.playingList().isEmpty());
}

void TestCGlobalData::loadSkipsHostileInput_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("panes");
    // Window 256 would be the first of page 4 (4 * 64), so it is the page number alone that rules
    // this out.
    QTest::newRow("page out of range") << "<page PageNo=\"4\" WndCount=\"4\">" + Monitor(256, 1, 0, 0) + "</page>"
                                       << QStringList{} << 0;
    QTest::newRow("negative page") << "<page PageNo=\"-1\">" + Monitor(0, 1, 0, 0) + "</page>" << QStringList{} << 0;
    // Page 0 has windows 0 to 63: 64 and -1 are dropped, while 63, the last valid one, is kept.
    QTest::newRow("pane of another page") << "<page PageNo=\"0\" WndCount=\"4\">" + Monitor(64, 1, 0, 0) +
                                                 Monitor(-1, 1, 0, 0) + Monitor(63, 1, 1, 0) + "</page>"
                                          << QStringList{"open 2"} << 1;
    QTest::newRow("unknown stream") << "<page PageNo=\"0\">" + Monitor(1, 1, 0, 2) + Monitor(2, 1, 0, -1) +
                                           Monitor(3, 1, 0, 1) + "</page>"
                                    << QStringList{"open 2"} << 1;
    // Text that is no number counts as 0, which gives page 0, window 0 and stream 0, and so one
    // valid pane.
    QTest::newRow("attributes that are not numbers")
        << "<page PageNo=\"zero\"><Monitor WndNo=\"x\" DeviceID=\"&lt;\" Stream=\"1e9\"/></page>"
        << QStringList{"open 2"} << 1;
    // This is 2^32, which cut to 32 bits would become 0, a valid page. It must not fall back to 0
    // as plain text does.
    QTest::newRow("huge page number") << "<page PageNo=\"4294967296\">" + Monitor(1, 1, 0, 0) + "</page>"
                                      << QStringList{} << 0;
    // Monitor() takes an int and cannot hold 2^32, so the number is put into its text afterwards.
    // The page still opens; only the pane is dropped.
    QTest::newRow("huge window number") << "<page PageNo=\"0\">" + Monitor(0, 1, 0, 0).replace("WndNo=\"0\"", "WndNo=\"4294967296\"") +
                                               "</page>"
                                        << QStringList{"open 2"} << 0;
}

void TestCGlobalData::loadSkipsHostileInput()
{
    QFETCH(QString, page);
    QFETCH(QStringList, calls);
    QFETCH(int, panes);
    QTemporaryDir dir;
    QVERIFY(Write(dir.path(), ("<preview>" + page + "</preview>").toUtf8()));
    RecordingMainWindow main;
    CGlobalData d;
    d.loadPreviewXml(dir.path(), &main);
    QCOMPARE(main.calls, calls);
    QCOMPARE(d.resumeList().size(), panes);
    for (const PlayWndRecord& r : d.resumeList()) {
        // The limit of 64 fits because the rows that leave a pane all use page 0.
        QVERIFY(r.WndNo >= 0 && r.WndNo < 64);
        QVERIFY(r.Stream == 0 || r.Stream == 1);
    }
}

void TestCGlobalData::missingOrBrokenFileRestoresNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A null array means that no file is written; the next row is empty but not null and gives a
    // file of zero bytes.
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    // The length is passed because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("not xml") << QByteArray("\x00\xff garbage", 11);
    QTest::newRow("other root") << QByteArray("<layout><page PageNo=\"0\"/></layout>");
    // The page tag is complete, yet no page may open: the loader has to know that the whole file
    // is well formed before it calls the main window.
    QTest::newRow("cut off") << QByteArray("<preview><page PageNo=\"0\"><Monitor WndNo=\"1\"");
    QTest::newRow("entity") << QByteArray("<!DOCTYPE p [<!ENTITY a \"aaaa\">]><preview>&a;</preview>");
}

void TestCGlobalData::missingOrBrokenFileRestoresNothing()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    if (!bytes.isNull())
        QVERIFY(Write(dir.path(), bytes) || bytes.isEmpty());
    RecordingMainWindow main;
    CGlobalData d;
    d.loadPreviewXml(dir.path(), &main);
    QVERIFY(main.calls.isEmpty());
    QVERIFY(d.resumeList().isEmpty());
}

void TestCGlobalData::tourStartsOnTheFirstPage()
{
    RecordingMainWindow main;
    main.pages = {2};
    CGlobalData d;
    d.startTourOnFirstPage(&main);
    // The page has to be opened before its tour is triggered. Both calls are expected by the time
    // the method returns.
    QCOMPARE(main.calls, (QStringList{"open 2", "tour 2"}));
    // Passes if the call simply returns, as there is no window to ask.
    d.startTourOnFirstPage(nullptr);
}

QTEST_GUILESS_MAIN(TestCGlobalData)
#include "tst_cglobaldata.moc"
