/*
 * Joins the parts of the playback page, mostly by connections made in the constructor. A search
 * stops the running playbacks, has both record panels cleared and sends its queries to
 * CGlobalLogic, whose found records go to both panels; a panel's choice comes back here and starts
 * playback in a pane. m_current is the panel of the chosen mode and receives the button commands.
 * Windows are numbered from m_firstWnd and panes from 0, so each call has to use the right one.
 */
#include "cplaybackwidget.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <cstring>

#include "cdesktopseams.h"
#include "cdisplaywidget.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cplaybackrecordlist.h"
#include "cplaybackrecordtime.h"
#include "cplaybacksearchdevice.h"
#include "cplaybacksearchlocal.h"
#include "cplaybacktoolbtnpanel.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

constexpr int kPlayWindows = 64;
constexpr int kLargestSplit = 9;
constexpr int kMaxPathChars = 108;

// Can be null, so each caller tests it; without it a request is dropped quietly.
CGlobalLogic* Logic()
{
    return CGlobalLogic::instance();
}

QToolButton* ToggleButton(QWidget* parent, const QSize& iconSize)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("ToggleButton"));
    b->setCheckable(true);
    b->setToolTip(CPlaybackWidget::tr("Toggle"));
    b->setIconSize(iconSize);
    return b;
}

}  // namespace

