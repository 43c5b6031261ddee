#pragma once

#include <QFrame>
#include <QList>

class CVideoWidget;
class QGridLayout;

// One page of a pane grid: the first n panes of its list in a grid, a fixed layout
// with large panes for 5, 6, 8, 13 and 20, or one pane maximised.
class CVideoWindow : public QFrame
{
    Q_OBJECT
public:
    explicit CVideoWindow(QWidget* parent);

    void addPane(CVideoWidget* pane);
    int paneCount() const { return int(m_panes.size()); }
    int shownCount() const { return m_shownCount; }
    // 0 grid, 1 a layout of one pane, 2 one pane maximised.
    int showMode() const { return m_showMode; }
    QGridLayout* gridLayout() const { return m_layout; }
    const QList<CVideoWidget*>& panes() const { return m_panes; }

public slots:
    void SetShowWndNum(int n);
    virtual void updateLayout();
    virtual void updateLayout(bool withParent);
    void changeShowMode(void* hWnd);

private:
    QGridLayout* m_layout = nullptr;
    int m_shownCount = 0;
    QList<CVideoWidget*> m_panes;
    int m_showMode = 0;
};
