/*
 * Draws the title, places the three window buttons and turns mouse input into window moves and
 * calls of the subclass's slots. Buttons and double clicks lead to onMinimal, onMaxNormal and
 * onClose; a subclass can use toggleMaximised for the actual change of size. m_maximised is
 * changed only there, and dragging and double clicks both depend on it.
 */
#include "ctitlebar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include "appsettings.h"

CTitleBar::CTitleBar(QWidget* window)
    : QFrame(window)
    , m_window(window)
{
    auto makeButton = [this](const char* name, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return b;
    };
    m_closeButton = makeButton("SysClose", tr("Close"));
    m_maxButton = makeButton("SysMax", tr("Max"));
    m_minButton = makeButton("SysMin", tr("Min"));
    connect(m_minButton, &QToolButton::clicked, this, [this] { onMinimal(); });
    // The button becomes checkable only in setSkin; until then clicked passes false.
    connect(m_maxButton, &QToolButton::clicked, this, [this](bool checked) { onMaxNormal(checked); });
    connect(m_closeButton, &QToolButton::clicked, this, [this] { onClose(); });
    // With a system frame the buttons are hidden but still exist, so setSkin and resizeEvent can
    // use them without a check.
    if (AppSettings::getHasFrame()) {
        m_minButton->hide();
        m_maxButton->hide();
        m_closeButton->hide();
    }
}

void CTitleBar::setSkin(const QString& skinFolder)
{
    setObjectName(QStringLiteral("DlgTitleBar"));
    for (QToolButton* b : {m_minButton, m_maxButton, m_closeButton})
        b->setFixedSize(m_buttonSize);
    m_minButton->setIcon(QIcon(skinFolder + QStringLiteral("/buttons/sys_min.png")));
    m_maxButton->setIcon(QIcon(skinFolder + QStringLiteral("/buttons/sys_max.png")));
    m_maxButton->setCheckable(true);
    m_closeButton->setIcon(QIcon(skinFolder + QStringLiteral("/buttons/sys_cls.png")));
}

void CTitleBar::setTitle(const QString& title)
{
    m_title = title;
    if (m_window)
        m_window->setWindowTitle(title);
    updateGeometry();
    update();
}

void CTitleBar::setTitleColor(const QColor& colour)
{
    m_titleColor = colour;
    update();
}

void CTitleBar::setMinButtonHidden(bool hidden)
{
    m_minButtonHidden = hidden;
    // Either reason is enough to hide the button, so passing false does not bring it back beside a
    // system frame.
    m_minButton->setHidden(hidden || AppSettings::getHasFrame());
}

void CTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_window) {
        m_dragging = true;
        m_pressWindowPos = m_window->pos();
        // Global coordinates are needed because the bar moves with the window, which would shift
        // local ones during the drag.
        m_pressPoint = event->globalPosition().toPoint();
    }
}

void CTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !m_window)
        return;
    // The subclass is asked to leave the maximised state before the move, and is asked again on
    // each move while m_maximised stays set.
    if (m_maximised)
        onMaxNormal(true);
    // Counting from the press avoids adding up errors: window at (100, 50), press at (300, 60),
    // pointer now at (320, 90) puts the window at (120, 80).
    m_window->move(m_pressWindowPos + (event->globalPosition().toPoint() - m_pressPoint));
}

void CTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}

void CTitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handler is not called, since by default it passes the event to mousePressEvent,
    // which would start a drag.
    if (!m_minButtonHidden && event->button() == Qt::LeftButton)
        onMaxNormal(!m_maximised);
}

void CTitleBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int w = m_closeButton->width();
    const int h = m_closeButton->height();
    const int y = (height() - h) / 2;
    // In a bar 400 wide with buttons 20 wide, close lands at 375, maximise at 353 and minimise at
    // 331. A hidden button keeps its place.
    const int closeX = width() - w - 5;
    const int maxX = closeX - 2 - w;
    m_closeButton->move(closeX, y);
    m_maxButton->move(maxX, y);
    m_minButton->move(maxX - 2 - w, y);
}

void CTitleBar::paintEvent(QPaintEvent* event)
{
    // The frame is painted first so that the title lies on top of it.
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setFont(titleFont(p.font()));
    p.setPen(m_titleColor);
    p.drawText(rect(), m_titleFlags, m_title);
}

QFont CTitleBar::titleFont(QFont f)
{
    f.setPointSize(12);
    f.setWeight(QFont::Bold);
    return f;
}

void CTitleBar::toggleMaximised(const QString& skinFolder)
{
    if (!m_window)
        return;
    if (m_maximised) {
        m_window->setGeometry(m_normalGeometry);
        m_maxButton->setIcon(QIcon(skinFolder + QStringLiteral("/buttons/sys_max.png")));
        m_maxButton->setToolTip(tr("Max"));
    } else {
        // The geometry must be saved before the window grows, as it is what the way back restores.
        m_normalGeometry = m_window->geometry();
        if (QScreen* screen = m_window->screen())
            m_window->setGeometry(screen->availableGeometry());
        m_maxButton->setIcon(QIcon(skinFolder + QStringLiteral("/buttons/sys_normal.png")));
        m_maxButton->setToolTip(tr("Normal"));
    }
    m_maximised = !m_maximised;
    // A double click or a drag does not touch the button, so its checked state is set here.
    // setChecked does not emit clicked, so onMaxNormal is not called again.
    m_maxButton->setChecked(m_maximised);
}