CPlaybackWidget::CPlaybackWidget(QWidget* parent, int firstWnd)
    : CDropWidget(parent)
    , m_firstWnd(firstWnd)
    , m_activeWnd(firstWnd)
{
    setAcceptDrops(true);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);

    m_display = new CDisplayWidget(this, 2, m_firstWnd, kPlayWindows);
    m_display->setStyleSheet(QStringLiteral("#CVideoWnd{background-color:rgb(92,101,118);}"));
    m_display->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Four panes match the tool strip's starting choice of Split 4, which is not announced.
    m_display->setWindowMode(4);

    m_slider = new QSlider(Qt::Horizontal, this);
    // The same 0 to 1000 scale serves both ways: slider values go to seekPlayback, and reported
    // positions go into the slider, unconverted.
    m_slider->setRange(0, 1000);
    m_slider->installEventFilter(this);

    m_tools = new CPlaybackToolBtnPanel(this);
    m_tools->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tools->setFixedHeight(52);

    m_recordToggle = ToggleButton(this, QSize(192, 9));
    m_recordToggle->setFixedHeight(9);
    m_recordToggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToggleIcon(m_recordToggle, false, QStringLiteral("/icons/PanelDownArrow.png"),
                  QStringLiteral("/icons/PanelUpArrow.png"));

    m_list = new CPlaybackRecordList(m_firstWnd, this);
    m_time = new CPlaybackRecordTime(m_firstWnd, this);
    // Both start hidden, and m_recordToggle starts unchecked to match; its toggling shows
    // whichever panel m_current is.
    for (QWidget* panel : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_time)}) {
        panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        panel->setFixedHeight(100);
        panel->hide();
    }
    m_current = m_list;

    m_searchToggle = ToggleButton(this, QSize(9, 192));
    m_searchToggle->setFixedWidth(9);
    m_searchToggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setToggleIcon(m_searchToggle, false, QStringLiteral("/icons/PanelLeftArrow.png"),
                  QStringLiteral("/icons/PanelRightArrow.png"));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("TabSearchRecord"));
    m_tabs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_local = new CPlaybackSearchLocal(this);
    m_device = new CPlaybackSearchDevice(this);
    m_local->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_device->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tabs->addTab(m_local, tr("Local"));
    m_tabs->addTab(m_device, tr("Device"));
    // No narrower than its pages: squeezed below their tree's minimum, the date fields
    // lose their last digit to the spin arrows.
    m_tabs->setFixedWidth(qMax(210, m_tabs->minimumSizeHint().width()));

    grid->addWidget(m_display, 0, 0);
    grid->addWidget(m_slider, 1, 0);
    grid->addWidget(m_tools, 2, 0);
    grid->addWidget(m_recordToggle, 3, 0);
    grid->addWidget(m_list, 4, 0);
    grid->addWidget(m_time, 5, 0);
    grid->addWidget(m_searchToggle, 0, 1, 4, 1);
    grid->addWidget(m_tabs, 0, 2, 6, 1);

    // Checked means hidden here, while a checked m_recordToggle shows its panel.
    connect(m_searchToggle, &QToolButton::toggled, m_tabs, &QWidget::setHidden);
    connect(m_searchToggle, &QToolButton::toggled, this, [this](bool on) {
        setToggleIcon(m_searchToggle, on, QStringLiteral("/icons/PanelLeftArrow.png"),
                      QStringLiteral("/icons/PanelRightArrow.png"));
    });
    connect(m_recordToggle, &QToolButton::toggled, this, &CPlaybackWidget::onToggleRecordPannel);
    // The display reports its active pane both to the page and to the time panel; a row chosen
    // there comes back through currentItemChanged to the same onActiveWnd.
    connect(m_display, &CDisplayWidget::activeWnd, this, &CPlaybackWidget::onActiveWnd);
    connect(m_display, &CDisplayWidget::activeWnd, m_time, &CPlaybackRecordTime::onChangeCurrentItem);
    connect(this, &CPlaybackWidget::preSearchRecord, m_list, &CPlaybackRecordList::onClearRecordList);
    connect(this, &CPlaybackWidget::preSearchRecord, m_time, &CPlaybackRecordTime::onClearRecordList);

    // A notice of ticked channels opens the record panel by checking its toggle, which runs
    // onToggleRecordPannel.
    connect(m_local, &CPlaybackSearchLocal::noticeHasSelectedChannels, m_recordToggle, &QToolButton::setChecked);
    connect(m_device, &CPlaybackSearchDevice::noticeHasSelectedChannels, m_recordToggle, &QToolButton::setChecked);
    connect(m_local, &CPlaybackSearchLocal::preSearchRecord, this, &CPlaybackWidget::onSearchRecord_CloseAllPlayBack);
    connect(m_device, &CPlaybackSearchDevice::preSearchRecord, this,
            &CPlaybackWidget::onSearchRecord_CloseAllPlayBack);
    // Must stay direct: the slot writes the bool that the search page reads right after its emit,
    // and a queued call could not answer in time.
    connect(m_device, &CPlaybackSearchDevice::isDownloading, m_list, &CPlaybackRecordList::onIsDownloading,
            Qt::DirectConnection);
    connect(m_device, &CPlaybackSearchDevice::recordTypeSearch, m_list, &CPlaybackRecordList::onRecordTypeSearch);
    connect(m_device, &CPlaybackSearchDevice::recordTypeSearch, m_time, &CPlaybackRecordTime::onRecordTypeSearch);
    connect(m_local, &CPlaybackSearchLocal::queryRecord, this, &CPlaybackWidget::onQueryLocalRecord);
    connect(m_device, &CPlaybackSearchDevice::queryRecord, this, &CPlaybackWidget::onQueryDeviceRecord);

    connect(m_list, &CPlaybackRecordList::playAlarmRecord, this, &CPlaybackWidget::onPlaybackAlarmRecord);
    connect(m_list, &CPlaybackRecordList::playRecords, this, &CPlaybackWidget::onPlaybackRecordsByFile);
    connect(m_time, &CPlaybackRecordTime::playRecords, this, &CPlaybackWidget::onPlaybackRecordsByTime);
    connect(m_time, &CPlaybackRecordTime::currentItemChanged, this, &CPlaybackWidget::onActiveWnd);
    connect(m_tabs, &QTabWidget::currentChanged, m_list, &CPlaybackRecordList::onGetRecordSource);

    connect(this, &CPlaybackWidget::emitChangedStopedStyle, m_tools, &CPlaybackToolBtnPanel::emitChangedStopedStyle);
    connect(this, &CPlaybackWidget::emitChangedPausedStyle, m_tools, &CPlaybackToolBtnPanel::emitChangedPausedStyle);
    connect(m_list, &CPlaybackRecordList::playbackStoped, m_tools, &CPlaybackToolBtnPanel::emitChangedStopedStyle);
    connect(m_list, &CPlaybackRecordList::playbackPaused, m_tools, &CPlaybackToolBtnPanel::emitChangedPausedStyle);
    connect(this, &CPlaybackWidget::playbackSlowedSpeed, m_tools, &CPlaybackToolBtnPanel::onSlowedSpeed);
    connect(this, &CPlaybackWidget::playbackFastedSpeed, m_tools, &CPlaybackToolBtnPanel::onFastedSpeed);
    // Connected only here: with no logic object at this moment the page stays without its notices
    // and answers.
    if (CGlobalLogic* logic = Logic()) {
        connect(logic, &CGlobalLogic::recordSearched, m_list, &CPlaybackRecordList::onRecordSearched);
        connect(logic, &CGlobalLogic::recordSearched, m_time, &CPlaybackRecordTime::onRecordSearched);
        connect(logic, &CGlobalLogic::playbackStoped, this, &CPlaybackWidget::onStoped);
        connect(logic, &CGlobalLogic::emitChangedStopedStyle, m_tools, &CPlaybackToolBtnPanel::emitChangedStopedStyle);
        connect(logic, &CGlobalLogic::emitChangedPausedStyle, m_tools, &CPlaybackToolBtnPanel::emitChangedPausedStyle);
        connect(logic, &CGlobalLogic::playbackSlowedSpeed, m_tools, &CPlaybackToolBtnPanel::onSlowedSpeed);
        connect(logic, &CGlobalLogic::playbackFastedSpeed, m_tools, &CPlaybackToolBtnPanel::onFastedSpeed);
        connect(logic, &CGlobalLogic::playbackTimePos, this, &CPlaybackWidget::onPlayTimeChanged);
        connect(logic, &CGlobalLogic::openPlaybackRsp, m_display, &CDisplayWidget::onOpenVideo);
        connect(logic, &CGlobalLogic::closePlayBackRsp, m_display, &CDisplayWidget::onCloseVideo);
    }
    connect(this, &CPlaybackWidget::emitclosePlayWnd, m_display, &CDisplayWidget::onCloseVideo);

    connect(m_tools, &CPlaybackToolBtnPanel::playOrPause, this, &CPlaybackWidget::onPlayOrPause);
    connect(m_tools, &CPlaybackToolBtnPanel::stop, this, &CPlaybackWidget::onStopBtnClicked);
    connect(m_tools, &CPlaybackToolBtnPanel::slow, this, &CPlaybackWidget::onSlowBtnClicked);
    connect(m_tools, &CPlaybackToolBtnPanel::fast, this, &CPlaybackWidget::onFastBtnClicked);
    // The strip announced its first mode while it was being built, before this connection, so the
    // starting values must already fit mode 0: m_current is the list and m_mode of the search
    // pages is 0.
    connect(m_tools, &CPlaybackToolBtnPanel::emitChangeRecordPanelType, this,
            &CPlaybackWidget::onToggleRecordPanelType);
    connect(m_tools, &CPlaybackToolBtnPanel::emitChangeRecordPanelType, m_local,
            &CPlaybackSearchLocal::onChangeRecordPannelType);
    connect(m_tools, &CPlaybackToolBtnPanel::emitChangeRecordPanelType, m_device,
            &CPlaybackSearchDevice::onChangeRecordPannelType);
    connect(m_tools, &CPlaybackToolBtnPanel::changeWindowMode, m_display, &CDisplayWidget::changeWindowMode);
    connect(m_tools, &CPlaybackToolBtnPanel::changeSynPlayState, m_time, &CPlaybackRecordTime::onSynPlayStateChanged);
    connect(m_tools, &CPlaybackToolBtnPanel::emitMaximizeWindow, m_display, &CDisplayWidget::onShowFullScreen);
    connect(m_display, &CDisplayWidget::setWndModeNum, m_tools, &CPlaybackToolBtnPanel::onSetWndModeNum);
}

