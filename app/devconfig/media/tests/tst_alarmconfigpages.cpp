/*
 * Drives the detection and alarm input pages through the configuration host and checks what a save
 * leaves in the device's record, byte for byte. A typical test patches the record with setStored,
 * opens the page, works its widgets, presses Apply, waits for the toast and reads the record
 * again. One ConfigFlow serves the whole run, so cleanup puts both devices back after each test
 * function and data row. Offsets are written as plain numbers; in the video loss record they are
 * relative to byte 24, where the linkage block starts.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "calarminputconfig.h"
#include "calarmperiod.h"
#include "careaselect.h"
#include "cdetectionpage.h"
#include "configflow.h"
#include "functionids.h"
#include "cvdmotiondetect.h"
#include "cvideodetectconfig.h"
#include "mediapages.h"
#include "modalbox.h"

using namespace DeviceConfig;

namespace {

// Bytes no page edits get a pattern: they must come back as they went.
void Scribble(QByteArray& r, int offset, int length, int seed)
{
    // The top bit is forced on, so no patterned byte is zero and a cleared field cannot pass for
    // an untouched one. With seed 1, offset 6 gives 6 * 7 + 1 = 0x2B, stored as 0xAB, and offset 7
    // gives 0xB2.
    for (int i = 0; i < length; ++i)
        r[offset + i] = char(((offset + i) * 7 + seed) | 0x80);
}

}  // namespace

class TestAlarmPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The makers must be in place before a test asks the host for a page.
        RegisterMediaConfigPages();
        QVERIFY(m_flow.start());
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        // Qt Test runs this after each data row too. Without the reset, bytes patched by one row
        // would still be stored when the next one opens its page, and a leftover toast could be
        // taken for the answer to a later save.
        for (int d : {0, 1}) {
            m_flow.control(QStringLiteral("FAULT %1 off").arg(d));
            m_flow.control(QStringLiteral("BLOBRESET %1").arg(d));
        }
        m_flow.host()->onReturnMainPanel();
        ClearToast();
    }

    void detectionTabs();
    void videoLossUntouched();
    void detectionEnable();
    void delayChecks_data();
    void delayChecks();
    void linkageItems();
    void linkagePtzOutOfRange_data();
    void linkagePtzOutOfRange();
    void linkageCounts_data();
    void linkageCounts();
    void sensitivity_data();
    void sensitivity();
    void motionRegionEndToEnd();
    void motionRegionOnlyForItsOwnPicture();
    void motionRegionPerRecord();
    void alarmInputEntries_data();
    void alarmInputEntries();
    void alarmInputNetwork();
    void alarmInputNothingShown();
    void alarmInputPeriodFollowsEntry();
    void alarmInputEnableRuleKeepsToPage();

private:
    CVideoDetectConfig* openDetect(int device, int channel, int tab);
    ConfigFlow m_flow;
};

// Opens the detection widget on a channel and returns it once the page of the given tab is
// enabled, waiting up to ten seconds. It returns null when binding fails, when the device offers
// too few tabs or when the page stays disabled, so callers check the result before using it. Tab 2
// is video loss only if all three abilities are present.
CVideoDetectConfig* TestAlarmPages::openDetect(int device, int channel, int tab)
{
    if (!m_flow.bind(device, channel))
        return nullptr;
    m_flow.host()->onFunctionSelected(ConfigFunctionId::VideoDetect);
    auto* box = qobject_cast<CVideoDetectConfig*>(m_flow.host()->page(ConfigFunctionId::VideoDetect));
    if (!box || tab >= box->tabs()->count())
        return nullptr;
    box->tabs()->setCurrentIndex(tab);
    auto* page = box->tabs()->currentWidget();
    return QTest::qWaitFor([&] { return page->isEnabled(); }, 10000) ? box : nullptr;
}

void TestAlarmPages::detectionTabs()
{
    // Clears the byte of ability 8, the one CVideoDetectConfig::showEvent asks about before adding
    // Camera Masking. Motion and Video Loss remain, so Video Loss moves up to index 1.
    QVERIFY(m_flow.setStored(1, kCmdAbility, 0, 8, QByteArray(1, '\0')));
    CVideoDetectConfig* box = openDetect(1, 0, 0);
    QVERIFY(box);
    QCOMPARE(box->tabs()->count(), 2);
    QCOMPARE(box->tabs()->tabText(1), QStringLiteral("Video Loss"));
    // Holds only while this widget has not yet been shown with the masking ability: once made, the
    // page is kept even when its tab is left out.
    QVERIFY(!box->blindPage());
    // The tabs are rebuilt in showEvent, so the widget has to be hidden and opened again before
    // the restored ability can show.
    m_flow.host()->onReturnMainPanel();
    m_flow.control(QStringLiteral("BLOBRESET 1"));
    box = openDetect(1, 0, 1);
    QVERIFY(box);
    QCOMPARE(box->tabs()->count(), 3);
    QCOMPARE(box->tabs()->tabText(1), QStringLiteral("Camera Masking"));
    ConfigFlow::picture(box, "detect-camera-masking");
    // Back at the first tab on every opening.
    m_flow.host()->onReturnMainPanel();
    m_flow.host()->onFunctionSelected(ConfigFunctionId::VideoDetect);
    QCOMPARE(box->tabs()->currentIndex(), 0);
}

void TestAlarmPages::videoLossUntouched()
{
    // Patterns go into bytes the page has no widget for, then the record is saved without an edit.
    // The empty difference at the end covers more than those bytes: the fields the page does write
    // must also come back with the values they were loaded with.
    QByteArray before = m_flow.stored(0, kCmdVideoLoss, 1);
    Scribble(before, 6, 2, 1);
    Scribble(before, 21, 3, 2);
    // 516 + 128 = 644, so this block runs right up to the interval patterned next.
    Scribble(before, 24 + 516, 128, 3);
    Scribble(before, 24 + 644, 4, 4);  // the interval: not this page's
    Scribble(before, 24 + 2353, 199, 5);
    QVERIFY(m_flow.setStored(0, kCmdVideoLoss, 1, 0, before));
    CVideoDetectConfig* box = openDetect(0, 1, 2);
    QVERIFY(box);
    ConfigFlow::picture(box, "detect-video-loss");
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Video Loss Detect Save Config Success"));
    QCOMPARE(ConfigFlow::diff(m_flow.stored(0, kCmdVideoLoss, 1), before), QList<int>());
}

void TestAlarmPages::detectionEnable()
{
    // Byte 20 of the masking record is its enable flag, so the page opens switched off. The
    // checkbox itself has to stay usable, or the operator could not switch detection on again.
    QVERIFY(m_flow.setStored(0, kCmdShelter, 2, 20, QByteArray(1, '\0')));
    CVideoDetectConfig* box = openDetect(0, 2, 1);
    QVERIFY(box);
    CVDBlindDetect* page = box->blindPage();
    auto* enable = Child<QCheckBox>(page, "checkBoxEnable");
    QVERIFY(!enable->isChecked() && enable->isEnabled());
    QVERIFY(!Child(page, "comboBoxRecordChannel")->isEnabled());
    QVERIFY(!Child(page, "comboBoxSensitivity")->isEnabled());
    // The click is aimed at the indicator near the left edge: a checkbox reacts only over its
    // indicator and label, and the centre of a wide one can lie beyond both.
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    QVERIFY(enable->isChecked());
    QVERIFY(Child(page, "comboBoxRecordChannel")->isEnabled());
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    QVERIFY(!Child(page, "lineEditRecordDelay")->isEnabled());
    ConfigFlow::picture(box, "detect-camera-masking-off");
    // The period's "Setting" looks as disabled as the rest: its text is lighter than
    // when it is enabled (the darkest pixel of the button is its text's).
    auto* setting = Child<QToolButton>(page, "toolButtonPeriodSetting");
    QVERIFY(!setting->isEnabled());
    // Takes the smallest lightness, from 0 to 255, over a grab of the button. Comparing the two
    // states with a margin of 40 avoids tying the test to exact theme colours: if the enabled text
    // is at 0, the disabled text must be at 41 or lighter.
    const auto darkest = [setting] {
        const QImage image = setting->grab().toImage();
        int least = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                least = std::min(least, image.pixelColor(x, y).lightness());
        return least;
    };
    const int off = darkest();
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
    QVERIFY(setting->isEnabled());
    const int on = darkest();
    QVERIFY2(off > on + 40, qPrintable(QString("darkest pixel disabled %1, enabled %2").arg(off).arg(on)));
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(8, enable->height() / 2));
}

// Delays are checked alarm output first; a refused save sends nothing.
void TestAlarmPages::delayChecks_data()
{
    QTest::addColumn<QString>("alarmOut");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("toast");
    // Both delays are wrong here, and the toast names the alarm output, which shows the order of
    // the checks. The accepted ranges are 10 to 3000 for the alarm output and 10 to 300 for
    // recording.
    QTest::newRow("alarmout 5, record wrong too") << "5" << "500" << "The time of alarmout delay must be more than the 10!";
    QTest::newRow("alarmout 3001") << "3001" << "100" << "The time of alarmout delay must be less than the 3000!";
    QTest::newRow("alarmout empty") << "" << "100" << "The time of alarmout delay must be more than the 10!";
    // The alarm output delay of 10 passes here, so the lower limit itself is allowed although the
    // message says "more than".
    QTest::newRow("record 9") << "10" << "9" << "The time of record delay must be more than the 10!";
    QTest::newRow("record 301") << "10" << "301" << "The time of record delay must be less than the 300!";
    QTest::newRow("both at their limits") << "3000" << "300" << "Video Loss Detect Save Config Success";
}

void TestAlarmPages::delayChecks()
{
    QFETCH(QString, alarmOut);
    QFETCH(QString, record);
    QFETCH(QString, toast);
    CVideoDetectConfig* box = openDetect(0, 0, 2);
    QVERIFY(box);
    QWidget* page = box->videoLossPage();
    // A validator would refuse 3001 as typed; the stored value may still be anything.
    Child<QLineEdit>(page, "lineEditAlarmOutDelay")->setText(alarmOut);
    Child<QLineEdit>(page, "lineEditRecordDelay")->setText(record);
    const QByteArray before = m_flow.stored(0, kCmdVideoLoss, 0);
    // The page is held as a plain QWidget, which has no saveConfig of its own, so the signal is
    // named as a string and looked up at run time.
    QSignalSpy saves(page, SIGNAL(saveConfig(int,char*,int)));
    QSignalSpy back(box, &CVideoDetectConfig::returnToMainPanel);
    QTest::mouseClick(CommandButton(box, "toolButtonOK"), Qt::LeftButton);
    // OK leaves the page whether or not the save was accepted; the spy on saveConfig is what tells
    // the two cases apart.
    QCOMPARE(back.count(), 1);
    QVERIFY2(ConfigFlow::waitToast(toast), qPrintable(Toast()));
    const bool passes = toast.endsWith("Success");
    QCOMPARE(saves.count(), passes ? 1 : 0);
    if (passes) {
        const QByteArray after = m_flow.stored(0, kCmdVideoLoss, 0);
        // In the linkage block the alarm output delay lies at 648 and the record delay at 128,
        // both as 32-bit integers.
        QCOMPARE(I32(after, 24 + 648), 3000);
        QCOMPARE(I32(after, 24 + 128), 300);
    } else {
        QCOMPARE(m_flow.stored(0, kCmdVideoLoss, 0), before);
    }
}

void TestAlarmPages::linkageItems()
{
    const int sub = 24;
    QByteArray r = m_flow.stored(0, kCmdVideoLoss, 0);
    // The PTZ table starts at 652 and holds an operation and a number per channel, 8 bytes in all.
    // Channel 4 is therefore at 652 + 3 * 8 = 676. Channel 2 gets operation 5, which the list does
    // not offer: it is shown as None, and its number stays visible in the item text.
    r.replace(sub + 652, 8, I32Bytes(2) + I32Bytes(7));
    r.replace(sub + 660, 8, I32Bytes(5) + I32Bytes(3));
    r.replace(sub + 676, 8, I32Bytes(1) + I32Bytes(0));
    QVERIFY(m_flow.setStored(0, kCmdVideoLoss, 0, 0, r));
    CVideoDetectConfig* box = openDetect(0, 0, 2);
    QVERIFY(box);
    QWidget* page = box->videoLossPage();
    auto* records = Child<QComboBox>(page, "comboBoxRecordChannel");
    records->setCurrentIndex(2);
    QTest::mouseClick(Child<QCheckBox>(page, "checkBoxEnableRecord"), Qt::LeftButton);
    QCOMPARE(records->itemText(2), QStringLiteral("Channel3 Enable"));

    auto* ptz = Child<QComboBox>(page, "comboBoxPTZActivitionChannel");
    auto* operation = Child<QComboBox>(page, "comboBoxPTZActionOpr");
    auto* number = Child<QLineEdit>(page, "lineEditPTZActivitionParam");
    QCOMPARE(ptz->itemText(0), QStringLiteral("Channel1-Cruise-7"));
    QCOMPARE(ptz->itemText(1), QStringLiteral("Channel2-None-3"));
    QCOMPARE(operation->currentText(), QStringLiteral("Cruise"));
    QCOMPARE(number->text(), QStringLiteral("7"));
    // Choosing None hides the number but does not erase it: channel 1 is saved below as operation
    // 0 with its 7 still in place.
    operation->setCurrentIndex(0);
    QCOMPARE(ptz->itemText(0), QStringLiteral("Channel1-None"));
    QVERIFY(number->isHidden());
    ptz->setCurrentIndex(3);
    operation->setCurrentIndex(1);
    number->clear();
    // Typed key by key, so that the field's validator and its edit signals take part, which a
    // plain setText would bypass.
    QTest::keyClicks(number, "12");
    QCOMPARE(ptz->itemText(3), QStringLiteral("Channel4-Preset-12"));
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Video Loss Detect Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdVideoLoss, 0);
    // Record flags are one byte per channel from the start of the block, so channel 3 is byte 2.
    QCOMPARE(after[sub + 2], char(1));
    QCOMPARE(after[sub + 2340], char(1));
    // The first four pairs read (0, 7), (5, 3), (0, 0) and (1, 12). Channel 2 keeps operation 5
    // because displaying it as None must not write None back.
    QCOMPARE(after.mid(sub + 652, 32), I32Bytes(0) + I32Bytes(7) + I32Bytes(5) + I32Bytes(3) + I32Bytes(0)
                                           + I32Bytes(0) + I32Bytes(1) + I32Bytes(12));
    QCOMPARE(after[sub + 2344], char(1));
}

// A PTZ entry whose operation or number the item cannot carry shows no operation and
// goes back as the device sent it; the entry beside it still edits.
void TestAlarmPages::linkagePtzOutOfRange_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("number");
    // A combo item packs the operation into the upper 16 bits and the number into the lower 16. An
    // operation of 0x8000 would make the packed value negative, and a number of 0x10000 would
    // spill into the operation, so such pairs cannot be held in an item and must be left alone in
    // the record.
    QTest::newRow("largest operation and number") << INT32_MAX << INT32_MAX;
    QTest::newRow("operation past the upper half") << 0x8000 << 1;
    QTest::newRow("number past the lower half") << 1 << 0x10000;
    QTest::newRow("negative operation") << -1 << 5;
    QTest::newRow("smallest number") << 2 << INT32_MIN;
}

void TestAlarmPages::linkagePtzOutOfRange()
{
    QFETCH(int, operation);
    QFETCH(int, number);
    const int sub = 24;
    QByteArray r = m_flow.stored(0, kCmdVideoLoss, 0);
    // Entry 0 takes the pair under test and entry 1 an ordinary one, Preset with number 4, to show
    // that the odd entry does not block its neighbour.
    r.replace(sub + 652, 16, I32Bytes(operation) + I32Bytes(number) + I32Bytes(1) + I32Bytes(4));
    QVERIFY(m_flow.setStored(0, kCmdVideoLoss, 0, 0, r));
    CVideoDetectConfig* box = openDetect(0, 0, 2);
    QVERIFY(box);
    QWidget* page = box->videoLossPage();
    auto* ptz = Child<QComboBox>(page, "comboBoxPTZActivitionChannel");
    auto* opr = Child<QComboBox>(page, "comboBoxPTZActionOpr");
    QCOMPARE(ptz->currentIndex(), 0);
    QCOMPARE(opr->currentIndex(), -1);
    ptz->setCurrentIndex(1);
    QCOMPARE(opr->currentText(), QStringLiteral("Preset"));
    opr->setCurrentIndex(2);
    // Going back to entry 0 after editing entry 1 checks that filling the widgets again neither
    // picks an operation for it nor writes one into the record.
    ptz->setCurrentIndex(0);
    QCOMPARE(opr->currentIndex(), -1);
    ClearToast();
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Video Loss Detect Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdVideoLoss, 0);
    QCOMPARE(after.mid(sub + 652, 16), I32Bytes(operation) + I32Bytes(number) + I32Bytes(2) + I32Bytes(4));
}

// Counts from the device never carry a list past its table.
void TestAlarmPages::linkageCounts_data()
{
    // The first two columns are added to give the channel count, and the third is the number of
    // alarm outputs. The flag lists stop at 128 items and the PTZ list at 64, the sizes of their
    // tables: 150 + 60 = 210 channels give 128 flag items and 64 PTZ items.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("flagItems");
    QTest::addColumn<int>("ptzItems");
    QTest::addColumn<int>("outputItems");
    QTest::newRow("one channel, no outputs") << 1 << 0 << 0 << 1 << 1 << 0;
    QTest::newRow("more than the tables") << 150 << 60 << 300 << 128 << 64 << 128;
    QTest::newRow("negative") << -4 << 0 << -1 << 0 << 0 << 0;
    // In 32 bits this sum would wrap to a negative number and empty the lists; it has to count as
    // too many. The next row is the reverse case, where wrapping would turn a negative sum into a
    // huge positive one.
    QTest::newRow("sum past the largest count") << INT32_MAX << 1 << 2 << 128 << 64 << 2;
    QTest::newRow("sum past the smallest count") << INT32_MIN << -1 << 2 << 0 << 0 << 2;
}

void TestAlarmPages::linkageCounts()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, outputs);
    QFETCH(int, flagItems);
    QFETCH(int, ptzItems);
    QFETCH(int, outputItems);
    QByteArray r = m_flow.stored(0, kCmdVideoLoss, 0);
    // The two channel counts lie at bytes 8 and 12 and the output count at 16, ahead of the
    // linkage block.
    r.replace(8, 12, I32Bytes(first) + I32Bytes(second) + I32Bytes(outputs));
    Scribble(r, 24 + 388, 128, 9);  // alarm output flags
    QVERIFY(m_flow.setStored(0, kCmdVideoLoss, 0, 0, r));
    CVideoDetectConfig* box = openDetect(0, 0, 2);
    QVERIFY(box);
    QWidget* page = box->videoLossPage();
    QCOMPARE(Child<QComboBox>(page, "comboBoxRecordChannel")->count(), flagItems);
    QCOMPARE(Child<QComboBox>(page, "comboBoxPTZActivitionChannel")->count(), ptzItems);
    QCOMPARE(Child<QComboBox>(page, "comboBoxAlarmOutChannel")->count(), outputItems);
    QCOMPARE(Child(page, "comboBoxAlarmOutChannel")->isVisibleTo(page), outputItems > 0);
    // With a single channel there is nothing to choose between, so the tour selector is hidden.
    QCOMPARE(Child(page, "comboBoxTourChannel")->isVisibleTo(page), flagItems > 1);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Video Loss Detect Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdVideoLoss, 0);
    // With no outputs, a save clears the whole flag table and the switch at 2343, so the pattern
    // written above must be gone.
    if (outputItems == 0) {
        QCOMPARE(after.mid(24 + 388, 128), QByteArray(128, '\0'));
        QCOMPARE(after[24 + 2343], char(0));
    }
    // What lies after the tables is the next block's and stays.
    QCOMPARE(after.mid(24 + 516, 136), r.mid(24 + 516, 136));
    // 652 + 64 * 8 = 1164, so a PTZ entry beyond the 64th would land here. The block is 1176 bytes
    // long and ends at 2340, where the linkage switches begin.
    QCOMPARE(after.mid(24 + 1164, 1176), r.mid(24 + 1164, 1176));
}

void TestAlarmPages::sensitivity_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("choose");
    QTest::addColumn<int>("saved");
    // The list index is the stored value less one: 3 shows the third item, and choosing index 4
    // stores 5. Values outside 1 to 5 show an empty box and must survive a save in which nothing
    // was chosen.
    QTest::newRow("motion, middle to very high") << 0 << 32 << 3 << "Middle" << 4 << 5;
    QTest::newRow("masking, middle to very high") << 1 << 24 << 3 << "Middle" << 4 << 5;
    QTest::newRow("masking, outside the list, untouched") << 1 << 24 << 9 << "" << -1 << 9;
    QTest::newRow("motion, outside the list, untouched") << 0 << 32 << 0 << "" << -1 << 0;
}

void TestAlarmPages::sensitivity()
{
    QFETCH(int, tab);
    QFETCH(int, offset);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(int, choose);
    QFETCH(int, saved);
    const uint32_t command = tab == 0 ? kCmdMotion : kCmdShelter;
    QVERIFY(m_flow.setStored(0, command, 3, offset, I32Bytes(stored)));
    CVideoDetectConfig* box = openDetect(0, 3, tab);
    QVERIFY(box);
    auto* combo = Child<QComboBox>(box->tabs()->currentWidget(), "comboBoxSensitivity");
    QCOMPARE(combo->currentText(), shown);
    if (choose >= 0)
        combo->setCurrentIndex(choose);
    // Read after the choice but before Apply, so the comparison also shows that choosing alone
    // sends nothing to the device.
    const QByteArray before = m_flow.stored(0, command, 3);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast(tab == 0 ? "Motion Detect Save Config Success" : "Camera Masking Save Config Success"));
    const QByteArray after = m_flow.stored(0, command, 3);
    QCOMPARE(I32(after, offset), saved);
    // Going from 3 to 5 changes only the lowest byte of the little-endian integer, so the list of
    // differences holds just the field's own offset.
    QCOMPARE(ConfigFlow::diff(after, before), choose >= 0 ? QList<int>{offset} : QList<int>());
}

// The region button captures the channel, the dialog shows the picture under the grid,
// a drag sets cells, OK and Apply store the words on the device.
void TestAlarmPages::motionRegionEndToEnd()
{
    // The first 18 row words are cleared, so any bit found in them after the save comes from the
    // drag.
    QByteArray r = m_flow.stored(0, kCmdMotion, 1);
    for (int row = 0; row < 18; ++row)
        r.replace(36 + 4 * row, 4, I32Bytes(0));
    QVERIFY(m_flow.setStored(0, kCmdMotion, 1, 0, r));
    CVideoDetectConfig* box = openDetect(0, 1, 0);
    QVERIFY(box);
    CVDMotionDetect* page = box->motionPage();
    auto* button = Child<QToolButton>(page, "toolButtonRegionSetting");
    QVERIFY(button->isEnabled());
    ConfigFlow::picture(box, "detect-motion");
    bool pictured = false;
    // Set up before the click, because the dialog is modal and the code that opens it does not
    // return until it is closed. The handler does its work while the dialog is up.
    WhenModalShows<CAreaSelect>([&](CAreaSelect* d) {
        CMotionDetectArea* area = d->area();
        pictured = area->hasPicture();
        auto centre = [&](int row, int column) { return area->cellRect(row, column).center(); };
        QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, centre(2, 3));
        // The event is built by hand so that it reads as a drag: no button caused it, but the left
        // one is held down.
        QMouseEvent move(QEvent::MouseMove, centre(4, 6), area->mapToGlobal(centre(4, 6)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, centre(4, 6));
        Save(Picture(d), "region-dialog-picture");
        QTest::mouseClick(d->findChild<QToolButton*>("toolButtonOK"), Qt::LeftButton);
    });
    QSignalSpy asked(box, &CVideoDetectConfig::catchPicture);
    QTest::mouseClick(button, Qt::LeftButton);
    // A single request per click also shows that reopening the widget has not connected the page's
    // signal a second time.
    QCOMPARE(asked.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(pictured || !page->regionDialog()->isVisible(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page->regionDialog()->result() == QDialog::Accepted, 10000);
    QVERIFY(pictured);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Motion Detect Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdMotion, 1);
    // Bit n stands for column n, so columns 3 to 6 give 8 + 16 + 32 + 64 = 120. The drag from row
    // 2 to row 4 should put this value in three words and leave the other fifteen at zero.
    const uint32_t columns = (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6);
    for (int row = 0; row < 18; ++row)
        QCOMPARE(uint32_t(I32(after, 36 + 4 * row)), row >= 2 && row <= 4 ? columns : 0u);
    QCOMPARE(ConfigFlow::diff(after.left(36), r.left(36)), QList<int>());
    // 36 + 4 * 18 = 108: the words of the unused rows and the rest of the record must be as they
    // were.
    QCOMPARE(after.mid(36 + 4 * 18), r.mid(36 + 4 * 18));
}

// A picture the page did not ask for (the overlay page captures the channel as it
// shows, and its answer may come late) opens no region dialog over the operator.
void TestAlarmPages::motionRegionOnlyForItsOwnPicture()
{
    CVideoDetectConfig* box = openDetect(0, 1, 0);
    QVERIFY(box);
    CVDMotionDetect* page = box->motionPage();
    QVERIFY(page->isVisible());
    int opened = 0;
    // Nothing should trigger this during the unasked picture. It stays in wait and catches the
    // dialog that the asked one opens further down.
    WhenModalShows<CAreaSelect>([&](CAreaSelect* d) {
        ++opened;
        d->reject();
    });
    page->onUpdateCapturePic(QStringLiteral("unasked.bmp"));
    QCOMPARE(opened, 0);
    QVERIFY(!page->regionDialog()->isVisible());
    // The page's own request still opens it, once.
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonRegionSetting"), Qt::LeftButton);
    // The answer is handed over directly, without waiting for the device, and it uses up the
    // request made by the click. The dialog is modal, so it has been opened and rejected by the
    // time the call returns.
    page->onUpdateCapturePic(QStringLiteral("asked.bmp"));
    QCOMPARE(opened, 1);
    // A fresh handler is needed: should the dialog open again, it would be counted and closed
    // instead of holding up the test.
    WhenModalShows<CAreaSelect>([&](CAreaSelect* d) {
        ++opened;
        d->reject();
    });
    page->onUpdateCapturePic(QStringLiteral("again.bmp"));
    QCOMPARE(opened, 1);
}

// Each load hands the dialog this record's region: one channel's never lands in another's.
void TestAlarmPages::motionRegionPerRecord()
{
    // Channel 1 is loaded first so that the dialog holds its region. Channel 2 is then opened with
    // no region offered and a distinct value in each word, 0x100 to 0x11F. If a save took the
    // region from the dialog without regard to the record, channel 1's words would show up there.
    CVideoDetectConfig* box = openDetect(0, 1, 0);
    QVERIFY(box);
    QByteArray r = m_flow.stored(0, kCmdMotion, 2);
    r[2716] = 0;  // no region offered
    for (int row = 0; row < 32; ++row)
        r.replace(36 + 4 * row, 4, I32Bytes(0x100 + row));
    QVERIFY(m_flow.setStored(0, kCmdMotion, 2, 0, r));
    m_flow.host()->onReturnMainPanel();
    box = openDetect(0, 2, 0);
    QVERIFY(box);
    QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Motion Detect Save Config Success"));
    QCOMPARE(m_flow.stored(0, kCmdMotion, 2).mid(36, 128), r.mid(36, 128));
}

// Which entry an alarm input shows: local, the network camera's, or both.
void TestAlarmPages::alarmInputEntries_data()
{
    QTest::addColumn<int>("localInputs");
    QTest::addColumn<int>("digital");
    QTest::addColumn<int>("analog");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<int>("savedEntry");
    // The record has a 28-byte header, then 64 network entries of 2560 bytes, then the local
    // entry: 28 + 64 * 2560 = 163868. Network entry 1 starts at 2588.
    QTest::newRow("local") << 4 << 0 << 4 << QStringList{"Local Alarm"} << 163868;
    QTest::newRow("network camera") << 0 << 4 << 0 << QStringList{"IPC Alarm"} << 28 + 2560 * 1;
    QTest::newRow("both, local first") << 4 << 4 << 0 << QStringList{"Local Alarm", "IPC Alarm"} << 163868;
}

void TestAlarmPages::alarmInputEntries()
{
    QFETCH(int, localInputs);
    QFETCH(int, digital);
    QFETCH(int, analog);
    QFETCH(QStringList, types);
    QFETCH(int, savedEntry);
    QByteArray r = m_flow.stored(0, kCmdAlarmIn, 1);
    r.replace(12, 12, I32Bytes(localInputs) + I32Bytes(digital) + I32Bytes(analog));
    // Both entries are filled alike with delays inside the accepted limits, so that whichever one
    // is shown can be saved.
    for (int e : {28 + 2560, 163868}) {
        r[e] = 1;
        r.replace(e + 4, 4, I32Bytes(1));
        r.replace(e + 8 + 128, 4, I32Bytes(20));  // record delay
        r.replace(e + 8 + 648, 4, I32Bytes(30));  // alarm output delay
    }
    Scribble(r, 163868 + 2560, 4, 1);  // past the local entry
    Scribble(r, 163868 + 8 + 516, 128, 2);
    QVERIFY(m_flow.setStored(0, kCmdAlarmIn, 1, 0, r));
    QVERIFY(m_flow.bind(0, 1));
    auto* page = m_flow.open<CAlarmInputConfig>(ConfigFunctionId::AlarmInput);
    QVERIFY(page);
    auto* type = Child<QComboBox>(page, "comboBoxAlarmType");
    QStringList shown;
    for (int i = 0; i < type->count(); ++i)
        shown << type->itemText(i);
    QCOMPARE(shown, types);
    // Turns the row name into a file name by replacing runs of other characters: "both, local
    // first" becomes "both-local-first".
    ConfigFlow::picture(page, "alarminput-" + QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-"));
    Child<QLineEdit>(page, "lineEditInterval")->setText("45");
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast(" Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdAlarmIn, 1);
    // The linkage block starts 8 bytes into an entry and its interval is at 644, hence the range
    // from 652 to 655 allowed below.
    QCOMPARE(I32(after, savedEntry + 8 + 644), 45);
    // Only the entry shown moved: its interval and the PTZ switch every save sets.
    for (int at : ConfigFlow::diff(after, r))
        QVERIFY2((at >= savedEntry + 652 && at < savedEntry + 656) || at == savedEntry + 8 + 2344,
                 qPrintable(QString::number(at)));
}

namespace {
QByteArray NetworkHeader(QByteArray r, int analog)
{
    // Sets no local inputs and 8 digital ones, which leaves the network entry alone on the page.
    // The record is taken by value, so the caller's copy stays as it was.
    r.replace(12, 12, I32Bytes(0) + I32Bytes(8) + I32Bytes(analog));
    r[11] = 0;  // the enable box of a network entry is locked
    return r;
}
}  // namespace

// A network entry: its contact type box is off and the type is never saved.
void TestAlarmPages::alarmInputNetwork()
{
    QByteArray r = NetworkHeader(m_flow.stored(0, kCmdAlarmIn, 2), 0);
    const int entry = 28 + 2560 * 2;
    r[entry] = 1;
    r.replace(entry + 4, 4, I32Bytes(1));
    r.replace(entry + 8 + 128, 4, I32Bytes(20));
    r.replace(entry + 8 + 648, 4, I32Bytes(30));
    QVERIFY(m_flow.setStored(0, kCmdAlarmIn, 2, 0, r));
    QVERIFY(m_flow.bind(0, 2));
    auto* page = m_flow.open<CAlarmInputConfig>(ConfigFunctionId::AlarmInput);
    QVERIFY(page);
    // The entry index is the channel less the analog count, here 2 - 0.
    QCOMPARE(page->ipcIndex(), 2);
    auto* contact = Child<QComboBox>(page, "comboBoxType");
    QCOMPARE(contact->currentText(), QStringLiteral("Normal Open"));
    QVERIFY(!contact->isEnabled());
    QVERIFY(!Child(page, "checkBoxEnable")->isEnabled());
    QVERIFY(Child(page, "comboBoxAlarmType")->isEnabled());
    // A disabled box can still be changed from code. This makes the shown type differ from the
    // stored 1, so a save that wrote it would be caught.
    contact->setCurrentIndex(0);
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast(" Save Config Success"));
    QCOMPARE(I32(m_flow.stored(0, kCmdAlarmIn, 2), entry + 4), 1);
}

// An entry index past the network table (64 would be the local entry): nothing is
// shown, and Apply sends nothing.
void TestAlarmPages::alarmInputNothingShown()
{
    // Channel 1 with an analog count of -63 gives the index 1 - (-63) = 64, one past the last
    // network entry. Used unchecked, it would point at 28 + 64 * 2560, the local entry.
    const QByteArray r = NetworkHeader(m_flow.stored(0, kCmdAlarmIn, 1), -63);
    QVERIFY(m_flow.setStored(0, kCmdAlarmIn, 1, 0, r));
    QVERIFY(m_flow.bind(0, 1));
    auto* page = m_flow.open<CAlarmInputConfig>(ConfigFunctionId::AlarmInput);
    QVERIFY(page);
    QCOMPARE(Child<QComboBox>(page, "comboBoxAlarmType")->count(), 0);
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    // The save is stopped in the page, before any signal goes out; the comparison below confirms
    // that the device's record is unchanged.
    QCOMPARE(saves.count(), 0);
    QCOMPARE(Toast(), QStringLiteral("No alarm input to save"));
    QCOMPARE(m_flow.stored(0, kCmdAlarmIn, 1), r);
}

// The period dialog stays open beside the page; its result goes to the entry shown
// when it is confirmed.
void TestAlarmPages::alarmInputPeriodFollowsEntry()
{
    QByteArray r = m_flow.stored(0, kCmdAlarmIn, 1);
    r.replace(12, 12, I32Bytes(4) + I32Bytes(4) + I32Bytes(0));
    QVERIFY(m_flow.setStored(0, kCmdAlarmIn, 1, 0, r));
    QVERIFY(m_flow.bind(0, 1));
    auto* page = m_flow.open<CAlarmInputConfig>(ConfigFunctionId::AlarmInput);
    QVERIFY(page);
    // Fixes the day the dialog opens on. Otherwise the edited hour would land in a different day's
    // slot depending on when the test runs.
    CAlarmPeriod::setTodayForTest(0);
    QTest::mouseClick(Child<QToolButton>(page, "toolButtoPeriodSetting"), Qt::LeftButton);
    CAlarmPeriod* dialog = page->period();
    QVERIFY(dialog->isVisible() && !dialog->isModal());
    ConfigFlow::picture(dialog, "alarminput-period");
    // The dialog was opened while the local entry was shown; switching now, before OK, makes the
    // network entry the one that must receive the result.
    Child<QComboBox>(page, "comboBoxAlarmType")->setCurrentIndex(1);
    dialog->findChild<QLineEdit*>("lineEditBeginHour1")->setText("3");
    QTest::mouseClick(dialog->findChild<QToolButton*>("toolButtonOK"), Qt::LeftButton);
    const int network = 28 + 2560 * 1 + 8 + 1164;
    const int local = 163868 + 8 + 1164;
    // Read from the page's own buffer, because OK in the dialog sends nothing to the device by
    // itself. The local entry's 1176 bytes of periods must be as loaded.
    QCOMPARE(I32(QByteArray(page->configBuffer(), page->configSize()), network + 4), 3);
    QCOMPARE(QByteArray(page->configBuffer() + local, 1176), r.mid(local, 1176));
}

// Switching the entry off greys the page's own widgets, never the open period dialog's.
void TestAlarmPages::alarmInputEnableRuleKeepsToPage()
{
    QVERIFY(m_flow.bind(0, 1));
    auto* page = m_flow.open<CAlarmInputConfig>(ConfigFunctionId::AlarmInput);
    QVERIFY(page);
    auto* enable = Child<QCheckBox>(page, "checkBoxEnable");
    QTest::mouseClick(Child<QToolButton>(page, "toolButtoPeriodSetting"), Qt::LeftButton);
    CAlarmPeriod* dialog = page->period();
    QVERIFY(dialog->isVisible());
    for (const bool on : {false, true}) {
        // Set to the opposite first, because a checkbox emits nothing when given the state it
        // already has, and the enable rule would then not run.
        enable->setChecked(!on);
        enable->setChecked(on);
        QCOMPARE(Child(page, "comboBoxType")->isEnabled(), on);
        QCOMPARE(Child(page, "labelType")->isEnabled(), on);
        QCOMPARE(Child(page, "lineEditInterval")->isEnabled(), on);
        // The dialog's widgets are checked in both states, since a rule that walked through all
        // children of the page would reach them too.
        QVERIFY(dialog->findChild<QComboBox*>("comboBoxWeek")->isEnabled());
        QVERIFY(dialog->findChild<QLabel*>("labelWeek")->isEnabled());
        QVERIFY(dialog->findChild<QLineEdit*>("lineEditBeginHour1")->isEnabled());
    }
    // The dialog does not block the page, so it would otherwise stay open after the test.
    dialog->close();
}

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestAlarmPages)
#include "tst_alarmconfigpages.moc"
