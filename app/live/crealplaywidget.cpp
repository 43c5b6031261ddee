/*
 * Ties the device tree, the tool bar and the video grid of one page to CGlobalLogic. Tree and tool
 * bar signals arrive in slots that call the logic, while its open, close and resolution replies go
 * directly to the grid. Windows are numbered across pages: this page owns 64 numbers from
 * m_firstWindow, and the grid's own indexes count from 0, so slots convert between the two. Play
 * and PTZ requests act on m_activeWindow, which is kept inside the page's block. The logic can be
 * null, so slots test it before use.
 */
#include "crealplaywidget.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "caddviewprojectdlg.h"
#include "cdevicetreewidget.h"
#include "cdisplaywidget.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmessagebox.h"
#include "csystemstate.h"
#include "cvideownd.h"
#include "cvtoolbtnpanel.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

// Window numbers per page, equal to the largest split offered. It also bounds the walk over a
// saved view's Windows array, which must hold at least as many entries.
constexpr int kBlock = 64;

// Asked for at each use and not cached, so the null test in a slot reflects the moment of the
// call.
CGlobalLogic* Logic()
{
    return CGlobalLogic::current();
}

}  // namespace

CRealPlayWidget::CRealPlayWidget(QWidget* parent, int firstWindow) : CDropWidget(parent), m_firstWindow(firstWindow)
{
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(3, 3, 5, 0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    m_display = new CDisplayWidget(this, 0, firstWindow, 4);
    m_display->setStyleSheet(QStringLiteral("#CVideoWnd{background-color:rgb(92,101,118);}"));
    m_display->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_display->setWindowMode(4);
    left->addWidget(m_display);
    auto* below = new QGridLayout;
    m_state = new CSystemState(this);
    below->addWidget(m_state, 0, 0, 3, 3);
    // The 9 passed to the panel is the length of this list; change both together.
    static const int kSplits[] = {1, 4, 6, 8, 9, 16, 25, 36, 64};
    m_toolBar = new CVToolBtnPanel(kSplits, 9, this, false);
    m_toolBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_toolBar->setMaximumSize(65535, 50);
    m_toolBar->setObjectName(QStringLiteral("VToolBtnPanel"));
    below->addWidget(m_toolBar, 1, 4, 1, 8);
    left->addLayout(below);
    outer->addLayout(left);

    auto* right = new QHBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    m_toggle = new QToolButton(this);
    m_toggle->setCheckable(true);
    m_toggle->setObjectName(QStringLiteral("ToggleButton"));
    m_toggle->setToolTip(tr("Toggle"));
    m_toggle->setFixedWidth(9);
    m_toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QIcon arrows;
    // The On icon belongs to the checked button. The button starts unchecked with the tree shown,
    // so the right arrow goes with a visible tree and the left one with a hidden tree.
    arrows.addFile(getSkinPath() + QStringLiteral("/icons/PanelLeftArrow.png"), QSize(), QIcon::Normal, QIcon::On);
    arrows.addFile(getSkinPath() + QStringLiteral("/icons/PanelRightArrow.png"), QSize(), QIcon::Normal, QIcon::Off);
    m_toggle->setIcon(arrows);
    m_toggle->setIconSize(QSize(9, 192));
    right->addWidget(m_toggle);
    m_tree = new CDeviceTreeWidget(this, 0);
    m_tree->setMinimumSize(200, 200);
    m_tree->setMaximumSize(200, 65535);
    m_tree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    right->addWidget(m_tree);
    outer->addLayout(right);

    connect(m_toggle, &QToolButton::clicked, this, &CRealPlayWidget::onToggleDeviceTree);
    connect(m_toolBar, &CVToolBtnPanel::changeWindowMode, this, &CRealPlayWidget::emitChangeWindowMode);
    connect(this, &CRealPlayWidget::emitUpdateTourStatus, m_toolBar, &CVToolBtnPanel::updateTourStatus);
    connect(m_display, &CDisplayWidget::activeWnd, this, &CRealPlayWidget::onActiveWnd);
    connect(m_display, &CDisplayWidget::stopVideo, this, &CRealPlayWidget::onStopVideo);
    connect(m_display, &CDisplayWidget::ptzControl, this, &CRealPlayWidget::onPTZControl);
    connect(m_display, &CDisplayWidget::cruiseControl, this, &CRealPlayWidget::onCruiseControl);
    connect(m_toolBar, &CVToolBtnPanel::triggerFunction, this, &CRealPlayWidget::onTriggerFunction);
    connect(m_tree, &CDeviceTreeWidget::realPlay, this, &CRealPlayWidget::onRealPlay);
    connect(m_tree, &CDeviceTreeWidget::stopRealPlay, this, &CRealPlayWidget::onStopRealPlay);
    connect(m_tree, &CDeviceTreeWidget::playDevice, this, &CRealPlayWidget::onPlayDevice);
    connect(m_tree, &CDeviceTreeWidget::stopDevice, this, &CRealPlayWidget::onStopDevice);
    connect(m_tree, &CDeviceTreeWidget::rebootDevice, this, &CRealPlayWidget::onRebootDevice);
    connect(m_tree, &CDeviceTreeWidget::synDeviceTime, this, &CRealPlayWidget::onSynDeviceTime);
    connect(m_tree, &CDeviceTreeWidget::syncDeviceTimeByGroup, this, &CRealPlayWidget::onSyncDeviceTimeByGroup);
    connect(m_tree, &CDeviceTreeWidget::talk, this, &CRealPlayWidget::onTalk);
    connect(m_tree, &CDeviceTreeWidget::removeGroup, this, &CRealPlayWidget::onRemoveGroup);
    // The tool bar, a running tour and onPlayView all change the split through this one signal, so
    // the grid needs a single connection.
    connect(this, &CRealPlayWidget::emitChangeWindowMode, m_display, &CDisplayWidget::changeWindowMode);
    connect(this, &CRealPlayWidget::emitMaximizeWindow, m_display, &CDisplayWidget::onShowFullScreen);
    // Made only once, here: a page built while no logic exists would get none of these replies
    // later.
    if (CGlobalLogic* logic = Logic()) {
        connect(logic, &CGlobalLogic::showVideoRsp, m_display, &CDisplayWidget::onOpenVideo);
        connect(logic, &CGlobalLogic::closeVideoRsp, m_display, &CDisplayWidget::onCloseVideo);
        connect(logic, &CGlobalLogic::resolutionChanged, m_display, &CDisplayWidget::changeRealResolution);
        connect(logic, &CGlobalLogic::updateRecordStatus, this, &CRealPlayWidget::onUpdateRecordStatus);
    }
    connect(m_tree, &CDeviceTreeWidget::doubleClickedView, this, &CRealPlayWidget::onPlayView);
    connect(this, &CRealPlayWidget::emitSelectDeviceChannel, m_tree, &CDeviceTreeWidget::onSelectDeviceChannel);
    connect(m_display, &CDisplayWidget::gotoFunctionWidget, this, &CRealPlayWidget::emitGotoFunctionWidget);
    connect(m_display, &CDisplayWidget::changeFishMode, this, &CRealPlayWidget::onChangeFishMode);
    // A stream change from a pane takes the same path as a play request from the tree; the source
    // argument decides whether the requested stream is kept.
    connect(m_display, &CDisplayWidget::changeStream, this, &CRealPlayWidget::onRealPlay);
}

// Without this the logic would keep a pointer to a page that is gone.
CRealPlayWidget::~CRealPlayWidget()
{
    detachTour();
}

int CRealPlayWidget::getWindowMode() const
{
    return m_display->getWindowMode();
}

void CRealPlayWidget::setWindowMode(int count)
{
    m_display->setWindowMode(count);
}

// Keeps a number inside the page's block and replaces any other with the first window. On a page
// starting at 64, windows 64 to 127 pass unchanged, while 63 and 128 both become 64.
int CRealPlayWidget::windowInBlock(int window) const
{
    return window >= m_firstWindow && window < m_firstWindow + kBlock ? window : m_firstWindow;
}

// Goes by the tree's own visibility, not by the button's checked state.
void CRealPlayWidget::onToggleDeviceTree()
{
    m_tree->setVisible(!m_tree->isVisible());
}

// Releases whichever page currently follows the tour, which need not be this one. The connection
// has to go along with the pointer: otherwise an earlier page would keep changing its split with
// the tour, and a second start on the same page would connect it twice.
void CRealPlayWidget::detachTour()
{
    CGlobalLogic* logic = Logic();
    if (!logic || !logic->m_tourPage)
        return;
    if (auto* page = qobject_cast<CRealPlayWidget*>(logic->m_tourPage))
        disconnect(logic, &CGlobalLogic::tourChangeWindowMode, page, &CRealPlayWidget::emitChangeWindowMode);
    logic->m_tourPage = nullptr;
}

void CRealPlayWidget::onTriggerFunction(int action)
{
    CGlobalLogic* logic = Logic();
    switch (action) {
    case 0:
        emit emitMaximizeWindow(true);
        break;
    case 1: {
        // The dialog lives on the stack and its connection ends with it, so onViewSaved runs from
        // inside exec().
        CAddViewProjectDlg dialog(nullptr);
        connect(&dialog, &CAddViewProjectDlg::viewSaved, this, &CRealPlayWidget::onViewSaved);
        dialog.exec();
        break;
    }
    case 2: {
        if (!logic)
            break;
        if (logic->isTouring()) {
            const int result = logic->stopTour();
            detachTour();
            // The flag says whether a tour is still on: a result of 1 from stopTour gives false,
            // while 0 or an error leaves it true.
            emit emitUpdateTourStatus(result < 1);
        } else if (logic->getTourProjectsCount() == 0) {
            FancyMessageBox::showMessage(tr("No tour projects"));
            // Nothing was started, so the tool bar is told that no tour is running.
            emit emitUpdateTourStatus(false);
        } else {
            const int result = logic->startTour(m_firstWindow);
            // Must come before the assignment below, because detachTour() resets m_tourPage to
            // null.
            detachTour();
            logic->m_tourPage = this;
            connect(logic, &CGlobalLogic::tourChangeWindowMode, this, &CRealPlayWidget::emitChangeWindowMode);
            emit emitUpdateTourStatus(result > 0);
        }
        break;
    }
    default:
        break;
    }
}

// Picks the stream to open. Source 1 keeps the requested stream, and so does automatic choice
// being off. Otherwise the split decides: up to 4 panes give stream 0, and 9 or more give stream
// 1. In between, as with 6 or 8 panes, the page's first window gets 0 and the others get 1.
int CRealPlayWidget::selectStreamType(int stream, int source) const
{
    if (source == 1)
        return stream;
    if (!CVideoWnd::autoStreamOn())
        return stream;
    const int n = m_display->getWindowMode();
    if (n <= 4)
        return 0;
    if (n >= 9)
        return 1;
    return m_activeWindow == m_firstWindow ? 0 : 1;
}

void CRealPlayWidget::onRealPlay(long deviceId, int channel, int stream, int source)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    const int chosen = selectStreamType(stream, source);
    // The key holds the channel above bit 24 and the device id below it: device 5, channel 2 gives
    // 33554437. onActiveWnd splits a binding the same way, so device ids must stay under 2^24.
    m_display->beginStreamSwitch(m_activeWindow, long(channel) << 24 | deviceId);
    // The stop names no window, so a channel already playing in another pane is stopped before it
    // opens in the active one.
    logic->stopPreview(int32_t(deviceId), channel);
    const int result = logic->startPreview(int32_t(deviceId), channel, m_activeWindow, chosen);
    // Closes the switch on failure as well as success, and before activeNextWnd() can move the
    // active window away from the one it was begun for.
    m_display->endStreamSwitch(m_activeWindow, result > 0);
    // Moves on only after a successful start, so a failed channel leaves its pane active for
    // another try; source 1 stays where it is.
    if (source != 1 && result > 0)
        m_display->activeNextWnd(false);
}

