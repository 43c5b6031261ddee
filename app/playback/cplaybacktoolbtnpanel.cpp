/*
 * Builds the strip of playback controls and turns its clicks and choices into signals, without
 * acting on playback itself. Notices come back through the panel's own signals and slots:
 * emitChangedPausedStyle and emitChangedStopedStyle, fed from outside, set the play and stop
 * buttons, and the speed slots rewrite the tool tips. It remembers the last split of 1, 4 or 9
 * panes, so that the choice can return to it from full screen.
 */
#include "cplaybacktoolbtnpanel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

#include "cglobaldata.h"
#include "namedgroupbox.h"

namespace {

// Two of these, one on each side of the button group, take up the spare width of the strip.
QFrame* Stretch(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return f;
}

QString Picture(const QString& name)
{
    return getSkinPath() + QStringLiteral("/buttons/") + name + QStringLiteral(".png");
}

}  // namespace

CPlaybackToolBtnPanel::CPlaybackToolBtnPanel(QWidget* parent)
    : QWidget(parent)
    , m_buttons(new QButtonGroup(this))
    , m_mode(new QComboBox(this))
    , m_syn(new QCheckBox(tr("Sync Play"), this))
    , m_label(new QLabel(this))
    , m_split(new QComboBox(this))
{
    // The group only numbers the buttons; exclusive, it would keep play/pause from turning off.
    m_buttons->setExclusive(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mode->setMinimumWidth(80);
    // Connected before the items are added: the first addItem moves the index from -1 to 0, and
    // that run of onPlayModeChanged hides the sync box and the label for file mode.
    connect(m_mode, &QComboBox::currentIndexChanged, this, &CPlaybackToolBtnPanel::emitChangeRecordPanelType);
    connect(m_mode, &QComboBox::currentIndexChanged, this, &CPlaybackToolBtnPanel::onPlayModeChanged);
    m_mode->addItem(tr("File"));
    m_mode->addItem(tr("Time"));
    layout->addWidget(m_mode, 0, Qt::AlignBottom);
    layout->addSpacing(10);
    m_syn->setFixedWidth(100);
    layout->addWidget(m_syn, 0, Qt::AlignBottom);
    layout->addWidget(Stretch(this));

    QGroupBox* group = NamedGroupBox(QStringLiteral("VToolBtnPanelGroup"), this);
    group->setFixedSize(400, 52);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(group);
    // The skin's 1 px frame takes the rest of the 52 px: the 48 px buttons fit exactly.
    row->setContentsMargins(0, 1, 0, 1);
    struct Spec { const char* tip; QString normal; QString other; };
    const Spec specs[] = {{"Open File", Picture("OpenFile"), QString()},
                          {"Slow", Picture("SlowNormal"), Picture("SlowDisabled")},
                          {"Play", Picture("PauseNormal"), Picture("PlayNormal")},
                          {"Fast", Picture("FastNormal"), Picture("FastDisabled")},
                          {"Stop", Picture("StopNormal"), Picture("StopDisabled")}};
    // The id is both the index into specs and the ButtonId, so the two orders must stay the same.
    for (int id = 0; id < 5; ++id) {
        auto* b = new QToolButton(group);
        b->setObjectName(QStringLiteral("VToolBtn"));
        b->setFixedSize(48, 48);
        b->setIconSize(QSize(48, 48));
        QIcon icon(specs[id].normal);
        // Play/pause changes its picture with the checked state; the others have a second picture
        // for the disabled state, except Open File, which has none.
        if (id == PlayPause)
            icon.addFile(specs[id].other, QSize(), QIcon::Normal, QIcon::On);
        else if (!specs[id].other.isEmpty())
            icon.addFile(specs[id].other, QSize(), QIcon::Disabled);
        b->setIcon(icon);
        b->setToolTip(tr(specs[id].tip));
        m_buttons->addButton(b, id);
        row->addWidget(b);
    }
    button(PlayPause)->setCheckable(true);
    button(PlayPause)->setChecked(true);
    layout->addWidget(group);
    layout->addWidget(Stretch(this));
    m_label->setFixedWidth(100);
    layout->addWidget(m_label);
    m_split->setMinimumWidth(80);
    m_split->addItems({tr("Split 1"), tr("Split 4"), tr("Split 9"), tr("Full Screen")});
    // Split 4 agrees with the initial m_lastSplit of 1; the signal is connected further down, so
    // this choice announces nothing.
    m_split->setCurrentIndex(1);
    layout->addWidget(m_split, 0, Qt::AlignBottom);

    connect(m_syn, &QCheckBox::stateChanged, this, &CPlaybackToolBtnPanel::changeSynPlayState);
    connect(button(Slow), &QToolButton::clicked, this, &CPlaybackToolBtnPanel::slow);
    // Uses clicked and not toggled: setChecked in onPlayOrPauseState must not come back as a new
    // command.
    connect(button(PlayPause), &QToolButton::clicked, this, &CPlaybackToolBtnPanel::playOrPause);
    connect(button(Fast), &QToolButton::clicked, this, &CPlaybackToolBtnPanel::fast);
    connect(button(Stop), &QToolButton::clicked, this, &CPlaybackToolBtnPanel::stop);
    // The page owns the file chooser; a panel without such a parent simply has a dead button.
    if (parent && parent->metaObject()->indexOfSlot("onOpenFile()") >= 0)
        connect(button(OpenFile), SIGNAL(clicked()), parent, SLOT(onOpenFile()));
    connect(this, &CPlaybackToolBtnPanel::emitChangedPausedStyle, this, &CPlaybackToolBtnPanel::onPlayOrPauseState);
    connect(this, &CPlaybackToolBtnPanel::emitChangedStopedStyle, button(Stop), &QToolButton::setEnabled);
    connect(m_split, &QComboBox::currentIndexChanged, this, &CPlaybackToolBtnPanel::onWndModeChanged);
    connect(this, &CPlaybackToolBtnPanel::setCurWndMode, m_split, &QComboBox::setCurrentIndex);
}

QToolButton* CPlaybackToolBtnPanel::button(int id) const
{
    return qobject_cast<QToolButton*>(m_buttons->button(id));
}

// Index 0, 1 and 2 give 1, 4 and 9 panes, as (2 + 1) * (2 + 1) = 9. Full screen, index 3, is not
// stored in m_lastSplit, and -1, no choice, does nothing.
void CPlaybackToolBtnPanel::onWndModeChanged(int index)
{
    if (index >= 0 && index <= 2) {
        m_lastSplit = index;
        emit changeWindowMode((index + 1) * (index + 1));
    } else if (index == 3) {
        emit emitMaximizeWindow(true);
    }
}

void CPlaybackToolBtnPanel::onPlayModeChanged(int mode)
{
    m_syn->setVisible(mode == 1);
    m_label->setVisible(mode == 1);
}

// Normal speed is 1024, so 512 shows X1/2 and 128 shows X1/8. Any other value clears the suffix:
// sent 2048, this button loses its mark while onFastedSpeed shows X2.
void CPlaybackToolBtnPanel::onSlowedSpeed(int speed)
{
    QString suffix;
    if (speed == 512)
        suffix = QStringLiteral(" X1/2");
    else if (speed == 256)
        suffix = QStringLiteral(" X1/4");
    else if (speed == 128)
        suffix = QStringLiteral(" X1/8");
    button(Slow)->setToolTip(tr("Slow") + suffix);
}

void CPlaybackToolBtnPanel::onFastedSpeed(int speed)
{
    QString suffix;
    if (speed == 2048)
        suffix = QStringLiteral(" X2");
    else if (speed == 4096)
        suffix = QStringLiteral(" X4");
    else if (speed == 8192)
        suffix = QStringLiteral(" X8");
    button(Fast)->setToolTip(tr("Fast") + suffix);
}

void CPlaybackToolBtnPanel::onSetWndModeNum()
{
    // Goes through the signal to the split box, whose change of index runs onWndModeChanged and so
    // announces the panes again.
    emit setCurWndMode(m_lastSplit);
}

void CPlaybackToolBtnPanel::onPlayOrPauseState(bool bPause)
{
    button(PlayPause)->setToolTip(bPause ? tr("Play") : tr("Pause"));
    button(PlayPause)->setChecked(!bPause);
}
