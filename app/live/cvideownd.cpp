/*
 * Owns the panes of a live, playback or tour grid and turns handle-based calls into calls on the
 * right pane. Panes are created hidden into a spare list, move to the used list when a larger grid
 * needs them and stay there, so a window's index and handle remain valid when the grid shrinks.
 * The handle map serves lookups, the used list gives the window order, and the first page does the
 * layout. One active window is tracked, and changes to it are signalled. init must run first,
 * because it sets the pane type and makes the page without which no grid can be shown.
 */
#include "cvideownd.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "appsettings.h"
#include "ccolorcontrolwidget.h"
#include "cgloballogic.h"
#include "cmonitorwidget.h"
#include "cplayviewwidget.h"
#include "cptzctrlpanel.h"
#include "ctourviewwidget.h"
#include "cvideowindow.h"
#include "recordtext.h"
#include "kalvo_client.h"
#include "panelplacement.h"
#include "skincolortable.h"

CVideoWnd::CVideoWnd(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CVideoWnd"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The panes' frames hang on the grid's native window, so the grid can become a
    // full-screen window and back without their handles changing.
    setAttribute(Qt::WA_NativeWindow);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
    m_stack = new QStackedWidget(this);
    m_layout->addWidget(m_stack);
    SkinColorTable::load();
}

CVideoWnd::~CVideoWnd() = default;

// Can be called again: the page and the two panels are made once, while the type, limit and option
// are replaced. Panes that already exist keep their old type, as these values are read when a pane
// is created.
void CVideoWnd::init(int paneType, int maxPanes, int paneOption)
{
    m_paneType = paneType;
    m_maxPanes = maxPanes;
    m_paneOption = paneOption;
    if (m_stack->count() == 0) {
        CVideoWindow* page = m_pages.isEmpty() ? nullptr : m_pages.first();
        if (!page) {
            page = new CVideoWindow(this);
            page->hide();
            m_pages.append(page);
            ++m_pagesCreated;
        }
        m_stack->addWidget(page);
        ++m_pageCount;
    }
    // With no pane yet, as on a first init, nothing is selected here.
    if (!m_byHandle.isEmpty())
        SetActiveWnd(m_byHandle.firstKey(), true);
    SetShowWndNum(1);
    // Both panels are created together, so testing this one pointer is enough for the pair.
    if (!m_ptzPanel) {
        m_ptzPanel = new CPtzCtrlPanel(this);
        m_colorPanel = new CColorControlWidget(this);
        connect(m_colorPanel, &CColorControlWidget::colorChanged, this, &CVideoWnd::colorChanged);
        connect(m_colorPanel, &CColorControlWidget::colorDefault, this, &CVideoWnd::colorDefault);
        connect(m_colorPanel, &CColorControlWidget::defaultColor, this, &CVideoWnd::defaultColor);
        connect(m_ptzPanel, &CPtzCtrlPanel::ptzContral, this, &CVideoWnd::ptzContral);
        connect(m_ptzPanel, &CPtzCtrlPanel::cruiseControl, this, &CVideoWnd::cruiseControl);
    }
}

void CVideoWnd::setWndKeepAspect(bool on)
{
    if (on == m_keepAspect)
        return;
    // Existing panes are told now; later ones take the stored value in createPane.
    for (CVideoWidget* pane : std::as_const(m_byHandle))
        pane->setKeepAspect(on);
    m_keepAspect = on;
}

void CVideoWnd::setPaneEventFilter(QObject* object)
{
    // Only stored here: panes created afterwards get the filter and accept drops, existing ones do
    // not. Call it before the grid grows.
    m_eventFilter = object;
}

// Makes one hidden pane of the type given to init and registers it by handle. It stays in the
// spare list, without a window index, until SetShowWndNum takes it.
CVideoWidget* CVideoWnd::createPane()
{
    CVideoWidget* pane = nullptr;
    switch (m_paneType) {
    case 2:
        pane = new CPlayViewWidget(this, m_createdCount);
        break;
    case 5:
        pane = new CTourViewWidget(this, m_createdCount, 5, 5);
        break;
    default: {
        auto* live = new CMonitorWidget(this, m_createdCount, m_paneOption);
        connect(live, &CMonitorWidget::sig_onPtzClicked, this, &CVideoWnd::sig_onPtzClicked);
        // One signal of the grid reaches each live pane, so this needs no loop over the panes.
        connect(this, &CVideoWnd::showPtzWidget, live, &CMonitorWidget::onShowPtzWidget);
        connect(live, &CMonitorWidget::sig_onSetRender, this, &CVideoWnd::sig_onSetRender);
        pane = live;
        break;
    }
    }
    connect(pane, &CVideoWidget::sig_ChangeProtortion, this, &CVideoWnd::slot_OnChangeProtortion);
    connect(pane, &CVideoWidget::sig_ChangeFishMode, this, &CVideoWnd::slot_OnChangeFishMode);
    pane->setKeepAspect(m_keepAspect);
    if (m_eventFilter) {
        pane->setSubAcceptDrops(true);
        pane->installSubEventFilter(m_eventFilter);
    }
    pane->hide();
    m_byHandle.insert(pane->windowHandle(), pane);
    m_spare.append(pane);
    ++m_createdCount;
    return pane;
}

