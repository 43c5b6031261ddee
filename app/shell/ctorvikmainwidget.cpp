/*
 * Builds a main window and leads function ids through one path: onSelectedFuction looks the id up
 * in m_functions, checks the user's power, makes sure there is a tab, gets the page from
 * CFuncWidgetManager and raises it in the stack. m_functions holds the tab data and page for each
 * known id, while m_registry remembers which pages were shown here and under which id. Dropping a
 * tab outside builds a second window and hands the page over; the stack that loses the page then
 * reports it, and onWidgetRemoved drops the tab. registerFunctions must have run before an id
 * other than Home can be selected.
 */
#include "ctorvikmainwidget.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cstring>

#include "appsettings.h"
#include "functionids.h"
#include "cdesktopinfotipwidget.h"
#include "cfuncwidgetmanager.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "chomewidget.h"
#include "cmaintabbar.h"
#include "csqllogmanager.h"
#include "fancymessagebox.h"
#include "ideviceselectpage.h"
#include "ilivepage.h"
#include "skincolortable.h"

Qt::WindowFlags CTorvikMainWidget::windowFlagsFromSettings()
{
    return AppSettings::getHasFrame() ? Qt::WindowFlags() : Qt::WindowFlags(Qt::FramelessWindowHint);
}

CTorvikMainWidget::CTorvikMainWidget(QWidget* parent, Qt::WindowFlags flags, int detached)
    : QWidget(parent, flags)
    , m_detached(detached)
{
    setObjectName(QStringLiteral("MainWindow"));
    setMouseTracking(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("MainTop"));
    outer->addWidget(top);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_tabBar = new CMainTabBar(this);
    m_tabBar->setTitle(QString());
    m_tabBar->setFixedHeight(70);
    connect(m_tabBar, &CMainTabBar::dropWidget, this, &CTorvikMainWidget::onDropWidget);
    column->addWidget(m_tabBar);
    m_stack = new QStackedLayout;
    m_stack->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_stack);
    m_bottom = new CBottomWidget(top);
    column->addWidget(m_bottom);
    m_bottom->hide();
    m_licence = new QLabel(AppSettings::getMainLicence() + QStringLiteral("   "), top);
    m_licence->setObjectName(QStringLiteral("Licence"));
    m_licence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_licence);

    // Home is set up by hand and is the one tab added as not closable. Being the first widget in
    // the stack, it is also the current one without a selection.
    m_home = new CHomeWidget(this);
    m_home->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QIcon homeIcon(getSkinPath() + QStringLiteral("/buttons/Home.png"));
    m_tabBar->addTab(tr("Home"), homeIcon, false, m_home, FunctionId::Home);
    m_stack->addWidget(m_home);
    m_functions.insert(FunctionId::Home, sTabInfo{FunctionId::Home, tr("Home"), homeIcon, false, m_home});

    registerFunctions();

    // Connected only now, so signals sent while the home tab and the function table were being set
    // up do not reach onSelectedFuction with a half-filled m_functions.
    connect(m_tabBar, &CMainTabBar::selectedFunction, this, &CTorvikMainWidget::onSelectedFuction);
    connect(m_tabBar, &CMainTabBar::tabIsEmpty, this, &QWidget::close);
    connect(m_stack, &QStackedLayout::widgetRemoved, this, &CTorvikMainWidget::onWidgetRemoved);
    connect(m_home, &CHomeWidget::selectedFuction, this, &CTorvikMainWidget::onSelectedFuction);
    connect(CGlobalLogic::instance(), &CGlobalLogic::config, this, &CTorvikMainWidget::onConfig);

    // A detached window skips the device search, as the main window has already started it.
    if (m_detached == 0)
        CFuncWidgetManager::instance()->startSearchDevice(4000, 0);
}

CTorvikMainWidget::~CTorvikMainWidget() = default;

