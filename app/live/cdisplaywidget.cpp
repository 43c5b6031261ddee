/*
 * Joins a grid of video panes to the playback library. Pane k of the grid is library window
 * m_first + k, and a pane's video is known by its binding: the channel from bit 24 up, the device
 * id below. The grid's signals become library calls or go out as this widget's own signals, while
 * onOpenVideo and onCloseVideo bring the state of a window back to its pane. m_switches carries a
 * pane's colour across a stream switch: beginStreamSwitch fills it before the reopen,
 * endStreamSwitch follows the attempt, and the opens and closes that arrive later use it up.
 */
#include "cdisplaywidget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>

#include "cgloballogic.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "cvideowidget.h"
#include "cvideownd.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "qsubwidget.h"
#include "cvideoframe.h"
#include "csnapshotconfirmation.h"
#include "windowstacking.h"

namespace {

// Zoom regions are measured on a scale of 0 to 8192 in both directions, whatever the pixel size of
// the pane, so they survive a resize.
constexpr int kZoomSpace = 8192;

// Can be null, so the callers test it; it is fetched anew at each use and not stored in the
// widget.
CGlobalLogic* Logic()
{
    return CGlobalLogic::current();
}

// A pane says what it shows, as the device tree names it: the channel of a recorder,
// a camera by its own name. A panel, apart from the panes, names a recorder's channel
// after the recorder (withDevice).
QString PaneTitle(long binding, bool withDevice = false)
{
    // Channel 3 of device 5 is bound as 3 * 16777216 + 5 = 50331653; the mask gives back 5 and the
    // shift 3. Device ids therefore have to fit in 24 bits.
    const int32_t device = int32_t(binding & 0xFFFFFF);
    const int channel = int(binding >> 24);
    CModelManager* models = CModelManager::instance();
    Kalvo_DeviceInfo record;
    // The order of the tests matters: DeviceType is read only after getDeviceInfo has succeeded,
    // as the record is not filled otherwise.
    const bool single = Logic() && Logic()->getDeviceInfo(device, &record) >= 0 && record.DeviceType == 2;
    // The tree is searched only when the device's own name is wanted. A single camera without a
    // tree item falls through to its channel name below.
    const QStandardItem* item =
        single || withDevice ? models->findDeviceItem(CModelManager::DeviceTree, device) : nullptr;
    if (single && item)
        return item->text();
    const QString name = models->channelDisplayName(device, channel);
    // A recorder item Lobby with a channel named Gate gives "Lobby - Gate" for a panel, and plain
    // "Gate" for a pane.
    return item ? item->text() + QStringLiteral(" - ") + name : name;
}

}  // namespace

