/*
 * Shows and stores the client-wide alarm settings, and wraps that form in a page with one tab.
 * Showing the form loads the settings into the controls and onApply writes the controls back;
 * nothing is stored in between. The four alarm kinds live in m_rows, and their index ties together
 * the controls, the sound file and the play slot. The play buttons hand the path shown in the row
 * to the current sound player.
 */
#include "calarmconfigwidget.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include "appsettings.h"
#include "calarmsoundplayer.h"
#include "cglobaldata.h"
#include "fancymessagebox.h"

namespace {
// Indexed like m_rows: motion, masking, video loss, alarm input. Reordering one without the other
// would make a row play another kind's sound.
const char* const kSoundFiles[4] = {"motion.wav", "cover.wav", "lost.wav", "outAlarm.wav"};
}

// The player made here is a child of the form and goes with it; setSoundPlayer changes just the
// pointer used for playing.
CAlarmGlobalConfigWidget::CAlarmGlobalConfigWidget(QWidget* parent)
    : QWidget(parent)
    , m_player(new CAlarmSoundPlayer(this))
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    // The row position here is the index used in showEvent, onApply and the play slots, so a new
    // order must be carried through all of them.
    const struct {
        const char* kindName;
        QString kindText;
        const char* soundName;
        const char* fileName;
        const char* playName;
    } rows[4] = {
        {"checkBoxEnableMotionDetect", tr("Motion Detect"), "checkBoxEnableMDSound", "lineEditSoundFileMD",
         "toolButtonPlayMDSound"},
        {"checkBoxBlindDetect", tr("Camera Masking"), "checkBoxBDSound", "lineEditSoundFileBD",
         "toolButtonPlayBDSound"},
        {"checkBoxEnableVideoLoss", tr("Video Loss"), "checkBoxEnableVLSound", "lineEditSoundFileVL",
         "toolButtonPlayVLSound"},
        {"checkBoxEnableIOAlarm", tr("IO Alarm"), "checkBoxEnableIOASound", "lineEditSoundFileIOA",
         "toolButtonPlayIOASound"},
    };
    for (int i = 0; i < 4; ++i) {
        Row& r = m_rows[i];
        r.kind = new QCheckBox(rows[i].kindText, this);
        r.kind->setObjectName(QLatin1String(rows[i].kindName));
        r.kind->setMinimumWidth(150);
        r.sound = new QCheckBox(tr("Sound"), this);
        r.sound->setObjectName(QLatin1String(rows[i].soundName));
        r.file = new QLineEdit(this);
        r.file->setObjectName(QLatin1String(rows[i].fileName));
        // For display: showEvent fills in the path, and play() reads it from here.
        r.file->setEnabled(false);
        r.file->setMinimumWidth(320);
        r.play = new QToolButton(this);
        r.play->setText(tr("Play"));
        r.play->setObjectName(QStringLiteral("SoundToolButton"));
        grid->addWidget(r.kind, i, 0, 1, 3);
        grid->addWidget(r.sound, i, 3);
        grid->addWidget(r.file, i, 4, 1, 2);
        grid->addWidget(r.play, i, 6);
    }
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 7);

    // Carriers of two settings that have no visible control: what the show loads, Apply writes back.
    m_alarmRecord = new QCheckBox(tr("Alarm occurs, start the video record"), this);
    m_alarmRecord->setObjectName(QStringLiteral("checkBoxAlarmRecord"));
    auto* preLabel = new QLabel(tr("PreRecord:"), this);
    m_preRecord = new QLineEdit(this);
    m_preRecord->setObjectName(QStringLiteral("lineEditPreRecord"));
    m_preRecord->setMaximumWidth(40);
    // The validator limits typing to 0 to 10; text set by showEvent does not pass through it.
    m_preRecord->setValidator(new QIntValidator(0, 10, m_preRecord));
    m_preRecord->setEnabled(false);
    auto* secondsLabel = new QLabel(tr("seconds"), this);
    grid->addWidget(m_alarmRecord, 4, 0, 1, 3);
    grid->addWidget(preLabel, 5, 0);
    grid->addWidget(m_preRecord, 5, 1);
    grid->addWidget(secondsLabel, 5, 2);
    for (QWidget* w : {static_cast<QWidget*>(m_alarmRecord), static_cast<QWidget*>(preLabel),
                       static_cast<QWidget*>(m_preRecord), static_cast<QWidget*>(secondsLabel)})
        w->hide();

    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 5);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addStretch();
    m_apply = new QToolButton(this);
    m_apply->setText(tr("Apply"));
    m_apply->setObjectName(QStringLiteral("CommonToolButton"));
    m_apply->setMinimumSize(80, 35);
    bottom->addWidget(m_apply);
    bottom->addStretch();
    grid->addLayout(bottom, 7, 0, 1, 7);

    connect(m_alarmRecord, &QCheckBox::stateChanged, this, &CAlarmGlobalConfigWidget::onAlarmRecordStateChanged);
    connect(m_apply, &QToolButton::clicked, this, &CAlarmGlobalConfigWidget::onApply);
    // Rows 1 and 2 are masking and video loss, so the slots are paired by row and not by the order
    // of these lines.
    connect(m_rows[0].play, &QToolButton::clicked, this, &CAlarmGlobalConfigWidget::onPlaySoundMD);
    connect(m_rows[2].play, &QToolButton::clicked, this, &CAlarmGlobalConfigWidget::onPlaySoundVL);
    connect(m_rows[1].play, &QToolButton::clicked, this, &CAlarmGlobalConfigWidget::onPlaySoundBD);
    connect(m_rows[3].play, &QToolButton::clicked, this, &CAlarmGlobalConfigWidget::onPlaySoundIOAlarm);
}

void CAlarmGlobalConfigWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_rows[0].kind->setChecked(AppSettings::getMotionDetectAlarm());
    m_rows[1].kind->setChecked(AppSettings::getBlindDetectAlarm());
    m_rows[2].kind->setChecked(AppSettings::getVideoLossAlarm());
    m_rows[3].kind->setChecked(AppSettings::getIOAlarm());
    m_rows[0].sound->setChecked(AppSettings::getSoundMD());
    m_rows[1].sound->setChecked(AppSettings::getSoundBD());
    m_rows[2].sound->setChecked(AppSettings::getSoundVL());
    m_rows[3].sound->setChecked(AppSettings::getSoundIOAlarm());
    m_alarmRecord->setChecked(AppSettings::getAlarmRecord());
    // Called directly because setChecked emits nothing when the box already has that state;
    // m_preRecord then follows the box in either case.
    onAlarmRecordStateChanged(m_alarmRecord->checkState());
    m_preRecord->setText(QStringLiteral("%1").arg(AppSettings::getPreRecordTime()));
    // The file name is appended without a separator, so the path must already end in one.
    const QString folder = CGlobalData::instance()->getSoundPath();
    for (int i = 0; i < 4; ++i)
        m_rows[i].file->setText(folder + QLatin1String(kSoundFiles[i]));
}

void CAlarmGlobalConfigWidget::onApply()
{
    // Every setter runs, so one unwritable key does not keep the others from trying.
    bool ok = AppSettings::setMotionDetectAlarm(m_rows[0].kind->isChecked());
    // Unlike &&, the &= evaluates its right side even when ok is already false, and one failure
    // keeps ok false to the end.
    ok &= AppSettings::setVideoLossAlarm(m_rows[2].kind->isChecked());
    ok &= AppSettings::setBlindDetectAlarm(m_rows[1].kind->isChecked());
    ok &= AppSettings::setIOAlarm(m_rows[3].kind->isChecked());
    ok &= AppSettings::setSoundMD(m_rows[0].sound->isChecked());
    ok &= AppSettings::setSoundVL(m_rows[2].sound->isChecked());
    ok &= AppSettings::setSoundBD(m_rows[1].sound->isChecked());
    ok &= AppSettings::setSoundIOAlarm(m_rows[3].sound->isChecked());
    ok &= AppSettings::setAlarmRecord(m_alarmRecord->isChecked());
    // An empty or non-numeric text becomes 0.
    ok &= AppSettings::setPreRecordTime(m_preRecord->text().toInt());
    // After a failure message the other settings may still have been stored, since no setter is
    // undone.
    FancyMessageBox::showMessage(ok ? tr("Success!") : tr("Failed to save the alarm settings!"));
}

void CAlarmGlobalConfigWidget::play(int row)
{
    // A null player, which setSoundPlayer accepts, makes the buttons silent.
    if (m_player)
        m_player->play(m_rows[row].file->text());
}

void CAlarmGlobalConfigWidget::onPlaySoundMD()
{
    play(0);
}

void CAlarmGlobalConfigWidget::onPlaySoundBD()
{
    play(1);
}

void CAlarmGlobalConfigWidget::onPlaySoundVL()
{
    play(2);
}

void CAlarmGlobalConfigWidget::onPlaySoundIOAlarm()
{
    play(3);
}

void CAlarmGlobalConfigWidget::onAlarmRecordStateChanged(int state)
{
    // A partly checked state counts as off.
    m_preRecord->setEnabled(state == Qt::Checked);
}

// The outer page holds the form as its single tab; addTab hands the form over to the tab widget,
// which becomes its owner.
CAlarmConfigWidget::CAlarmConfigWidget(QWidget* parent)
    : CDropWidget(parent)
    , m_tabs(new QTabWidget(this))
    , m_global(new CAlarmGlobalConfigWidget(this))
{
    setObjectName(QStringLiteral("AlarmConfigWidget"));
    // The #name selector keeps the transparent background to this widget; a bare rule would also
    // reach its children.
    setStyleSheet(QStringLiteral("#AlarmConfigWidget{background:transparent;}"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(35, 30, 35, 30);
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_tabs);
    m_global->setObjectName(QStringLiteral("AlarmGlobal"));
    m_global->setStyleSheet(QStringLiteral("#AlarmGlobal{background:transparent;}"));
    m_global->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tabs->addTab(m_global, tr("Global Config"));
}
