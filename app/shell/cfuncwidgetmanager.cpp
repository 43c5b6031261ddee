/*
 * Hands out the program's pages by function id and keeps at most one page for each.
 * getFunctionWidget() looks in m_pages first and otherwise has the page made by a registered
 * maker, with a placeholder page as the fallback. m_liveOpened records which live view slots are
 * taken, and both getFunctionWidget() and getFreeRealPlay() mark slots in it. checkPower() answers
 * separately whether the user may open a function; getFunctionWidget() does not consult it. The
 * same object owns the tray icon with its menu, the detached windows and the device search thread.
 */
#include "cfuncwidgetmanager.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "cappversioninfo.h"
#include "cdesktopinfotipwidget.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "csearchdevicethread.h"
#include "cunavailablepage.h"

CFuncWidgetManager* CFuncWidgetManager::s_instance = nullptr;

namespace {

// The map is kept apart from the manager, so registered makers outlive destroy() and serve the
// next instance.
std::map<int, CFuncWidgetManager::PageMaker>& Makers()
{
    static std::map<int, CFuncWidgetManager::PageMaker> makers;
    return makers;
}

// The right bit that guards a function; -1 for none.
int RightBit(int id)
{
    switch (id) {
    case FunctionId::FreeLiveView:
    case FunctionId::LiveView1: case FunctionId::LiveView2: case FunctionId::LiveView3: case FunctionId::LiveView4:
        return 0;
    // Firmware of many devices at once is the device manager's work and needs its right.
    case FunctionId::DeviceManager: case FunctionId::BatchUpgrade: return 4;
    case FunctionId::Playback: return 1;
    case FunctionId::RecordSettings: return 9;
    case FunctionId::Log: case FunctionId::SystemConfig: return 5;
    // The decoder wall rewrites decoders' configuration, remote passwords included.
    case FunctionId::DeviceConfig: case FunctionId::Decoder: return 3;
    case FunctionId::AlarmConfig: return 6;
    case FunctionId::Map: return 7;
    default: return -1;
    }
}

}  // namespace

CFuncWidgetManager* CFuncWidgetManager::instance()
{
    if (!s_instance)
        s_instance = new CFuncWidgetManager;
    return s_instance;
}

// Unlike instance(), this does not create the manager, so it returns null before the first
// instance() and after destroy().
CFuncWidgetManager* CFuncWidgetManager::current()
{
    return s_instance;
}

void CFuncWidgetManager::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void CFuncWidgetManager::setPageMaker(int functionId, PageMaker maker)
{
    Makers()[functionId] = std::move(maker);
}

CFuncWidgetManager::CFuncWidgetManager()
{
    m_tray = new QSystemTrayIcon(this);
    m_tray->setIcon(QIcon(getSkinPath() + QStringLiteral("/icons/torvik.png")));
    m_tray->setToolTip(CAppVersionInfo::instance()->installedVersion().appName);
    // setContextMenu() does not take ownership, so the destructor deletes the menu.
    m_trayMenu = new QMenu;
    m_alarmTipAction = m_trayMenu->addAction(tr("Hide alarm tip"));
    connect(m_alarmTipAction, &QAction::triggered, this, &CFuncWidgetManager::setAlarmTipWidget);
    QAction* quit = m_trayMenu->addAction(tr("Quit"));
    connect(quit, &QAction::triggered, this, &CFuncWidgetManager::closeAllWidget);
    m_tray->setContextMenu(m_trayMenu);
    // Offscreen and on desktops without a tray the icon stays invisible; the menu works all the same.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->setVisible(true);
    connect(m_tray, &QSystemTrayIcon::activated, this, &CFuncWidgetManager::activated);
}

CFuncWidgetManager::~CFuncWidgetManager()
{
    // Works on a copy with the member already empty, so the loop does not depend on m_detached
    // while windows are being destroyed.
    const QList<QWidget*> windows = m_detached;
    m_detached.clear();
    for (QWidget* w : windows)
        delete w;
    // Pages that no window took (the tip, the hidden alarm list) go with their keeper.
    for (auto& [id, page] : m_pages)
        if (page && !page->parentWidget())
            delete page.data();
    delete m_searchThread;  // waits for a running search
    m_searchThread = nullptr;
    delete m_trayMenu;
}

bool CFuncWidgetManager::hasPage(int id)
{
    // Tests two ranges, so the numeric order of the ids matters: a new id gets a page only if it
    // lies within one of them.
    return (id >= FunctionId::LiveView1 && id <= FunctionId::UserManager)
        || (id >= FunctionId::AlarmTip && id <= FunctionId::Map);
}

