/*
 * Checks where automatic captures are stored and how the capture timer is switched. The path cases
 * ask the shared CAutoCapture for names below the "shots" folder that initTestCase sets once
 * through the facade; the timer cases use an object of their own, so they leave no running timer
 * behind.
 */
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "cautocapture.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "corekit.h"

class TestCAutoCapture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(corekit::UseHome(m_home));
        QVERIFY(corekit::LogIn(CGlobalLogic::instance()));
        QCOMPARE(CGlobalLogic::current()->setCapturePath(m_home.filePath("shots")), 1);
    }
    void cleanupTestCase()
    {
        CAutoCapture::destroy();
        CGlobalLogic::destroy();
    }

    void pathPerDeviceChannel();
    void oneCameraInTwoPanesTakesTwoNames();
    void namesThatLeaveTheFolderGiveNoPath_data();
    void namesThatLeaveTheFolderGiveNoPath();
    void switchingRestartsTheInterval();
    void aTickWithoutPanesAsksNothing();

private:
    QTemporaryDir m_home;
};

// The folder is the device's name, an underscore and the channel counted from one: channel 0 of
// "Door" gives Door_1, channel 15 gives _16.
void TestCAutoCapture::pathPerDeviceChannel()
{
    const QString path = CAutoCapture::instance()->capturePath("Door", 0);
    const QString folder = m_home.filePath("shots") + "/Door_1/";
    QVERIFY2(path.startsWith(folder), qPrintable(path));
    QVERIFY(path.endsWith(".bmp"));
    // The stamp has 17 digits: 4 for the year, 2 each for month, day, hour, minute and second, and
    // 3 for milliseconds.
    const QString stamp = path.mid(folder.size(), 17);
    const QDateTime when = QDateTime::fromString(stamp, "yyyyMMddhhmmsszzz");
    QVERIFY(when.isValid());
    QVERIFY(CAutoCapture::instance()->capturePath("Tür Süd", 15).contains("/Tür Süd_16/"));
    // A device the library does not know has no name: its folder is "_<channel>".
    QVERIFY(CAutoCapture::instance()->capturePath(QString(), 1).contains("/_2/"));
}

// A tick asks for every pane in one pass, well within a millisecond.
void TestCAutoCapture::oneCameraInTwoPanesTakesTwoNames()
{
    const QString first = CAutoCapture::instance()->capturePath("Door", 0);
    const QString second = CAutoCapture::instance()->capturePath("Door", 0);
    QVERIFY(!first.isEmpty());
    // Both calls can fall in the same millisecond, so the time stamp alone cannot keep the names
    // apart; with equal names the second picture would replace the first.
    QVERIFY2(first != second, qPrintable(first));
    QCOMPARE(QFileInfo(first).path(), QFileInfo(second).path());
}

void TestCAutoCapture::namesThatLeaveTheFolderGiveNoPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../x";
    QTest::newRow("separator") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("dots") << "..";
    // This name would stay inside the folder, but two dots in a row are refused wherever they
    // stand.
    QTest::newRow("dots inside") << "x..y";
    QTest::newRow("newline") << "cam\n1";
    // Built from a QChar, because a plain literal would end at the zero.
    QTest::newRow("nul") << QString(QChar(0)) + "x";
}

void TestCAutoCapture::namesThatLeaveTheFolderGiveNoPath()
{
    QFETCH(QString, name);
    QCOMPARE(CAutoCapture::instance()->capturePath(name, 0), QString());
}

void TestCAutoCapture::switchingRestartsTheInterval()
{
    CAutoCapture capture;
    QVERIFY(!capture.isOn());
    capture.onAutoCapture(true, 60);
    QVERIFY(capture.timerId() != -1);
    QVERIFY(capture.remainingTime() > 45000);
    // Switched on again while running: if the new interval were ignored, nearly 60000 ms would
    // remain.
    capture.onAutoCapture(true, 30);
    QVERIFY(capture.isOn());
    // A coarse timer may run a little long; well below the old 60 s all the same.
    QVERIFY2(capture.remainingTime() <= 31500 && capture.remainingTime() > 25000,
             qPrintable(QString::number(capture.remainingTime())));
    // The flag decides; the interval passed along with it does not keep the timer alive.
    capture.onAutoCapture(false, 30);
    QCOMPARE(capture.timerId(), -1);
}

void TestCAutoCapture::aTickWithoutPanesAsksNothing()
{
    QVERIFY(CGlobalData::instance()->playingList().isEmpty());
    CAutoCapture capture;
    capture.captureAll();
    // Either is right: the folder may not have been made yet, or it exists and holds nothing.
    QVERIFY(!QFileInfo::exists(m_home.filePath("shots")) || QDir(m_home.filePath("shots")).isEmpty());
}

QTEST_GUILESS_MAIN(TestCAutoCapture)
#include "tst_cautocapture.moc"
