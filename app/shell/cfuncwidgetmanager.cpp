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

std::map<int, CFuncWidgetManager::PageMaker>& Makers()
{
    static std::map<int, CFuncWidgetManager::PageMaker> makers;
    return makers;
}

// The right bit that guards a function; -1 for none.
int RightBit(int id)
{
    switch (id) {
    case 1: case 2: case 3: case 4: case 5: return 0;
    case 6: return 4;
    case 7: return 1;
    case 8: return 9;
    case 9: case 11: return 5;
    case 13: return 3;
    case 14: return 6;
    case 39: return 7;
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
    return (id >= 2 && id <= 15) || (id >= 34 && id <= 39);
}

QString CFuncWidgetManager::functionName(int id)
{
    switch (id) {
    case 2: case 3: case 4: case 5: return tr("Monitor") + QStringLiteral("(%1)").arg(id - 1);
    case 6: return tr("Device Manager");
    case 7: return tr("Playback");
    case 8: return tr("Record Settings");
    case 9: return tr("Log");
    case 10: return tr("Tour Config");
    case 11: return tr("System Config");
    case 12: return tr("Alarm Info");
    case 13: return tr("Device Config");
    case 14: return tr("Alarm Config");
    case 15: return tr("User Manager");
    case 34: return tr("Alarm Tip");
    case 35: return tr("Backup");
    case 36: return tr("Decoder");
    case 37: return tr("Batch Upgrade");
    case 38: return tr("Record Plan");
    case 39: return tr("Map");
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
    if (maker != Makers().end() && maker->second)
        if (QWidget* page = maker->second(id))
            return page;
    return new CUnavailablePage(id, functionName(id), id >= 2 && id <= 5);
}

QWidget* CFuncWidgetManager::getFunctionWidget(int id)
{
    if (!hasPage(id))
        return nullptr;
    QWidget* page = existingFunctionWidget(id);
    if (id == 34) {
        if (!page) {
            page = new CDesktopInfoTipWidget;
            m_pages[34] = page;
        }
        if (!existingFunctionWidget(12)) {
            QWidget* alarms = makePage(12);
            alarms->hide();
            m_pages[12] = alarms;
        }
    } else if (!page) {
        page = makePage(id);
        m_pages[id] = page;
    }
    if (id >= 2 && id <= 5)
        m_liveOpened[id - 2] = true;
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return page;
}

bool CFuncWidgetManager::checkPower(int id)
{
    CGlobalLogic* facade = CGlobalLogic::current();
    // The client's accounts are the built-in administrator's alone.
    if (id == 15) {
        Kalvo_UserInfo user{};
        return facade && facade->getLoginedUser(&user) == 1 && user.ID > 0 && user.Type == 0;
    }
    const int bit = RightBit(id);
    if (bit < 0)
        return true;
    return facade && facade->getUserPower(bit);
}

int CFuncWidgetManager::getFreeRealPlay(int id)
{
    if (id != 1)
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
    if (id >= 2 && id <= 5)
        m_liveOpened[id - 2] = false;
}

bool CFuncWidgetManager::addMainWidget(QWidget* window)
{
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
    thread->setTimeout(timeoutMs);
    thread->setIpv6Flag(flag);
    thread->start(QThread::InheritPriority);
    return 1;
}

void CFuncWidgetManager::onSetActionText(const QString& text)
{
    m_alarmTipAction->setText(text);
}