void CRealPlayWidget::onStopRealPlay(long deviceId, int channel)
{
    if (CGlobalLogic* logic = Logic())
        logic->stopPreview(int32_t(deviceId), channel);
}

// The argument is already a number across pages, unlike the index in onActiveWnd, so no offset is
// added. The stopped window also becomes the active one.
void CRealPlayWidget::onStopVideo(int window)
{
    m_activeWindow = windowInBlock(window);
    if (CGlobalLogic* logic = Logic())
        logic->stopPreviewByWnd(m_activeWindow);
}

void CRealPlayWidget::onPlayDevice(long deviceId, int stream)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    // The whole device is stopped first, so that channels already open do not linger in their old
    // panes when it is laid out again from the active window.
    logic->stopDevice(int32_t(deviceId));
    logic->playDevice(int32_t(deviceId), m_activeWindow, m_display->getWindowMode(), stream, m_firstWindow);
}

void CRealPlayWidget::onStopDevice(long deviceId)
{
    if (CGlobalLogic* logic = Logic())
        logic->stopDevice(int32_t(deviceId));
}

// Takes the grid's index, so the page's first number is added: index 3 on a page starting at 64
// makes window 67 active. The binding lookup keeps the plain index.
void CRealPlayWidget::onActiveWnd(int index)
{
    m_activeWindow = windowInBlock(m_firstWindow + index);
    // Zero or less means there is nothing to select in the tree. Otherwise 33554437 splits into
    // device 5 from the low 24 bits and channel 2 from the bits above.
    const long binding = m_display->wndBinding(index);
    if (binding > 0)
        emit emitSelectDeviceChannel(binding & 0xFFFFFF, int(binding >> 24));
}

