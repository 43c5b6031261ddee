// The application core end to end: the models start the library, the facade logs in,
// devices of the simulator connect, panes play, drop and come back, a remembered
// layout returns, a LAN search, alarms with recording on alarm, and auto capture.
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "calarmrecord.h"
#include "calarmrecordhandle.h"
#include "calarmsoundplayer.h"
#include "cautocapture.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmodelmanager.h"
#include "corekit.h"
#include "crenderwidget.h"

using corekit::OperationRows;
using M = CModelManager;

namespace {

// Pane numbers run from 0 to 15. The same number is the window number given to the facade and the
// index into m_panes, so the two must stay in step.
constexpr int kPanes = 16;

// Stands in for real sound output. It keeps the file name without its folder, so the alarm test
// can compare names and their order whatever folder the sounds come from.
class RecordingPlayer : public IAlarmSoundPlayer
{
public:
    void play(const QString& file) override { files << QFileInfo(file).fileName(); }
    QStringList files;
};

// The simulator's picture: grey stripes of two levels.
bool LooksLikePattern(const QImage& image)
{
    if (image.isNull())
        return false;
    // Takes every third pixel in both directions: a picture of 176 by 144 gives 59 times 48, that
    // is 2832 samples, and each grey level must then win more than 566 of them.
    int dark = 0, light = 0, samples = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) {
            const int g = qGray(image.pixel(x, y));
            // The two ranges leave a gap from 90 to 130, so blurred stripe edges count for
            // neither. A picture of one flat colour fails, because one of the two counts stays at
            // 0.
            dark += g > 25 && g < 90 ? 1 : 0;
            light += g > 130 && g < 210 ? 1 : 0;
            ++samples;
        }
    return dark > samples / 5 && light > samples / 5;
}

// Reduces each record to pane, device, channel and stream and sorts by pane first. The tests can
// then compare whole lists, whatever order the playing list has.
QList<QList<int>> Playing()
{
    QList<QList<int>> out;
    for (const PlayWndRecord& r : CGlobalData::instance()->playingList())
        out << QList<int>{r.WndNo, r.DeviceID, r.Channel, r.Stream};
    std::sort(out.begin(), out.end());
    return out;
}

// Returns paths relative to the folder. The cut of size() + 1 takes the slash as well, so the
// folder must be passed without a slash at its end. A folder that does not exist gives an empty
// list.
QStringList FilesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    return out;
}

}  // namespace

// Qt Test runs the slots in the order they are declared, and the tests build on each other: the
// device ids, the playing panes and the folders left by one are the starting point of the next.
// Moving a slot or running one alone changes what the others find.
class TestCoreFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void loginWritesOneRecordAndTheRetention();
    void storedDevicesFillTheModelsAndConnect();
    void previewMarksTheTreeAndTheLog();
    void droppedPaneReturnsWithTheDevice();
    void playDeviceFillsThePageFromAPane();
    void viewsAreAnnouncedAndLogged();
    void rememberedLayoutReturnsOnceTheDevicesConnect();
    void lanSearchOffersOnlyUnlistedDevices();
    void alarmsListSoundLogAndRecord();
    void autoCaptureOneFolderPerChannel();
    void hostileNamesWriteNothingOutside();
    void malformedAnswersLeaveValidPanes();

private:
    // Polls the pane's latest frame. A picture left from before also counts, so a test that wants
    // a new one calls ClearFrame first.
    bool WaitPattern(int window, int timeoutMs = 15000);
    // Uses up the report it finds, so two waits for the same status need two reports.
    bool WaitStatus(int device, int status, int timeoutMs = 30000);

    QTemporaryDir m_home;
    CDevSim m_sim;
    // Both pointers belong to the singletons behind them; cleanupTestCase gives them up through
    // the static functions of their classes, not with delete.
    CModelManager* m_models = nullptr;
    CGlobalLogic* m_logic = nullptr;
    // One spy listens through the whole run. WaitStatus takes entries out of it, and what no test
    // waited for stays until somebody clears it.
    std::unique_ptr<QSignalSpy> m_status;
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
    RecordingPlayer m_player;
    // Ids given out by the library when the devices are added. They are 0 until
    // storedDevicesFillTheModelsAndConnect has run.
    int m_gate = 0, m_eight = 0, m_twenty = 0;
    int m_yard = 0;
};

