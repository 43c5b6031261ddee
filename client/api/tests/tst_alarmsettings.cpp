// The alarm settings exports over the real store: the channel a window shows now,
// channels of neighbouring devices kept apart, and what a second process reads back
// from alarmSetting.db.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "alarmchannelsettings.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "kalvo_client.h"
#include "playwndinfo.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";

// Writes the two fields straight into the window's record, so a channel can be chosen without a
// preview or a device.
void Show(int window, int32_t device, int32_t channel)
{
    PlayWndInfo* w = CCallbackCenter::GetInstance()->GetLiveWnd(window);
    w->SetDeviceId(device);
    w->SetChannel(channel);
}

// Gives the kinds different values, so that swapped rows or columns show up: odd kinds take enable
// and even ones stay 0, only kind 2 has a sound file and only kind 3 has MaxWnd 1.
AlarmChannelSettings Settings(uint8_t enable, const std::string& sound)
{
    AlarmChannelSettings s;
    for (int k = 0; k < AlarmChannelSettings::kKinds; ++k) {
        s.Entries[k].Enable = k % 2 ? enable : 0;
        s.Entries[k].Sound = 0;
        s.Entries[k].MaxWnd = k == 3 ? 1 : 0;
        s.Entries[k].SoundFile = k == 2 ? sound : std::string();
    }
    return s;
}

}  // namespace

// All tests share one home folder, one login and one database, so rows stay from test to test.
// Each test therefore uses windows and device channels of its own; a new test must do the same.
class TestAlarmSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void setAndGet_data();
    void setAndGet();
    void windowFollowsItsChannel();
    void refusedRowsAreNoSuccess();
    void secondProcessReadsTheRows();
    void armConfigIsNotOffered();

private:
    // Rows of a channel as a second process reads them: "type|enable|sound|file|maxwnd".
    QStringList Rows(int32_t device, int32_t channel);

    QTemporaryDir m_home;
};