// Translates the panel's codes into the logic's commands and sends them to the active window.
// Codes 0 to 13 keep their number, 14 to 21 are mapped one by one, and an unknown code returns
// before anything is sent, so the initial -1 does not reach the logic.
void CRealPlayWidget::onPTZControl(int code, int value)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    int command = -1, parameter = value;
    if (code >= 0 && code <= 13) {
        command = code;
        // For moves and lens buttons the pressed state is turned round: a press with value 1 is
        // sent as 0, a release with value 0 as 1.
        parameter = value == 0 ? 1 : 0;
    } else {
        switch (code) {
        case 14: command = 19; break;
        case 15: command = 17; break;
        case 16: command = 18; break;
        case 17: command = 28; break;
        case 18: command = 29; break;
        case 19: command = 26; break;
        case 20: command = 27; break;
        case 21: command = 30; break;
        // Only remembered: later commands carry this speed.
        case 24: m_ptzSpeed = value; return;
        default: return;
        }
    }
    logic->sendPTZCommand(m_activeWindow, command, m_ptzSpeed, parameter);
}

// Packs three numbers into one parameter: cruise in bits 0 to 7, preset in bits 8 to 15, stay time
// from bit 16 up. Cruise 1, preset 3 and 10 seconds give 1 + 768 + 655360 = 656129. Cruise and
// preset must stay below 256 or they spill into the next field; the 64 presets on offer fit.
void CRealPlayWidget::onCruiseControl(int code, int cruise, int preset, int stay)
{
    onPTZControl(code, cruise | (preset << 8) | (stay << 16));
}

