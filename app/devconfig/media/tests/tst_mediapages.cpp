/*
 * Tests the serial port page and the alarm output page against records held by a ConfigFlow: what
 * they show for stored values, what their buttons do and which bytes a save may change. The
 * records built here start as a byte pattern with the known fields laid over it, so a stray write
 * shows up in a comparison. The serial page is shown directly by showUart(), while the alarm page
 * is opened through the flow. The flow, its pages and both devices' records outlive a single test,
 * and cleanup() puts them back.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "calarmoutputconfig.h"
#include "configflow.h"
#include "functionids.h"
#include "cuartconfig.h"
#include "mediapages.h"

using namespace DeviceConfig;

namespace {

// A pattern in every byte, so that a byte the page should not touch shows when it moves.
QByteArray Pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    // Neighbouring bytes differ by 31, and since 31 is odd a value comes round again only after
    // 256 bytes. Seed 5 gives 5, 36, 67 and so on; at i = 9 the sum is 284, which the mask cuts to
    // 28.
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 31 + seed) & 0xFF);
    return out;
}

}  // namespace

class TestMediaPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterMediaConfigPages();
        QVERIFY(m_flow.start());
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        m_flow.control(QStringLiteral("FAULT 0 off"));
        m_flow.control(QStringLiteral("FAULT 1 off"));
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.control(QStringLiteral("BLOBRESET 1"));
        // showUart() shows this page outside the host's stack, so it is hidden here by hand.
        // show() does nothing on a widget that is already visible, and the next row needs a fresh
        // show to see its own record.
        if (QWidget* uart = m_flow.host()->page(ConfigFunctionId::SerialPort))
            uart->hide();
        m_flow.host()->onReturnMainPanel();
    }

    void uartValues_data();
    void uartValues();
    void uartButtons();
    void alarmOutputLoad_data();
    void alarmOutputLoad();
    void alarmOutputAllToggles();
    void alarmOutputSave();
    void alarmOutputBadCount_data();
    void alarmOutputBadCount();

private:
    // Waits up to ten seconds for the page to become enabled, and returns nullptr if it does not,
    // so that callers do not read or click a page that is not ready.
    cuartconfig* showUart()
    {
        auto* page = qobject_cast<cuartconfig*>(m_flow.host()->page(ConfigFunctionId::SerialPort));
        page->show();
        return QTest::qWaitFor([&] { return page->isEnabled(); }, 10000) ? page : nullptr;
    }
    ConfigFlow m_flow;
};

void TestMediaPages::uartValues_data()
{
    QTest::addColumn<QString>("function");
    // The numbers are the raw stored values. The texts in the last column follow the order
    // function, baud rate, data bits, stop bits, parity, the same order in which uartValues()
    // collects them.
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("4800 8N1 even") << "GPS" << 4800 << 8 << 1 << 2 << QStringList{"GPS", "4800", "8", "1", "Even"};
    QTest::newRow("115200 5 bits, 2 stops, space")
        << "Transparent" << 115200 << 5 << 2 << 4 << QStringList{"Transparent", "115200", "5", "2", "Space"};
    // Stored values outside the lists show nothing and go back as they were.
    QTest::newRow("baud 300, unknown function")
        << "Modem" << 300 << 9 << 3 << 7 << QStringList{"", "", "", "", ""};
}

void TestMediaPages::uartValues()
{
    QFETCH(QString, function);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(QStringList, shown);
    QVERIFY(m_flow.bind(1, 0));
    QByteArray record = Pattern(ConfigType::recordSize(ConfigType::kUart), 5);
    // The name field takes 32 bytes. It is zeroed first so that pattern bytes do not run on from
    // the end of a short name.
    record.replace(0, 32, QByteArray(32, '\0'));
    // The length removed counts characters and the data put in counts UTF-8 bytes. They agree for
    // the ASCII names used here; a name with other letters would shift the fields behind it.
    record.replace(0, function.size(), function.toUtf8());
    // Data bits, stop bits, parity and baud rate are four-byte fields from 36 to 51. Bytes 32 to
    // 35 keep the pattern.
    record.replace(36, 4, I32Bytes(dataBits));
    record.replace(40, 4, I32Bytes(stopBits));
    record.replace(44, 4, I32Bytes(parity));
    record.replace(48, 4, I32Bytes(baud));
    QVERIFY(m_flow.setStored(1, kCmdUart, 0, 0, record));
    cuartconfig* page = showUart();
    QVERIFY(page);
    QStringList texts;
    for (const char* name : {"comboBoxFunction", "comboBoxBaudRate", "comboBoxDataBits", "comboBoxStopBits",
                             "comboBoxPartity"})
        texts << page->findChild<QComboBox*>(name)->currentText();
    QCOMPARE(texts, shown);
    // Never in the host's stack: pictured on its own.
    Save(Picture(page), "uart-" + QString(QTest::currentDataTag()).replace(' ', '-').replace(',', ""));

    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("UART Save Config Success"));
    // Nothing was edited, so the save must give back the whole record. In the last row that
    // includes numbers for which the boxes show no text.
    QCOMPARE(ConfigFlow::diff(m_flow.stored(1, kCmdUart, 0), record), QList<int>());

    // One edit: only its four bytes move.
    auto* baudBox = page->findChild<QComboBox*>("comboBoxBaudRate");
    // No row stores 57600, so this is a real change in each of them.
    baudBox->setCurrentIndex(baudBox->findText("57600"));
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("UART Save Config Success"));
    const QByteArray after = m_flow.stored(1, kCmdUart, 0);
    // The edited field covers bytes 48 to 51, so the record is compared up to 48 and again from
    // 52.
    QCOMPARE(after.left(48), record.left(48));
    QCOMPARE(after.mid(52), record.mid(52));
    QCOMPARE(I32(after, 48), 57600);
}

void TestMediaPages::uartButtons()
{
    QVERIFY(m_flow.bind(1, 0));
    cuartconfig* page = showUart();
    QVERIFY(page);
    // The counts add up over the three clicks: Apply saves and stays, OK saves and returns, Cancel
    // returns without saving.
    QSignalSpy back(page, &cuartconfig::returnToMainPanel);
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QCOMPARE(saves.count(), 1);
    QCOMPARE(back.count(), 0);
    QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(saves.count(), 2);
    QCOMPARE(back.count(), 1);
    QTest::mouseClick(CommandButton(page, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(saves.count(), 2);
    QCOMPARE(back.count(), 2);
}

namespace {
// Builds an alarm output record: the count at 12, then eight bytes per output from 16 on, first
// the mode and then the status. Output 2 thus has its mode at 24 and its status at 28. The count
// is independent of the number of modes, which lets alarmOutputBadCount() store one that does not
// fit.
QByteArray AlarmOut(int count, const QList<int>& modes, int status)
{
    QByteArray r = Pattern(ConfigType::recordSize(ConfigType::kAlarmOutput), 9);
    r.replace(12, 4, I32Bytes(count));
    for (int i = 0; i < modes.size(); ++i) {
        r.replace(16 + 8 * i, 4, I32Bytes(modes[i]));
        r.replace(20 + 8 * i, 4, I32Bytes(status));
    }
    return r;
}

// Gives one string per output, with A, M and C standing for modes 0, 1 and 2. A row with no button
// checked gives an empty string and one with two gives two letters, so a comparison also proves
// that exactly one is checked.
QStringList Checked(QWidget* page, int outputs)
{
    QStringList out;
    for (int i = 1; i <= outputs; ++i) {
        QString s;
        for (int m = 1; m <= 3; ++m)
            if (page->findChild<QRadioButton*>(QStringLiteral("radioButton%1_%2").arg(i).arg(m))->isChecked())
                s += "AMC"[m - 1];
        out << s;
    }
    return out;
}

// Reads the toggles of the All column, whose buttons are numbered as row 0. A dash holds the place
// of an unchecked one, so "-M-" means that only the second is on.
QString AllToggles(QWidget* page)
{
    QString s;
    for (int m = 1; m <= 3; ++m)
        s += page->findChild<QRadioButton*>(QStringLiteral("radioButton0_%1").arg(m))->isChecked() ? "AMC"[m - 1] : '-';
    return s;
}
}  // namespace

void TestMediaPages::alarmOutputLoad_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("all");
    QTest::addColumn<bool>("allShown");
    // The modes differ, so no toggle of the All column may be on. Where the outputs agree, as in
    // the next row, the toggle of the shared mode is.
    QTest::newRow("three of the recorder's outputs") << 0 << 3 << QList<int>{0, 1, 2} << QStringList{"A", "M", "C"}
                                                     << "---" << true;
    QTest::newRow("all manual") << 0 << 2 << QList<int>{1, 1} << QStringList{"M", "M"} << "-M-" << true;
    // isChecked() does not depend on visibility, so the toggle is expected on even though the
    // column is not shown.
    QTest::newRow("camera's one output: no All column") << 1 << 1 << QList<int>{2} << QStringList{"C"} << "--C" << false;
    QTest::newRow("eight, an unknown mode keeps its buttons")
        << 0 << 8 << QList<int>{0, 0, 0, 0, 0, 0, 0, 7} << QStringList{"A", "A", "A", "A", "A", "A", "A", "A"} << "A--"
        << true;
}

void TestMediaPages::alarmOutputLoad()
{
    QFETCH(int, device);
    QFETCH(int, count);
    QFETCH(QList<int>, modes);
    QFETCH(QStringList, checked);
    QFETCH(QString, all);
    QFETCH(bool, allShown);
    QVERIFY(m_flow.bind(device, -1));
    QVERIFY(m_flow.setStored(device, kCmdAlarmOut, 0, 0, AlarmOut(count, modes, 1)));
    // The last row's eighth output shows what an earlier load left: Auto here.
    if (modes.value(7) == 7) {
        // Only the row with eight modes gets here, since value(7) yields 0 for a shorter list.
        // Loading eight Auto outputs first gives the unknown mode 7 a known state to keep. That
        // load uses status 0, so the ticked boxes checked further down must come from the second
        // one.
        QVERIFY(m_flow.setStored(device, kCmdAlarmOut, 0, 0, AlarmOut(8, QList<int>(8, 0), 0)));
        QVERIFY(m_flow.open<CAlarmOutputConfig>(ConfigFunctionId::AlarmOutput));
        // The page has to be left before the real record is stored, so that opening it again loads
        // the new values.
        m_flow.host()->onReturnMainPanel();
        QVERIFY(m_flow.setStored(device, kCmdAlarmOut, 0, 0, AlarmOut(count, modes, 1)));
    }
    auto* page = m_flow.open<CAlarmOutputConfig>(ConfigFunctionId::AlarmOutput);
    QVERIFY(page);
    QCOMPARE(Checked(page, count), checked);
    QCOMPARE(AllToggles(page), all);
    QCOMPARE(page->findChild<QLabel*>("labelAll")->isVisible(), allShown);
    // Goes through all eight rows, because those past the count must be hidden as well.
    for (int i = 1; i <= 8; ++i) {
        QCOMPARE(page->findChild<QRadioButton*>(QStringLiteral("radioButton%1_1").arg(i))->isVisible(), i <= count);
        if (i <= count)
            QVERIFY(page->findChild<QCheckBox*>(QStringLiteral("checkBox%1").arg(i))->isChecked());
    }
    // Each run of characters outside a-z and 0-9 becomes one dash, so "all manual" gives
    // "all-manual". Capitals count as outside too.
    ConfigFlow::picture(page, "alarmoutput-" + QString(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-"));
}

void TestMediaPages::alarmOutputAllToggles()
{
    QVERIFY(m_flow.bind(0, -1));
    QVERIFY(m_flow.setStored(0, kCmdAlarmOut, 0, 0, AlarmOut(2, {0, 1}, 0)));
    auto* page = m_flow.open<CAlarmOutputConfig>(ConfigFunctionId::AlarmOutput);
    QVERIFY(page);
    auto* allClosed = page->findChild<QRadioButton*>("radioButton0_3");
    // Sets both outputs, which start as Auto and Manual, to the third mode at once.
    QTest::mouseClick(allClosed, Qt::LeftButton);
    QCOMPARE(Checked(page, 2), (QStringList{"C", "C"}));
    QCOMPARE(AllToggles(page), QString("--C"));
    // Clearing it again clears only the toggle.
    QTest::mouseClick(allClosed, Qt::LeftButton);
    QCOMPARE(Checked(page, 2), (QStringList{"C", "C"}));
    QCOMPARE(AllToggles(page), QString("---"));
    // The link works the other way too: once the outputs have been set to Auto one by one, the
    // Auto toggle comes on by itself.
    QTest::mouseClick(page->findChild<QRadioButton*>("radioButton1_1"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QRadioButton*>("radioButton2_1"), Qt::LeftButton);
    QCOMPARE(AllToggles(page), QString("A--"));
}

void TestMediaPages::alarmOutputSave()
{
    QVERIFY(m_flow.bind(0, -1));
    // Starts with status 1 in each output, so that the zeros expected after the save are a visible
    // change.
    const QByteArray before = AlarmOut(3, {0, 0, 0}, 1);
    QVERIFY(m_flow.setStored(0, kCmdAlarmOut, 0, 0, before));
    auto* page = m_flow.open<CAlarmOutputConfig>(ConfigFunctionId::AlarmOutput);
    QVERIFY(page);
    QTest::mouseClick(page->findChild<QRadioButton*>("radioButton2_2"), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QRadioButton*>("radioButton3_3"), Qt::LeftButton);
    QSignalSpy back(page, SIGNAL(returnToMainPanel()));
    QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    // The return signal does not mean that the record has been written. The old bytes are handed
    // over so that the wait can tell the new record from them.
    const QByteArray after = m_flow.waitStored(0, kCmdAlarmOut, 0, before);
    QCOMPARE(I32(after, 16), 0);
    QCOMPARE(I32(after, 24), 1);
    QCOMPARE(I32(after, 32), 2);
    // The status is not carried over from the record: it was loaded as 1 and is saved as 0, also
    // for output 1, which was not edited.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(I32(after, 20 + 8 * i), 0);
    // The head, the count and the entries past the count go back as read.
    QCOMPARE(after.left(16), before.left(16));
    // Three entries of eight bytes from 16 end at 40, where the pattern begins again.
    QCOMPARE(after.mid(40), before.mid(40));
}

// A count the page cannot show: a toast, the page usable, and nothing saved over it.
void TestMediaPages::alarmOutputBadCount_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    // One more than the eight rows on the page; 1 to 8 is the range it can show.
    QTest::newRow("nine") << 9;
    QTest::newRow("negative") << -3;
}

void TestMediaPages::alarmOutputBadCount()
{
    QFETCH(int, count);
    QVERIFY(m_flow.bind(0, -1));
    // Eight valid entries are there whatever the count says, so the count alone is what the page
    // must turn down.
    const QByteArray before = AlarmOut(count, {1, 1, 1, 1, 1, 1, 1, 1}, 1);
    QVERIFY(m_flow.setStored(0, kCmdAlarmOut, 0, 0, before));
    // Clears what an earlier test left, so the text read after opening comes from this load.
    ClearToast();
    auto* page = m_flow.open<CAlarmOutputConfig>(ConfigFunctionId::AlarmOutput);
    QVERIFY(page);
    QCOMPARE(Toast(), QStringLiteral("Alarm Output Get Config Invalid Param"));
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    // The click still gets an answer, so the page is not left disabled after the failed load. The
    // changed toast comes from the save being refused before saveConfig is emitted.
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QCOMPARE(saves.count(), 0);
    QCOMPARE(Toast(), QStringLiteral("Alarm Output Save Config Invalid Param"));
}

QTEST_MAIN(TestMediaPages)
#include "tst_mediapages.moc"
