/*
 * Places floating panels, names the steered camera in their title bar and ties them to the window
 * that holds the grid. MakePanelTitle builds the bar; setCamera stores a name and asks for a
 * repaint, and paintEvent draws what shown() works out from the bar's present width. ShowPanel
 * takes the keyboard, while KeepPanelWithGrid maps a panel anew without asking for it.
 */
#include "panelplacement.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

#include "cglobaldata.h"

namespace {

const QString kSeparator = QStringLiteral(" - ");
constexpr int kSmallestCameraFont = 8;  // points

}  // namespace

void CentreOnPrimaryScreen(QWidget* panel)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A panel larger than the area gives a negative offset, which qMax raises to the area's edge:
    // 1200 wide in an area of 1000 that starts at 0 gives -100, so it moves to 0.
    panel->move(qMax((area.width() - panel->width()) / 2, area.left()),
                qMax((area.height() - panel->height()) / 2, area.top()));
}

CPanelTitle::CPanelTitle(QWidget* panel) : CDialogTitle(panel) {}

void CPanelTitle::setCamera(const QString& camera)
{
    m_camera = camera;
    const QString whole = camera.isEmpty() ? m_title : m_title + kSeparator + camera;
    if (m_window)
        m_window->setWindowTitle(whole);
    setToolTip(camera.isEmpty() ? QString() : whole);
    update();
}

CPanelTitle::Shown CPanelTitle::shown() const
{
    QFont f = titleFont(font());
    if (m_camera.isEmpty())
        return {m_title, f, rect(), m_titleFlags};
    // The camera alone, from the left edge to the close button, in the title's bold
    // face and as large as fits; its middle goes first where even the smallest does not
    // fit, since a recorder's channel ends the name.
    int right = width() - 5;
    for (const QToolButton* b : {m_minButton, m_maxButton, m_closeButton})
        if (!b->isHidden())
            right = qMin(right, b->x());
    // The room starts at 6 and ends 4 pixels before the leftmost button not hidden: with that
    // button at 276, it is 266 wide.
    const QRect room(6, 0, qMax(right - 4 - 6, 0), height());
    // Sizes above the smallest are tried from the title's own downwards, and the first that fits
    // wins. At the smallest, elidedText returns the name whole if it fits.
    for (int size = f.pointSize(); size > kSmallestCameraFont; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(m_camera) <= room.width())
            return {m_camera, f, room, Qt::AlignCenter};
    }
    f.setPointSize(kSmallestCameraFont);
    return {QFontMetrics(f).elidedText(m_camera, Qt::ElideMiddle, room.width()), f, room, Qt::AlignCenter};
}

void CPanelTitle::paintEvent(QPaintEvent* event)
{
    if (m_camera.isEmpty()) {
        CDialogTitle::paintEvent(event);
        return;
    }
    // Goes past CDialogTitle's painting, so the camera's name is the one text drawn here.
    QFrame::paintEvent(event);
    const Shown title = shown();
    QPainter p(this);
    p.setFont(title.font);
    p.setPen(m_titleColor);
    p.drawText(title.rect, title.flags, title.text);
}

CPanelTitle* MakePanelTitle(QWidget* panel, const QString& title)
{
    auto* bar = new CPanelTitle(panel);
    // A child hidden explicitly stays hidden when its panel is shown.
    for (const char* name : {"SysMin", "SysMax"})
        if (auto* b = bar->findChild<QToolButton*>(QLatin1String(name)))
            b->hide();
    bar->setTitleColor(Qt::black);
    bar->changeSkin(getSkinPath());
    bar->setFixedHeight(20);
    bar->setTitle(title);
    return bar;
}

void ShowPanel(QWidget* panel)
{
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void KeepPanelWithGrid(QWidget* panel, QWidget* grid)
{
    // Both winId() calls below make sure that native windows exist; before that windowHandle() can
    // be null.
    QWidget* owner = grid->window();
    (void)panel->winId();
    (void)owner->winId();
    // Qt moves the relation along with the grid, but the window system reads it only
    // when the panel is mapped.
    panel->windowHandle()->setTransientParent(owner->windowHandle());
    // A hidden panel needs no more: its next show maps it with the new owner.
    if (!panel->isVisible())
        return;
    // The attribute is set just for the remapping and then put back, so later shows behave as
    // before.
    const bool quiet = panel->testAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->hide();
    panel->show();
    panel->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
}