// Two limits hold: at most 108 characters, and fewer local 8-bit bytes than FileName has, which
// leaves one for the closing zero. A character outside ASCII can take several bytes, so a path
// within the first limit may still fail the second.
bool CPlaybackWidget::fitsRecordName(const QString& path)
{
    return path.size() <= kMaxPathChars && path.toLocal8Bit().size() < int(sizeof Kalvo_RecordInfo{}.FileName);
}

// The upper bound is excluded: with m_firstWnd 100 the page's windows are 100 to 163. Notices from
// CGlobalLogic can name other windows, so the slots ask this first.
bool CPlaybackWidget::isOwnWindow(int window) const
{
    return window >= m_firstWnd && window < m_firstWnd + kPlayWindows;
}

void CPlaybackWidget::setToggleIcon(QToolButton* button, bool on, const QString& onIcon, const QString& offIcon)
{
    button->setIcon(QIcon(getSkinPath() + (on ? onIcon : offIcon)));
}

void CPlaybackWidget::onOpenFile()
{
    if (m_display->isActiveWndPlaying()) {
        FancyMessageBox::showMessage(tr("this window is playing, please close video first"));
        return;
    }
    const QString path = CDesktopSeams::chooseFile(this, tr("Open File"), QString(),
                                                   tr("Record File") + QStringLiteral("(*.h264 *h265 *.avi)"));
    if (path.isEmpty())
        return;
    // The library reads the name from a fixed field: a longer path would be cut to another file.
    if (!fitsRecordName(path)) {
        FancyMessageBox::showMessage(tr("Open file failed, the record file path was too long"));
        return;
    }
    onPlayLocalFile(path);
}

