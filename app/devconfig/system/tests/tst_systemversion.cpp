/*
 * Checks the version page in its two layouts: the recorder's own, and the one for a device added
 * by UUID, which also shows a QR picture. Recorder rows edit the stored record before the page
 * opens. UUID rows open the page on the recorder, bind the added device and then hand the page an
 * edited buffer. The same page object serves both, so the tests also switch back and check that
 * nothing of the other layout stays. The default record is saved at the start and stored again
 * after each row.
 */
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

#include "configflow.h"
#include "csystemversion.h"
#include "functionids.h"
#include "qrencoder.h"
#include "systempages.h"

using namespace DeviceConfig;

namespace {

constexpr int kRows = 13;
// The index is the row number used by Value, Shown and the expected lists, so the order must not
// change on its own.
const char* const kValueNames[kRows] = {
    "labelFirmwareVersion_2", "labelVersionInfo",   "labelDeviceName_2",    "labelModel_2",
    "labelUUID_2",            "labelTUTKVersion_2", "labelCloudID",         "labelBuilTimeInfo",
    "labelRunStatusInfo",     "labelRecordChansInfo", "labelAlarmInChannels", "labelAlarmOutChannels",
    "labelNatStatus"};

QString Value(QWidget* page, int row)
{
    return Child<QLabel>(page, kValueNames[row])->text();
}

// "1" for a shown row, "." for a hidden one, rows 0 to 12.
QString Shown(QWidget* page)
{
    QString out;
    // isHidden reports the label's own state even if a parent is not visible, so the pattern does
    // not depend on the window being on screen.
    for (const char* name : kValueNames)
        out += Child<QLabel>(page, name)->isHidden() ? '.' : '1';
    return out;
}

void PutText(QByteArray& r, int offset, int width, const QByteArray& text)
{
    // The whole field is zeroed first so that a shorter text leaves no tail of the old one. At
    // most width - 1 bytes are copied, which keeps a closing zero: width 4 with ABCDEF gives ABC
    // and a zero. Both steps replace equal lengths, so the record keeps its size.
    r.replace(offset, width, QByteArray(width, '\0'));
    r.replace(offset, std::min<int>(int(text.size()), width - 1), text.left(width - 1));
}

}  // namespace

class TestSystemVersion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterSystemConfigPages();
        QVERIFY(m_flow.start());
        // Empty if the tool is not installed; the decoding checks are then skipped and the rest
        // still runs.
        m_zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        m_defaults = m_flow.stored(0, kCmdVersion, -1);
        QCOMPARE(m_defaults.size(), kVersionFilled);
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        // Edits made with setStored outlast a test, so the full default record is written back
        // from offset 0.
        m_flow.setStored(0, kCmdVersion, -1, 0, m_defaults);
        m_flow.host()->onReturnMainPanel();
    }

    void standardLayout_data();
    void standardLayout();
    void moduleVersion_data();
    void moduleVersion();
    void uuidLayout_data();
    void uuidLayout();
    void largeUuid();
    void answersForOthers();

private:
    // Channel -1 stands for the device itself, and the record is stored and answered under the
    // same number. Returns null if the bind fails.
    CSystemVersion* openOnRecorder()
    {
        if (!m_flow.bind(0, -1))
            return nullptr;
        return m_flow.open<CSystemVersion>(ConfigFunctionId::VersionInfo);
    }
    // The recorder's real record in the page, then a device added by UUID bound and
    // the UUID part written beside it: the library fills only the record's first 636
    // bytes, so the device's UUID reaches the page only this way.
    CSystemVersion* uuidPage(const std::function<void(QByteArray&)>& edit);
    QString decode(const QImage& image);

    ConfigFlow m_flow;
    QByteArray m_defaults;
    QString m_zbar;
    // 0 until uuidPage adds the device; kept afterwards so that later rows bind the same one
    // instead of adding it again.
    long m_uuidDevice = 0;
    QTemporaryDir m_dir;
};