// The order matters: the simulator must run before its search port can go into the home's
// settings, and the home, skin and user configuration are in place before the models start the
// library and the login reads them.
void TestCoreFlow::initTestCase()
{
    // The place in this list is the index used for addresses and ports, and it gives the names
    // dev0 to dev3 in control commands. The second number is the channel count. The first three
    // are added later; dev3 stays unlisted for the LAN search.
    QList<SSimDeviceConfig> devices{corekit::SimDevice(0, 4), corekit::SimDevice(1, 8), corekit::SimDevice(2, 20),
                                    corekit::SimDevice(3, 2)};
    for (SSimDeviceConfig& d : devices) {
        d.mainWidth = d.subWidth = 176;
        d.mainHeight = d.subHeight = 144;
        d.fps = 10;
    }
    QVERIFY(corekit::StartSimulator(m_sim, devices));
    QVERIFY(corekit::UseHome(m_home, corekit::SearchTargets(m_sim.SearchPort())));
    QVERIFY(corekit::MakeSkin(m_home.path() + "/skin"));
    // A retention below the least the log keeps.
    QDir().mkpath(m_home.path() + "/data/users/admin");
    // QFile does not create folders, so the path had to be made first. The value 10 is what the
    // login test expects to see raised to 30.
    QFile user(m_home.path() + "/data/users/admin/config.ini");
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("[System]\nLogSavingdays=10\n");
    user.close();

    // No logic exists until the model manager is asked for; creating the manager is what brings it
    // to life, as the next two checks show.
    QVERIFY(!CGlobalLogic::current());
    m_models = CModelManager::instance();
    m_logic = CGlobalLogic::current();
    QVERIFY(m_logic);
    m_logic->setSoundPlayer(&m_player);
    // Set up before the login and before any device exists, so that no status report can slip by
    // unseen.
    m_status = std::make_unique<QSignalSpy>(m_logic, &CGlobalLogic::updateDeviceStatus);
    QVERIFY(corekit::LogIn(m_logic));
    CAlarmRecordHandle::instance();

    for (int window = 0; window < kPanes; ++window) {
        auto pane = std::make_unique<CRenderWidget>();
        pane->resize(176, 144);
        pane->show();
        // This call reports success with 0, while startPreview, playDevice and editDevice are
        // checked against 1.
        QCOMPARE(m_logic->createPlayWindow(window, pane->WindowHandle(), 0), 0);
        m_panes.push_back(std::move(pane));
    }
}

// Auto capture and the alarm recorders go before the logic, and the logic before the panes,
// because createPlayWindow handed out the panes' window handles. The simulator stops last, so no
// device drops during the teardown.
void TestCoreFlow::cleanupTestCase()
{
    CAutoCapture::destroy();
    CAlarmRecordHandle::destroy();
    CGlobalLogic::destroy();
    CModelManager::release();
    m_panes.clear();
    m_sim.Stop();
}

bool TestCoreFlow::WaitPattern(int window, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (LooksLikePattern(m_panes[size_t(window)]->LatestFrame()))
            return true;
        // qWait keeps the event loop turning. A plain sleep would hold back whatever reaches the
        // pane through queued events.
        QTest::qWait(20);
    }
    return false;
}

// Searches the noted reports from the newest to the oldest. Status 1 matches exactly 1; a wait for
// 0 accepts every value below 1, so both 0 and a negative failure code satisfy it.
bool TestCoreFlow::WaitStatus(int device, int status, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // The index is signed on purpose of the empty case: with no reports it starts at -1 and
        // the loop body is skipped.
        for (qsizetype i = m_status->size() - 1; i >= 0; --i) {
            const QList<QVariant>& s = m_status->at(i);
            if (s.at(0).value<long>() == device && (status == 1 ? s.at(1).toInt() == 1 : s.at(1).toInt() < 1)) {
                // The reference s points into the removed entry, so the function has to return
                // without touching it again.
                m_status->removeAt(i);
                return true;
            }
        }
        QTest::qWait(20);
    }
    return false;
}