// Repeats the length check, since the copy into FileName has no bound of its own. The cleared
// record supplies the closing zero and leaves Source at 0.
void CPlaybackWidget::onPlayLocalFile(const QString& path)
{
    if (!fitsRecordName(path))
        return;
    Kalvo_RecordInfo record;
    std::memset(&record, 0, sizeof record);
    record.FileSize = int32_t(path.size());
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(record.FileName, name.constData(), size_t(name.size()));
    if (CGlobalLogic* logic = Logic())
        logic->playbackByFile(m_activeWnd, {record}, QDateTime());
}

// Starts nothing if a checked channel is already playing on the display. A result of 0 or less
// from playbackByFile counts as failure and leaves the time panel and the active pane as they
// were.
void CPlaybackWidget::onPlaybackRecordsByFile(QList<Kalvo_RecordInfo> records)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    for (const Kalvo_RecordInfo& r : records) {
        // One record with Source 0 ends the check for the whole list, those after it included.
        if (r.Source == 0)
            break;
        if (!m_display->isChannelPlaying(r.DeviceID, r.Channel))
            continue;
        Kalvo_DeviceInfo info{};
        logic->getDeviceInfo(r.DeviceID, &info);
        // Channels count from 0 inside and from 1 for the operator, so channel 0 is shown as 1.
        FancyMessageBox::showMessage(tr("Device %1 channel %2 is playing, close this channel first please")
                                         .arg(recordtext::Text(info.Name))
                                         .arg(r.Channel + 1));
        return;
    }
    if (logic->playbackByFile(m_activeWnd, records, QDateTime()) <= 0)
        return;
    // Runs before activeNextWnd, which can move the active pane and so make activePane() name the
    // wrong one.
    m_time->onPlayRecordsDirect(activePane(), records);
    m_display->activeNextWnd(true);
}