// Grows the pool if the new count needs it, then lays the grid out. A smaller count merely hides
// panes: going from 16 to 4 keeps all 16 with their handles and bindings.
void CVideoWnd::SetShowWndNum(int n)
{
    // As unsigned, a negative count becomes a very large one, so a single comparison rejects both
    // ends. Zero passes and shows no pane.
    if (unsigned(n) > unsigned(kMaxPanes) || m_pages.isEmpty())
        return;
    CVideoWindow* first = m_pages.first();
    const int have = first->paneCount();
    if (n > have) {
        const int need = n - have;
        // A request over the limit is dropped whole, not cut down: with a limit of 16 and 9 in
        // use, asking for 25 leaves the grid as it is.
        if (m_usedCount + need > m_maxPanes)
            return;
        // Created minus used is the number of spares, so only the shortfall is made: 9 used, 10
        // created and 7 needed give 9 - 10 + 7 = 6 new panes.
        for (int i = m_usedCount - m_createdCount + need; i > 0; --i)
            createPane();
        for (int moved = 0; moved < need && !m_spare.isEmpty(); ++moved) {
            CVideoWidget* pane = m_spare.takeFirst();
            // The insert position is the current end, so a pane's place in this list becomes its
            // window index and does not move later.
            m_used.insert(m_usedCount, pane);
            first->addPane(pane);
            ++m_usedCount;
        }
    }
    m_shownCount = n;
    first->SetShowWndNum(n);
    first->updateLayout();
}

int CVideoWnd::wndCountOfPage(int page) const
{
    return page >= 0 && page < m_pages.size() ? m_pages[page]->shownCount() : 0;
}

int CVideoWnd::wndCount() const
{
    // Counts the panes in use, not those shown: after going from 16 to 4 this gives 16, while
    // wndCountOfPage gives 4 for the first page.
    return m_usedCount;
}

CVideoWindow* CVideoWnd::page(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

CVideoWidget* CVideoWnd::paneAt(int index) const
{
    return index >= 0 && index < m_usedCount && index < m_used.size() ? m_used[index] : nullptr;
}

void* CVideoWnd::wndHandle(int index) const
{
    CVideoWidget* pane = paneAt(index);
    return pane ? pane->windowHandle() : nullptr;
}

int CVideoWnd::wndIndex(void* hWnd) const
{
    CVideoWidget* pane = videoWidget(hWnd);
    // Gives -1 for a null or unknown handle and for a pane that is still spare.
    return pane ? int(m_used.indexOf(pane)) : -1;
}

int CVideoWnd::activeIndex() const
{
    return wndIndex(m_activeWnd);
}

CVideoWidget* CVideoWnd::videoWidget(void* hWnd) const
{
    // The lookup behind the handle-based methods. A null or unknown handle gives a null pane,
    // which makes the setters do nothing and the getters return their zero value.
    return hWnd ? m_byHandle.value(hWnd, nullptr) : nullptr;
}

void CVideoWnd::updateWnd(void* hWnd)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->updateSurface();
}

void CVideoWnd::resetWnd(void* hWnd)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        emit pane->sig_resetWnd();
}

void CVideoWnd::setWndPlaying(void* hWnd, int status)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->setPlaying(status);
}

bool CVideoWnd::isActiveWndPlaying() const
{
    CVideoWidget* pane = videoWidget(m_activeWnd);
    return pane && pane->isPlaying();
}

void CVideoWnd::setWndBinding(void* hWnd, long binding)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->setBinding(binding);
}

long CVideoWnd::wndBinding(void* hWnd) const
{
    CVideoWidget* pane = videoWidget(hWnd);
    // Zero stands for an unknown handle as well as for a pane that has no binding yet.
    return pane ? pane->binding() : 0;
}