// The grid is set up first and connected last, so signals it emits during its own set-up don't
// reach the slots here. The library windows are made in between, as they need the pane handles
// that init provides.
CDisplayWidget::CDisplayWidget(QWidget* parent, int paneType, int first, int wndCount)
    : QWidget(parent), m_first(first)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_grid = new CVideoWnd(this);
    m_layout->addWidget(m_grid);
    m_grid->init(paneType, CVideoWnd::kMaxPanes, 6);
    m_grid->installEventFilter(this);
    m_grid->SetShowWndNum(wndCount);
    m_grid->SetActiveWnd(0);
    m_grid->setWndKeepAspect(true);
    m_grid->setColorValues(64, 64, 64, 64);

    m_paneType = paneType;
    m_createdWindows = 0;
    for (int k = 0; k < wndCount && k < m_grid->wndCount(); ++k) {
        createPlayWindow(k);
        // A recording may already run for this window when the widget is built, so the button
        // takes its state from the library.
        if (CGlobalLogic* logic = Logic())
            m_grid->setWndBtnState(m_grid->wndHandle(k), BTN_RECORD, logic->isRecording(first + k));
    }

    connect(this, &CDisplayWidget::changeWindowMode, this, &CDisplayWidget::setWindowMode);
    // Connected before onActiveWnd, and Qt calls connections in order: outside listeners hear of
    // the new active pane before this widget has loaded its colour and record state.
    connect(m_grid, qOverload<int>(&CVideoWnd::activeWnd), this, &CDisplayWidget::activeWnd);
    connect(m_grid, qOverload<int>(&CVideoWnd::activeWnd), this, &CDisplayWidget::onActiveWnd);
    connect(m_grid, &CVideoWnd::wndBtnClicked, this, &CDisplayWidget::onVideoOpration);
    connect(m_grid, &CVideoWnd::ptzContral, this, &CDisplayWidget::ptzControl);
    connect(m_grid, &CVideoWnd::cruiseControl, this, &CDisplayWidget::cruiseControl);
    connect(this, &CDisplayWidget::changeRealResolution, m_grid, &CVideoWnd::onRealResolutionChanged);
    connect(m_grid, &CVideoWnd::colorChanged, this, &CDisplayWidget::onColorChanged);
    connect(m_grid, &CVideoWnd::soundWndChanged, this, &CDisplayWidget::onSoundWndChanged);
    connect(m_grid, &CVideoWnd::sig_OnRightMouseClick, this, &CDisplayWidget::onMouseRightClicked);
    connect(m_grid, &CVideoWnd::sig_RectanglePoint, this, &CDisplayWidget::slot_RectanglePoint);
    connect(m_grid, &CVideoWnd::sig_SelectRegion, this, &CDisplayWidget::slot_SelectRegion);
    connect(m_grid, &CVideoWnd::sig_onPtzClicked, this, &CDisplayWidget::slot_PtzClicked);
    connect(m_grid, &CVideoWnd::sig_onSetRender, this, &CDisplayWidget::onSetRender);
    connect(m_grid, &CVideoWnd::sig_ChangeFishMode, this, &CDisplayWidget::OnChangeFishMode);
    connect(this, &CDisplayWidget::showPtzWidget, m_grid, &CVideoWnd::showPtzWidget);
    connect(m_grid, &CVideoWnd::sig_DoubleClickChangedStreamType, this,
            &CDisplayWidget::onDoubleClickChangedStreamType);
    // Needs the bindings that createPlayWindow has restored above.
    nameSteeredCamera();
}

void CDisplayWidget::nameSteeredCamera()
{
    // The binding is 0 for a pane without video, and the panels then get an empty name. Callers
    // change the binding or the active pane first, since both are read here.
    const long binding = m_grid->wndBinding(m_grid->activeWnd());
    m_grid->setPanelCamera(binding > 0 ? PaneTitle(binding, true) : QString());
}

void CDisplayWidget::createPlayWindow(int index)
{
    const int window = m_first + index;
    if (CGlobalLogic* logic = Logic())
        logic->createPlayWindow(window, m_grid->wndHandle(index), m_paneType == 2 ? 1 : 0);
    restorePane(window);
    // Counted even when there is no library object; the loop in setWindowMode relies on that to
    // end.
    ++m_createdWindows;
}

// Brings a pane in line with a channel that the library already holds for its window, using the
// same steps as onOpenVideo. A window without a channel leaves the pane as it is.
void CDisplayWidget::restorePane(int window)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    int32_t device = 0, channel = 0;
    if (logic->getWndChannelInfo(window, &device, &channel) > 0) {
        void* handle = m_grid->wndHandle(window - m_first);
        m_grid->setWndPlaying(handle, 1);
        m_grid->resetWnd(handle);
        m_grid->setWndBinding(handle, long(channel) << 24 | long(device));
        m_grid->setWndInfoText(handle, PaneTitle(long(channel) << 24 | long(device)));
    }
}

long CDisplayWidget::wndBinding(int index) const
{
    return m_grid->wndBinding(m_grid->wndHandle(index));
}

void CDisplayWidget::setWndRecordState(int index, bool on)
{
    m_grid->setWndBtnState(m_grid->wndHandle(index), BTN_RECORD, on ? 1 : 0);
}

void CDisplayWidget::activeNextWnd(bool)
{
    m_grid->ActiveNext();
}