void TestCoreFlow::loginWritesOneRecordAndTheRetention()
{
    // The login in initTestCase is the one row expected here. A device of -1 marks an operation
    // that belongs to no device.
    QCOMPARE(OperationRows(1).size(), 1);
    QCOMPARE(OperationRows(1).first().device, -1);
    QCOMPARE(CSqlLogManager::instance()->logSavingDays(), 30);
}

void TestCoreFlow::storedDevicesFillTheModelsAndConnect()
{
    // Stored behind the facade's back, as a login finds them.
    const int group = Kalvo_Client_AddGroup("Yard");
    QVERIFY(group > 0);
    m_yard = group;
    auto add = [&](int index, const char* name, int groupId) {
        // Kept in a named variable, because constData() points into it and has to stay valid
        // during the call below.
        const QByteArray address = m_sim.DeviceAddress(index).toLatin1();
        return Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(index), "admin",
                                          corekit::DevicePassword(), 0, name, groupId);
    };
    m_gate = add(0, "Gate", 0);
    m_eight = add(1, "Eight", group);
    m_twenty = add(2, "Twenty", group);
    QVERIFY(m_gate > 0 && m_eight > 0 && m_twenty > 0);
    // Filled in this turn of the event loop: what the library reports comes after.
    m_logic->getAllDevices();
    // Three devices give two top rows here: Eight and Twenty share the group Yard, while Gate was
    // added with group 0.
    for (int kind : {0, 1, 4}) {
        QCOMPARE(m_models->getModel(kind)->rowCount(), 2);
        for (int device : {m_gate, m_eight, m_twenty})
            QVERIFY(m_models->findDeviceItem(kind, device));
    }
    for (int kind : {2, 3})
        QCOMPARE(m_models->getModel(kind)->rowCount(), 2);
    // These two are flat, with one row for each device and none for the group.
    QCOMPARE(m_models->getModel(M::DeviceList)->rowCount(), 3);
    QCOMPARE(m_models->getModel(M::UpgradeList)->rowCount(), 3);
    // Uses up the first connected report of each device. Later waits for status 1 after a drop
    // therefore need a report of their own.
    for (int device : {m_gate, m_eight, m_twenty})
        QVERIFY(WaitStatus(device, 1));
    // This pointer is used across several waits below, so the model has to keep the item and
    // update it in place.
    const QStandardItem* gate = m_models->findDeviceItem(M::DeviceTree, m_gate);
    QTRY_COMPARE(gate->rowCount(), 4);
    QCOMPARE(m_models->findDeviceItem(M::DeviceTree, m_twenty)->rowCount(), 20);
    QVERIFY(m_models->findDeviceItem(M::CameraTree, m_eight));
    const QStandardItemModel* list = m_models->getModel(M::DeviceList);
    for (int device : {m_gate, m_eight, m_twenty})
        QCOMPARE(list->item(m_models->findDeviceItem(M::DeviceList, device)->row(), 5)->text(), QString("Connected"));
    // The device's own channel names, read once it connected, name the tree's rows.
    QTRY_COMPARE_WITH_TIMEOUT(gate->child(0)->text(), QStringLiteral("CAM01"), 15000);
    // Rows count from 0 and the device's names from 1, so row 3 is CAM04 and row 19 of the twenty
    // is CAM20.
    QCOMPARE(gate->child(3)->text(), QStringLiteral("CAM04"));
    QTRY_COMPARE_WITH_TIMEOUT(m_models->findDeviceItem(M::DeviceTree, m_twenty)->child(19)->text(),
                              QStringLiteral("CAM20"), 15000);
}

