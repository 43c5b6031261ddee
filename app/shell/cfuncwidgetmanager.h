#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <map>

#include "functionids.h"

class CSearchDeviceThread;
class QAction;
class QMenu;
class QWidget;

// The process-wide owner of the main windows' function pages: each page is made
// once, on its first request, with no parent, and handed out again to whichever
// window asks; the window whose stack holds a page owns it. Also decides the
// user's rights per function, keeps the open flags of the four live-view slots,
// owns the LAN search thread, the windows of dragged-out tabs and the tray icon.
// GUI thread only.
class CFuncWidgetManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLiveSlots = FunctionId::kLiveViewCount;

    static CFuncWidgetManager* instance();
    // Deletes the manager (after the event loop): the detached windows, then the
    // tray icon and the search thread, which waits for a running search.
    static void destroy();
    // The manager, or null before instance() and after destroy().
    static CFuncWidgetManager* current();

    // Pages of later subsystems plug in here; an id without a maker gets the page
    // saying that the function is not available in this version.
    using PageMaker = std::function<QWidget*(int functionId)>;
    static void setPageMaker(int functionId, PageMaker maker);

    // Whether an id has a row in the page table.
    static bool hasPage(int functionId);
    // The translated name of a function id of the page table; empty for others.
    static QString functionName(int functionId);

    QWidget* getFunctionWidget(int functionId);
    // The page of an id if it was made already; never makes one.
    QWidget* existingFunctionWidget(int functionId) const;
    static bool checkPower(int functionId);

    int getFreeRealPlay(int functionId);
    void setRealPlayOpened(int slot, bool opened);
    bool isRealPlayOpened(int slot) const;
    void closeRealPlay(int functionId);

    bool addMainWidget(QWidget* window);
    QList<QWidget*> mainWidgets() const { return m_detached; }

    CSearchDeviceThread* searchDeviceThread();
    int startSearchDevice(int timeoutMs, int flag);

    QSystemTrayIcon* trayIcon() const { return m_tray; }
    QMenu* trayMenu() const { return m_trayMenu; }
    QAction* alarmTipAction() const { return m_alarmTipAction; }

public slots:
    void onSetActionText(const QString& text);

signals:
    void setAlarmTipWidget();
    void closeAllWidget();
    void activated(QSystemTrayIcon::ActivationReason reason);

private:
    CFuncWidgetManager();
    ~CFuncWidgetManager() override;
    QWidget* makePage(int functionId);

    QList<QWidget*> m_detached;
    std::map<int, QPointer<QWidget>> m_pages;
    bool m_liveOpened[kLiveSlots] = {};
    CSearchDeviceThread* m_searchThread = nullptr;
    QAction* m_alarmTipAction = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_trayMenu = nullptr;

    static CFuncWidgetManager* s_instance;
};