void CVideoWnd::setWndAudio(void* hWnd, bool on)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->setAudio(on);
}

bool CVideoWnd::isWndAudio(void* hWnd) const
{
    CVideoWidget* pane = videoWidget(hWnd);
    return pane && pane->isAudio();
}

void CVideoWnd::setWndInfoText(void* hWnd, const QString& text)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->setInfoText(text);
}

void CVideoWnd::setWndText(void* hWnd, const QString& text)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->sendWndMessage(WND_MSG_OVERLAY, 0, text);
}

void CVideoWnd::setWndMouseMode(void* hWnd, int mode)
{
    if (CVideoWidget* pane = videoWidget(hWnd))
        pane->setMouseMode(mode);
}

void CVideoWnd::setWndBtnState(void* hWnd, Btn_Type_EX button, int state)
{
    CVideoWidget* pane = videoWidget(hWnd);
    // Just the record and audio buttons take a state from outside; for other buttons the call has
    // no effect.
    if (pane && (button == BTN_RECORD || button == BTN_AUDIO))
        pane->setBtnCheck(button, state != 0);
}

void CVideoWnd::setColorValues(int brightness, int contrast, int saturation, int hue)
{
    if (m_colorPanel)
        m_colorPanel->setColorValues(brightness, contrast, saturation, hue);
}

bool CVideoWnd::isChannelPlaying(long deviceId, int channel) const
{
    // Only windows shown on the current page count, so a stream in a pane hidden by a smaller grid
    // is not reported.
    const int shown = wndCountOfPage(m_currentPage);
    for (int i = 0; i < shown && i < m_usedCount; ++i) {
        const CVideoWidget* pane = m_used[i];
        const long binding = pane->binding();
        // The binding holds the device id in bits 0 to 23 and the channel in bits 24 to 31, so the
        // id is masked on both sides. 33554437 matches device 5 and channel 2.
        if (pane->isPlaying() && (binding & 0xFFFFFF) == (deviceId & 0xFFFFFF) && ((binding >> 24) & 0xFF) == channel)
            return true;
    }
    return false;
}

// The path for a click in a pane. Unlike SetActiveWnd, it passes true for the pane's show argument
// and announces the change in every case.
void CVideoWnd::slot_setActiveWnd(void* hWnd)
{
    if (hWnd == m_activeWnd)
        return;
    CVideoWidget* pane = videoWidget(hWnd);
    if (!pane)
        return;
    void* old = m_activeWnd;
    // The member changes before the panes and the listeners are told, so whatever they ask the
    // grid during the calls already gives the new window.
    m_activeWnd = hWnd;
    pane->OnActive(true, true);
    // On the first selection the old handle finds no pane, and there is nothing to switch off.
    if (CVideoWidget* before = videoWidget(old))
        before->OnActive(false, false);
    emit sig_activeWnd(hWnd);
    emit activeWnd(pane->paneNumber());
    emit soundWndChanged(old, hWnd);
}

// The path for a selection made by the program. The pane's show argument is false, and the two
// activation signals go out only if bSend is set.
void CVideoWnd::SetActiveWnd(void* hWnd, bool bSend)
{
    if (hWnd == m_activeWnd)
        return;
    CVideoWidget* pane = videoWidget(hWnd);
    if (!pane)
        return;
    void* old = m_activeWnd;
    pane->OnActive(true, false);
    m_activeWnd = hWnd;
    if (bSend) {
        emit sig_activeWnd(hWnd);
        emit activeWnd(pane->paneNumber());
    }
    if (CVideoWidget* before = videoWidget(old))
        before->OnActive(false, false);
    // Sent even without bSend, so sound can follow the active window after a silent selection.
    emit soundWndChanged(old, hWnd);
}

void CVideoWnd::SetActiveWnd(int index)
{
    // An index without a pane in use is ignored. A valid one is selected without the activation
    // signals, so the caller must tell others itself if they need to know.
    if (index >= 0 && index < m_usedCount)
        SetActiveWnd(wndHandle(index), false);
}

void CVideoWnd::ActiveNext(bool)
{
    ActiveNext();
}

void CVideoWnd::ActiveNext()
{
    CVideoWindow* current = page(m_currentPage);
    // While one pane is maximised the others are hidden, and moving on would activate a window
    // that cannot be seen.
    if (!current || current->showMode() == 2 || m_byHandle.isEmpty())
        return;
    void* from = videoWidget(m_activeWnd) ? m_activeWnd : m_byHandle.firstKey();
    int next = wndIndex(from) + 1;
    // Wraps at the shown count, not at the panes in use: with 4 shown, window 3 is followed by 0
    // even if 16 exist.
    if (next >= m_shownCount)
        next = 0;
    SetActiveWnd(wndHandle(next), true);
}