void TestCoreFlow::previewMarksTheTreeAndTheLog()
{
    QSignalSpy started(m_logic, &CGlobalLogic::realPlayStarted);
    // The arguments are device, channel, pane and stream. Channel 1 counts from 0, so it is the
    // second row under the device.
    QCOMPARE(m_logic->startPreview(m_gate, 1, 0, 0), 1);
    QVERIFY(started.wait(15000));
    QCOMPARE(started.first().at(0).value<long>(), long(m_gate));
    QCOMPARE(started.first().at(1).toInt(), 1);
    const QStandardItem* channel = m_models->findDeviceItem(M::DeviceTree, m_gate)->child(1);
    // toInt() gives 0 for an unset role as well, so the second value shows no more than that role
    // 62 holds nothing else.
    QCOMPARE((QList<int>{channel->data(53).toInt(), channel->data(62).toInt()}), (QList<int>{1, 0}));
    QCOMPARE(corekit::IconName(channel), QString("Channel_Connected"));
    QTRY_COMPARE(OperationRows(3).size(), 1);
    QCOMPARE(OperationRows(3).first().info, QString("Stream Type:Main Stream"));
    QCOMPARE(Playing(), (QList<QList<int>>{{0, m_gate, 1, 0}}));
    QVERIFY(WaitPattern(0));
}

void TestCoreFlow::droppedPaneReturnsWithTheDevice()
{
    QSignalSpy closed(m_logic, &CGlobalLogic::closeVideoByDeviceDisConnect);
    // value(0) gives an empty string when no answer came, so a silent simulator fails the
    // comparison instead of reading past the list.
    QCOMPARE(m_sim.Control("DROP dev0").value(0), QString("OK"));
    QVERIFY(closed.wait(15000));
    QCOMPARE(closed.first().at(2).toInt(), 0);
    QVERIFY(Playing().isEmpty());
    // The pane has moved from the playing list to the reconnect list, which is what brings it back
    // without another startPreview.
    QCOMPARE(CGlobalData::instance()->reconnectList().size(), 1);
    // Without this the last picture from before the drop would satisfy WaitPattern below.
    m_panes[0]->ClearFrame();
    QVERIFY(WaitStatus(m_gate, 1));
    QTRY_COMPARE_WITH_TIMEOUT(Playing(), (QList<QList<int>>{{0, m_gate, 1, 0}}), 15000);
    QVERIFY(CGlobalData::instance()->reconnectList().isEmpty());
    QVERIFY(WaitPattern(0));
    QVERIFY(Kalvo_Client_IsWindowPlaying(0));
}

void TestCoreFlow::playDeviceFillsThePageFromAPane()
{
    // Starts at pane 10 of a page of 16, which leaves panes 10 to 15. Six of the eight channels
    // fit; channels 6 and 7 are left out.
    QCOMPARE(m_logic->playDevice(m_eight, 10, 16, 1, 0), 1);
    QList<QList<int>> expected{{0, m_gate, 1, 0}};
    for (int c = 0; c < 6; ++c)
        expected << QList<int>{10 + c, m_eight, c, 1};
    // The playing list is what the facade keeps. (The library's window records are
    // not read here: the answer to a channel's stop may reach a pane that already
    // shows that channel anew, and reset it; the layout step below reopens them.)
    QCOMPARE(Playing(), expected);

    // Channel 6 of the twenty plays in pane 3, channel 7 in pane 4.
    QCOMPARE(m_logic->startPreview(m_twenty, 6, 3, 1), 1);
    QCOMPARE(m_logic->startPreview(m_twenty, 7, 4, 1), 1);
    // Makes sure pane 4 really shows a picture before the next call, which must leave it alone.
    QVERIFY(WaitPattern(4));
    QCOMPARE(m_logic->playDevice(m_twenty, 10, 16, 1, 0), 1);
    // Channels 0 to 6 were stopped wherever they played (6 is the first that does not
    // fit); channel 7 plays on; panes 10 to 15 show channels 0 to 5.
    expected = {{0, m_gate, 1, 0}, {4, m_twenty, 7, 1}};
    // Added in pane order after panes 0 and 4, because Playing() returns a sorted list. The
    // channels of Eight are gone from these panes.
    for (int c = 0; c < 6; ++c)
        expected << QList<int>{10 + c, m_twenty, c, 1};
    QCOMPARE(Playing(), expected);
    QTRY_VERIFY(!Kalvo_Client_IsWindowPlaying(3));  // the library closes it on its thread
}

