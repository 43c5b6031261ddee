// The context's shared device state, PTZ cache and per-account settings file.
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <array>

#include "cclientcontext.h"
#include "csessionstate.h"
#include "crecordsettingtable.h"

namespace {

// A preset entry carries its number in byte 1. The other bytes are fill, by which a case can tell
// two entries with the same number apart.
std::array<uint8_t, 68> Preset(int number, uint8_t fill)
{
    std::array<uint8_t, 68> e{};
    e.fill(fill);
    e[1] = uint8_t(number);
    return e;
}

// Byte 0 is the tour and the preset entry follows from byte 1, so the preset number sits at byte 2
// of the request but at byte 1 of a stored tour entry.
std::array<uint8_t, 69> TourRequest(int tour, int preset, uint8_t fill)
{
    std::array<uint8_t, 69> r{};
    r[0] = uint8_t(tour);
    const auto e = Preset(preset, fill);
    std::copy(e.begin(), e.end(), r.begin() + 1);
    return r;
}

Kalvo_UserInfo User(const char* name, int accountType)
{
    Kalvo_UserInfo u{};
    std::strcpy(u.Name, name);
    u.AccountType = accountType;
    return u;
}

}  // namespace

class TestCClientContextState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void dataFolderFollowsAccount_data();
    void dataFolderFollowsAccount();
    void configDefaultsAndSave();
    void removingDeviceStateDropsItsChannels();
    void presets();
    void tours();
    void tourState();

private:
    QTemporaryDir m_home;
    CClientContext* m_context = nullptr;
    // The same state that the context works on: cases change it through one and read it through
    // the other. It lives on from case to case.
    CSessionState* m_state = CSessionState::GetInstance();
};

void TestCClientContextState::initTestCase()
{
    // Must be set before the context is created, as the folders expected below all lie under this
    // home.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    m_context = CClientContext::GetInstance();
}

void TestCClientContextState::cleanupTestCase()
{
    CClientContext::DestroyInstance();
}

void TestCClientContextState::dataFolderFollowsAccount_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("folder");
    QTest::newRow("local") << QByteArray("alice") << 0 << "data/users/alice";
    QTest::newRow("cloud") << QByteArray("bob") << 1 << "data/cloudusers/bob";
    QTest::newRow("other") << QByteArray("carol") << 2 << "";
}

void TestCClientContextState::dataFolderFollowsAccount()
{
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    QFETCH(QString, folder);
    m_context->SetLoginUser(User(name.constData(), type));
    QCOMPARE(m_context->DataFolder(), folder.isEmpty() ? QString() : m_home.filePath(folder));
    // An account type without a folder gives an empty data folder, and the second call then falls
    // back to the home itself.
    QCOMPARE(m_context->DataFolderOrAppFolder(), folder.isEmpty() ? QDir::cleanPath(m_home.path()) : m_home.filePath(folder));
    QCOMPARE(CClientContext::IsCloudAccount(), type == 1);
    // Leaves a local account behind, so that no later case starts out as a cloud account.
    m_context->SetLoginUser(User("x", 0));
}

void TestCClientContextState::configDefaultsAndSave()
{
    m_context->SetLoginUser(User("alice", 0));
    const QString folder = m_home.filePath("data/users/alice");
    QDir().mkpath(folder);
    {
        // Written by hand with other spellings of the keys.
        QSettings ini(folder + "/config.ini", QSettings::IniFormat);
        // The braces matter: QSettings writes its file when it is destroyed at the closing one,
        // and LoadConfig has to find it there.
        ini.setValue("path/recordpath", "/somewhere/else");
        ini.setValue("RECORD/Disks", QStringList{"/mnt/a", "/mnt/b"});
        ini.setValue("Record/iscover", true);
    }
    QVERIFY(m_context->LoadConfig());
    // The file names neither a picture nor a download folder, so loading must choose both under
    // the account's folder and create them.
    QCOMPARE(m_context->CapturePath(), folder + "/pictures");
    QVERIFY(QFileInfo(folder + "/pictures").isDir());
    QCOMPARE(m_context->DownloadPath(), folder + "/downloads");
    QVERIFY(QFileInfo(folder + "/downloads").isDir());
    QVERIFY(m_context->RecordPath().isEmpty());  // never read back
    CRecordSettingTable* records = CRecordSettingTable::GetInstance();
    {
        // The fields are read straight from the shared table, so its own mutex is held for that,
        // and let go at the brace before SaveConfig runs.
        QMutexLocker lock(&records->Mutex());
        // The file has no value for this one, so 30 is the default. The two below come from keys
        // spelled in another case.
        QCOMPARE(records->packageTime, 30);
        QVERIFY(records->isCover);
        QCOMPARE(records->disks, (QList<QByteArray>{"/mnt/a", "/mnt/b"}));
    }
    m_context->SetRecordPath("/rec");
    QVERIFY(m_context->SaveConfig());
    QSettings ini(folder + "/config.ini", QSettings::IniFormat);
    QCOMPARE(ini.value("path/recordpath").toString(), QString("/rec"));
    // Saving must write to the spelling found in the file. A second key would leave two record
    // paths that disagree.
    QVERIFY(!ini.contains("Path/RecordPath"));
    QCOMPARE(ini.value("Path/CapturePath").toString(), folder + "/pictures");
}

