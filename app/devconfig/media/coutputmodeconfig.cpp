/*
 * Edits a channel's name and on-screen display over a captured picture, with the title, the time
 * and four region masks as widgets laid on top. onUpdateConfig decides from the channel number
 * which groups of controls apply, fills them, and places the overlays by scaling record units to
 * picture pixels. onSaveConfig goes the opposite way and reads positions back from the widgets'
 * geometry. Channel fields are loaded and stored only while their controls are shown and entry()
 * finds a place for the channel, so the conditions in those two methods must stay in step.
 */
#include "coutputmodeconfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cchannelnameset.h"
#include "cgloballogic.h"
#include "coverplayosdwidget.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "kalvo_client.h"
#include "pageform.h"

using configrecord::RecordView;

namespace {

// Used for the label's size and again for its lowest allowed position, so a label never hangs
// below the picture.
constexpr int kOsdHeight = 24;

// These texts are looked up under another class name as translation context; tr() in this class
// would search its own context and miss them.
QString Form(const char* text)
{
    return QCoreApplication::translate("CEncodeOverlayConfig", text);
}

// Turns record units into pixels: half a unit across a 500 pixel picture gives 250. The product is
// formed in 64 bits before dividing, the result is cut towards zero, and a zero unit gives 0
// instead of a division fault.
int64_t Scale(int64_t value, int64_t extent, int64_t unit)
{
    return unit != 0 ? value * extent / unit : 0;
}

}  // namespace