void TestCoreFlow::viewsAreAnnouncedAndLogged()
{
    QSignalSpy added(m_logic, &CGlobalLogic::viewProjectAdded);
    // A view holds what the panes of the page play.
    const int id = m_logic->createViewProject(QString::fromUtf8("Lobby \u00e9t\u00e9"), 0, kPanes);
    QVERIFY(id > 0);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), id);
    QCOMPARE(added.at(0).at(1).toString(), QString::fromUtf8("Lobby \u00e9t\u00e9"));
    QTRY_COMPARE(OperationRows(16).size(), 1);
    QCOMPARE(OperationRows(16).at(0).info, QString::fromUtf8("View Name : Lobby \u00e9t\u00e9"));
    QCOMPARE(OperationRows(16).at(0).device, -1);

    Kalvo_ProjectInfo view;
    std::memset(&view, 0, sizeof view);
    QVERIFY(m_logic->getViewProject(id, &view) >= 1);
    QTRY_COMPARE(OperationRows(18).size(), 1);
    QCOMPARE(OperationRows(18).at(0).info, QString::fromUtf8("View Name : Lobby \u00e9t\u00e9"));
    // An unknown view is read from nobody and logged by nobody.
    QVERIFY(m_logic->getViewProject(id + 100, &view) < 1);

    QSignalSpy cleared(m_logic, &CGlobalLogic::clearViewProjects);
    // Drops the entry of the creation, so that the one counted below can come from the listing
    // alone.
    added.clear();
    QCOMPARE(m_logic->getAllViewProjects(), 1);
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.at(0).at(0).toInt(), id);
    // Listing the views is not the same as opening one: the log still has the single row from the
    // getViewProject call above.
    QCOMPARE(OperationRows(18).size(), 1);
}

void TestCoreFlow::rememberedLayoutReturnsOnceTheDevicesConnect()
{
    CGlobalData* data = CGlobalData::instance();
    data->setPageOpened(0, true);
    data->setPageWndCount(0, 16);
    const QString folder = m_home.path() + "/data/users/admin";
    // Saved while the panes still play, since the list of playing panes is what the layout has to
    // bring back.
    QVERIFY(data->savePreviewXml(folder));
    const QList<QList<int>> saved = Playing();

    // A fresh run: nothing plays, the layout waits for its devices.
    for (int w = 0; w < kPanes; ++w)
        m_logic->stopPreviewByWnd(w);
    QVERIFY(Playing().isEmpty());
    data->setResumeEnabled(true);
    data->loadPreviewXml(folder, nullptr);
    // One entry waits for each pane that played: panes 0, 4 and 10 to 15, eight in all.
    QCOMPARE(data->resumeList().size(), saved.size());
    for (int w = 0; w < kPanes; ++w)
        m_panes[size_t(w)]->ClearFrame();
    // The layout names no other devices than Gate and Twenty. Dropping both forces a fresh
    // connection of each, which is what sets the waiting panes going.
    for (const char* dev : {"dev0", "dev2"})
        QCOMPARE(m_sim.Control(QString("DROP ") + dev).value(0), QString("OK"));
    QVERIFY(WaitStatus(m_gate, 0));
    QVERIFY(WaitStatus(m_gate, 1));
    QVERIFY(WaitStatus(m_twenty, 1));
    QTRY_COMPARE_WITH_TIMEOUT(Playing(), saved, 15000);
    QVERIFY(data->resumeList().isEmpty());
    QVERIFY(WaitPattern(0));
    // Pane 13 is the fourth pane from 10 and shows channel 3 of the twenty.
    QVERIFY(WaitPattern(13));
}

void TestCoreFlow::lanSearchOffersOnlyUnlistedDevices()
{
    m_models->onStartSearchDevice();
    // The search signals on its own thread, as the program's search thread does: the end
    // is taken here, queued like the models' answers, not by a spy on that thread.
    QObject receiver;
    bool ended = false;
    connect(m_logic, &CGlobalLogic::searchDeviceEnded, &receiver, [&ended] { ended = true; }, Qt::QueuedConnection);
    std::thread search([this] { m_logic->searchDevice(500, 1, 0); });
    // The join blocks this thread, so the queued lambda cannot run yet. It runs in the event loop
    // of the wait below, on the same thread that reads the flag, which therefore needs no lock.
    search.join();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 15000);
    const QStandardItemModel* found = m_models->getModel(M::LanSearchList);
    // Four devices run in the simulator and three are in the list already, so dev3 alone remains.
    QCOMPARE(found->rowCount(), 1);
    QCOMPARE(found->item(0, 1)->text(), m_sim.DeviceAddress(3));
    QCOMPARE(found->item(0, 2)->text(), QString("SN-dev3"));
}