bool CDisplayWidget::isActiveWndPlaying() const
{
    return m_grid->isActiveWndPlaying();
}

bool CDisplayWidget::isChannelPlaying(long deviceId, int channel) const
{
    return m_grid->isChannelPlaying(deviceId, channel);
}

// Moves the grid between the page's layout and a top-level window of its own. Asking for the state
// it already has does nothing, so the layout never gets the grid twice.
void CDisplayWidget::onShowFullScreen(bool on)
{
    if (on == m_fullScreen)
        return;
    m_fullScreen = on;
    if (on) {
        QScreen* screen = window()->screen();
        // Taken out first: as a window the grid is still this widget's child, and the layout would
        // go on setting its geometry.
        m_layout->removeWidget(m_grid);
        m_grid->setWindowFlags(Qt::Window);
        // The page's own screen, and covered even where no window manager serves the state.
        m_grid->setGeometry(screen->geometry());
        m_grid->showFullScreen();
        m_grid->raise();
        m_grid->activateWindow();
        // The Esc that ends full screen is caught by eventFilter as a key press on the grid, so
        // the grid itself needs the focus.
        m_grid->setFocus();
        m_grid->panelsFollowWindow();
        FancyMessageBox::showMessage(tr("Press the key 'ESC' to exit the full screen"));
        // Told before the grid is the active window, the toast takes the page's window
        // for its own and shows under the grid.
        windowstacking::KeepAbove(FancyMessageBox::instance(), m_grid);
    } else {
        m_grid->setWindowFlags(Qt::Widget);
        m_layout->addWidget(m_grid);
        // Changing the window flags hides a widget, so it has to be shown again explicitly.
        m_grid->show();
        m_grid->panelsFollowWindow();
    }
}

bool CDisplayWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Esc counts only in full screen. The grid is back in the page before setWndModeNum goes out,
    // and the key is not swallowed: the base filter's answer lets the grid handle it as well.
    if (watched == m_grid && event->type() == QEvent::KeyPress && m_fullScreen
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        onShowFullScreen(false);
        emit setWndModeNum();
    }
    return QWidget::eventFilter(watched, event);
}

void CDisplayWidget::OnChangeFishMode(void* hWnd, int mode)
{
    emit changeFishMode(m_first + m_grid->wndIndex(hWnd), mode);
}

void CDisplayWidget::onSetRender(int window, bool on)
{
    if (CGlobalLogic* logic = Logic())
        logic->setPlayRenderStatus(window, -1, on);
}

void CDisplayWidget::setWindowMode(int n)
{
    if (CGlobalLogic* logic = Logic()) {
        // With m_first 0 and n 4, the first call switches rendering on from 0 to 4 and the second
        // switches it off from 4 to kMaxPanes, so windows out of view aren't drawn.
        logic->setPlayRenderStatus(m_first, m_first + n, 1);
        logic->setPlayRenderStatus(m_first + n, m_first + CVideoWnd::kMaxPanes, 0);
    }
    m_grid->SetShowWndNum(n);
    // Library windows are made when first needed and kept: going from 4 panes to 9 creates indexes
    // 4 to 8, and a return to 4 and then 9 creates none.
    while (m_createdWindows < n && m_createdWindows < m_grid->wndCount())
        createPlayWindow(m_createdWindows);
}

int CDisplayWidget::getWindowMode() const
{
    return m_grid->wndCountOfPage(0);
}