COutputModeConfig::COutputModeConfig(QWidget* parent) : CConfigPageBase(parent)
{
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("CEncodeOverlayConfig"));
    m_form->resize(949, 563);
    auto* form = new QGridLayout(m_form);
    form->setContentsMargins(50, 50, 20, 20);
    form->setSpacing(10);
    m_video = new QLabel(Form("Video"), m_form);
    m_video->setObjectName(QStringLiteral("Video"));
    // The overlays are scaled against this size, and the captured picture is stretched to it.
    m_video->setFixedSize(500, 350);
    m_video->setFrameShape(QFrame::Box);
    m_video->setFrameShadow(QFrame::Raised);
    m_video->setAlignment(Qt::AlignCenter);
    form->addWidget(m_video, 0, 0, 10, 1, Qt::AlignTop | Qt::AlignLeft);
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(Form(text), m_form);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto check = [&](const char* name, const char* text) {
        auto* c = new QCheckBox(Form(text), m_form);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto tool = [&](const char* name, const char* text, int w, int h) {
        auto* b = new QToolButton(m_form);
        b->setObjectName(QLatin1String(name));
        b->setText(Form(text));
        b->setFixedSize(w, h);
        return b;
    };
    m_nameLabel = label("label", "Channel Name");
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("lineEditChannelName"));
    m_name->setMinimumWidth(50);
    m_name->setMaximumWidth(150);
    m_name->setFixedHeight(25);
    m_nameSettingLabel = label("label_2", "Channel Name");
    m_nameSetting = tool("toolButtonChannelNameSetting", "Setting", 75, 25);
    m_showTitle = check("checkBoxEnableChannel", "Channel Display");
    m_showTime = check("checkBoxEnableTime", "Time Display");
    m_transparencyLabel = label("label_4", "Transparency");
    m_transparency = new QSlider(Qt::Horizontal, m_form);
    m_transparency->setObjectName(QStringLiteral("horizontalSliderTransparency"));
    // QSlider pulls a value set outside this range to the nearer end.
    m_transparency->setRange(128, 255);
    m_transparency->setMaximumSize(150, 25);
    m_transparencyValue = label("label_5", "175");
    m_recordStatus = check("checkBoxRecordStatus", "Record Status");
    m_alarmStatus = check("checkBoxAlarmStatus", "Alarm Status");
    m_antiShake = check("checkBoxAntiShake", "Anti Shake");
    m_masksOn = check("checkBoxReginMaskOverLay", "Region Mask Overlay");
    m_addMask = tool("toolButtonAddReginMask", "+", 25, 25);
    form->addWidget(m_nameLabel, 0, 1);
    form->addWidget(m_name, 0, 2, 1, 2);
    form->addWidget(m_nameSettingLabel, 1, 1);
    form->addWidget(m_nameSetting, 1, 2);
    form->addWidget(m_showTitle, 2, 1, 1, 3);
    form->addWidget(m_showTime, 3, 1, 1, 3);
    form->addWidget(m_transparencyLabel, 4, 1);
    form->addWidget(m_transparency, 4, 2);
    form->addWidget(m_transparencyValue, 4, 3);
    form->addWidget(m_recordStatus, 5, 1, 1, 3);
    form->addWidget(m_alarmStatus, 6, 1, 1, 3);
    form->addWidget(m_antiShake, 7, 1, 1, 3);
    form->addWidget(m_masksOn, 8, 1, 1, 2);
    form->addWidget(m_addMask, 8, 3);
    form->setRowStretch(9, 1);
    form->setColumnStretch(4, 1);

    auto* grid = new QGridLayout(this);
    // The buttons keep the form's own distance from the window's edges, as other pages' do.
    grid->setContentsMargins(0, 0, 20, 20);
    grid->setSpacing(10);
    grid->addWidget(m_form, 0, 0, 4, 12);
    // QT_TR_NOOP only marks the text for extraction; commandButton receives the untranslated
    // string.
    const struct { const char* name; const char* text; void (COutputModeConfig::*slot)(); int column; } buttons[] = {
        {"toolButtonApply", QT_TR_NOOP("Apply"), &COutputModeConfig::onApply, 9},
        {"toolButtonOK", QT_TR_NOOP("OK"), &COutputModeConfig::onOK, 10},
        {"toolButtonCancel", QT_TR_NOOP("Cancel"), &COutputModeConfig::onCancel, 11},
    };
    for (const auto& b : buttons) {
        QToolButton* button = pageform::commandButton(this, b.name, b.text);
        button->setFixedSize(80, 35);
        grid->addWidget(button, 7, b.column);
        connect(button, &QToolButton::clicked, this, b.slot);
    }
    grid->setColumnStretch(0, 1);

    connect(m_addMask, &QToolButton::clicked, this, &COutputModeConfig::onAddReginMask);
    connect(m_masksOn, &QCheckBox::stateChanged, this, &COutputModeConfig::onReginMaskStateChanged);
    connect(m_showTitle, &QCheckBox::stateChanged, this, &COutputModeConfig::onChannelStateChanegd);
    connect(m_showTime, &QCheckBox::stateChanged, this, &COutputModeConfig::onTimeStateChanged);
    connect(m_name, &QLineEdit::textChanged, this, &COutputModeConfig::onChannelNameChanged);
    connect(m_nameSetting, &QToolButton::clicked, this, &COutputModeConfig::onChannelNameSetting);
    // A string-based connect is checked only at run time, so the parent is asked first whether it
    // has the signal at all. A parent without it is simply left unconnected.
    if (parent && parent->metaObject()->indexOfSignal("deviceChanged(long,int)") >= 0)
        connect(parent, SIGNAL(deviceChanged(long,int)), this, SLOT(onDeviceChanged(long,int)));
    setMouseTracking(true);
    // This limit counts characters, while onChannelNameChanged checks the UTF-8 length. Both are
    // needed, as one character can take several bytes.
    m_name->setMaxLength(kNameMaxBytes);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
}

// Offset of the channel's block in the record, or -1 when the channel lies outside the table, as
// it does for a negative channel. Callers must test for that before adding a slot offset.
int64_t COutputModeConfig::entry() const
{
    return m_channel >= 0 && m_channel < kChannels ? kEntries + int64_t(kEntrySize) * m_channel : -1;
}

// Given in the page's coordinates, because the overlays are children of the page and not of the
// picture. It is worked out on every use, so it follows the layout.
QRect COutputModeConfig::pictureRect() const
{
    return QRect(m_video->mapTo(this, QPoint(0, 0)), m_video->size());
}

