/*
 * Adds a detection region and an interval to the common detection page, whose base class is given
 * the record offsets and widget names. The region button asks for a picture, and when its path
 * arrives the region dialog opens on it. The dialog holds the region between loading and saving:
 * loadOwn fills it from the record, and savedLinkage copies it back.
 */
#include "cvdmotiondetect.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "careaselect.h"

CVDMotionDetect::CVDMotionDetect(QWidget* parent)
    : CDetectionPage(parent, {kType, kEnable, kSensitivity, kLinkage,
                              {.periodButton = "toolButtonPeriodSetting",
                               .periodLabel = "label_2",
                               .secondsAlarmOut = "labelSecondsAlarmOut",
                               .secondsRecord = "labelSecondsRecord"}})
{
    resize(754, 505);
    auto* regionLabel = new QLabel(tr("Region"), this);
    regionLabel->setObjectName(QStringLiteral("label_3"));
    grid()->addWidget(regionLabel, 1, 3);
    m_regionButton = new QToolButton(this);
    m_regionButton->setObjectName(QStringLiteral("toolButtonRegionSetting"));
    m_regionButton->setText(tr("Setting"));
    m_regionButton->setMinimumSize(80, 25);
    // Stays off until a record with a usable region has been loaded.
    m_regionButton->setEnabled(false);
    grid()->addWidget(m_regionButton, 1, 4);
    auto* intervalLabel = new QLabel(tr("Interval"), this);
    intervalLabel->setObjectName(QStringLiteral("label_4"));
    grid()->addWidget(intervalLabel, 2, 0);
    m_interval = new QLineEdit(this);
    m_interval->setObjectName(QStringLiteral("lineEditInterval"));
    // The validator limits typing only; setText in loadOwn bypasses it, so a stored value outside
    // 0 to 600 is still shown.
    m_interval->setValidator(new QIntValidator(0, 600, m_interval));
    m_interval->setMaximumWidth(130);
    grid()->addWidget(m_interval, 2, 1);
    auto* seconds = new QLabel(tr("Seconds"), this);
    seconds->setObjectName(QStringLiteral("label_5"));
    grid()->addWidget(seconds, 2, 2);
    m_region = new CAreaSelect(this);
    m_region->hide();
    connect(m_regionButton, &QToolButton::clicked, this, &CVDMotionDetect::onBtnRegionSetting);
}

bool CVDMotionDetect::regionUsable() const
{
    return record().i32(kRegionRows) >= 1 && record().i32(kRegionColumns) >= 1;
}

void CVDMotionDetect::onEnableCheckStatusChanged(int state)
{
    CDetectionPage::onEnableCheckStatusChanged(state);
    // Follows the base class's handling and adds a second condition: being enabled is not enough
    // if the record gives no rows or columns.
    m_regionButton->setEnabled(state == Qt::Checked && regionUsable());
}

void CVDMotionDetect::loadOwn()
{
    const configrecord::RecordView r = record();
    m_regionButton->setEnabled(regionUsable());
    m_interval->setText(QString::number(r.i32(kInterval)));
    uint32_t words[CAreaSelect::kWords];
    // The words are 4 bytes apart, so word 3 is read at kRegionWords + 12. savedLinkage uses the
    // same spacing.
    for (int i = 0; i < CAreaSelect::kWords; ++i)
        words[i] = r.u32(kRegionWords + 4 * i);
    const int rows = r.i32(kRegionRows);
    // Always this record's region: a dialog left with another channel's region would
    // save it into this one.
    if (r.u8(kRegionAvailable) != 0 && rows >= 1 && rows <= CAreaSelect::kWords)
        m_region->setArea(int16_t(rows), int16_t(r.i32(kRegionColumns)), words);
    else
        m_region->resetArea(words);
}

void CVDMotionDetect::saveOwn()
{
    // An empty field converts to 0.
    record().setI32(kInterval, m_interval->text().toInt());
}

void CVDMotionDetect::savedLinkage()
{
    uint32_t words[CAreaSelect::kWords];
    // Reads the dialog even if it was never opened; loadOwn has already given it this record's
    // words.
    m_region->getArea(words);
    configrecord::RecordView r = record();
    for (int i = 0; i < CAreaSelect::kWords; ++i)
        r.setU32(kRegionWords + 4 * i, words[i]);
}

void CVDMotionDetect::onBtnRegionSetting()
{
    // Set before the signal, because a directly connected receiver may deliver the picture before
    // emit returns.
    m_pictureAsked = true;
    emit catchPicture();
}

void CVDMotionDetect::onUpdateCapturePic(QString path)
{
    // Other pages capture the channel too (the overlay page as it shows): only the
    // picture this page asked for opens the region dialog.
    if (!m_pictureAsked || !isVisible() || m_region->isVisible())
        return;
    // Cleared before exec(), which runs its own event loop: further pictures can arrive while the
    // dialog is open and must not count as requested.
    m_pictureAsked = false;
    m_region->setPicture(path);
    m_region->exec();
}
