// A list of this computer's record files played back by a process that has no Qt
// application object, as a C program using the library would: every step between the
// files runs on the library's own threads.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

#include "kalvo_client.h"
#include "localrecordfile.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
constexpr int kWindow = 256;

QMutex g_lock;
QList<QList<qint64>> g_starts;  // (3, 15): device, channel, stopped, 0, window, kind
QList<int> g_positions;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    if (type == 3 && code == 15) {
        QMutexLocker l(&g_lock);
        g_starts.append({v1, v2, v3, v4, v5, v6});
    }
    return 0;
}

void OnPosition(int32_t, int32_t position, int32_t, int32_t, void*)
{
    QMutexLocker l(&g_lock);
    g_positions.append(position);
}

int Starts()
{
    QMutexLocker l(&g_lock);
    return int(std::count_if(g_starts.cbegin(), g_starts.cend(), [](const QList<qint64>& s) { return s[2] == 0; }));
}

int FileEnds()
{
    QMutexLocker l(&g_lock);
    return int(g_positions.count(-1));
}

}  // namespace

class TestLocalPlayNoApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listPlaysToItsEnd();

private:
    QTemporaryDir m_home;
};

void TestLocalPlayNoApp::initTestCase()
{
    QVERIFY(QCoreApplication::instance() == nullptr);
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QCOMPARE(Kalvo_Client_CreatePlayWindow(kWindow, nullptr, 1), 0);
}

void TestLocalPlayNoApp::cleanupTestCase()
{
    Kalvo_Client_StopPlayback(kWindow);
    Kalvo_Client_UnInit();
}

void TestLocalPlayNoApp::listPlaysToItsEnd()
{
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-1);
    Kalvo_RecordInfo records[2];
    for (int i = 0; i < 2; ++i) {
        const QDateTime t = t0.addSecs(i * 60);
        const QString path = m_home.filePath(t.toString("yyyyMMddhhmmss") + ".h264");
        records[i] = WriteLocalRecord(path, t, 2, 1);
        QVERIFY(records[i].FileName[0] != '\0');
        records[i].FileSize = int32_t(QFileInfo(path).size());
    }
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, records, 2, 0, &OnPosition, nullptr), 1);
    QCOMPARE(Kalvo_Client_FastPlayback(kWindow), 1);
    QCOMPARE(Starts(), 1);
    // Past the first file: its end is reported and the second one starts.
    QTRY_VERIFY_WITH_TIMEOUT(Starts() == 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(FileEnds() >= 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(Kalvo_Client_GetPlaybackStatus(kWindow), 0, 15000);
}

QTEST_APPLESS_MAIN(TestLocalPlayNoApp)
#include "tst_localplaynoapp.moc"