void COutputModeConfig::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}

void COutputModeConfig::showEvent(QShowEvent* event)
{
    emit capture();
    CConfigPageBase::showEvent(event);
}

void COutputModeConfig::onUpdateCapturePic(QString path)
{
    // An unreadable file gives a null image, which clears the picture instead of leaving the
    // previous one. The aspect ratio is ignored so that the image fills the whole area the
    // overlays are scaled to.
    const QImage image(path);
    m_video->setPixmap(QPixmap::fromImage(image.isNull() ? QImage() : image.scaled(m_video->size(), Qt::IgnoreAspectRatio,
                                                                                  Qt::FastTransformation)));
}

void COutputModeConfig::onDeviceChanged(long device, int channel)
{
    // A negative channel becomes 0 here, whereas onUpdateConfig keeps it to recognise settings for
    // the whole device.
    m_channel = channel < 0 ? 0 : channel;
    Kalvo_DeviceInfo info;
    // Without device information the mask controls keep their present visibility.
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(device), &info) < 0)
        return;
    m_masksOn->setVisible(info.AnalogChan > 0);
    m_addMask->setVisible(info.AnalogChan > 0);
}

void COutputModeConfig::setChannelGroup(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_nameLabel, m_name, m_showTitle, m_showTime, m_masksOn, m_addMask})
        w->setVisible(shown);
}

void COutputModeConfig::setDisplayGroup(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_transparencyLabel, m_transparency, m_transparencyValue,
                                                      m_recordStatus, m_alarmStatus, m_antiShake})
        w->setVisible(shown);
}

void COutputModeConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    m_channel = nChannel;
    const RecordView r = record();
    const int analog = r.i32(kAnalog);
    const int digital = r.i32(kDigital);
    // Settles the groups first, as everything below asks which controls are shown. With 16 analog
    // and 8 digital channels, channel 3 gets the channel group, channel 20 only its name, and -1
    // only the display group. Channel 24 matches no branch and leaves the visibility as it was.
    if (r.u8(kShowAll) != 0) {
        setChannelGroup(true);
        setDisplayGroup(true);
    } else if (nChannel < 0) {
        setChannelGroup(false);
        setDisplayGroup(true);
    } else if (nChannel < analog) {
        setChannelGroup(true);
        setDisplayGroup(false);
    } else if (int64_t(nChannel) < int64_t(analog) + digital) {
        setChannelGroup(false);
        setDisplayGroup(false);
        // Both groups were just hidden, so the name has to be brought back after them.
        m_nameLabel->show();
        m_name->show();
    }
    m_nameSettingLabel->hide();
    m_nameSetting->hide();

    const int64_t e = entry();
    // Without an entry of its own the channel's fields are neither shown nor written.
    if (m_name->isVisibleTo(this) && e >= 0)
        m_name->setText(r.text(kNames + int64_t(kNameSlot) * m_channel, kNameSlot));
    // isVisibleTo(this) asks whether the control would show if the page did. isVisible() would be
    // false while the page itself is hidden, and the load would skip the field.
    if (m_showTitle->isVisibleTo(this) && e >= 0) {
        m_showTitle->setChecked(r.u8(e + kTitleSlot + kShown) != 0);
        // Called even if the box did not change, since then no signal fires. It also comes after
        // the name is set, so the entry's own title text replaces what onChannelNameChanged may
        // have given the label.
        updateOsdLabel(0);
    } else if (m_title) {
        m_title->hide();
    }
    if (m_showTime->isVisibleTo(this) && e >= 0) {
        m_showTime->setChecked(r.u8(e + kTimeSlot + kShown) != 0);
        updateOsdLabel(1);
    } else if (m_time) {
        m_time->hide();
    }
    m_transparency->setValue(r.i32(kTransparency));
    m_transparencyValue->setText(QString::number(r.i32(kTransparency)));
    m_recordStatus->setChecked(r.u8(kRecordStatus) != 0);
    m_alarmStatus->setChecked(r.u8(kAlarmStatus) != 0);
    m_antiShake->setChecked(r.u8(kAntiShake) != 0);
    if (m_addMask->isVisibleTo(this) && e >= 0) {
        bool any = false;
        for (int k = 0; k < 4; ++k)
            any = any || r.u8(e + kSlotSize * k + kShown) != 0;
        // One box stands for all four slots: it is on as soon as one of them is shown.
        m_masksOn->setChecked(any);
        // Set directly, because an unchanged box emits nothing and the button would keep its old
        // state.
        m_addMask->setEnabled(m_masksOn->isChecked());
        updateRegionMasks();
    } else {
        // Masks left from the channel shown before must not stay on the picture.
        for (CRegionalCoverageWidget* m : m_masks)
            if (m)
                m->hide();
    }
    // Connected after the first load and only once; a connect on each update would run the slot
    // several times per move.
    if (!m_sliderWired) {
        m_sliderWired = true;
        connect(m_transparency, &QSlider::valueChanged, this, &COutputModeConfig::onSliderValueChanged);
    }
    Q_UNUSED(digital);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Numbers are not padded: 2030, 1 and 5 with separator 1 and order 0 give "2030-1-5". An unknown