// Starts at the record's own StartTime, in seconds since 1970. Unlike onPlaybackRecordsByFile it
// neither asks whether the channel is playing nor moves on to the next pane.
void CPlaybackWidget::onPlaybackAlarmRecord(Kalvo_RecordInfo record)
{
    CGlobalLogic* logic = Logic();
    const QList<Kalvo_RecordInfo> one{record};
    if (logic && logic->playbackByFile(m_activeWnd, one, QDateTime::fromSecsSinceEpoch(record.StartTime)) > 0)
        m_time->onPlayRecordsDirect(activePane(), one);
}

// Row n plays in pane n: with m_firstWnd 100, row 2 goes to window 102. The bound keeps the window
// among the page's own, and a negative row is ignored.
void CPlaybackWidget::onPlaybackRecordsByTime(int row, QList<Kalvo_RecordInfo> records, QDateTime time)
{
    CGlobalLogic* logic = Logic();
    if (logic && row >= 0 && row < kPlayWindows)
        logic->playbackByFile(m_firstWnd + row, records, time);
}

void CPlaybackWidget::onQueryLocalRecord(long device, int channel, QDateTime begin, QDateTime end, int type)
{
    if (CGlobalLogic* logic = Logic())
        logic->queryLocalRecordByChannel(int32_t(device), channel, begin, end, type);
}

void CPlaybackWidget::onQueryDeviceRecord(long device, int channel, QDateTime begin, QDateTime end, int type,
                                          int number)
{
    if (CGlobalLogic* logic = Logic())
        logic->queryDeviceRecord(int32_t(device), channel, begin, end, type, number);
}

// Stops the panes of the largest split before preSearchRecord has both panels clear their lists,
// so the stop does not run against emptied ones. StopPlayback is given window numbers, whereas the
// other panel controls are given pane numbers.
void CPlaybackWidget::onSearchRecord_CloseAllPlayBack()
{
    for (int i = 0; i < kLargestSplit; ++i)
        m_current->StopPlayback(m_firstWnd + i);
    emit preSearchRecord();
}

// Makes the pane the target of later commands; a negative index falls back to the first window,
// though the display still gets the index as it came. Slider and speed tool tips are refreshed
// because all panes share them.
void CPlaybackWidget::onActiveWnd(int index)
{
    m_activeWnd = index < 0 ? m_firstWnd : m_firstWnd + index;
    if (CGlobalLogic* logic = Logic()) {
        int32_t state = 0;
        const int32_t status = logic->getPlayStatus(m_activeWnd, &state);
        if (state == 3) {
            if (status == 0) {
                m_slider->setValue(0);
            } else if (status == 1) {
                const int32_t speed = logic->getPlaySpeed(m_activeWnd);
                // Both signals carry the same speed, so one tool tip gains its mark as the other
                // loses it: 2048 gives Fast X2 and a plain Slow. A speed of 0 or less leaves the
                // tool tips alone.
                if (speed > 0) {
                    emit playbackFastedSpeed(speed);
                    emit playbackSlowedSpeed(speed);
                }
            }
        }
    }
    m_display->onActiveWnd(index);
}

// With status 0 or 3, and also without a logic object, the panel is told to play a record; any
// other status toggles the playback that is there and sets both speed tool tips back to normal,
// 1024.
void CPlaybackWidget::onPlayOrPause()
{
    CGlobalLogic* logic = Logic();
    const int32_t status = logic ? logic->getPlaybackStatus(m_activeWnd) : 0;
    if (status == 0 || status == 3) {
        m_current->onPlayRecord(activePane());
        return;
    }
    emit playbackSlowedSpeed(1024);
    emit playbackFastedSpeed(1024);
    m_current->onPlayOrPause(activePane());
}

void CPlaybackWidget::onStopBtnClicked()
{
    m_current->StopPlayback(m_activeWnd);
}

void CPlaybackWidget::onSlowBtnClicked()
{
    m_current->onPlaybackSlowed(activePane());
}