void TestCoreFlow::alarmsListSoundLogAndRecord()
{
    AppSettings::setMotionDetectAlarm(true);
    AppSettings::setIOAlarm(true);
    AppSettings::setSoundMD(true);
    AppSettings::setSoundIOAlarm(true);
    AppSettings::setAlarmRecord(true);
    QSignalSpy counts(m_models, &CModelManager::updateUnprocessedAlarmNum);
    m_models->onClearList();
    // The log keeps the rows of earlier tests, so the check below counts from here.
    const int alarmRows = corekit::LogRows("alarmLogInfo").size();

    QCOMPARE(m_sim.Control("ALARM dev0 1 4 1").value(0), QString("OK"));  // motion
    QCOMPARE(m_sim.Control("ALARM dev0 2 1 1").value(0), QString("OK"));  // alarm input
    const QStandardItemModel* alarms = m_models->getModel(M::AlarmList);
    QTRY_COMPARE_WITH_TIMEOUT(alarms->rowCount(), 2, 10000);
    QCOMPARE(alarms->item(0, 2)->text(), QString("Motion Detect Stop"));
    QCOMPARE(alarms->item(0, 4)->text(), QString("Gate"));
    // The list counts channels from one: channel 1 reads 2. The recorder keys further down, such
    // as device:1, keep the number that counts from 0.
    QCOMPARE(alarms->item(0, 5)->text(), QString("2"));
    QCOMPARE(alarms->item(1, 2)->text(), QString("Exteranl Happen"));
    QCOMPARE(counts.last(), (QList<QVariant>{2, 2}));
    QCOMPARE(m_player.files, (QStringList{"motion.wav", "outAlarm.wav"}));
    // Only the input alarm is logged; motion is not.
    QTRY_COMPARE(corekit::LogRows("alarmLogInfo").size(), alarmRows + 1);
    QCOMPARE(corekit::LogRows("alarmLogInfo").last().subType, 1);

    CAlarmRecordHandle* handle = CAlarmRecordHandle::instance();
    CAlarmRecord* motion = handle->recorder(QString("%1:1").arg(m_gate));
    QVERIFY(motion && motion->isRecording());
    QVERIFY(handle->recorder(QString("%1:2").arg(m_gate))->isRecording());
    // The recorder's timer events are sent by hand, so the test need not wait in real time.
    // sendEvent runs the handler at once, and no event loop turns here to mix in real ticks. The
    // limit of 100 ends the loop if the recording does not stop.
    int ticks = 0;
    while (motion->isRecording() && ticks < 100) {
        QTimerEvent tick(motion->timerId());
        QCoreApplication::sendEvent(motion, &tick);
        ++ticks;
    }
    // Fifteen ticks leave the recording running and the sixteenth ends it.
    QCOMPARE(ticks, 16);
}