// separator joins the parts directly, and an unknown order or time format leaves that part empty.
QString COutputModeConfig::timePreview(const RecordView& r)
{
    QString sep;
    switch (r.i32(kDateSeparator)) {
    case 0: sep = QStringLiteral("."); break;
    case 1: sep = QStringLiteral("-"); break;
    case 2: sep = QStringLiteral("/"); break;
    default: break;
    }
    const QString y = QString::number(r.i32(kYear));
    const QString m = QString::number(r.i32(kMonth));
    const QString d = QString::number(r.i32(kDay));
    QString date;
    switch (r.i32(kDateOrder)) {
    case 0: date = y + sep + m + sep + d; break;
    case 1: date = m + sep + d + sep + y; break;
    case 2: date = d + sep + m + sep + y; break;
    default: break;
    }
    const int hour = r.i32(kHour);
    const QString rest = QStringLiteral(":") + QString::number(r.i32(kMinute)) + QStringLiteral(":")
                         + QString::number(r.i32(kSecond));
    QString time;
    switch (r.i32(kTimeFormat)) {
    case 0: time = QString::number(hour) + rest; break;
    // In this format 15:4:9 becomes "3:4:9 PM".
    case 1:
        time = QString::number(hour > 12 ? hour - 12 : hour) + rest + (hour > 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
        break;
    default: break;
    }
    return date + QLatin1Char(' ') + time;
}

COverplayOSDWidget* COutputModeConfig::ensureLabel(int kind)
{
    // A reference to the member pointer, so the new widget is stored in m_title or m_time. It is
    // created on first need, and the page owns it as its parent.
    COverplayOSDWidget*& label = kind == 0 ? m_title : m_time;
    if (!label)
        label = new COverplayOSDWidget(this, kind);
    return label;
}

void COutputModeConfig::updateOsdLabel(int kind)
{
    const int64_t e = entry();
    if (e < 0)
        return;
    COverplayOSDWidget* label = ensureLabel(kind);
    const RecordView r = record();
    const QString text = kind == 0 ? r.text(e + kTitleText, kTitleTextWidth) : timePreview(r);
    // Eight pixels per UTF-8 byte, not per character: "Cam 1" is 40 wide, and a single three-byte
    // character 24. makeTitleBitmap takes its width from this.
    const int w = 8 * int(text.toUtf8().size());
    label->resize(w, kOsdHeight);
    const QRect pic = pictureRect();
    const int64_t slot = e + (kind == 0 ? kTitleSlot : kTimeSlot);
    int64_t x = Scale(r.i32(slot + kLeft), pic.width(), kUnit);
    int64_t y = Scale(r.i32(slot + kTop), pic.height(), kUnit);
    // The upper limit is applied last. A label of 520 on a picture of 500 gets x = -20, so its
    // right end stays in view. std::clamp is undefined when the upper limit is below the lower
    // one, as it is here.
    x = std::min<int64_t>(std::max<int64_t>(x, 0), pic.width() - w);
    y = std::min<int64_t>(std::max<int64_t>(y, 0), pic.height() - kOsdHeight);
    label->move(pic.x() + int(x), pic.y() + int(y));
    label->setOsdBounds(pic.x(), pic.y(), pic.width(), pic.height(), text);
    label->setVisible((kind == 0 ? m_showTitle : m_showTime)->isChecked());
    // The overlays are siblings of the form that holds the picture, so they have to be stacked
    // above it.
    label->raise();
}

void COutputModeConfig::updateRegionMasks()
{
    const int64_t e = entry();
    if (e < 0)
        return;
    const RecordView r = record();
    const QRect pic = pictureRect();
    for (int k = 0; k < 4; ++k) {
        CRegionalCoverageWidget*& mask = m_masks[size_t(k)];
        // Created on the first load and reused for later channels; index k always belongs to slot
        // k of the entry.
        if (!mask)
            mask = new CRegionalCoverageWidget(pic, this);
        const int64_t slot = e + kSlotSize * k;
        if (r.u8(slot + kShown) == 0) {
            // A hidden mask is also a free one, which onAddReginMask can hand out.
            mask->hide();
            continue;
        }
        const int left = int(Scale(r.i32(slot + kLeft), pic.width(), kUnit));
        const int top = int(Scale(r.i32(slot + kTop), pic.height(), kUnit));
        const int right = int(Scale(r.i32(slot + kRight), pic.width(), kUnit));
        const int bottom = int(Scale(r.i32(slot + kBottom), pic.height(), kUnit));
        // Right and bottom scale to the edge just past the mask, so 1 is taken off to get the last
        // pixel inside: 100 to 200 covers pixels 100 to 199. saveRegionMasks adds the full width
        // again and gets back to 200.
        mask->setRect(pic.x() + left, pic.y() + top, pic.x() + right - 1, pic.y() + bottom - 1);
        mask->show();
        mask->raise();
    }
}

// Accepts a name or puts back the last accepted one. Putting it back calls this slot again, and
// that call ends at the comparison with m_lastName.
void COutputModeConfig::onChannelNameChanged(const QString& text)
{
    if (text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('"'))) {
        FancyMessageBox::showMessage(tr("Unsupport character"));
        m_name->setText(m_lastName);
        return;
    }
    // Measured in bytes, as the record stores them; setMaxLength alone would let through a name of
    // multi-byte characters that is too long.
    if (text.toUtf8().size() > kNameMaxBytes) {
        m_name->setText(m_lastName);
        return;
    }
    if (text == m_lastName)
        return;
    m_lastName = text;
    // The title label follows the typing, with the same width rule as updateOsdLabel.
    if (m_title) {
        m_title->resize(8 * int(text.toUtf8().size()), kOsdHeight);
        const QRect pic = pictureRect();
        m_title->setOsdBounds(pic.x(), pic.y(), pic.width(), pic.height(), text);
    }
}

