/*
 * Drives the abnormal-event page and the camera parameter page through a ConfigFlow, checking what
 * they show for a given stored record and which bytes a save changes. The tests patch a record at
 * fixed offsets, store it, open the page, work its widgets and read the record back. openEvents()
 * does this on device 0 and openCamera() on device 1; both store before they open, because the
 * page fills its widgets from the record. One ConfigFlow lives through the whole run, so cleanup()
 * has to reset both devices between tests.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "ccameraparamconfig.h"
#include "cexceptionhandling.h"
#include "configflow.h"
#include "functionids.h"
#include "mediapages.h"

using namespace DeviceConfig;

namespace {

// Keeps the list order, so a comparison checks the order and number of entries as well as their
// texts.
QStringList Items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. The helpers sit in the plain private section so that they are not run as
// tests.
class TestEventCameraPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterMediaConfigPages();
        // When this check fails, Qt Test runs none of the test functions, so they can rely on a
        // started flow.
        QVERIFY(m_flow.start());
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        // Qt Test calls cleanup() after each data row too, even a failed one. exposureTimes()
        // depends on that: its first row saves 100 and 80000, yet the second expects to find 0.100
        // and 40.000 on the page again.
        for (int d : {0, 1})
            m_flow.control(QStringLiteral("BLOBRESET %1").arg(d));
        m_flow.host()->onReturnMainPanel();
        ClearToast();
    }

    void eventsListed_data();
    void eventsListed();
    void eventSavesItsOwnFields();
    void lowerLimit();
    void networkAbortChannels_data();
    void networkAbortChannels();
    void exposureTimes_data();
    void exposureTimes();
    void manualLevels();
    void levelsPastTheirRoom();
    void cameraKeepsWhatItDoesNotShow();
    void fisheye_data();
    void fisheye();

private:
    CExceptionHandling* openEvents(const QByteArray& head);
    CCameraParamConfig* openCamera(const QByteArray& record);
    bool apply(QWidget* page, const char* toast);
    ConfigFlow m_flow;
    // The record as it stood when the page was opened, used as the baseline for diff(). It is set
    // by openEvents() and openCamera(), so it means nothing until one of them has succeeded.
    QByteArray m_before;
};

// Overwrites the start of the stored record with head and opens the page on the result. QVERIFY
// cannot be used in a function that returns a value, so a failure comes back as nullptr and the
// caller checks the pointer.
CExceptionHandling* TestEventCameraPages::openEvents(const QByteArray& head)
{
    if (!m_flow.bind(0, -1))
        return nullptr;
    QByteArray r = m_flow.stored(0, kCmdAbnormal, 0);
    // As many bytes go in as come out, so fields at fixed offsets such as 5144 and 7720 stay where
    // they are.
    r.replace(0, head.size(), head);
    if (!m_flow.setStored(0, kCmdAbnormal, 0, 0, r))
        return nullptr;
    m_before = r;
    return m_flow.open<CExceptionHandling>(ConfigFunctionId::Abnormality);
}

bool TestEventCameraPages::apply(QWidget* page, const char* toast)
{
    // A toast left by an earlier save could carry the same text and end the wait before this save
    // is done.
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    return ConfigFlow::waitToast(QString::fromLatin1(toast));
}

void TestEventCameraPages::eventsListed_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QStringList>("events");
    // The length is given because byte 4 is zero: without it the array would stop there, four
    // bytes long.
    const QByteArray all("\1\1\1\1\0\1\1\1\1\1\1\1", 12);
    QTest::newRow("all five") << all
                              << QStringList{"Storage Device Not Exist", "Storage Space Lack Alarm", "Storage Failure",
                                             "IP Conflict", "Network Abort"};
    // Bytes 5 and 6 bring in the two network events, and the zeros after them drop the storage
    // ones. Byte 11 is zero too, so this row expects the screen tip box while the row above does
    // not.
    QTest::newRow("network only") << QByteArray("\1\1\1\1\0\1\1\0\0\0\0\0", 12)
                                  << QStringList{"IP Conflict", "Network Abort"};
}

void TestEventCameraPages::eventsListed()
{
    QFETCH(QByteArray, head);
    QFETCH(QStringList, events);
    CExceptionHandling* page = openEvents(head);
    QVERIFY(page);
    QCOMPARE(Items(Child<QComboBox>(page, "comboBoxExceptionHandlingEvent")), events);
    // isVisibleTo() tells whether the box would show if the page did, so the result does not hang
    // on the window being on screen.
    QCOMPARE(Child(page, "checkBoxScreenTip")->isVisibleTo(page), head[11] == 0);
    QVERIFY(Child(page, "checkBoxWriteLog")->isHidden());
    ConfigFlow::picture(page, "abnormality-" + QString(QTest::currentDataTag()).replace(' ', '-'));
}

// An event shows and saves its own bytes: the other events' go back as read.
void TestEventCameraPages::eventSavesItsOwnFields()
{
    // With this head the list holds IP Conflict at index 0 and Network Abort at index 1.
    CExceptionHandling* page = openEvents(QByteArray("\1\1\1\1\0\1\1\0\0\0\0\0", 12));
    QVERIFY(page);
    auto* buzzer = Child<QCheckBox>(page, "checkBoxBusser");
    QVERIFY(!buzzer->isChecked());
    QVERIFY(Child(page, "checkBoxSendEmail")->isHidden());
    QVERIFY(Child(page, "checkBoxPMS")->isHidden());
    buzzer->setChecked(true);
    // Another event and back: the edit is gone.
    Child<QComboBox>(page, "comboBoxExceptionHandlingEvent")->setCurrentIndex(1);
    Child<QComboBox>(page, "comboBoxExceptionHandlingEvent")->setCurrentIndex(0);
    QVERIFY(!buzzer->isChecked());
    buzzer->setChecked(true);
    QVERIFY(apply(page, "Exception Save Config Success"));
    // One offset means that only the buzzer of the selected event was written; the head and the
    // settings of Network Abort came back unchanged.
    QCOMPARE(ConfigFlow::diff(m_flow.stored(0, kCmdAbnormal, 0), m_before), QList<int>{12624});
}

void TestEventCameraPages::lowerLimit()
{
    // The lack of space beside one other storage event.
    CExceptionHandling* page = openEvents(QByteArray("\1\1\1\1\0\0\0\1\1\0\0\0", 12));
    QVERIFY(page);
    auto* limit = Child<QLineEdit>(page, "lineEditLowerLimit");
    // Its row moves nothing of the form: from another event to this one, the Event
    // list and the boxes below stay where they were.
    auto* events = Child<QComboBox>(page, "comboBoxExceptionHandlingEvent");
    // The position is looked up rather than assumed, and a different event is picked from it:
    // index 1 if this one is first, otherwise 0. The check on the count makes sure that the other
    // event exists.
    const int lack = events->findText("Storage Space Lack Alarm");
    QVERIFY(lack >= 0 && events->count() > 1);
    events->setCurrentIndex(lack == 0 ? 1 : 0);
    // Layout changes take effect while events are processed. Geometry read before that could still
    // be the old one, and the comparison below would prove nothing.
    QApplication::processEvents();
    QVERIFY(!limit->isVisible());
    auto* screenTip = Child<QWidget>(page, "checkBoxScreenTip");
    const QRect listAt = events->geometry(), tipAt = screenTip->geometry();
    events->setCurrentIndex(lack);
    QApplication::processEvents();
    QVERIFY(limit->isVisible());
    QCOMPARE(events->geometry(), listAt);
    QCOMPARE(screenTip->geometry(), tipAt);
    QCOMPARE(limit->text(), QStringLiteral("10"));
    limit->clear();
    QTest::keyClicks(limit, "3d5x7");  // no letter, no third digit
    QCOMPARE(limit->text(), QStringLiteral("35"));
    QVERIFY(apply(page, "Exception Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdAbnormal, 0);
    QCOMPARE(I32(after, 5144), 35);
    QCOMPARE(ConfigFlow::diff(after, m_before), (QList<int>{5144}));
}

void TestEventCameraPages::networkAbortChannels_data()
{
    QTest::addColumn<bool>("offered");
    QTest::newRow("offered") << true;
    QTest::newRow("not offered: the mask is left alone") << false;
}

void TestEventCameraPages::networkAbortChannels()
{
    QFETCH(bool, offered);
    QByteArray head("\1\1\1\1\0\0\1\0\0\0\1\1", 12);
    // Byte 10 decides whether the channel list is offered. Byte 6 is the one event flag set here,
    // so Network Abort is the event on show.
    head[10] = offered ? 1 : 0;
    QVERIFY(m_flow.bind(0, -1));
    // One byte per channel, with 1 and 4 switched on. This has to come before openEvents(), which
    // reads the whole record and patches only its first 12 bytes, so the mask reaches both the
    // page and m_before.
    QVERIFY(m_flow.setStored(0, kCmdAbnormal, 0, 7720, QByteArray("\1\0\0\1", 4)));
    CExceptionHandling* page = openEvents(head);
    QVERIFY(page);
    auto* channels = Child<QComboBox>(page, "comboBoxRecordChannel");
    QCOMPARE(channels->isVisibleTo(page), offered);
    if (offered) {
        QCOMPARE(Items(channels), (QStringList{"Channel1 Enable", "Channel2", "Channel3", "Channel4 Enable"}));
        QVERIFY(Child<QCheckBox>(page, "checkBoxEnableRecord")->isChecked());
        // The check box belongs to the channel selected in the list. Clearing it at index 3 takes
        // channel 4 out and turns the mask from 1,0,0,1 into 1,0,0,0.
        channels->setCurrentIndex(3);
        Child<QCheckBox>(page, "checkBoxEnableRecord")->setChecked(false);
        QCOMPARE(channels->itemText(3), QStringLiteral("Channel4"));
        ConfigFlow::picture(page, "abnormality-network-abort");
    }
    QVERIFY(apply(page, "Exception Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdAbnormal, 0);
    QCOMPARE(after.mid(7720, 4), offered ? QByteArray("\1\0\0\0", 4) : QByteArray("\1\0\0\1", 4));
}

// An empty record opens the page on what device 1 already holds; otherwise the given bytes are
// stored from offset 0 first. As in openEvents(), nullptr reports a failure.
CCameraParamConfig* TestEventCameraPages::openCamera(const QByteArray& record)
{
    if (!m_flow.bind(1, 0))
        return nullptr;
    if (!record.isEmpty() && !m_flow.setStored(1, kCmdCameraParam, 0, 0, record))
        return nullptr;
    m_before = m_flow.stored(1, kCmdCameraParam, 0);
    return m_flow.open<CCameraParamConfig>(ConfigFunctionId::CameraParam);
}

void TestEventCameraPages::exposureTimes_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    // The page takes milliseconds and the record holds microseconds, so 12.345 is stored as 12345.
    // A -1 marks a row whose input must be refused.
    QTest::addColumn<int>("storedLower");
    QTest::addColumn<int>("storedUpper");
    // Both ends of the range are accepted, 0.1 as 100 and 80 as 80000; the rows with 0.099 and
    // 80.001 lie just outside it.
    QTest::newRow("the limits") << "0.1" << "80" << 100 << 80000;
    QTest::newRow("three decimals") << "12.345" << "40.000" << 12345 << 40000;
    QTest::newRow("below 0.1 ms") << "0.099" << "1.0" << -1 << -1;
    QTest::newRow("above 80 ms") << "80.001" << "80.001" << -1 << -1;
    QTest::newRow("100 ms") << "1.0" << "100" << -1 << -1;
}

void TestEventCameraPages::exposureTimes()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(int, storedLower);
    QFETCH(int, storedUpper);
    CCameraParamConfig* page = openCamera(QByteArray());
    QVERIFY(page);
    QCOMPARE(Child<QLineEdit>(page, "lineEditExposureModeTimeLower")->text(), QStringLiteral("0.100"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditExposureModeTimeUpper")->text(), QStringLiteral("40.000"));
    Child<QLineEdit>(page, "lineEditExposureModeTimeUpper")->setText(upper);
    Child<QLineEdit>(page, "lineEditExposureModeTimeLower")->setText(lower);
    QSignalSpy back(page, &CCameraParamConfig::returnToMainPanel);
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
    // Refused input keeps the page open: the toast is there as soon as the click returns and no
    // return signal is sent. Leaving here ends this row only.
    if (storedLower < 0) {
        QCOMPARE(Toast(), QStringLiteral("The exposure time must be more than 0.1 ms and less than 80 ms"));
        QCOMPARE(back.count(), 0);
        return;
    }
    QCOMPARE(back.count(), 1);
    // The page has signalled its return by now, but the record is not read until the toast
    // confirms the save.
    QVERIFY(ConfigFlow::waitToast("Camera Save Config Success"));
    const QByteArray after = m_flow.stored(1, kCmdCameraParam, 0);
    QCOMPARE(I32(after, 16928), storedLower);
    QCOMPARE(I32(after, 16932), storedUpper);
}

void TestEventCameraPages::manualLevels()
{
    QByteArray r = m_flow.stored(1, kCmdCameraParam, 0);
    // Three levels in microseconds, stored out of order. The page lists them longest first after
    // Auto: 1000000 / 40000 = 25, 1000000 / 20000 = 50 and 1000000 / 10000 = 100.
    r.replace(22280, 16, I32Bytes(3) + I32Bytes(10000) + I32Bytes(40000) + I32Bytes(20000));
    // The mode counts through the sorted list with Auto as 0, so 2 selects 1/50. In the stored
    // order the second level would be 40000, which is 1/25.
    r.replace(16924, 4, I32Bytes(2));
    r.replace(16956, 4, I32Bytes(5));
    CCameraParamConfig* page = openCamera(r);
    QVERIFY(page);
    auto* mode = Child<QComboBox>(page, "comboBoxExposureMode");
    QCOMPARE(Items(mode), (QStringList{"Auto", "HandOper_1/25", "HandOper_1/50", "HandOper_1/100"}));
    QCOMPARE(mode->currentText(), QStringLiteral("HandOper_1/50"));
    QVERIFY(Child(page, "lineEditExposureModeTimeLower")->isHidden());
    QCOMPARE(Child<QComboBox>(page, "comboBoxSlowShutter")->currentText(), QStringLiteral("Middle"));
    QCOMPARE(Child<QLabel>(page, "labelDNCValue")->text(), QString::number(I32(r, 16964)));
    ConfigFlow::picture(page, "camera-manual-levels");
    QVERIFY(apply(page, "Camera Save Config Success"));
    const QByteArray after = m_flow.stored(1, kCmdCameraParam, 0);
    // The levels are saved in the order shown, so mode 2 still points at 20000 afterwards.
    QCOMPARE(after.mid(22284, 12), I32Bytes(40000) + I32Bytes(20000) + I32Bytes(10000));
    QCOMPARE(I32(after, 16924), 2);
    // This changes without an edit: 5 is shown as Middle, and Middle is saved as 4.
    QCOMPARE(I32(after, 16956), 4);
    // The exposure limits are hidden in manual mode and must go back as read.
    QCOMPARE(after.mid(16928, 8), r.mid(16928, 8));
}

// A count past the room and levels of 0: no division by zero, nothing read or
// sorted past the list.
void TestEventCameraPages::levelsPastTheirRoom()
{
    QByteArray r = m_flow.stored(1, kCmdCameraParam, 0);
    r.replace(22280, 4, I32Bytes(1000));
    // The list has room for 43 levels of four bytes, since 22284 + 43 * 4 = 22456. Five are set
    // and the rest are 0, so the box must hold Auto and five levels, six entries in all.
    for (int i = 0; i < 43; ++i)
        r.replace(22284 + 4 * i, 4, I32Bytes(i < 5 ? 1000 * (i + 1) : 0));
    r[22456] = 7;  // past the list: must not take part in the sort
    CCameraParamConfig* page = openCamera(r);
    QVERIFY(page);
    QCOMPARE(Child<QComboBox>(page, "comboBoxExposureMode")->count(), 6);
    QVERIFY(apply(page, "Camera Save Config Success"));
    const QByteArray after = m_flow.stored(1, kCmdCameraParam, 0);
    // The count goes back as 1000; it is not cut down to the room or to the levels shown.
    QCOMPARE(after.mid(22280, 4), I32Bytes(1000));
    QCOMPARE(after.mid(22284, 8), I32Bytes(5000) + I32Bytes(4000));
    QCOMPARE(after.mid(22456), r.mid(22456));
}

// Rows the record does not offer, and values outside a list, go back as read.
void TestEventCameraPages::cameraKeepsWhatItDoesNotShow()
{
    QByteArray r = m_flow.stored(1, kCmdCameraParam, 0);
    // Zeros in bytes 2 and 4 hide the fog and fisheye rows. The values stored for 22456 and 23224
    // would give away a save that wrote defaults there: in fisheye(), where the row is shown, a
    // scene of 7 is saved as 0.
    r[2] = 0;
    r[4] = 0;
    r.replace(22456, 8, QByteArray("\x55\x66\x77\x88\x12\x34\x56\x78", 8));
    r.replace(23224, 8, I32Bytes(2) + I32Bytes(9));
    r.replace(16944, 4, I32Bytes(2));  // flip: neither OFF nor ON
    r.replace(16972, 4, I32Bytes(9));  // day NT level past "5"
    r.replace(22280, 4, I32Bytes(0));  // no manual levels to sort
    CCameraParamConfig* page = openCamera(r);
    QVERIFY(page);
    QVERIFY(Child(page, "comboBoxClearFog")->isHidden());
    QVERIFY(Child(page, "comboBoxFisheyeSecene")->isHidden());
    // No entry is selected, so the save cannot take the flip from the list and has to keep the 2
    // it read.
    QCOMPARE(Child<QComboBox>(page, "comboBoxFlip")->currentIndex(), -1);
    QVERIFY(apply(page, "Camera Save Config Success"));
    QCOMPARE(ConfigFlow::diff(m_flow.stored(1, kCmdCameraParam, 0), r), QList<int>());
}

void TestEventCameraPages::fisheye_data()
{
    QTest::addColumn<int>("mount");
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");
    // The number saved for a scene depends on the mount: ORIG is 0 under mount 0 but 3 under mount
    // 2. The list text alone does not settle it.
    QTest::newRow("ceiling, P360_SEPE") << 0 << 6 << "P360_SEPE" << 6;
    QTest::newRow("ceiling, unknown scene") << 0 << 7 << "ORIG" << 0;
    QTest::newRow("wall") << 2 << 0 << "ORIG" << 3;
}

void TestEventCameraPages::fisheye()
{
    QFETCH(int, mount);
    QFETCH(int, scene);
    QFETCH(QString, shown);
    QFETCH(int, saved);
    QByteArray r = m_flow.stored(1, kCmdCameraParam, 0);
    r[4] = 1;
    r[2] = 1;
    r.replace(23224, 8, I32Bytes(mount) + I32Bytes(scene));
    CCameraParamConfig* page = openCamera(r);
    QVERIFY(page);
    QCOMPARE(Child<QComboBox>(page, "comboBoxFisheyeSecene")->currentText(), shown);
    // The mount cannot be edited here, which is why it is expected back unchanged below.
    QVERIFY(!Child(page, "comboBoxFisheyeApp")->isEnabled());
    if (mount == 0 && scene == 6)
        ConfigFlow::picture(page, "camera-fisheye");
    QVERIFY(apply(page, "Camera Save Config Success"));
    const QByteArray after = m_flow.stored(1, kCmdCameraParam, 0);
    QCOMPARE(I32(after, 23228), saved);
    QCOMPARE(I32(after, 23224), mount);
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included here,
// after the definition.
QTEST_MAIN(TestEventCameraPages)
#include "tst_eventcamerapages.moc"
