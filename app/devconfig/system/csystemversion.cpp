/*
 * Shows what a device reports about itself as a grid of captions and values, with a QR picture of
 * the UUID for login type 4. The constructor builds all 13 rows, and applyLayout picks which of
 * them are seen. A delivered record enters at onUpdateConfig, which sets the layout first and then
 * fills the version row, the rows of that layout and the NAT row from m_record. fillUuid passes
 * the UUID bytes to drawQr, which paints them into m_pixels; qrImage wraps that buffer using the
 * side in m_qrSide, so the two must stay in step.
 */
#include "csystemversion.h"

#include <QDateTime>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

#include "cgloballogic.h"
#include "deviceconfigcontext.h"
#include "kalvo_client.h"
#include "pageform.h"
#include "qrencoder.h"

using configrecord::RecordView;

namespace {

// The values are both indexes into m_rows and grid row numbers, so they must keep the order of
// kForm in the constructor. applyLayout also tests ranges of them, so a row put in between can
// land in the wrong layout, and the 13 used as size and loop bound must grow with it.
enum RowIndex {
    FirmwareVersion,
    VersionRow,
    DeviceName,
    Model,
    Uuid,
    ModuleVersionRow,
    CloudId,
    BuildTime,
    RunStatus,
    RecordChannels,
    AlarmIn,
    AlarmOut,
    NatStatus,
};

// A Latin-1 text field, read up to its first zero and never past its width.
QString Latin(const RecordView& r, int32_t offset, int32_t width)
{
    if (!r.contains(offset, width))
        return QString();
    const char* p = r.data() + offset;
    return QString::fromLatin1(p, qsizetype(strnlen(p, size_t(width))));
}

QByteArray Bytes(const RecordView& r, int32_t offset, int32_t width)
{
    if (!r.contains(offset, width))
        return QByteArray();
    const char* p = r.data() + offset;
    return QByteArray(p, qsizetype(strnlen(p, size_t(width))));
}

}  // namespace