void TestCClientContextState::removingDeviceStateDropsItsChannels()
{
    // Keys 12:0 and 10:1 begin with the same digit as device 1. A removal that compared only the
    // start of the key, without the colon, would take them along.
    for (const char* key : {"1:0", "1:3", "12:0", "10:1"})
        m_state->SetOpenChannel(key, 4, 5);
    m_state->SetDeviceLinkState(1, 2);
    m_state->SetChannelFlag("1:0", 1);
    QCOMPARE(m_state->GetDeviceLinkState(99), 0);
    m_context->RemoveDeviceState(1);
    int32_t values[2] = {-1, -1};
    QVERIFY(!m_state->FindOpenChannel("1:0", values));
    QVERIFY(!m_state->FindOpenChannel("1:3", values));
    // A search that finds nothing leaves the caller's values as they were.
    QCOMPARE(values[0], -1);
    QVERIFY(m_state->FindOpenChannel("12:0", values));
    QCOMPARE(values[1], 5);
    QVERIFY(m_state->FindOpenChannel("10:1", values));
    // Back to 0, the same answer as for device 99, which was never set.
    QCOMPARE(m_state->GetDeviceLinkState(1), 0);
    QCOMPARE(m_state->GetChannelFlag("1:0"), uint8_t(1));  // flags stay

    // Writes the new pair to the open channels of device 12 only; 10:1 keeps its 4.
    m_state->SetOpenChannelsOfDevice(12, 7, 8);
    QVERIFY(m_state->FindOpenChannel("12:0", values));
    QCOMPARE(values[0], 7);
    QVERIFY(m_state->FindOpenChannel("10:1", values));
    QCOMPARE(values[0], 4);
    QCOMPARE(CSessionState::ChannelKey(12, 0), QByteArray("12:0"));
}

void TestCClientContextState::presets()
{
    const QByteArray key = "1:0";
    QVERIFY(!m_state->FindPtzPreset("9:9", 3));
    m_state->AddPtzPreset(key, Preset(3, 0xAA).data());
    // The same number again replaces the entry, so the search below must find the fill 0xBB and
    // not 0xAA.
    m_state->AddPtzPreset(key, Preset(3, 0xBB).data());
    m_state->AddPtzPreset(key, Preset(4, 0xCC).data());
    const auto found = m_state->FindPtzPreset(key, 3);
    QVERIFY(found);
    QCOMPARE((*found)[0], uint8_t(0xBB));
    // The number is stored in one byte, and 259 cut to a byte is 3 again. The search must compare
    // the full number and find nothing.
    QVERIFY(!m_state->FindPtzPreset(key, 3 + 256));

    // Removing a preset takes it out of every tour too, however often it is there.
    m_state->AddPresetToPtzTour(key, TourRequest(1, 3, 1).data());
    m_state->AddPresetToPtzTour(key, TourRequest(1, 4, 1).data());
    m_state->AddPresetToPtzTour(key, TourRequest(1, 3, 2).data());
    m_state->AddPresetToPtzTour(key, TourRequest(2, 3, 3).data());
    // The entry passed in has fill 0, unlike the stored one: removal goes by the number alone. The
    // preset list and the tours are cleared by one call each.
    m_state->RemovePtzPreset(key, Preset(3, 0).data());
    m_state->RemovePresetFromAllTours(key, Preset(3, 0).data());
    QVERIFY(!m_state->FindPtzPreset(key, 3));
    QVERIFY(m_state->FindPtzPreset(key, 4));
    // Tour 1 held presets 3, 4 and 3, so 4 is left. Tour 2 held only 3 and ends up empty.
    QCOMPARE(m_state->PtzTour(key, 1).size(), 1);
    QCOMPARE(m_state->PtzTour(key, 1)[0][1], uint8_t(4));
    QVERIFY(m_state->PtzTour(key, 2).isEmpty());
}

// The PTZ cases each use a channel key of their own, because the tables are not emptied between
// cases. A tour may hold the same preset more than once; the fills 1, 2 and 3 mark the order here.
void TestCClientContextState::tours()
{
    const QByteArray key = "2:1";
    m_state->AddPresetToPtzTour(key, TourRequest(1, 3, 1).data());
    m_state->AddPresetToPtzTour(key, TourRequest(1, 3, 2).data());
    m_state->AddPresetToPtzTour(key, TourRequest(1, 5, 3).data());
    QCOMPARE(m_state->PtzTour(key, 1).size(), 3);
    // With a position given, the preset number in the request does not count: it is 0 here, and
    // the first entry goes, which brings the one with fill 2 to the front.
    m_state->RemovePresetFromPtzTour(key, TourRequest(1, 0, 0).data(), 0);
    QCOMPARE(m_state->PtzTour(key, 1)[0][0], uint8_t(2));
    // With -1 there is no position, and the request names preset 5 instead. Its entry goes, and
    // one of the three is left.
    m_state->RemovePresetFromPtzTour(key, TourRequest(1, 5, 0).data(), -1);
    QCOMPARE(m_state->PtzTour(key, 1).size(), 1);
    m_state->RemovePresetFromPtzTour(key, TourRequest(1, 0, 0).data(), 7);  // no such position
    m_state->RemovePresetFromPtzTour("none", TourRequest(1, 0, 0).data(), 0);
    QCOMPARE(m_state->PtzTour(key, 1).size(), 1);
    m_state->ClearPtzTour(key, 1);
    QVERIFY(m_state->PtzTour(key, 1).isEmpty());
}

void TestCClientContextState::tourState()
{
    int32_t out[4] = {9, 9, 9, 9};
    // An unknown channel answers -1 and does not touch the caller's array.
    QCOMPARE(m_state->GetPtzTourState("3:0", out), -1);
    QCOMPARE(out[0], 9);
    const int32_t values[4] = {1, 2, 3, 4};
    QCOMPARE(m_state->SetPtzTourState("3:0", values), 0);
    QCOMPARE(m_state->GetPtzTourState("3:0", out), 0);
    QCOMPARE(out[3], 4);
}

QTEST_GUILESS_MAIN(TestCClientContextState)
#include "tst_cclientcontextstate.moc"