// Called before a window's stream is reopened, to keep the colour that the reopen would lose. The
// entry's closes and opens count the answers still expected from switches of the same binding.
void CDisplayWidget::beginStreamSwitch(int window, long binding)
{
    // What an earlier switch kept, its video not shown yet, is not for this play: sent
    // behind the next open it would adjust another channel's video.
    const auto earlier = m_switches.find(window);
    // The iterator is used further down only when this is true; otherwise the entry it points to
    // is removed.
    const bool again = earlier != m_switches.end() && earlier->binding == binding;
    if (!again)
        m_switches.remove(window);
    CGlobalLogic* logic = Logic();
    void* handle = m_grid->wndHandle(window - m_first);
    // The switch is followed only if the pane shows this very video. With no video, or another one
    // by now, an entry would carry its colour over to the wrong picture.
    if (!logic || !handle || binding <= 0 || m_grid->wndBinding(handle) != binding) {
        m_switches.remove(window);
        return;
    }
    // The same video switched again before the earlier switch's open came: its colour
    // stays the one kept, not what the library reads now, which that reopen resets.
    if (again) {
        ++earlier->closes;
        ++earlier->opens;
        return;
    }
    // The defaults stand if getColorInfo writes nothing.
    KeptColour kept{binding, {64, 64, 64, 64}};
    logic->getColorInfo(window, kept.values.data());
    m_switches.insert(window, kept);
}

// Called once the reopen has been tried. On failure that open will not come, so one is taken off
// the count and the entry goes with the last; on success the entry stays for onOpenVideo.
void CDisplayWidget::endStreamSwitch(int window, bool started)
{
    const auto kept = m_switches.find(window);
    if (kept == m_switches.end())
        return;
    if (!started) {
        if (--kept->opens <= 0)
            m_switches.erase(kept);
        return;
    }
    // Queued behind the open, so the new stream's first pictures are adjusted already.
    if (CGlobalLogic* logic = Logic())
        logic->setColorInfo(window, kept->values.data());
}

// Tells whether a close belongs to a stream switch: one must still be expected and the library
// must already hold the same channel for the window. A yes uses up one expected close, so ask once
// for each close.
bool CDisplayWidget::reopenedBySwitch(int window)
{
    const auto kept = m_switches.find(window);
    CGlobalLogic* logic = Logic();
    int32_t device = 0, channel = 0;
    if (kept == m_switches.end() || kept->closes <= 0 || !logic || logic->getWndChannelInfo(window, &device, &channel) <= 0 ||
        (long(channel) << 24 | long(device)) != kept->binding)
        return false;
    // A later close (a stop, then the channel played again before the switch's open
    // came) is the video's end.
    --kept->closes;
    return true;
}

void CDisplayWidget::onOpenVideo(int window, long binding)
{
    void* handle = m_grid->wndHandle(window - m_first);
    // A window number without a pane in this grid gives no handle and is ignored.
    if (!handle)
        return;
    m_grid->setWndPlaying(handle, 1);
    m_grid->resetWnd(handle);
    m_grid->setWndBinding(handle, binding);
    m_grid->setWndInfoText(handle, PaneTitle(binding));
    if (handle == m_grid->activeWnd())
        nameSteeredCamera();
    // Left unset, so it is read only after returnColour has answered true. The panel shows the
    // active pane's colour alone; other panes get theirs loaded by onActiveWnd.
    int32_t back[4];
    if (CGlobalLogic* logic = Logic(); logic && logic->returnColour(window, binding, back)
                                       && m_grid->activeIndex() == window - m_first)
        m_grid->setColorValues(back[0], back[1], back[2], back[3]);
    const auto found = m_switches.find(window);
    if (found == m_switches.end())
        return;
    // A copy, because the erase below ends the life of the entry while its values are still
    // needed.
    const KeptColour kept = *found;
    // A later switch's open is still to come: it is adjusted too.
    if (kept.binding != binding || --found->opens <= 0)
        m_switches.erase(found);
    if (kept.binding != binding)
        return;
    // Again now that the video is open: an open that waited for a login took none.
    const std::array<int32_t, 4>& v = kept.values;
    if (CGlobalLogic* logic = Logic())
        logic->setColorInfo(window, v.data());
    if (m_grid->activeIndex() == window - m_first)
        m_grid->setColorValues(v[0], v[1], v[2], v[3]);
}