CSystemVersion::CSystemVersion(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    resize(874, 665);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(40, 40, 20, 20);
    outer->setSpacing(6);

    auto* rows = new QGridLayout;
    rows->setVerticalSpacing(0);
    // A caption wider than its column would otherwise run into its value.
    rows->setHorizontalSpacing(12);
    struct RowForm {
        const char* caption;
        const char* text;
        const char* value;
        int minWidth;
    };
    // Entry i describes the row with RowIndex i. QT_TR_NOOP marks the text for the translation
    // tools, and tr in the loop below looks it up at run time. A minWidth of 0 leaves the label's
    // own minimum.
    static constexpr RowForm kForm[13] = {
        {"labelFirmwareVersion", QT_TR_NOOP("Firmware Version"), "labelFirmwareVersion_2", 200},
        {"label", QT_TR_NOOP("Version"), "labelVersionInfo", 300},
        {"labelDeviceName", QT_TR_NOOP("Device Name"), "labelDeviceName_2", 200},
        {"labelModel", QT_TR_NOOP("Model"), "labelModel_2", 200},
        {"labelUUID", QT_TR_NOOP("UUID"), "labelUUID_2", 200},
        {"labelTUTKVersion", QT_TR_NOOP("Version"), "labelTUTKVersion_2", 200},
        {"label_4", QT_TR_NOOP("Cloud ID"), "labelCloudID", 200},
        {"label_2", QT_TR_NOOP("Build Time"), "labelBuilTimeInfo", 200},
        {"label_3", QT_TR_NOOP("Run Status"), "labelRunStatusInfo", 200},
        {"label_6", QT_TR_NOOP("Record Channels"), "labelRecordChansInfo", 0},
        {"label_8", QT_TR_NOOP("Alarm In Channels"), "labelAlarmInChannels", 0},
        {"label_9", QT_TR_NOOP("Alarm Out Channels"), "labelAlarmOutChannels", 0},
        {"label_5", QT_TR_NOOP("Nat Status"), "labelNatStatus", 200},
    };
    for (int i = 0; i < 13; ++i) {
        Row& row = m_rows[i];
        row.caption = pageform::label(this, kForm[i].caption, tr(kForm[i].text));
        row.caption->setMinimumSize(120, 40);
        row.value = pageform::label(this, kForm[i].value, QString());
        if (kForm[i].minWidth > 0)
            row.value->setMinimumWidth(kForm[i].minWidth);
        rows->addWidget(row.caption, i, 0);
        rows->addWidget(row.value, i, 1);
    }
    // Row 13 is empty and takes the spare height, which keeps the rows above it together at the
    // top.
    rows->setRowStretch(13, 1);
    m_versionCaption = m_rows[VersionRow].caption;
    outer->addLayout(rows, 0, 0, 2, 1);

    auto* qrColumn = new QVBoxLayout;
    qrColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_qrLabel = pageform::label(this, "labelSnQRCode", QString());
    m_qrLabel->setFixedSize(115, 115);
    m_qrLabel->hide();
    qrColumn->addWidget(m_qrLabel);
    qrColumn->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    outer->addLayout(qrColumn, 0, 1);
    outer->setColumnStretch(2, 1);

    QToolButton* ok = pageform::commandButton(this, "toolButtonOK", QT_TR_NOOP("OK"));
    outer->addWidget(ok, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    connect(ok, &QToolButton::clicked, this, &CSystemVersion::returnToMainPanel);

    applyLayout(false);
}

// Defined here because the header just forward-declares QrEncoder, and the unique_ptr needs the
// complete type to delete it.
CSystemVersion::~CSystemVersion() = default;

// Rows 1 and 12 show in both layouts; the UUID layout adds rows 0 and 2 to 5, the standard one
// rows 6 to 11. Hidden rows keep their old texts until they are filled again.
void CSystemVersion::applyLayout(bool uuidLayout)
{
    for (int i = 0; i < 13; ++i) {
        const bool uuidRow = i == FirmwareVersion || (i >= DeviceName && i <= ModuleVersionRow);
        const bool standardRow = i >= CloudId && i <= AlarmOut;
        const bool shown = i == VersionRow || i == NatStatus || (uuidLayout ? uuidRow : standardRow);
        m_rows[i].caption->setVisible(shown);
        m_rows[i].value->setVisible(shown);
    }
    m_versionCaption->setText(uuidLayout ? tr("Hardware Version") : tr("Version"));
    // This shows the label even when no symbol has been drawn yet, so fillUuid must run afterwards
    // to draw or hide it.
    m_qrLabel->setVisible(uuidLayout);
}

QString CSystemVersion::moduleVersionText(uint32_t packed)
{
    const QString hex = QStringLiteral("%1").arg(packed, 8, 16, QLatin1Char('0'));
    // Each byte carries two decimal digits; a pair with a letter reads as 0.
    return QStringLiteral("V%1.%2.%3.%4")
        .arg(hex.mid(0, 2).toInt())
        .arg(hex.mid(2, 2).toInt())
        .arg(hex.mid(4, 2).toInt())
        .arg(hex.mid(6, 2).toInt());
}

void CSystemVersion::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    Kalvo_DeviceInfo device;
    CGlobalLogic::instance()->getDeviceInfo(int32_t(lDeviceID), &device);
    const bool uuidLayout = device.LoginType == 4;
    applyLayout(uuidLayout);
    qCDebug(lcTorvikTrace) << "Update System Version";
    const RecordView r(m_record, configSize());
    m_rows[VersionRow].value->setText(Latin(r, kVersionText, kVersionTextWidth));
    if (uuidLayout)
        fillUuid(r, device);
    else
        fillStandard(r);

    static const char* const kNat[] = {QT_TR_NOOP("Disabled"), QT_TR_NOOP("Detecting DNS"), QT_TR_NOOP("Connecting"),
                                       QT_TR_NOOP("Connected")};
    // States 0 to 3 index kNat. Another value, say 7, leaves the state empty, so the row ends in a
    // bare slash.
    const int nat = r.i32(kNatStatus);
    const QString state = nat >= 0 && nat < 4 ? tr(kNat[nat]) : QString();
    m_rows[NatStatus].value->setText(QStringLiteral("%1/%2").arg(Latin(r, kNatInfo, kNatInfoWidth), state));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CSystemVersion::fillStandard(const RecordView& r)
{
    const QDate day(r.i32(kBuildTime), r.i32(kBuildTime + 4), r.i32(kBuildTime + 8));
    const QTime time(r.i32(kBuildTime + 16), r.i32(kBuildTime + 20), r.i32(kBuildTime + 24), 0);
    // QDateTime takes an invalid time as midnight; both halves must hold.
    const QDateTime built(day, time);
    m_rows[BuildTime].value->setText(day.isValid() && time.isValid() && built.isValid()
                                         ? built.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                         : QString());
    // Whole division drops the rest, so 150 shows as 2.
    m_rows[RunStatus].value->setText(QString::number(r.i32(kRunTime) / 60));
    m_rows[RecordChannels].value->setText(QString::number(int64_t(r.i32(kRecordChannels1)) + r.i32(kRecordChannels2)));
    m_rows[AlarmIn].value->setText(QString::number(r.i32(kAlarmIn)));
    m_rows[AlarmOut].value->setText(QString::number(r.i32(kAlarmOut)));
    QString cloud;
    // The record's own cloud ID is used when the extra field starts with a nonzero byte and the
    // flag is set. Otherwise the ID in DeviceConfigContext is shown, read no further than its
    // array even if no zero ends it.
    if (!Bytes(r, kCloudExtra, kCloudExtraWidth).isEmpty() && r.u8(kCloudFlag) != 0)
        cloud = r.text(kCloudId, kCloudIdWidth);
    else
        cloud = QString::fromLocal8Bit(DeviceConfigContext::cloudId,
                                       qsizetype(strnlen(DeviceConfigContext::cloudId, sizeof DeviceConfigContext::cloudId)));
    m_rows[CloudId].value->setText(cloud);
}

void CSystemVersion::fillUuid(const RecordView& r, const Kalvo_DeviceInfo& device)
{
    // Firmware fields and UUID have separate valid flags, so one part can be filled while the
    // other is empty. The else branches clear their rows, or values from an earlier record would
    // stay on the page.
    if (r.i32(kFirmwareValid) > 0) {
        const QString product = Latin(r, kProductName, kProductNameWidth);
        const QDate built(r.i32(kBuildTime), r.i32(kBuildTime + 4), r.i32(kBuildTime + 8));
        m_rows[FirmwareVersion].value->setText(
            QStringLiteral("%1_%2").arg(product, built.isValid() ? built.toString(QStringLiteral("yyyyMMdd")) : QString()));
        // Product K100 with 16 analog and 4 digital channels gives K100B-20.
        const QString name = QStringLiteral("%1B-%2").arg(product).arg(int64_t(device.AnalogChan) + device.DigitalChan);
        m_rows[DeviceName].value->setText(name);
        m_rows[Model].value->setText(name);
        m_rows[ModuleVersionRow].value->setText(moduleVersionText(r.u32(kModuleVersion)));
    } else {
        for (int i : {FirmwareVersion, DeviceName, Model, ModuleVersionRow})
            m_rows[i].value->setText(QString());
    }
    if (r.i32(kUuidValid) > 0) {
        const QByteArray uuid = Bytes(r, kUuid, kUuidWidth);
        m_rows[Uuid].value->setText(QString::fromLatin1(uuid));
        drawQr(uuid);
    } else {
        m_rows[Uuid].value->setText(QString());
        m_qrLabel->hide();
    }
}

void CSystemVersion::drawQr(const QByteArray& text)
{
    if (!m_qr) {
        m_qr = std::make_unique<QrEncoder>();
        m_qrSide = std::make_unique<int32_t>(0);
        m_pixels = QByteArray(kFirstPixelBuffer, '\0');
    }
    // The field is read only up to its width, so the length is passed and never
    // searched for past the record.
    if (text.isEmpty() || !m_qr->encode(1, 0, false, -1, text.constData(), int(text.size()))) {
        m_qrLabel->hide();
        return;
    }
    const int side = m_qr->width;
    *m_qrSide = side;
    // The width is 5 pixels of border, 5 for each module and 6 more at the right. A side of 21
    // gives 116 pixels, rows of 348 bytes and 40368 bytes in all.
    const int w = kModulePixels * side + 11;  // a row of 3w bytes is whole 32-bit words
    const qsizetype needed = qsizetype(3) * w * w;
    // The first 120000 bytes hold a side of 37 (196 pixels, 115248 bytes); a side of 41 needs
    // 139968 and makes the buffer grow.
    if (m_pixels.size() < needed)
        m_pixels.resize(needed);
    auto* pixels = reinterpret_cast<uchar*>(m_pixels.data());
    std::memset(pixels, 255, size_t(needed));
    for (int y = kModulePixels; y < kModulePixels * side + kModulePixels; ++y) {
        uchar* line = pixels + qsizetype(3) * w * y;
        for (int x = kModulePixels; x < kModulePixels * side + kModulePixels; ++x) {
            // Undoes the border and the scale: pixel 5 is module 0, and with a side of 21 pixel
            // 109 is module 20.
            if (m_qr->dark(x / kModulePixels - 1, y / kModulePixels - 1))
                std::memset(line + 3 * x, 0, 3);
        }
    }
    m_qrLabel->show();
    const QImage image = qrImage();
    if (image.isNull()) {
        m_qrLabel->hide();
        return;
    }
    m_qrLabel->setFixedSize(115, 115);
    // The pixmap holds its own pixels, so painting m_pixels again does not disturb the label. Fast
    // scaling blends no greys into the modules.
    m_qrLabel->setPixmap(QPixmap::fromImage(image.scaled(115, 115, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

// The image refers to m_pixels without copying it. It must not be used after the buffer is resized
// or the page destroyed, so a caller that keeps it needs a copy.
QImage CSystemVersion::qrImage() const
{
    if (!m_qrSide || *m_qrSide <= 0)
        return QImage();
    const int w = kModulePixels * *m_qrSide + 11;
    return QImage(reinterpret_cast<const uchar*>(m_pixels.constData()), w, w, 3 * w, QImage::Format_RGB888);
}