void TestSystemVersion::standardLayout_data()
{
    QTest::addColumn<QByteArray>("edit");  // offset:hex;offset:hex
    QTest::addColumn<QStringList>("values");  // rows 1, 6 to 12; "<list>" for the device list's cloud id
    const QString list = QStringLiteral("<list>");
    QTest::newRow("simulator's record")
        << QByteArray() << QStringList{"1.0.0", "SN-dev0", "2024-01-15 10:30:00", "60", "4", "4", "2", "Connected/Detecting DNS"};
    // Numbers are little-endian: 77000000 is 119, and 119 / 60 gives 1 because the rest is
    // dropped. A NAT code without a name leaves nothing after the slash.
    QTest::newRow("run time 119, NAT code 7")
        << QByteArray("80:77000000;120:07000000") << QStringList{"1.0.0", "SN-dev0", "2024-01-15 10:30:00", "1", "4", "4", "2", "Connected/"};
    // 89ffffff is -119, and integer division rounds towards zero, so the row shows -1 and not -2.
    QTest::newRow("negative run time, NAT connected")
        << QByteArray("80:89ffffff;120:03000000") << QStringList{"1.0.0", "SN-dev0", "2024-01-15 10:30:00", "-1", "4", "4", "2", "Connected/Connected"};
    // Clearing one byte is enough here, as the rest of the default record stays in place.
    QTest::newRow("cloud flag 0: the device list's cloud id")
        << QByteArray("84:00") << QStringList{"1.0.0", list, "2024-01-15 10:30:00", "60", "4", "4", "2", "Connected/Detecting DNS"};
    QTest::newRow("no extra text: the device list's cloud id")
        << QByteArray("508:00") << QStringList{"1.0.0", list, "2024-01-15 10:30:00", "60", "4", "4", "2", "Connected/Detecting DNS"};
    // 0d000000 is 13. A month that does not exist blanks the whole build time, not just the date.
    QTest::newRow("month 13 gives no build time, NAT disabled")
        << QByteArray("92:0d000000;120:00000000") << QStringList{"1.0.0", "SN-dev0", "", "60", "4", "4", "2", "Connected/Disabled"};
    QTest::newRow("hour 25 gives no build time, NAT connecting")
        << QByteArray("104:19000000;120:02000000") << QStringList{"1.0.0", "SN-dev0", "", "60", "4", "4", "2", "Connected/Connecting"};
}

void TestSystemVersion::standardLayout()
{
    QFETCH(QByteArray, edit);
    QFETCH(QStringList, values);
    // Splitting an empty edit still gives one empty part, which is skipped so that the simulator's
    // record is used as it is.
    for (const QByteArray& part : edit.split(';')) {
        if (part.isEmpty())
            continue;
        const QList<QByteArray> f = part.split(':');
        QVERIFY(m_flow.setStored(0, kCmdVersion, -1, f[0].toInt(), QByteArray::fromHex(f[1])));
    }
    CSystemVersion* page = openOnRecorder();
    QVERIFY(page);
    // Row 1 and rows 6 to 12 are shown, the same rows whose texts are collected below.
    QCOMPARE(Shown(page), QString(".1....1111111"));
    QCOMPARE(Child<QLabel>(page, "label")->text(), QString("Version"));
    QVERIFY(Child<QLabel>(page, "labelSnQRCode")->isHidden());
    const QString listId = QString::fromLocal8Bit(DeviceConfigContext::cloudId);
    QStringList shown;
    for (int row : {1, 6, 7, 8, 9, 10, 11, 12})
        shown << Value(page, row);
    // The device list's id is known only at run time, so the data rows carry a marker that is
    // replaced here, after the device is bound.
    values.replaceInStrings(QStringLiteral("<list>"), listId);
    QCOMPARE(shown, values);
    if (edit.isEmpty())
        ConfigFlow::picture(page, "systemversion-standard");

    QSignalSpy back(page, &CSystemVersion::returnToMainPanel);
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    // OK on this page only leaves it; there is nothing to send.
    QCOMPARE(saves.count(), 0);
}