void TestCoreFlow::autoCaptureOneFolderPerChannel()
{
    const QString shots = m_home.path() + "/shots";
    QCOMPARE(m_logic->setCapturePath(shots), 1);
    const QList<PlayWndRecord> panes = CGlobalData::instance()->playingList();
    QVERIFY(panes.size() >= 7);
    CAutoCapture::instance()->captureAll();
    QStringList expected;
    for (const PlayWndRecord& p : panes) {
        Kalvo_DeviceInfo d;
        QCOMPARE(m_logic->getDeviceInfo(p.DeviceID, &d), 1);
        // The folder is the device name and the channel counted from one, so channel 1 of Gate in
        // pane 0 gives Gate_2.
        expected << QString("%1_%2").arg(QString::fromUtf8(d.Name)).arg(p.Channel + 1);
    }
    std::sort(expected.begin(), expected.end());
    // Gives one entry for each well named picture: one folder deep, a time of 17 digits down to
    // milliseconds, and the ending .bmp. A second picture of the same channel would add a second
    // entry and fail the comparison.
    auto folders = [&] {
        QStringList out;
        for (const QString& f : FilesBelow(shots)) {
            const QStringList parts = f.split('/');
            if (parts.size() == 2 && QDateTime::fromString(parts[1].left(17), "yyyyMMddhhmmsszzz").isValid() &&
                parts[1].endsWith(".bmp"))
                out << parts[0];
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    QTRY_COMPARE_WITH_TIMEOUT(folders(), expected, 15000);
    const QImage picture(shots + "/" + FilesBelow(shots).first());
    QVERIFY(!picture.isNull());
}

void TestCoreFlow::hostileNamesWriteNothingOutside()
{
    const QString shots = m_home.path() + "/shots";
    // Clears the pictures of the test before, or the wait for Gate_2 would be met by an old file.
    QDir(shots).removeRecursively();
    for (const char* name : {"../x", "a/b"}) {
        Kalvo_DeviceInfo d;
        QCOMPARE(m_logic->getDeviceInfo(m_eight, &d), 1);
        std::strcpy(d.Name, name);
        QCOMPARE(m_logic->editDevice(m_eight, &d), 1);
        // Eight has to play somewhere, or captureAll would have no pane that carries the hostile
        // name.
        QCOMPARE(m_logic->startPreview(m_eight, 0, 5, 1), 1);
        QVERIFY(WaitPattern(5));
        CAutoCapture::instance()->captureAll();
        // The pane of the gate is captured: once its picture is there, so would be the others.
        QTRY_VERIFY_WITH_TIMEOUT(FilesBelow(shots).filter(QString("Gate_2/")).size() > 0, 15000);
        for (const QString& f : FilesBelow(shots))
            QVERIFY2(!f.startsWith("x") && !f.startsWith("a/") && !f.contains(".."), qPrintable(f));
        QDir(shots).removeRecursively();
    }
    const QString parent = QFileInfo(m_home.path()).absolutePath();
    // Where the names would lead if used as they are: from the shots folder, ../x gives x_1 beside
    // it in the home folder, and a/b gives a folder a with b_1 inside.
    for (const QString& path : {m_home.path() + "/x_1", m_home.path() + "/x", parent + "/x_1", m_home.path() + "/a",
                                m_home.path() + "/b_1"})
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
}

void TestCoreFlow::malformedAnswersLeaveValidPanes()
{
    // Broken pictures for a while (not a wait for a result): the pane and the
    // program stay, and the pictures return.
    QCOMPARE(m_sim.Control("MALFORM dev2 frames").value(0), QString("OK"));
    QTest::qWait(500);
    QCOMPARE(m_sim.Control("MALFORM dev2 off").value(0), QString("OK"));
    // Pane 13 may still hold a good picture from before; clearing it makes the wait depend on a
    // new one.
    m_panes[13]->ClearFrame();
    QVERIFY(WaitPattern(13));
    // Broken login answers: the device reports a failure until the answers are sound again.
    for (const char* mode : {"garbage", "badfields", "truncated"}) {
        // Forgets the reports of earlier rounds and tests, so that each wait below is met by this
        // mode alone. The mode is switched on before the drop so that the next login already meets
        // it.
        m_status->clear();
        QCOMPARE(m_sim.Control(QString("MALFORM dev0 ") + mode).value(0), QString("OK"));
        QCOMPARE(m_sim.Control("DROP dev0").value(0), QString("OK"));
        // The drop, then a login that the broken answers fail.
        QVERIFY2(WaitStatus(m_gate, 0), mode);
        QVERIFY2(WaitStatus(m_gate, 0), mode);
        QCOMPARE(m_sim.Control("MALFORM dev0 off").value(0), QString("OK"));
        QVERIFY2(WaitStatus(m_gate, 1), mode);
    }
    for (const PlayWndRecord& r : CGlobalData::instance()->playingList()) {
        QVERIFY(r.WndNo >= 0 && r.WndNo < kPanes);
        QVERIFY(r.Stream == 0 || r.Stream == 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Playing().contains(QList<int>{0, m_gate, 1, 0}), 15000);
    // Allows twice the usual time, as the device has just been through three rounds of failed
    // logins.
    QVERIFY(WaitPattern(0, 30000));
}

QTEST_MAIN(TestCoreFlow)
#include "tst_coreflow.moc"