void CTorvikMainWidget::registerFunctions()
{
    // When no user is returned, both flags stay false. User Manager and Backup then get neither a
    // home entry nor a record in m_functions, so onSelectedFuction ignores their ids as unknown.
    Kalvo_UserInfo user;
    std::memset(&user, 0, sizeof user);
    const bool known = CGlobalLogic::instance()->getLoginedUser(&user) == 1;
    const bool administrator = known && user.Type == 0;
    const bool localAccount = known && user.AccountType == 0;

    struct Row
    {
        const char* name;
        const char* icon;
        int panel;
        int id;
        bool shown;
    };
    const Row rows[] = {
        {"Monitor", "/buttons/Monitor.png", 0, FunctionId::FreeLiveView, true},
        {"Device Manager", "/buttons/DeviceManager.png", 0, FunctionId::DeviceManager, true},
        {"Playback", "/buttons/PlayBack.png", 0, FunctionId::Playback, true},
        {"Record Settings", "/buttons/RecordSettings.png", 0, FunctionId::RecordSettings, true},
        {"Log", "/buttons/Log.png", 0, FunctionId::Log, true},
        {"Alarm Info", "/buttons/AlarmInfo.png", 0, FunctionId::AlarmInfo, true},
        {"Device Config", "/buttons/DeviceConfig.png", 1, FunctionId::DeviceConfig, true},
        {"Alarm Config", "/buttons/AlarmConfig.png", 1, FunctionId::AlarmConfig, true},
        {"Tour Config", "/buttons/TourConfig.png", 1, FunctionId::TourConfig, true},
        {"User Manager", "/buttons/UserManager.png", 1, FunctionId::UserManager, administrator},
        {"System Config", "/buttons/SystemConfig.png", 1, FunctionId::SystemConfig, true},
        {"Map", "/buttons/Map.png", 2, FunctionId::Map, true},
        {"Decoder", "/buttons/decoder.png", 2, FunctionId::Decoder, true},
        {"Backup", "/buttons/Backup.png", 2, FunctionId::Backup, localAccount},
        {"Batch Upgrade", "/buttons/BatchUpgrade.png", 2, FunctionId::BatchUpgrade, true},
    };
    const QString skin = getSkinPath();
    for (const Row& row : rows) {
        if (!row.shown)
            continue;
        const QString name = tr(row.name);
        const QIcon icon(skin + QLatin1String(row.icon));
        m_home->addFunction(row.panel, name, name, icon, row.id, QString());
        // Live view is one entry on the home page but one record per slot here, each with its own
        // id and tab: k = 0 gives the name "Monitor(1)", k = 1 gives "Monitor(2)". The pages start
        // as null and are filled in on first selection.
        if (row.id == FunctionId::FreeLiveView) {
            for (int k = 0; k < FunctionId::kLiveViewCount; ++k) {
                const int id = FunctionId::liveView(k);
                m_functions.insert(id, sTabInfo{id, name + QStringLiteral("(%1)").arg(k + 1), icon, true, nullptr});
            }
        } else {
            m_functions.insert(row.id, sTabInfo{row.id, name, icon, true, nullptr});
        }
    }
}

QWidget* CTorvikMainWidget::currentPage() const
{
    return m_stack->currentWidget();
}

void CTorvikMainWidget::onSelectedFuction(int id)
{
    if (isMinimized())
        showNormal();
    // Ids without a record are ignored silently, whereas a known id the user has no power for gets
    // a message and no tab.
    auto it = m_functions.find(id);
    if (it == m_functions.end())
        return;
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    if (!CFuncWidgetManager::checkPower(id)) {
        FancyMessageBox::showMessage(tr("No Power!"));
        return;
    }
    if (!m_tabBar->hasTab(id))
        m_tabBar->addTab(it->name, it->icon, true, it->widget, id);
    m_tabBar->setCurrentIndex(id);
    // The page is asked for on the first selection and then kept in the record, so later
    // selections reuse it. The reference through the iterator writes straight into m_functions.
    if (!it->widget)
        it->widget = manager->getFunctionWidget(id);
    QWidget* page = it->widget;
    if (!page)
        return;
    // A page already in the stack must not be added again; one that is new or was taken by another
    // window is added here, which also makes this window its parent.
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    // onWidgetRemoved relies on this entry to find the tab that belongs to a page which has left
    // the stack.
    m_registry.insert(page, id);
    if (FunctionId::isLiveView(id))
        rewireLiveViewPage(page);
}

void CTorvikMainWidget::rewireLiveViewPage(QWidget* page)
{
    // Only a live-view page sends its own navigation requests.
    if (page->metaObject()->indexOfSignal("emitGotoFunctionWidget(int)") < 0)
        return;
    // Runs on each selection of the page, so the old connection goes first. Without that, a page
    // selected three times would call onSelectedFuction three times for one request. The string
    // form is needed because the page is known here only as a QWidget, which has no such signal.
    disconnect(page, SIGNAL(emitGotoFunctionWidget(int)), this, SLOT(onSelectedFuction(int)));
    connect(page, SIGNAL(emitGotoFunctionWidget(int)), this, SLOT(onSelectedFuction(int)));
}

// Stores a function record and, with addTab, also creates its tab and puts the page into the
// stack. An existing record with the same id is replaced; in a new window this swaps the empty
// record from registerFunctions for one holding the page, so onSelectedFuction does not ask the
// manager for it. Callers must go on with the returned id, which is the one the tab bar gave.
int CTorvikMainWidget::addFunctionWidget(QWidget* page, const QString& name, const QIcon& icon, bool addTab,
                                         bool closable, int id)
{
    sTabInfo record{id, name, icon, closable, page};
    if (addTab) {
        if (FunctionId::isLiveView(id))
            CFuncWidgetManager::instance()->setRealPlayOpened(FunctionId::liveViewIndex(id), true);
        record.id = m_tabBar->addTab(name, icon, closable, nullptr, id);
        if (page)
            m_stack->addWidget(page);
    }
    m_functions.insert(record.id, record);
    return record.id;
}