QString CFuncWidgetManager::functionName(int id)
{
    switch (id) {
    case FunctionId::LiveView1: case FunctionId::LiveView2: case FunctionId::LiveView3: case FunctionId::LiveView4:
        return tr("Monitor") + QStringLiteral("(%1)").arg(FunctionId::liveViewIndex(id) + 1);
    case FunctionId::DeviceManager: return tr("Device Manager");
    case FunctionId::Playback: return tr("Playback");
    case FunctionId::RecordSettings: return tr("Record Settings");
    case FunctionId::Log: return tr("Log");
    case FunctionId::TourConfig: return tr("Tour Config");
    case FunctionId::SystemConfig: return tr("System Config");
    case FunctionId::AlarmInfo: return tr("Alarm Info");
    case FunctionId::DeviceConfig: return tr("Device Config");
    case FunctionId::AlarmConfig: return tr("Alarm Config");
    case FunctionId::UserManager: return tr("User Manager");
    case FunctionId::AlarmTip: return tr("Alarm Tip");
    case FunctionId::Backup: return tr("Backup");
    case FunctionId::Decoder: return tr("Decoder");
    case FunctionId::BatchUpgrade: return tr("Batch Upgrade");
    case FunctionId::RecordPlan: return tr("Record Plan");
    case FunctionId::Map: return tr("Map");
    default: return QString();
    }
}

QWidget* CFuncWidgetManager::existingFunctionWidget(int id) const
{
    const auto it = m_pages.find(id);
    return it == m_pages.end() ? nullptr : it->second.data();
}

QWidget* CFuncWidgetManager::makePage(int id)
{
    const auto maker = Makers().find(id);
    // A missing maker, an empty one and one that returns null all lead to the placeholder, so the
    // result is never null.
    if (maker != Makers().end() && maker->second)
        if (QWidget* page = maker->second(id))
            return page;
    return new CUnavailablePage(id, functionName(id), FunctionId::isLiveView(id));
}

QWidget* CFuncWidgetManager::getFunctionWidget(int id)
{
    if (!hasPage(id))
        return nullptr;
    QWidget* page = existingFunctionWidget(id);
    if (id == FunctionId::AlarmTip) {
        if (!page) {
            page = new CDesktopInfoTipWidget;
            m_pages[FunctionId::AlarmTip] = page;
        }
        // The tip brings the alarm list page with it, hidden; a later request for AlarmInfo finds
        // that page in m_pages.
        if (!existingFunctionWidget(FunctionId::AlarmInfo)) {
            QWidget* alarms = makePage(FunctionId::AlarmInfo);
            alarms->hide();
            m_pages[FunctionId::AlarmInfo] = alarms;
        }
    } else if (!page) {
        page = makePage(id);
        m_pages[id] = page;
    }
    // Marks the slot taken, so getFreeRealPlay() does not offer a view that was opened by its own
    // id.
    if (FunctionId::isLiveView(id))
        m_liveOpened[FunctionId::liveViewIndex(id)] = true;
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return page;
}

// Playback maps to bit 1 and depends on getUserPower(1), while TourConfig maps to -1 and is
// granted. Without a CGlobalLogic object every guarded function is refused.
bool CFuncWidgetManager::checkPower(int id)
{
    CGlobalLogic* facade = CGlobalLogic::current();
    // The client's accounts are the built-in administrator's alone.
    if (id == FunctionId::UserManager) {
        Kalvo_UserInfo user{};
        return facade && facade->getLoginedUser(&user) == 1 && user.ID > 0 && user.Type == 0;
    }
    const int bit = RightBit(id);
    if (bit < 0)
        return true;
    return facade && facade->getUserPower(bit);
}

// Finds the lowest free slot and claims it at once, so two calls in a row give different slots:
// with 0 and 1 taken the result is 2, then 3. The result is a slot index, not a function id, and
// -1 if none is free.
int CFuncWidgetManager::getFreeRealPlay(int id)
{
    if (id != FunctionId::FreeLiveView)
        return -1;
    for (int slot = 0; slot < kLiveSlots; ++slot) {
        if (!m_liveOpened[slot]) {
            m_liveOpened[slot] = true;
            return slot;
        }
    }
    return -1;
}

void CFuncWidgetManager::setRealPlayOpened(int slot, bool opened)
{
    if (slot >= 0 && slot < kLiveSlots)
        m_liveOpened[slot] = opened;
}

bool CFuncWidgetManager::isRealPlayOpened(int slot) const
{
    return slot >= 0 && slot < kLiveSlots && m_liveOpened[slot];
}

void CFuncWidgetManager::closeRealPlay(int id)
{
    // Frees only the slot; the page stays in m_pages.
    if (FunctionId::isLiveView(id))
        m_liveOpened[FunctionId::liveViewIndex(id)] = false;
}

bool CFuncWidgetManager::addMainWidget(QWidget* window)
{
    // The destructor deletes the windows listed here, so one that is destroyed earlier has to
    // leave the list first.
    m_detached.append(window);
    return true;
}

CSearchDeviceThread* CFuncWidgetManager::searchDeviceThread()
{
    if (!m_searchThread)
        m_searchThread = new CSearchDeviceThread(this);
    return m_searchThread;
}

int CFuncWidgetManager::startSearchDevice(int timeoutMs, int flag)
{
    CSearchDeviceThread* thread = searchDeviceThread();
    thread->exit(0);
    // Set before start() so that a new run finds both values. start() does nothing while the
    // thread is still running, and the result is 1 in either case.
    thread->setTimeout(timeoutMs);
    thread->setIpv6Flag(flag);
    thread->start(QThread::InheritPriority);
    return 1;
}

void CFuncWidgetManager::onSetActionText(const QString& text)
{
    // Changes only the label; the entry still triggers setAlarmTipWidget().
    m_alarmTipAction->setText(text);
}