void COutputModeConfig::onChannelStateChanegd(int state)
{
    // ensureLabel has filled m_title by the time it is raised, even when the box is switched on
    // before a label was needed.
    ensureLabel(0)->setVisible(state != 0);
    if (state != 0)
        m_title->raise();
}

void COutputModeConfig::onTimeStateChanged(int state)
{
    ensureLabel(1)->setVisible(state != 0);
    if (state != 0)
        m_time->raise();
}

// Switching on only frees the add button and brings no mask back. Switching off hides them all,
// which makes each one available again.
void COutputModeConfig::onReginMaskStateChanged(int state)
{
    m_addMask->setEnabled(state != 0);
    if (state == 0)
        for (CRegionalCoverageWidget* m : m_masks)
            if (m)
                m->hide();
}

// Shows the first hidden mask with the geometry it already has. When all four are showing, or none
// has been created yet, nothing happens.
void COutputModeConfig::onAddReginMask()
{
    for (CRegionalCoverageWidget* m : m_masks) {
        if (m && m->isHidden()) {
            m->show();
            m->raise();
            return;
        }
    }
}

void COutputModeConfig::onSliderValueChanged(int value)
{
    m_transparencyValue->setText(QString::number(value));
}

void COutputModeConfig::saveOsdPosition(int kind)
{
    COverplayOSDWidget* label = osdLabel(kind);
    const int64_t e = entry();
    // With the box off, the stored position stays as it is, so it is there when the overlay is
    // switched on again.
    if (!label || e < 0 || !(kind == 0 ? m_showTitle : m_showTime)->isChecked())
        return;
    const QRect pic = pictureRect();
    // The size is the divisor below.
    if (pic.width() <= 0 || pic.height() <= 0)
        return;
    RecordView r = record();
    const int64_t slot = e + (kind == 0 ? kTitleSlot : kTimeSlot);
    // Reverses Scale: a label 125 pixels in from the left of a 500 pixel picture is stored as a
    // quarter of kUnit. Subtracting the picture's corner turns page coordinates into picture
    // coordinates.
    r.setI32(slot + kLeft, int32_t(int64_t(label->x() - pic.x()) * kUnit / pic.width()));
    r.setI32(slot + kTop, int32_t(int64_t(label->y() - pic.y()) * kUnit / pic.height()));
}