void CDisplayWidget::onCloseVideo(int window)
{
    void* handle = m_grid->wndHandle(window - m_first);
    if (!handle)
        return;
    m_grid->setWndPlaying(handle, 0);
    m_grid->updateWnd(handle);
    m_grid->setWndInfoText(handle, QString());
    m_grid->resetWnd(handle);
    // Cleared before nameSteeredCamera, which would otherwise go on naming the camera that has
    // just closed.
    m_grid->setWndBinding(handle, 0);
    if (handle == m_grid->activeWnd())
        nameSteeredCamera();
    // A stream switch's own close is told too when its answer overtakes the reopen (a
    // busy machine): the window plays the channel again and its adjustment stays. Any
    // other close ends the video and its adjustment.
    if (!reopenedBySwitch(window)) {
        m_switches.remove(window);
        m_grid->setColorValues(64, 64, 64, 64);
    }
    m_grid->setWndAudio(handle, false);
    // The window's recordings ended with its video.
    m_grid->setWndBtnState(handle, BTN_RECORD, 0);
}

void CDisplayWidget::onVideoOpration(void* hWnd, Btn_Type_EX button)
{
    const int index = m_grid->wndIndex(hWnd);
    CGlobalLogic* logic = Logic();
    if (index < 0 || !logic)
        return;
    const int window = m_first + index;
    switch (button) {
    case BTN_STOP:
        emit stopVideo(window);
        break;
    case BTN_RECORD: {
        RecordSettingsInfo settings;
        logic->getRecordSettings(&settings);
        // Without a disk the library isn't asked at all; the same code stands in for its answer,
        // so both ways lead to the question below.
        const int32_t result = settings.Disks.empty() ? KALVO_ERR_NO_RECORD_DISK : logic->switchRecord(window);
        if (result == KALVO_ERR_NO_RECORD_DISK) {
            const int answer = CMessageBox::question(this, tr("Prompt"), tr("No disk has been set yet, go to set?"),
                                                     tr("Yes"), tr("No"));
            // The pane may be gone with its page while the question was up.
            m_grid->setWndBtnState(m_grid->wndHandle(index), BTN_RECORD, 0);
            // Answer 0 is the first button, Yes.
            if (answer == 0)
                emit gotoFunctionWidget(FunctionId::RecordSettings);
            break;
        }
        // Red only while the library records: a start shows when the library answers it.
        const bool recording = logic->isRecording(window);
        m_grid->setWndBtnState(hWnd, BTN_RECORD, recording);
        // A negative result while the window does record is no refusal, so the message is left
        // out.
        if (result < 0 && !recording)
            FancyMessageBox::showMessage(recordRefusal(result));
        break;
    }
    case BTN_CAPTURE:
        // Announced before the capture is requested, so that the answer can't arrive ahead of it.
        CSnapshotConfirmation::instance()->expect(window);
        logic->captureByWnd(window, 0, nullptr);
        break;
    case BTN_AUDIO:
        logic->switchSound(window);
        break;
    default:
        break;
    }
}

// Turns an error code into text for the user. A missing disk has no case here, since
// onVideoOpration deals with it before calling; other codes fall back to the library's own
// wording.
QString CDisplayWidget::recordRefusal(int32_t result)
{
    switch (result) {
    case KALVO_ERR_DISK_FULL:
        return tr("Recording not started: the record disk is full");
    case KALVO_ERR_NOT_PLAYING:
        return tr("Recording not started: the window shows no video");
    case KALVO_ERR_DISK_UNMEASURED:
        return tr("Recording not started: the record disk is still being checked, press again");
    case KALVO_ERR_PARAM:
        // The window's own recording by hand answers so too, but then it records.
        return tr("Recording not started: the record folder's path is too long");
    default:
        return tr("Recording not started:") + QLatin1Char(' ') + CGlobalLogic::errorString(result);
    }
}

void CDisplayWidget::onColorChanged(int brightness, int contrast, int saturation, int hue)
{
    // Brightness, contrast, saturation, hue: getColorInfo fills its array in this order and
    // setColorValues takes its arguments in it, so a swap here would mix up the sliders.
    const int32_t values[4] = {brightness, contrast, saturation, hue};
    if (CGlobalLogic* logic = Logic())
        logic->setColorInfo(m_first + m_grid->activeIndex(), values);
}