void CVideoWnd::slot_OnWndBtnClicked(void* hWnd, Btn_Type_EX button)
{
    // The flag is turned over before the signal below, so a receiver that asks isWndAudio gets the
    // new state.
    if (button == BTN_AUDIO)
        if (CVideoWidget* pane = videoWidget(hWnd))
            pane->setAudio(!pane->isAudio());
    emit wndBtnClicked(hWnd, button);
}

void CVideoWnd::slot_OnWndBtnClicked(Btn_Type_EX button)
{
    emit wndBtnClicked(m_activeWnd, button);
}

void CVideoWnd::slot_OnRightMouseClick(void* hWnd)
{
    emit sig_OnRightMouseClick(hWnd);
}

// True only if someone is logged in and that user's own setting asks for it. The checks run left
// to right, so the record is read only after getLoginedUser has reported success.
bool CVideoWnd::autoStreamOn()
{
    CGlobalLogic* logic = CGlobalLogic::current();
    Kalvo_UserInfo user{};
    return logic && logic->getLoginedUser(&user) > 0 &&
           AppSettings::getAutoStream(recordtext::Text(user.Name), user.AccountType);
}

void CVideoWnd::slot_dbWndClick(void* hWnd)
{
    CVideoWindow* current = page(m_currentPage);
    if (!current)
        return;
    current->changeShowMode(hWnd);
    // The mode is read after the switch: 2 means the pane was just maximised, 0 that the grid is
    // back. In a layout of one pane nothing changes and 1 is sent.
    if (autoStreamOn())
        emit sig_DoubleClickChangedStreamType(hWnd, current->showMode());
}

void CVideoWnd::slot_SliderMoved(int value)
{
    emit sig_SliderMoved(m_activeWnd, value);
}

// Mode 1 follows the picture's own ratio, as set by onRealResolutionChanged. Modes 2 and 3 turn
// that off and set 4:3 or 16:9; an unknown mode leaves the pane as it was.
void CVideoWnd::slot_OnChangeProtortion(void* hWnd, int mode)
{
    CVideoWidget* pane = videoWidget(hWnd);
    if (!pane)
        return;
    switch (mode) {
    case 0:
        pane->setKeepNativeProportion(false);
        pane->setProportion(0);
        break;
    case 1:
        pane->setKeepNativeProportion(true);
        break;
    case 2:
        pane->setKeepNativeProportion(false);
        pane->setProportion(4.0 / 3.0);
        break;
    case 3:
        pane->setKeepNativeProportion(false);
        pane->setProportion(16.0 / 9.0);
        break;
    default:
        break;
    }
}

void CVideoWnd::slot_OnChangeFishMode(void* hWnd, int mode)
{
    emit sig_ChangeFishMode(hWnd, mode);
}

void CVideoWnd::setPanelCamera(const QString& camera)
{
    // The colour panel is made in the same step of init as this one, so one test covers both.
    // Before init the call does nothing.
    if (m_ptzPanel) {
        m_ptzPanel->setCamera(camera);
        m_colorPanel->setCamera(camera);
    }
}

void CVideoWnd::panelsFollowWindow()
{
    if (m_ptzPanel) {
        KeepPanelWithGrid(m_ptzPanel, this);
        KeepPanelWithGrid(m_colorPanel, this);
    }
}

void CVideoWnd::slot_ColorBtnClicked()
{
    if (m_colorPanel)
        ShowPanel(m_colorPanel);
}

void CVideoWnd::slot_PtzBtnClicked()
{
    if (m_ptzPanel)
        ShowPanel(m_ptzPanel);
}

void CVideoWnd::onRealResolutionChanged(int index, int width, int height)
{
    // Without a height there is no ratio, so the pane keeps its last one. The casts matter below:
    // 1920 by 1080 gives about 1.78, where whole numbers would give 1.
    if (height == 0)
        return;
    if (CVideoWidget* pane = paneAt(index))
        pane->setNativeProportion(double(width) / double(height));
}

void CVideoWnd::keyPressEvent(QKeyEvent* e)
{
    // An accepted key event is not passed on to the parent widget, so keys that arrive here end at
    // the grid.
    e->accept();
}

void CVideoWnd::keyReleaseEvent(QKeyEvent* e)
{
    e->accept();
}