void CTorvikMainWidget::onDropWidget(const sTabInfo& tab, int type)
{
    if (type == 0) {
        if (!m_functions.contains(tab.id))
            return;
        // A copy, so the values passed on below do not depend on this window's table while the
        // page moves out.
        const sTabInfo entry = m_functions.value(tab.id);
        auto* window = new CTorvikMainWidget(nullptr, windowFlagsFromSettings(), 1);
        CFuncWidgetManager::instance()->addMainWidget(window);
        window->setWindowTitle(QApplication::applicationName());
        window->setMinimumSize(AppSettings::getMinimizeSize());
        window->setGeometry(QRect(QCursor::pos(), AppSettings::getWindowSize()));
        window->showNormal();
        // The page must be registered before it is selected. Adding it to the new window's stack
        // takes it out of this one, and selecting it then raises it there and enters it in that
        // window's m_registry.
        const int id = window->addFunctionWidget(entry.widget, entry.name, entry.icon, true, true, entry.id);
        window->onSelectedFuction(id);
        return;
    }
    // Only a tab coming from another window's bar is taken in; a drop within the same bar needs no
    // new record or page.
    if (type == 1 && m_tabBar->foreignDrop()) {
        const int id = addFunctionWidget(tab.widget, tab.name, tab.icon, true, true, tab.id);
        m_tabBar->selectTab(id);
    }
}

void CTorvikMainWidget::onWidgetRemoved(int)
{
    // The stack names only the index; a page that another window took is no longer in it.
    for (auto it = m_registry.begin(); it != m_registry.end();) {
        // The id is read before erase, since erasing ends the iterator's entry, and erase returns
        // the next one to go on with. The record in m_functions stays, so the function can still
        // be selected in this window.
        if (!it.key() || m_stack->indexOf(it.key()) < 0) {
            const int id = it.value();
            it = m_registry.erase(it);
            m_tabBar->removeTab(id, false);
        } else {
            ++it;
        }
    }
}

void CTorvikMainWidget::onConfig(long deviceId)
{
    // The signal reaches every open main window. With two of them open, this test lets just the
    // active one show the configuration page.
    if (QApplication::activeWindow() != this)
        return;
    onSelectedFuction(FunctionId::DeviceConfig);
    QWidget* page = CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::DeviceConfig);
    // The cast gives null both for a missing page and for one that cannot select a device; the
    // device id is then dropped.
    if (auto* target = dynamic_cast<IDeviceSelectPage*>(page))
        target->selectDevice(deviceId);
}

void CTorvikMainWidget::OnSystemTrayClicked(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
        activateWindow();
        showNormal();
    }
}

void CTorvikMainWidget::onCommand(int command)
{
    // Closes detached windows too. Other command values do nothing.
    if (command == 0)
        QApplication::closeAllWindows();
}

void CTorvikMainWidget::openFunction(int functionId)
{
    onSelectedFuction(functionId);
}

// Acts only on a live-view page that already exists and does not open one. False means there is no
// such page or it is of another kind, so a caller that needs it must call openFunction first.
bool CTorvikMainWidget::setPageWindowMode(int functionId, int paneCount)
{
    QWidget* page = CFuncWidgetManager::instance()->existingFunctionWidget(functionId);
    auto* live = dynamic_cast<ILiveViewPage*>(page);
    if (!live)
        return false;
    live->setWindowMode(paneCount);
    return true;
}

bool CTorvikMainWidget::triggerPageTour(int functionId)
{
    QWidget* page = CFuncWidgetManager::instance()->existingFunctionWidget(functionId);
    auto* live = dynamic_cast<ILiveViewPage*>(page);
    if (!live)
        return false;
    live->onTriggerFunction(ILiveViewPage::kTourAction);
    return true;
}

void CTorvikMainWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setBrush(Qt::transparent);
    p.setPen(SkinColorTable::color(Border));
    // The one-pixel outline falls just outside the rectangle's right and bottom edge, hence the
    // minus one: at a width of 800 the rectangle is 799 wide and the line lands on column 799, the
    // last visible one.
    p.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), 5, 5);
    QWidget::paintEvent(event);
}

void CTorvikMainWidget::resizeEvent(QResizeEvent* event)
{
    // Without a system frame the window rounds its own corners with a mask. The mask has a fixed
    // size, so it is rebuilt on each resize: color0 pixels are cut away, color1 pixels stay
    // visible.
    if (!AppSettings::getHasFrame()) {
        QBitmap mask(size());
        mask.fill(Qt::color0);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::color1);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width(), height()), 10, 10);
        p.drawPath(path);
        // The painter has to let go of the bitmap before it is used as the mask.
        p.end();
        setMask(mask);
    }
    QWidget::resizeEvent(event);
}

void CTorvikMainWidget::closeEvent(QCloseEvent* event)
{
    Kalvo_LogInfo record;
    // Clearing with memset requires Kalvo_LogInfo to stay a plain struct; a member such as QString
    // would be corrupted.
    std::memset(&record, 0, sizeof record);
    // The clock is read once, so that date and time belong together even when the window closes at
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    record.LogType = 0;
    record.SubLogType = 2;
    record.Year = now.date().year();
    record.Month = now.date().month();
    record.Day = now.date().day();
    record.Hour = now.time().hour();
    record.Minute = now.time().minute();
    record.Second = now.time().second();
    record.DeviceID = -1;
    record.ChannelID = -1;
    record.ID = -1;
    CSqlLogManager::instance()->addLog(record);
    event->accept();
}