void CRealPlayWidget::onViewSaved(const QString& name)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    // The view is saved from this page's block with the split shown now; a positive result means
    // it was stored.
    const int result = logic->createViewProject(name, m_firstWindow, m_display->getWindowMode());
    if (result > 0)
        FancyMessageBox::showMessage(tr("View is added success"));
    else if (result == KALVO_ERR_NOT_PLAYING)
        FancyMessageBox::showMessage(tr("Edd view error,no video"));
    else if (result == KALVO_ERR_VIEW_EXISTS)
        FancyMessageBox::showMessage(tr("Edd view error,name is exist"));
}

void CRealPlayWidget::onPlayView(int viewId)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    Kalvo_ProjectInfo record{};
    // Read before anything is stopped, so a view that cannot be read leaves the running pictures
    // alone.
    if (logic->getViewProject(viewId, &record) < 1) {
        FancyMessageBox::showMessage(tr("Read view info error"));
        return;
    }
    // Covers all 64 windows and not just those of the current split, so no preview from a larger
    // split stays open.
    for (int w = m_firstWindow; w < m_firstWindow + kBlock; ++w)
        logic->stopPreviewByWnd(w);
    emit emitChangeWindowMode(record.WindowMode);
    // Entries are positions inside a page, so a view can open on a page other than the one it was
    // saved from: entry 3 plays in window 67 when the block starts at 64.
    for (int i = 0; i < kBlock; ++i) {
        const Kalvo_ProjectWindow& entry = record.Windows[i];
        if (!entry.Valid)
            continue;
        // The loop above cleared only this page's block; the channel may still be playing in a
        // window outside it. The saved stream is then used as it is, without selectStreamType().
        logic->stopPreview(entry.DeviceID, entry.Channel);
        logic->startPreview(entry.DeviceID, entry.Channel, m_firstWindow + i, entry.Stream);
    }
}

