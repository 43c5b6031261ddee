/*
 * Lays out a fixed-size form once in the constructor, then fills it from an image file in
 * setCaptureInfo. The decoded image stays in m_image and showEvent scales it into the picture
 * label, so setCaptureInfo has to come before the dialog is shown. m_loaded links the two: after a
 * failed load showEvent leaves the label alone. The two buttons just end the dialog with an
 * accepted or a rejected result.
 */
#include "ccapturedialog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "cgloballogic.h"
#include "recordtext.h"

namespace {

QLabel* Value(QWidget* parent, const char* name, bool centred)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    if (centred)
        l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

CCaptureDialog::CCaptureDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CaptureDlg"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("Capture Infomation"));
    setFixedSize(731, 460);

    m_box = new QGroupBox(this);
    m_box->setObjectName(QStringLiteral("groupBoxPic"));
    m_box->setGeometry(10, 0, 491, 411);
    auto* inBox = new QWidget(m_box);
    inBox->setGeometry(10, 20, 471, 381);
    auto* picLayout = new QVBoxLayout(inBox);
    picLayout->setContentsMargins(0, 0, 0, 0);
    m_picture = new QLabel(inBox);
    m_picture->setObjectName(QStringLiteral("Picture"));
    picLayout->addWidget(m_picture);

    auto* details = new QWidget(this);
    details->setGeometry(510, 40, 206, 371);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(20);
    m_device = Value(details, "labelDeviceName", true);
    m_channel = Value(details, "labelChannel", true);
    m_time = Value(details, "labelDateTime", false);
    m_format = Value(details, "labelFormat", true);
    m_size = Value(details, "labelSize", true);
    m_format->setText(QStringLiteral("BMP"));
    const QString tags[5] = {tr("Device:"), tr("Channel:"), tr("Time:"), tr("Format:"), tr("Size:")};
    // Same order as tags: the loop pairs the two arrays by index, one grid row each.
    QLabel* values[5] = {m_device, m_channel, m_time, m_format, m_size};
    for (int r = 0; r < 5; ++r) {
        grid->addWidget(new QLabel(tags[r], details), r, 0);
        grid->addWidget(values[r], r, 1);
    }
    // The row under the five takes up the spare height, so that they stay together at the top.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 0);

    auto* bottom = new QWidget(this);
    bottom->setGeometry(10, 420, 701, 32);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Save Path:"), bottom));
    m_folder = new QLineEdit(bottom);
    m_folder->setObjectName(QStringLiteral("lineEditSavePath"));
    m_folder->setEnabled(false);
    m_folder->setReadOnly(true);
    m_folder->setMinimumWidth(300);
    row->addWidget(m_folder);
    m_save = new QToolButton(bottom);
    m_save->setText(tr("Save"));
    m_save->setMinimumSize(75, 30);
    m_cancel = new QToolButton(bottom);
    m_cancel->setText(tr("Cancel"));
    m_cancel->setMinimumSize(75, 30);
    m_save->setObjectName(QStringLiteral("CommonToolButton"));
    m_cancel->setObjectName(QStringLiteral("CommonToolButton"));
    row->addWidget(m_save);
    row->addWidget(m_cancel);
    connect(m_save, &QToolButton::clicked, this, &CCaptureDialog::onSavePicure);
    connect(m_cancel, &QToolButton::clicked, this, &CCaptureDialog::onCancel);
}

// Device, channel and path are set before the image is read, so they change even when the load
// fails and -1 is returned.
int CCaptureDialog::setCaptureInfo(long deviceId, int channel, int, const QString& path)
{
    // Value-initialised, so without the library object the name comes from a blank record and not
    // from stray memory.
    Kalvo_DeviceInfo device{};
    if (CGlobalLogic* logic = CGlobalLogic::current())
        logic->getDeviceInfo(int32_t(deviceId), &device);
    m_device->setText(recordtext::Text(device.Name));
    // Channels count from 0 inside and from 1 on screen: channel 0 shows as 1.
    m_channel->setText(QString::number(channel + 1));
    m_path = path;
    m_image = QImage(path);
    // A null image covers a missing file as well as one that Qt can't decode.
    if (m_image.isNull()) {
        m_loaded = false;
        return -1;
    }
    m_loaded = true;
    // With /snap/a/1.bmp the title becomes 1.bmp and the folder line /snap/a; a path without a
    // slash gives -1 and is shown whole in both.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    m_box->setTitle(slash < 0 ? path : path.mid(slash + 1));
    // The moment of this call, not a time read from the file.
    m_time->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd,hh:mm:ss")));
    // By the file's own extension: a folder named "bmp" says nothing of the picture.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        m_format->setText(QStringLiteral("BMP"));
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        m_format->setText(QStringLiteral("JPG"));
    else if (suffix == QLatin1String("png"))
        m_format->setText(QStringLiteral("PNG"));
    m_size->setText(QStringLiteral("%1*%2").arg(m_image.width()).arg(m_image.height()));
    m_folder->setText(slash < 0 ? path : path.left(slash));
    return 0;
}

QString CCaptureDialog::deviceText() const { return m_device->text(); }
QString CCaptureDialog::channelText() const { return m_channel->text(); }
QString CCaptureDialog::formatText() const { return m_format->text(); }
QString CCaptureDialog::sizeText() const { return m_size->text(); }
QString CCaptureDialog::folderText() const { return m_folder->text(); }

void CCaptureDialog::onSavePicure()
{
    accept();
}

void CCaptureDialog::onCancel()
{
    reject();
}

void CCaptureDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, as after a minimise, when the label
    // already has its picture. The null test also keeps a zero width from becoming the divisor
    // below.
    if (e->spontaneous() || !m_loaded || m_image.isNull())
        return;
    const int W = m_picture->parentWidget()->width();
    // The picture fills the width of its box, 471, and the height follows its proportions: 1920 by
    // 1080 gives 1080 / 1920 * 471 = 264.9, cut to 264. Without the cast, integer division would
    // give 0 for a wide picture.
    const int H = int(double(m_image.height()) / m_image.width() * W);
    m_picture->setFixedSize(W, H);
    // W and H already carry the ratio, so the scaling may ignore it and fill the label exactly.
    m_picture->setPixmap(QPixmap::fromImage(m_image.scaled(W, H, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}
