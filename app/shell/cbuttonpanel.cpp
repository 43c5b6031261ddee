/*
 * Holds large tool buttons in a grid inside a group box and reports clicks by button id. The
 * button list keeps the order of adding, and layOut() places the grid anew from it whenever a
 * button is added, hidden or shown, or the column count changes. An event filter on each button
 * fills the hint line under the grid.
 */
#include "cbuttonpanel.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "cfuntoolbutton.h"
#include "cglobaldata.h"

// Shared by all panels, so ids given out automatically differ between panels too. Ids passed in by
// callers are not checked against it.
int CButtonPanel::s_nextId = 1;

CButtonPanel::CButtonPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ButtonPannel"));
    setAcceptDrops(false);
    auto* outer = new QHBoxLayout(this);
    outer->addSpacing(20);
    m_box = new QGroupBox(this);
    m_box->setObjectName(QStringLiteral("ButtonPanelGroup"));
    outer->addWidget(m_box);
    outer->addSpacing(20);

    auto* inner = new QVBoxLayout(m_box);
    m_rows = new QGridLayout;
    m_rows->setSpacing(20);
    inner->addLayout(m_rows);
    m_hint = new QLabel(m_box);
    m_hint->setObjectName(QStringLiteral("ButtonPannelTip"));
    m_hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hint->setFixedHeight(30);
    inner->addWidget(m_hint);
    // Room the group gains later (a window a manager resizes) goes below the buttons:
    // rows that took it would move the buttons under the pointer.
    inner->addStretch(1);

    m_filler = new QFrame(m_box);
    m_filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_group = new QButtonGroup(this);
    connect(m_group, &QButtonGroup::idClicked, this, &CButtonPanel::btnClicked);
}

int CButtonPanel::addButton(const QString& text, const QString& tip, const QIcon& icon, int id, int width, int height,
                            const QString& pictureName)
{
    auto* button = new CFunToolButton(m_box);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(icon);
    // With the name "play" the files are play.png, play_hover.png and play_pressed.png; with no
    // name the given icon stays.
    if (!pictureName.isEmpty()) {
        const QString base = getSkinPath() + QStringLiteral("/buttons/") + pictureName;
        button->setStateIcons(base + QStringLiteral(".png"), base + QStringLiteral("_hover.png"),
                              base + QStringLiteral("_pressed.png"), true);
    }
    // A button of 120 by 110 gets an icon of 80 by 70, so both sizes must be above 40.
    button->setIconSize(QSize(width - 40, height - 40));
    button->setFixedSize(width, height);
    button->setObjectName(QStringLiteral("PannelButton"));
    button->installEventFilter(this);
    // Stored where eventFilter() reads it for the hint line.
    button->setWhatsThis(tip);
    button->setContentsMargins(0, 20, 0, 0);
    m_rows->setContentsMargins(0, m_rowTop, 0, 0);
    m_buttons << button;
    layOut();

    const int given = id == -1 ? s_nextId++ : id;
    button->setId(given);
    connect(button, &CFunToolButton::btnClicked, this, &CButtonPanel::btnClicked);
    m_group->addButton(button, given);
    return given;
}

void CButtonPanel::setButtonHidden(int id, bool hidden)
{
    QAbstractButton* b = m_group->button(id);
    // isHidden() is the button's own flag, so this also works while the panel itself is not on
    // screen.
    if (!b || b->isHidden() == hidden)
        return;
    b->setHidden(hidden);
    layOut();
}

void CButtonPanel::setColumns(int columns)
{
    m_columns = std::max(0, columns);
    layOut();
}

void CButtonPanel::setCompact()
{
    // Kept in the member because addButton() sets the margins again and would otherwise bring back
    // 30.
    m_rowTop = 6;
    m_rows->setContentsMargins(0, m_rowTop, 0, 0);
    m_rows->setVerticalSpacing(10);
    layout()->setContentsMargins(0, 0, 0, 0);
    m_box->layout()->setContentsMargins(8, 2, 8, 0);
}

// Takes the buttons out of the grid without deleting them. With 3 columns, five shown buttons go
// to (0,0), (0,1), (0,2), (1,0) and (1,1), and the filler to column 3, where it takes the spare
// width and keeps the buttons to the left.
void CButtonPanel::layOut()
{
    // Only the shown buttons take cells, so that a hidden one leaves no gap.
    for (QAbstractButton* b : m_buttons)
        m_rows->removeWidget(b);
    m_rows->removeWidget(m_filler);
    int cell = 0;
    for (QAbstractButton* b : m_buttons) {
        if (b->isHidden())
            continue;
        m_rows->addWidget(b, m_columns > 0 ? cell / m_columns : 0, m_columns > 0 ? cell % m_columns : cell);
        ++cell;
    }
    const int columns = m_columns > 0 ? m_columns : int(m_buttons.size());
    m_rows->addWidget(m_filler, 0, columns);
    // A grid never gives up columns, so after a change from 6 to 3 the old filler column would go
    // on stretching if it weren't set back to 0.
    for (int c = 0, n = m_rows->columnCount(); c < n; ++c)
        m_rows->setColumnStretch(c, c == columns ? 1 : 0);
}

void CButtonPanel::setTitle(const QString& title)
{
    m_box->setTitle(title);
}

bool CButtonPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
        if (event->type() == QEvent::Enter)
            m_hint->setText(button->whatsThis());
        else if (event->type() == QEvent::Leave)
            m_hint->clear();
    }
    // The event is passed on, so the button still gets its own hover handling.
    return QWidget::eventFilter(watched, event);
}
