/*
 * Places a page's panes in a grid and switches between the whole grid and one maximised pane.
 * SetShowWndNum only records the count, so updateLayout must follow before the change can be seen.
 * Both the layout step and the maximise step hide the page while they change the panes, then show
 * it again if it was visible.
 */
#include "cvideowindow.h"

#include <QGridLayout>

#include <cmath>

#include "cvideowidget.h"

namespace {

struct Cell
{
    int row, column, rows, columns;
};

// Where pane i of n goes.
Cell Place(int n, int i)
{
    switch (n) {
    case 5:
        // Pane 0 fills the lower row across four columns and the others line the upper one: pane 3
        // goes to row 0, column 2.
        return i == 0 ? Cell{1, 0, 1, 4} : Cell{0, i - 1, 1, 1};
    case 6: {
        static const Cell cells[] = {{0, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}};
        return cells[i];
    }
    case 8: {
        static const Cell cells[] = {{0, 0, 3, 3}, {0, 3, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1},
                                     {3, 0, 1, 1}, {3, 1, 1, 1}, {3, 2, 1, 1}, {3, 3, 1, 1}};
        return cells[i];
    }
    case 13: {
        // The first pane takes the 2 by 2 centre and the other twelve surround it.
        static const Cell cells[] = {{1, 1, 2, 2}, {0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}, {0, 3, 1, 1},
                                     {1, 0, 1, 1}, {1, 3, 1, 1}, {2, 0, 1, 1}, {2, 3, 1, 1}, {3, 0, 1, 1},
                                     {3, 1, 1, 1}, {3, 2, 1, 1}, {3, 3, 1, 1}};
        return cells[i];
    }
    case 20:
        if (i < 2)
            return Cell{0, 3 * i, 3, 3};
        // Below the two large panes come three rows of six: pane 9 gives 7 / 6 = 1 and 7 % 6 = 1,
        // so row 4, column 1.
        return Cell{3 + (i - 2) / 6, (i - 2) % 6, 1, 1};
    default: {
        // The root is rounded down, so counts that are not squares add rows: 10 panes use 3
        // columns and pane 9 starts row 3.
        const int columns = qMax(1, int(std::sqrt(double(n))));
        return Cell{i / columns, i % columns, 1, 1};
    }
    }
}

}  // namespace

CVideoWindow::CVideoWindow(QWidget* parent) : QFrame(parent) {}

void CVideoWindow::addPane(CVideoWidget* pane)
{
    if (!m_panes.contains(pane))
        m_panes.append(pane);
}

void CVideoWindow::SetShowWndNum(int n)
{
    // The count is capped at the panes the page has, so the layout loop cannot run past the list.
    const int m = qMin(n, int(m_panes.size()));
    if (m == m_shownCount)
        return;
    m_shownCount = m;
    m_showMode = m == 1 ? 1 : 0;
}

void CVideoWindow::updateLayout()
{
    updateLayout(true);
}

void CVideoWindow::updateLayout(bool withParent)
{
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    // A widget holds one layout at a time, so the old one goes first. Deleting a layout leaves its
    // widgets alive.
    delete m_layout;
    m_layout = new QGridLayout(withParent ? this : nullptr);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const int n = m_shownCount;
    for (int i = 0; i < n; ++i) {
        const Cell c = Place(n, i);
        m_layout->addWidget(m_panes[i], c.row, c.column, c.rows, c.columns);
    }
    // A new layout after a maximised pane shows the whole grid again.
    if (m_showMode == 2)
        m_showMode = 0;
    for (int i = 0; i < m_panes.size(); ++i)
        m_panes[i]->setVisible(i < n);
    if (wasVisible)
        show();
}

void CVideoWindow::changeShowMode(void* hWnd)
{
    // With a single pane laid out there is nothing to maximise or restore.
    if (m_showMode == 1)
        return;
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    if (m_showMode == 0) {
        for (CVideoWidget* pane : m_panes)
            pane->setVisible(pane->windowHandle() == hWnd);
        m_showMode = 2;
    } else {
        // The second call restores the first panes of the list, whichever handle it is given.
        for (int i = 0; i < m_panes.size(); ++i)
            m_panes[i]->setVisible(i < m_shownCount);
        m_showMode = 0;
    }
    if (wasVisible)
        show();
}
