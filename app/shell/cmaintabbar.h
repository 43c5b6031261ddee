#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QWidget>

#include "ctitlebar.h"
#include "stabinfo.h"

class QButtonGroup;
class QHBoxLayout;
class QSignalMapper;
class QToolButton;

// One tab of a main window's tab bar. A closable current tab can be dragged out.
class CMainTab : public QWidget
{
    Q_OBJECT
public:
    explicit CMainTab(QWidget* parent = nullptr);

    void setTabInfo(const sTabInfo& info, bool wrapped);
    sTabInfo tabInfo() const { return m_info; }
    QToolButton* button() const { return m_button; }
    QToolButton* closeButton() const { return m_close; }

public slots:
    void onClosed();
    void onToggled(bool checked);

signals:
    void clicked(bool checked);
    void closed(QToolButton* button);
    void dropWidget(const sTabInfo& info, int type);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_button = nullptr;
    QToolButton* m_close = nullptr;
    QPoint m_pressPoint;
    sTabInfo m_info;
};

// The 70-pixel strip across the top of a main window: its title bar (dragging,
// maximising, the window buttons) and its tab strip with the logo, a tab per open
// function, the menu of tabs that do not fit, and the update, skin and about buttons.
class CMainTabBar : public CTitleBar
{
    Q_OBJECT
public:
    // The live-view slots' state, as the next start's layout resume reads it.
    static void storeLiveViewState();
    explicit CMainTabBar(QWidget* window);

    bool selectTab(int id);
    void removeTab(int id, bool releaseRealPlay);
    bool hasTab(int id) const { return m_tabs.contains(id); }

    // For the window and its tests.
    CMainTab* tab(int id) const { return m_tabs.value(id); }
    QList<CMainTab*> visibleTabs() const { return m_visible; }
    QList<CMainTab*> hiddenTabs() const { return m_hidden; }
    int usedWidth() const { return m_usedWidth; }
    int currentId() const;
    QToolButton* hiddenTabsButton() const { return m_hiddenButton; }
    QToolButton* skinButton() const { return m_skinButton; }
    QToolButton* aboutButton() const { return m_aboutButton; }
    QToolButton* updateButton() const { return m_updateButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    bool foreignDrop() const { return m_foreignDrop; }

    // A name longer than 15 characters breaks before its first white space from
    // position 5 on; wrapped tells whether it did.
    static QString shownName(const QString& name, bool* wrapped);

    using CTitleBar::onMaxNormal;

public slots:
    int addTab(const QString& tabName, const QIcon& icon = QIcon(), bool bClose = false, QWidget* grabWidget = nullptr,
               int id = -1);
    void setCurrentIndex(int id);
    void onClosed(QToolButton* button);
    void onClose() override;
    void onMaxNormal(bool checked) override;
    void onMinimal() override;
    void onShowHidenTab();
    void onSkin();
    void onSelectSkin(const QString& name);
    void onUpdate();
    void onAbout();

signals:
    void dropWidget(const sTabInfo& info, int type);
    void selectedFunction(int id);
    void tabIsEmpty();
    void updateApp();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int room() const { return width() - 620; }
    void hideLastVisible(bool countWidth);
    void updateHiddenButton();

    int m_idCounter = 0;
    QButtonGroup* m_group = nullptr;
    QHBoxLayout* m_layout = nullptr;
    QWidget* m_filler = nullptr;
    QMap<int, CMainTab*> m_tabs;
    int m_usedWidth = 0;
    QList<CMainTab*> m_visible;
    QList<CMainTab*> m_hidden;
    bool m_foreignDrop = false;
    CMainTab* m_droppedTab = nullptr;
    QToolButton* m_hiddenButton = nullptr;
    QSignalMapper* m_mapper = nullptr;
    QToolButton* m_updateButton = nullptr;
    QToolButton* m_skinButton = nullptr;
    QToolButton* m_aboutButton = nullptr;
};