void COutputModeConfig::saveRegionMasks()
{
    const int64_t e = entry();
    const QRect pic = pictureRect();
    if (e < 0 || pic.width() <= 0 || pic.height() <= 0)
        return;
    RecordView r = record();
    for (int k = 0; k < 4; ++k) {
        CRegionalCoverageWidget* m = m_masks[size_t(k)];
        // A mask that was never created leaves its slot untouched.
        if (!m)
            continue;
        const int64_t slot = e + kSlotSize * k;
        // isHidden() is true only for a mask hidden itself, not for one whose page is out of
        // sight, so saving from a hidden page loses no mask. The coordinates of a hidden mask stay
        // in the record; just its shown byte is cleared.
        if (m->isHidden()) {
            r.setU8(slot + kShown, 0);
            continue;
        }
        const QRect g = m->geometry();
        r.setU8(slot + kShown, 1);
        r.setI32(slot + kLeft, int32_t(int64_t(g.x() - pic.x()) * kUnit / pic.width()));
        r.setI32(slot + kTop, int32_t(int64_t(g.y() - pic.y()) * kUnit / pic.height()));
        r.setI32(slot + kRight, int32_t(int64_t(g.x() + g.width() - pic.x()) * kUnit / pic.width()));
        r.setI32(slot + kBottom, int32_t(int64_t(g.y() + g.height() - pic.y()) * kUnit / pic.height()));
    }
}

// Draws the title label into the record as a bitmap with one bit per pixel, stretched to twice its
// width. A 40 by 24 label becomes 80 by 24, which is 1920 bits or 240 bytes.
void COutputModeConfig::makeTitleBitmap()
{
    if (!m_title)
        return;
    const int w = m_title->width();
    const int h = m_title->height();
    if (w <= 0 || h <= 0)
        return;
    QImage drawn(w, h, QImage::Format_RGB32);
    // Whatever the label does not paint counts as light and leaves its bits at 0.
    drawn.fill(Qt::white);
    m_title->render(&drawn);
    const QImage scaled = drawn.scaled(2 * w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int64_t bytes = int64_t(2) * w * h / 8;
    // Leaves before the first write, so a title too large for the area keeps the stored size and
    // bitmap matching. The copy below relies on this check for its bound.
    if (bytes > kBitmapArea)
        return;
    QByteArray bits(int(bytes), '\0');
    // Runs on across rows without padding. At a height of 24 the total is always a whole number of
    // bytes.
    int64_t bit = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 2 * w; ++x, ++bit) {
            const QRgb p = scaled.pixel(x, y);
            // A pixel counts as ink when all three colours are below 200. The highest bit comes
            // first: bit 10 goes into byte 1 with mask 0x20.
            if (qRed(p) < 200 && qGreen(p) < 200 && qBlue(p) < 200)
                bits[int(bit / 8)] = char(uchar(bits[int(bit / 8)]) | (0x80u >> (bit % 8)));
        }
    }
    RecordView r = record();
    r.setI32(kBitmapWidth, 2 * w);
    r.setI32(kBitmapHeight, h);
    std::memcpy(m_record + kBitmap, bits.constData(), size_t(bits.size()));
}

