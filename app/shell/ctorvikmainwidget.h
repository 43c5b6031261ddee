#pragma once

#include <QMap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "imainwindowpages.h"
#include "stabinfo.h"

class CBottomWidget;
class CHomeWidget;
class CMainTabBar;
class QLabel;
class QStackedLayout;

// A main window: the tab bar on top and a stack of function pages below, the home
// page first. Every request to show a function ends in onSelectedFuction. A window
// made from a dragged-out tab (detached) is a complete second main window.
class CTorvikMainWidget : public QWidget, public IMainWindowPages
{
    Q_OBJECT
public:
    CTorvikMainWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {}, int detached = 0);
    ~CTorvikMainWidget() override;

    int addFunctionWidget(QWidget* page, const QString& name, const QIcon& icon, bool addTab, bool closable, int id);

    CMainTabBar* tabBar() const { return m_tabBar; }
    CHomeWidget* homePage() const { return m_home; }
    QStackedLayout* pageStack() const { return m_stack; }
    CBottomWidget* bottomStrip() const { return m_bottom; }
    QWidget* currentPage() const;
    bool hasFunction(int id) const { return m_functions.contains(id); }
    sTabInfo function(int id) const { return m_functions.value(id); }
    int isDetached() const { return m_detached; }

    // The window flags main windows get: frameless unless GUI/hasframe says otherwise.
    static Qt::WindowFlags windowFlagsFromSettings();

    void openFunction(int functionId) override;
    bool setPageWindowMode(int functionId, int paneCount) override;
    bool triggerPageTour(int functionId) override;

public slots:
    void onSelectedFuction(int id);
    void onDropWidget(const sTabInfo& tab, int type);
    void onWidgetRemoved(int index);
    void onConfig(long deviceId);
    void OnSystemTrayClicked(QSystemTrayIcon::ActivationReason reason);
    void onCommand(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void registerFunctions();
    void rewireLiveViewPage(QWidget* page);

    CMainTabBar* m_tabBar = nullptr;
    QStackedLayout* m_stack = nullptr;
    QMap<int, sTabInfo> m_functions;
    CBottomWidget* m_bottom = nullptr;
    CHomeWidget* m_home = nullptr;
    QMap<QWidget*, int> m_registry;
    int m_detached = 0;
    QLabel* m_licence = nullptr;
};