void CPlaybackWidget::onFastBtnClicked()
{
    m_current->onPlaybackFasted(activePane());
}

// Called from eventFilter; the slider's valueChanged is not connected, so progress shown by
// onPlayTimeChanged does not turn into a seek.
void CPlaybackWidget::onSeek(int position)
{
    if (CGlobalLogic* logic = Logic())
        logic->seekPlayback(m_activeWnd, position);
}

// Position -1 is the notice that playback in a window is over: the pane closes, and the time that
// came with it is not used. Otherwise the time, in seconds since 1970, moves that pane's row even
// if the pane is not active, while the slider follows the active window alone.
void CPlaybackWidget::onPlayTimeChanged(long window, long position, long time)
{
    if (!isOwnWindow(int(window)))
        return;
    if (position == -1) {
        emit emitclosePlayWnd(int(window));
        emit emitChangedStopedStyle(true);
        emit emitChangedPausedStyle(true);
        m_slider->setValue(0);
        return;
    }
    m_time->setItemCurrentTime(int(window) - m_firstWnd, QDateTime::fromSecsSinceEpoch(time));
    if (m_slider->isVisible() && window == m_activeWnd)
        m_slider->setValue(int(position));
}

void CPlaybackWidget::onStoped(bool stopped, long device, int channel, int window)
{
    Q_UNUSED(channel)
    // The notice names its window: a request started into another pane must mark that pane.
    if (!isOwnWindow(window))
        return;
    if (stopped) {
        m_display->onCloseVideo(window);
        return;
    }
    // The notice names the device alone and is told as the request leaves; on a busy
    // machine the device's answer to the open, which names the channel too, can come
    // first. The pane keeps that channel: without it the same channel could be played
    // in a second pane, and the pane was named after another channel.
    const long bound = m_display->wndBinding(window - m_firstWnd);
    // The low 24 bits of a binding hold the device. With device 5, a binding of 0x2000005 differs
    // from 5 but gives 5 after the mask, so the fuller binding stays; a binding of 0 is replaced.
    if (bound != device && (bound & 0xFFFFFF) == device)
        return;
    m_display->onOpenVideo(window, device);
}

void CPlaybackWidget::onToggleRecordPannel(bool on)
{
    setToggleIcon(m_recordToggle, on, QStringLiteral("/icons/PanelDownArrow.png"),
                  QStringLiteral("/icons/PanelUpArrow.png"));
    // Touches m_current alone, as the panel of the other mode is already hidden.
    m_current->setVisible(on);
}

// Swaps the panels only if one is open; otherwise both stay hidden and the next toggle shows the
// new m_current. isHidden tells the panel's own setting, so this also works while the whole page
// is off screen, where isVisible would be false.
void CPlaybackWidget::onToggleRecordPanelType(int type)
{
    CPlaybackRecordBase* next = type == 0 ? static_cast<CPlaybackRecordBase*>(m_list) : m_time;
    CPlaybackRecordBase* other = type == 0 ? static_cast<CPlaybackRecordBase*>(m_time) : m_list;
    if (!m_current->isHidden()) {
        other->hide();
        next->show();
    }
    m_current = next;
    m_slider->setVisible(type == 0);
}

// Seeks to the point where the mouse was released. On a slider 500 pixels wide, x = 125 gives 125
// / 500 * 1000 = 250. The width test keeps the division from dividing by zero.
bool CPlaybackWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_slider && event->type() == QEvent::MouseButtonRelease && m_slider->width() > 0) {
        const auto* e = static_cast<QMouseEvent*>(event);
        const int value = int(m_slider->minimum()
                              + double(e->position().x()) / m_slider->width() * (m_slider->maximum() - m_slider->minimum()));
        if (value != m_slider->sliderPosition()) {
            m_slider->setValue(value);
            onSeek(value);
        }
    }
    return CDropWidget::eventFilter(watched, event);
}