// Takes the widgets' values into the record, under the same visibility and entry conditions as the
// load, before the base class carries on with the save. A group that is not shown for this channel
// keeps its bytes, except for the display settings, which are written every time.
void COutputModeConfig::onSaveConfig()
{
    RecordView r = record();
    const int64_t e = entry();
    if (m_name->isVisibleTo(this) && e >= 0) {
        makeTitleBitmap();
        r.setText(kNames + int64_t(kNameSlot) * m_channel, kNameSlot, m_name->text());
    }
    if (m_showTitle->isVisibleTo(this) && e >= 0) {
        r.setU8(e + kTitleSlot + kShown, m_showTitle->isChecked() ? 1 : 0);
        saveOsdPosition(0);
    }
    if (m_showTime->isVisibleTo(this) && e >= 0) {
        r.setU8(e + kTimeSlot + kShown, m_showTime->isChecked() ? 1 : 0);
        saveOsdPosition(1);
    }
    r.setI32(kTransparency, m_transparency->value());
    r.setU8(kRecordStatus, m_recordStatus->isChecked() ? 1 : 0);
    r.setU8(kAlarmStatus, m_alarmStatus->isChecked() ? 1 : 0);
    r.setU8(kAntiShake, m_antiShake->isChecked() ? 1 : 0);
    if (m_addMask->isVisibleTo(this) && e >= 0) {
        // The shown bytes are cleared after this call, because it sets them for each mask that is
        // not hidden. The loop also reaches slots whose mask was never created, which the call
        // skips.
        saveRegionMasks();
        if (!m_masksOn->isChecked())
            for (int k = 0; k < 4; ++k)
                r.setU8(e + kSlotSize * k + kShown, 0);
    }
    CConfigPageBase::onSaveConfig();
}

void COutputModeConfig::onChannelNameSetting()
{
    const RecordView r = record();
    const int analog = r.i32(kAnalog);
    const int digital = r.i32(kDigital);
    // Added in 64 bits, so two large counts cannot overflow, then held between 0 and the size of
    // the channel table.
    const int total = int(std::clamp<int64_t>(int64_t(analog) + digital, 0, kChannels));
    // Has no parent to delete it, so the unique_ptr does.
    const std::unique_ptr<CChannelNameSet> dialog(new CChannelNameSet(nullptr));
    dialog->setChannelNames(m_record + kNames, m_record + kBlockA, m_record + kBlockB, total, analog, digital);
    // Allows 35 pixels for every two channels plus 100: 16 channels give a height of 380.
    dialog->resize(550, (total / 2) * 35 + 100);
    // Accepted names are written straight into the record, at the address they were read from.
    // Passing them on still takes onSaveConfig.
    if (dialog->exec() == QDialog::Accepted)
        dialog->channelNames(m_record + kNames);
}

// Leaves without saving; values still in the widgets do not reach the record.
void COutputModeConfig::onCancel()
{
    emit returnToMainPanel();
}

void COutputModeConfig::onOK()
{
    // Saves first, so the record is complete before anyone reacts to the page closing.
    onSaveConfig();
    emit returnToMainPanel();
}

void COutputModeConfig::onApply()
{
    onSaveConfig();
}