void TestSystemVersion::moduleVersion_data()
{
    QTest::addColumn<uint>("packed");
    QTest::addColumn<QString>("text");
    // Each byte holds two decimal digits, high byte first, so 0x10 reads as 10 and not 16.
    QTest::newRow("04 02 01 10") << 0x04020110u << "V4.2.1.10";
    QTest::newRow("01 02 03 0A: a letter reads 0") << 0x0102030Au << "V1.2.3.0";
    QTest::newRow("12 34 56 78") << 0x12345678u << "V12.34.56.78";
    QTest::newRow("00 01 02 03") << 0x00010203u << "V0.1.2.3";
    // A letter in either half turns the whole byte into 0: 0x1A gives 0, not 10, while 0x99 is
    // still valid and gives 99.
    QTest::newRow("FF 99 1A 00") << 0xFF991A00u << "V0.99.0.0";
}

void TestSystemVersion::moduleVersion()
{
    QFETCH(uint, packed);
    QFETCH(QString, text);
    QCOMPARE(CSystemVersion::moduleVersionText(packed), text);
}

// The steps depend on their order: the page is first filled with the recorder's record, then the
// added device is bound, and only then is the buffer edited and announced as that device's answer.
// Returns null if a step fails or the bind takes longer than 5 seconds.
CSystemVersion* TestSystemVersion::uuidPage(const std::function<void(QByteArray&)>& edit)
{
    CSystemVersion* page = openOnRecorder();
    if (!page)
        return nullptr;
    if (!m_uuidDevice) {
        m_uuidDevice = m_flow.shell().logic()->addDevice(0, 4, QString(), 0, QStringLiteral("UUIDCAM0001"),
                                                         QStringLiteral("admin"), QString(), QStringLiteral("Uuid camera"), 0);
        if (m_uuidDevice <= 0)
            return nullptr;
    }
    emit m_flow.host()->bindDeviceChannel(m_uuidDevice, -1);
    // The bind is only requested by the signal, so the context is polled until it names the new
    // device. An answer sent earlier would carry an id the page does not expect.
    if (!QTest::qWaitFor([&] { return DeviceConfigContext::deviceId == m_uuidDevice; }, 5000))
        return nullptr;
    m_flow.host()->onFunctionSelected(ConfigFunctionId::VersionInfo);
    QByteArray record(page->configBuffer(), page->configSize());
    edit(record);
    // Copies the edited record back over the page's own buffer. The edit must keep the size, as a
    // longer record would run past the end; the callers replace equal lengths only.
    std::memcpy(page->configBuffer(), record.constData(), size_t(record.size()));
    page->onUpdateConfig(1, m_uuidDevice, -1, page->configBuffer());
    return page;
}