void CRealPlayWidget::onRebootDevice(long deviceId)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    Kalvo_DeviceInfo device{};
    // The question below names the device, so one that cannot be read ends here unasked.
    if (logic->getDeviceInfo(int32_t(deviceId), &device) <= 0)
        return;
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Are you sure to restart device:") + recordtext::Text(device.Name)
                                                 + QStringLiteral(" ?"),
                                             tr("Yes"), tr("No"), QString(), 0, -1);
    // Escape or closing the box is no answer.
    if (answer != 0)
        return;
    const int result = logic->rebootDevice(int32_t(deviceId));
    // Only a negative result is reported; a request that was accepted stays silent.
    if (result < 0)
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
}

void CRealPlayWidget::onSynDeviceTime(long deviceId)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    const int result = logic->sycDeviceTime(int32_t(deviceId));
    if (result < 0)
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
}

void CRealPlayWidget::onSyncDeviceTimeByGroup(long groupId)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    // The library walks every device whatever group it is asked for: the page picks
    // the group's own.
    Kalvo_DeviceInfo device{};
    // The ids are gathered first and the devices contacted afterwards, so no time request runs in
    // the middle of the first/next walk, which also reuses a single record.
    QList<int32_t> members;
    for (int more = logic->getFirstDevice(&device, int32_t(groupId)); more > 0;
         more = logic->getNextDevice(&device, int32_t(groupId)))
        if (device.GroupID == int32_t(groupId))
            members << device.ID;
    for (int32_t id : members)
        logic->sycDeviceTime(id);
}

// Switches talk on or off, with one talk device at a time. If device 5 is talking, a request for 5
// stops it and returns, while a request for 7 stops 5 and then starts 7.
void CRealPlayWidget::onTalk(long deviceId)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    CGlobalData* data = CGlobalData::instance();
    const int current = data->getTalkDevice();
    if (DeviceStateRecord* talking = data->findDeviceState(current)) {
        logic->stopTalk(current);
        talking->Talking = false;
        // Stopped: no talk device unless a new one starts below.
        data->setTalkDevice(-1);
        if (deviceId == current)
            return;
    }
    // A device without a state record is not started, and the talk device then stays as the code
    // above left it.
    if (DeviceStateRecord* next = data->findDeviceState(int32_t(deviceId))) {
        logic->startTalk(int32_t(deviceId));
        next->Talking = true;
        data->setTalkDevice(int32_t(deviceId));
    }
}

void CRealPlayWidget::onRemoveGroup(long groupId)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    // Starts zeroed because the lookup's result is not checked: if nothing is filled in, the
    // question shows an empty name instead of stray memory.
    Kalvo_DeviceGroupInfo group{};
    (void)logic->getGroupInfo(int32_t(groupId), &group);
    // Removing a group takes its devices with it: only a plain yes does it.
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Are you sure to remove group:") + recordtext::Text(group.Name)
                                                 + QStringLiteral(" ?"),
                                             tr("Yes"), tr("No"), QString(), 0, -1);
    // Answer 0 is the Yes button; No and Escape both leave the group as it is.
    if (answer == 0)
        logic->removeGroup(int32_t(groupId));
}

void CRealPlayWidget::onUpdateRecordStatus(long, int, int window, bool recording)
{
    // Turns the window number into the grid's index: 67 on a page starting at 64 is pane 3. The
    // signal is not filtered by page, so window 3 reaches the same grid as -61.
    m_display->setWndRecordState(window - m_firstWindow, recording);
}

void CRealPlayWidget::onChangeFishMode(int window, int mode)
{
    if (CGlobalLogic* logic = Logic())
        logic->setFishEyeMode(window, mode);
}

void CRealPlayWidget::showEvent(QShowEvent* e)
{
    CDropWidget::showEvent(e);
    // Brings the active window back into the block in case it was set to a number outside it.
    m_activeWindow = windowInBlock(m_activeWindow);
    if (CGlobalLogic* logic = Logic())
        logic->setPlayRenderStatus(m_firstWindow, m_firstWindow + kBlock, 1);
}

void CRealPlayWidget::hideEvent(QHideEvent* e)
{
    if (CGlobalLogic* logic = Logic())
        logic->setPlayRenderStatus(m_firstWindow, m_firstWindow + kBlock, 0);
    CDropWidget::hideEvent(e);
}