void CDisplayWidget::onActiveWnd(int index)
{
    // The neutral colour shows if there is no library object to ask.
    int32_t values[4] = {64, 64, 64, 64};
    CGlobalLogic* logic = Logic();
    if (logic)
        logic->getColorInfo(m_first + index, values);
    m_grid->setColorValues(values[0], values[1], values[2], values[3]);
    if (logic)
        m_grid->setWndBtnState(m_grid->wndHandle(index), BTN_RECORD, logic->isRecording(m_first + index));
    // Before nameSteeredCamera, which asks the grid for its active pane.
    m_grid->SetActiveWnd(index);
    // The panels steer the active pane's camera, shown or hidden.
    nameSteeredCamera();
}

void CDisplayWidget::onSoundWndChanged(void* oldWnd, void* newWnd)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    // The old window's sound is closed before the new one's is opened. Each call depends on that
    // pane's own audio flag, so a pane with sound off causes none.
    if (m_grid->isWndAudio(oldWnd))
        logic->closeSound(m_first + m_grid->wndIndex(oldWnd));
    if (m_grid->isWndAudio(newWnd))
        logic->openSound(m_first + m_grid->wndIndex(newWnd));
}

// The number in each action's data is what onMenuTriggered switches on, so the two must change
// together. Check marks are taken from the pane's state each time the menu is built.
QMenu* CDisplayWidget::makeMenu(void* hWnd)
{
    auto* menu = new QMenu(this);
    if (m_paneType == 0)
        menu->addAction(tr("Close All Video"))->setData(1);
    CVideoWidget* pane = m_grid->videoWidget(hWnd);
    if (pane && pane->isPlaying()) {
        QAction* zoom = menu->addAction(tr("Digital Zoom"));
        zoom->setCheckable(true);
        zoom->setChecked(pane->isRegionMode());
        zoom->setData(2);
        // Only a widget whose windows start at 256 offers the Audio entry.
        if (m_first == 256) {
            QAction* audio = menu->addAction(tr("Audio"));
            audio->setCheckable(true);
            audio->setChecked(pane->isAudio());
            audio->setData(3);
        }
    }
    connect(menu, &QMenu::triggered, this, &CDisplayWidget::onMenuTriggered);
    return menu;
}

void CDisplayWidget::onMouseRightClicked(void* hWnd)
{
    // exec runs its own event loop, in which this widget may be destroyed along with its child
    // menu. The QPointer then turns null and the delete does nothing.
    QPointer<QMenu> menu = makeMenu(hWnd);
    menu->exec(QCursor::pos());
    delete menu.data();
}

void CDisplayWidget::onMenuTriggered(QAction* action)
{
    CGlobalLogic* logic = Logic();
    if (!logic)
        return;
    void* active = m_grid->activeWnd();
    CVideoWidget* pane = m_grid->videoWidget(active);
    const int window = m_first + m_grid->activeIndex();
    switch (action->data().toInt()) {
    case 1: {
        // A copy of the map, so the loop doesn't depend on the grid's own while the previews are
        // being stopped.
        const auto panes = m_grid->wndMap();
        for (CVideoWidget* p : panes)
            logic->stopPreviewByWnd(m_first + p->paneNumber());
        break;
    }
    case 2:
        if (!pane)
            break;
        // A checkable action has already toggled when it reports, so isChecked is the state just
        // asked for: 2 starts region drawing, 0 ends it.
        pane->setMouseMode(action->isChecked() ? 2 : 0);
        if (!action->isChecked()) {
            logic->displayRegion(window, 0, 0, 0, 0, 0, 0, 0);
            // Right and bottom of -1 mark "no zoom"; slot_SelectRegion looks for that difference
            // of -1 to start again from the whole picture.
            pane->surface()->setZoomRect(0, 0, -1, -1);
        }
        break;
    case 3:
        if (!pane)
            break;
        pane->setAudio(action->isChecked());
        if (action->isChecked())
            logic->openSound(window);
        else
            logic->closeSound(window);
        break;
    default:
        break;
    }
}