void TestAlarmSettings::initTestCase()
{
    // The home must be in place before Init, and its settings must name the password used to log
    // in below.
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    Kalvo_Client_Init(0, nullptr, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    // The login starts a load in the background; waiting for it keeps the tests from running
    // alongside it.
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

void TestAlarmSettings::cleanupTestCase()
{
    Kalvo_Client_UnInit();
}

// Asks the sqlite3 program rather than the library, so the answer shows what reached the file and
// not what the library holds in memory. If the program does not finish in time, a single odd row
// comes back, which no comparison here accepts.
QStringList TestAlarmSettings::Rows(int32_t device, int32_t channel)
{
    const QString db = QDir(CClientContext::GetInstance()->DataFolderOrAppFolder()).filePath("alarmSetting.db");
    QProcess p;
    p.start("sqlite3", {db, QStringLiteral("SELECT Type,Enable,Sound,SoundFile,MaxWnd FROM Alarm WHERE DevID=%1 "
                                           "AND Channel=%2 ORDER BY Type").arg(device).arg(channel)});
    if (!p.waitForFinished(10000))
        return {"no sqlite3"};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Each row: where the window points, what is set there, then what a read of the
// other channel of the pair gives.
void TestAlarmSettings::setAndGet_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("otherDevice");
    QTest::addColumn<int>("otherChannel");
    // In each pair, 100 times the device plus the channel gives the same number on both sides: 3 *
    // 100 + 105 and 4 * 100 + 5 are both 405, and 12 * 100 - 1 and 11 * 100 + 99 are both 1199. A
    // key built that way would mix the two up.
    QTest::newRow("channel 105 and the next device's channel 5") << 3 << 105 << 4 << 5;
    QTest::newRow("channel 100 and the next device's channel 0") << 7 << 100 << 8 << 0;
    QTest::newRow("channel 0 and the previous device's channel 100") << 11 << 0 << 10 << 100;
    QTest::newRow("negative channel") << 12 << -1 << 11 << 99;
}

void TestAlarmSettings::setAndGet()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    QFETCH(int, otherDevice);
    QFETCH(int, otherChannel);
    Show(20, device, channel);
    Show(21, otherDevice, otherChannel);

    AlarmChannelSettings unset;
    // A channel without settings gives -1, yet the record still comes back with the device and
    // channel the window shows.
    QCOMPARE(Kalvo_Client_GetAlarmSettings(21, &unset), -1);
    QCOMPARE(unset.DevID, otherDevice);
    QCOMPARE(unset.Channel, otherChannel);

    AlarmChannelSettings mine = Settings(1, "/sounds/door.wav");
    QCOMPARE(Kalvo_Client_SetAlarmSettings(20, &mine), 1);
    QCOMPARE(mine.DevID, device);
    QCOMPARE(mine.Channel, channel);
    // The neighbour of the old shared key still has none.
    QCOMPARE(Kalvo_Client_GetAlarmSettings(21, &unset), -1);

    AlarmChannelSettings theirs = Settings(0, "/sounds/gate.wav");
    QCOMPARE(Kalvo_Client_SetAlarmSettings(21, &theirs), 1);
    AlarmChannelSettings back;
    QCOMPARE(Kalvo_Client_GetAlarmSettings(20, &back), 1);
    QCOMPARE(back.Entries[1].Enable, uint8_t(1));
    QCOMPARE(back.Entries[2].SoundFile, std::string("/sounds/door.wav"));
    QCOMPARE(back.Entries[3].MaxWnd, uint8_t(1));
    // Read after both sets, so an overwrite in either direction would show.
    QCOMPARE(Kalvo_Client_GetAlarmSettings(21, &back), 1);
    QCOMPARE(back.Entries[1].Enable, uint8_t(0));
    QCOMPARE(back.Entries[2].SoundFile, std::string("/sounds/gate.wav"));

    // A second set updates the seven rows; it adds none.
    mine.Entries[5].Sound = 1;
    QCOMPARE(Kalvo_Client_SetAlarmSettings(20, &mine), 1);
    const QStringList rows = Rows(device, channel);
    QCOMPARE(rows.size(), 7);
    // Rows come ordered by type, so the index is the kind. Row 5 reads enable 1 because 5 is odd,
    // then the sound flag just set, an empty file name and MaxWnd 0.
    QCOMPARE(rows[2], QStringLiteral("2|0|0|/sounds/door.wav|0"));
    QCOMPARE(rows[5], QStringLiteral("5|1|1||0"));
    QCOMPARE(Rows(otherDevice, otherChannel).size(), 7);
}

void TestAlarmSettings::windowFollowsItsChannel()
{
    Show(30, 40, 1);
    // Both windows show the same channel, so what is set through one must be read through the
    // other.
    Show(31, 40, 1);
    AlarmChannelSettings s = Settings(1, "a.wav");
    QCOMPARE(Kalvo_Client_SetAlarmSettings(30, &s), 1);
    AlarmChannelSettings back;
    QCOMPARE(Kalvo_Client_GetAlarmSettings(31, &back), 1);
    QCOMPARE(back.Entries[2].SoundFile, std::string("a.wav"));

    // Pointed at a channel with no settings, the same window must not answer with those of its
    // former channel.
    Show(30, 40, 2);
    QCOMPARE(Kalvo_Client_GetAlarmSettings(30, &back), -1);
    QCOMPARE(back.Channel, 2);

    QCOMPARE(Kalvo_Client_SetAlarmSettings(30, nullptr), -2);
    QCOMPARE(Kalvo_Client_GetAlarmSettings(30, nullptr), -2);
    // Window numbers out of range: a set answers -1, but a get answers -2, the code both use for a
    // null record.
    QCOMPARE(Kalvo_Client_SetAlarmSettings(256, &s), -1);
    QCOMPARE(Kalvo_Client_SetAlarmSettings(-1, &s), -1);
    QCOMPARE(Kalvo_Client_GetAlarmSettings(256, &back), -2);
}

void TestAlarmSettings::refusedRowsAreNoSuccess()
{
    Show(40, 50, 0);
    // The store keeps sound files as UTF-8 text: this one cannot be kept.
    AlarmChannelSettings s = Settings(1, std::string("\xff\xfe.wav"));
    // The bytes ff and fe never occur in valid UTF-8. The result 0 tells a failed store from the
    // negative codes for a bad window or record.
    QCOMPARE(Kalvo_Client_SetAlarmSettings(40, &s), 0);
    // It still applies for this run.
    AlarmChannelSettings back;
    QCOMPARE(Kalvo_Client_GetAlarmSettings(40, &back), 1);
    QCOMPARE(back.Entries[2].SoundFile, std::string("\xff\xfe.wav"));
}

void TestAlarmSettings::secondProcessReadsTheRows()
{
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        QSKIP("no sqlite3 to read the file with");
    Show(50, 60, 3);
    AlarmChannelSettings s = Settings(1, "/sounds/yard.wav");
    QCOMPARE(Kalvo_Client_SetAlarmSettings(50, &s), 1);
    const QStringList rows = Rows(60, 3);
    // Seven rows, one for each kind, with the pattern from Settings: enable is 1 for types 1, 3
    // and 5, the file is at type 2 and MaxWnd at type 3.
    QCOMPARE(rows, (QStringList{"0|0|0||0", "1|1|0||0", "2|0|0|/sounds/yard.wav|0", "3|1|0||1", "4|0|0||0",
                                "5|1|0||0", "6|0|0||0"}));
}

void TestAlarmSettings::armConfigIsNotOffered()
{
    char record[1120] = {};
    // Run with a real buffer and with null: both must give 0, so the answer does not depend on the
    // record.
    for (void* p : {static_cast<void*>(record), static_cast<void*>(nullptr)}) {
        QCOMPARE(Kalvo_Client_GetAlarmArmConfig(1, 0, 0, p), 0);
        QCOMPARE(Kalvo_Client_SetAlarmArmConfig(1, 2, 1, p), 0);
    }
}

// Runs under a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "tst_alarmsettings.moc"