// Saves the picture and has zbarimg read it. A failed save returns a marker text and a tool that
// gives no output an empty one, so either way the caller's comparison fails with something
// readable.
QString TestSystemVersion::decode(const QImage& image)
{
    const QString file = m_dir.filePath(QStringLiteral("page-qr.png"));
    if (!image.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(m_zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    zbar.waitForFinished(20000);
    // Latin-1 maps each byte to one character, matching how the expected text is made.
    return QString::fromLatin1(zbar.readAllStandardOutput());
}

void TestSystemVersion::uuidLayout_data()
{
    QTest::addColumn<int>("firmwareValid");
    QTest::addColumn<int>("uuidValid");
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<QStringList>("values");  // rows 0 to 5 and 12
    QTest::addColumn<int>("side");  // 0: no picture
    const QString nat = QStringLiteral("Connected/Detecting DNS");
    // 16 characters fit version 1. A symbol has 17 + 4 * version modules a side, so version 1
    // gives 21 and version 2, needed for the 26 characters below, gives 25.
    QTest::newRow("version 1 symbol") << 1 << 1 << QByteArray("ABCDEF0123456789")
                                      << QStringList{"XYZ_20240115", "1.0.0", "XYZB-0", "XYZB-0", "ABCDEF0123456789", "V4.2.1.10", nat}
                                      << 21;
    QTest::newRow("version 2 symbol") << 1 << 1 << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                      << QStringList{"XYZ_20240115", "1.0.0", "XYZB-0", "XYZB-0", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                     "V4.2.1.10", nat}
                                      << 25;
    // Without a valid firmware part rows 0, 2, 3 and 5 are blank, while the version in row 1 and
    // the UUID with its picture remain.
    QTest::newRow("firmware part not valid") << 0 << 1 << QByteArray("ABCDEF0123456789")
                                             << QStringList{"", "1.0.0", "", "", "ABCDEF0123456789", "", nat} << 21;
    QTest::newRow("UUID not valid") << 1 << 0 << QByteArray("ABCDEF0123456789")
                                    << QStringList{"XYZ_20240115", "1.0.0", "XYZB-0", "XYZB-0", "", "V4.2.1.10", nat} << 0;
    // The valid flag alone is not enough: with no text there is no picture either.
    QTest::newRow("empty UUID") << 1 << 1 << QByteArray()
                                << QStringList{"XYZ_20240115", "1.0.0", "XYZB-0", "XYZB-0", "", "V4.2.1.10", nat} << 0;
}

void TestSystemVersion::uuidLayout()
{
    QFETCH(int, firmwareValid);
    QFETCH(int, uuidValid);
    QFETCH(QByteArray, uuid);
    QFETCH(QStringList, values);
    QFETCH(int, side);
    CSystemVersion* page = uuidPage([&](QByteArray& r) {
        r.replace(CSystemVersion::kFirmwareValid, 4, I32Bytes(firmwareValid));
        PutText(r, CSystemVersion::kProductName, CSystemVersion::kProductNameWidth, "XYZ");
        r.replace(CSystemVersion::kModuleVersion, 4, I32Bytes(0x04020110));
        r.replace(CSystemVersion::kUuidValid, 4, I32Bytes(uuidValid));
        PutText(r, CSystemVersion::kUuid, CSystemVersion::kUuidWidth, uuid);
    });
    QVERIFY(page);
    // Rows 0 to 5 and row 12; the version and the NAT status are the two rows common to both
    // layouts.
    QCOMPARE(Shown(page), QString("111111......1"));
    QCOMPARE(Child<QLabel>(page, "label")->text(), QString("Hardware Version"));
    QStringList shown;
    for (int row : {0, 1, 2, 3, 4, 5, 12})
        shown << Value(page, row);
    QCOMPARE(shown, values);
    auto* qr = Child<QLabel>(page, "labelSnQRCode");
    QCOMPARE(qr->isHidden(), side == 0);
    if (side) {
        QCOMPARE(page->qrSide(), side);
        // 21 modules give 5 * 21 + 11 = 116 pixels and 25 give 136. The label stays at 115 by 115,
        // so the picture is scaled for display, and decoding uses the unscaled image.
        QCOMPARE(page->qrImage().size(), QSize(5 * side + 11, 5 * side + 11));
        QCOMPARE(qr->size(), QSize(115, 115));
        QCOMPARE(qr->pixmap().size(), QSize(115, 115));
        if (!m_zbar.isEmpty())
            QCOMPARE(decode(page->qrImage()), QString::fromLatin1(uuid));
    }
    if (QByteArray(QTest::currentDataTag()) == "version 1 symbol")
        ConfigFlow::picture(page, "systemversion-uuid");

    // The recorder again: its own layout, no picture.
    page = openOnRecorder();
    QVERIFY(page);
    QCOMPARE(Shown(page), QString(".1....1111111"));
    QCOMPARE(Child<QLabel>(page, "label")->text(), QString("Version"));
    // The label found earlier is still valid because the page object is the same one.
    QVERIFY(qr->isHidden());
}

void TestSystemVersion::largeUuid()
{
    // A UUID that fills its field needs a version 13 symbol: a 356-pixel picture, far
    // more than the first pixel buffer holds.
    QByteArray uuid;
    // Fills the field up to its closing zero. Since 7 and 16 share no factor, the steps pass
    // through all sixteen digits before repeating: 0, 7, e, 5 and so on.
    for (int i = 0; uuid.size() < CSystemVersion::kUuidWidth - 1; ++i)
        uuid += "0123456789abcdef"[(i * 7) % 16];
    QrEncoder expected;
    // The reference symbol is made with the same encoder, so this test is about the drawing; only
    // the decoding checks the symbol independently.
    QVERIFY(expected.encode(1, 0, false, -1, uuid.constData(), int(uuid.size())));
    QCOMPARE(expected.version, 13);
    // The small text comes second on purpose: nothing of the larger symbol may remain in the side,
    // the image size or the pixels.
    for (const QByteArray& text : {uuid, QByteArray("SMALL0001")}) {
        CSystemVersion* page = uuidPage([&](QByteArray& r) {
            r.replace(CSystemVersion::kUuidValid, 4, I32Bytes(1));
            PutText(r, CSystemVersion::kUuid, CSystemVersion::kUuidWidth, text);
        });
        QVERIFY(page);
        QVERIFY(expected.encode(1, 0, false, -1, text.constData(), int(text.size())));
        QCOMPARE(page->qrSide(), expected.width);
        const QImage image = page->qrImage();
        const int w = 5 * expected.width + 11;
        QCOMPARE(image.size(), QSize(w, w));
        // Each module a 5 by 5 square after a 5-pixel border; 6 pixels right and bottom.
        for (int y = 0; y < w; ++y)
            for (int x = 0; x < w; ++x) {
                // For 69 modules the symbol covers pixels 5 to 349 in a picture of 356, leaving 6
                // pixels at the right and bottom.
                const bool inside = x >= 5 && y >= 5 && x < 5 * expected.width + 5 && y < 5 * expected.width + 5;
                // Pixels 5 to 9 map to module 0 and 345 to 349 to module 68. The inside test must
                // come first, as border pixels would give an index of -1 or one past the end.
                const bool dark = inside && expected.dark(x / 5 - 1, y / 5 - 1);
                if (image.pixel(x, y) != (dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255)))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        if (!m_zbar.isEmpty())
            QCOMPARE(decode(image), QString::fromLatin1(text));
        QVERIFY(!Child<QLabel>(page, "labelSnQRCode")->isHidden());
    }
}

void TestSystemVersion::answersForOthers()
{
    CSystemVersion* page = openOnRecorder();
    QVERIFY(page);
    const QString before = Value(page, 8);
    // Changes the page's buffer behind its back, so the label shows the new value only if an
    // answer makes the page fill itself again.
    configrecord::RecordView(page->configBuffer(), page->configSize()).setI32(CSystemVersion::kRunTime, 6000);
    const long recorder = m_flow.deviceId(0);
    // Each of these three calls differs from the right answer in one argument: the first number,
    // the device, then the channel. None may refresh the page.
    page->onUpdateConfig(2, recorder, -1, page->configBuffer());
    page->onUpdateConfig(1, m_flow.deviceId(1), -1, page->configBuffer());
    page->onUpdateConfig(1, recorder, 0, page->configBuffer());
    QCOMPARE(Value(page, 8), before);
    page->onUpdateConfig(1, recorder, -1, page->configBuffer());
    // 6000 / 60 = 100. The matching answer does refresh the label, which proves that the earlier
    // calls were ignored and not merely without effect.
    QCOMPARE(Value(page, 8), QString("100"));
}

QTEST_MAIN(TestSystemVersion)
#include "tst_systemversion.moc"