void CDisplayWidget::slot_RectanglePoint(void* hWnd, QPoint a, QPoint b)
{
    // Drawn by the frame over its picture, so that a grab shows it too.
    if (CVideoWidget* pane = m_grid->videoWidget(hWnd))
        pane->surface()->frame()->setBand(a == b ? QRect() : QRect(a, b).normalized());
}

// Turns a rectangle dragged in frame pixels into a zoom region, taken within the current zoom if
// there is one. The corners may come in any order, as they are sorted first.
void CDisplayWidget::slot_SelectRegion(void* hWnd, QPoint a, QPoint b, int width, int height)
{
    CVideoWidget* pane = m_grid->videoWidget(hWnd);
    CGlobalLogic* logic = Logic();
    const int index = m_grid->wndIndex(hWnd);
    if (!pane || !logic || index < 0)
        return;
    const QSize frame = pane->surface()->frame()->size();
    // At least 1, as both are divisors below and a frame can have no size yet.
    const int RW = qMax(1, frame.width()), RH = qMax(1, frame.height());
    const int x1 = qMin(a.x(), b.x()), x2 = qMax(a.x(), b.x());
    const int y1 = qMin(a.y(), b.y()), y2 = qMax(a.y(), b.y());
    const QRect Z = pane->surface()->zoomRect();
    int L, R, T, B;
    if (Z.right() - Z.left() == -1 || Z.bottom() - Z.top() == -1) {
        // Not zoomed yet: in a frame 800 wide, a drag from x 200 to 400 gives 200 * 8192 / 800 =
        // 2048 and 400 * 8192 / 800 = 4096.
        L = x1 * kZoomSpace / RW;
        R = x2 * kZoomSpace / RW;
        T = y1 * kZoomSpace / RH;
        B = y2 * kZoomSpace / RH;
    } else {
        const int ZW = Z.right() - Z.left() + 1, ZH = Z.bottom() - Z.top() + 1;
        // Zoomed already: the drag is a share of the current region. With Z from 2048 to 4096, ZW
        // is 2049; x 200 to 599 of 800 gives L = 2048 + 512 = 2560 and R = 2560 + 1024 = 3584.
        L = Z.left() + x1 * ZW / RW;
        R = L + (x2 - x1 + 1) * ZW / RW;
        T = Z.top() + y1 * ZH / RH;
        B = T + (y2 - y1 + 1) * ZH / RH;
    }
    // A selection without width or height can't be shown, so it returns to the whole picture;
    // unzoomed, a plain click has equal corners and ends here.
    if (L >= R || T >= B) {
        L = 0;
        T = 0;
        R = kZoomSpace;
        B = kZoomSpace;
    }
    if (logic->displayRegion(m_first + index, L, T, R, B, width, height, 1) < 0)
        return;
    // Stored only after the library has accepted the region, as the next selection is worked out
    // from it.
    pane->surface()->setZoomRect(L, T, R, B);
}

void CDisplayWidget::slot_PtzClicked()
{
    CGlobalLogic* logic = Logic();
    if (logic && logic->getUserPower(2)) {
        // The name is refreshed before the panel appears, so it opens on the active pane's camera.
        nameSteeredCamera();
        emit showPtzWidget(true);
    } else {
        FancyMessageBox::showMessage(tr("No Power!"));
    }
}

void CDisplayWidget::onDoubleClickChangedStreamType(void* hWnd, int mode)
{
    const int index = m_grid->wndIndex(hWnd);
    const CVideoWidget* pane = m_grid->videoWidget(hWnd);
    int32_t device = 0, channel = 0;
    CGlobalLogic* logic = Logic();
    // An idle pane has nothing to switch: no preview of device 0, nor of the channel the library
    // still holds for a pane whose close it has not yet served.
    if (index < 0 || !pane || !pane->isPlaying() || !logic ||
        logic->getWndChannelInfo(m_first + index, &device, &channel) <= 0)
        return;
    // Mode 2 asks for stream 0 and other modes for stream 1.
    emit changeStream(device, channel, mode == 2 ? 0 : 1, 1);
}
