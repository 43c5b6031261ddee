/*
 * Builds a pane from a render surface, the surface's bar and a title, and wires them to the grid
 * that is its parent. Mouse events travel outward: the surface signals the pane, the pane adds its
 * window handle and signals the grid. Settings travel inward, either straight to the surface or,
 * for messages, button states and resets, through the pane's own signals to slots a derived pane
 * can override. The active flag decides the border colour, and OnActive keeps it in step with the
 * surface.
 */
#include "cvideowidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegion>
#include <QVBoxLayout>

#include "cvideoframe.h"
#include "qsubwidget.h"
#include "skincolortable.h"

namespace {

// A pane's title in a narrow pane: cut with an ellipsis, the whole text in its tip.
class PaneTitle : public QLabel
{
public:
    using QLabel::QLabel;

    // A few letters stay before the bar's boxes shrink.
    QSize minimumSizeHint() const override
    {
        // The title asks for at most six average letters: at 7 pixels a letter, a 200-pixel text
        // asks for 42, so a long name does not force the pane wider.
        const QSize whole = QLabel::minimumSizeHint();
        return QSize(qMin(whole.width(), fontMetrics().averageCharWidth() * 6), whole.height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        // The text is cut at paint time to the current width, so text() keeps the full title and a
        // wider pane shows more of it.
        p.drawText(area, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

}  // namespace

CVideoWidget::CVideoWidget(QWidget* parent, int paneNumber, int option, int kind)
    : QFrame(parent), m_paneNumber(paneNumber)
{
    setObjectName(QStringLiteral("CVideoWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_outer = new QVBoxLayout(this);
    m_outer->setSpacing(1);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_inner = new QVBoxLayout;
    m_inner->setContentsMargins(1, 1, 1, 1);
    m_outer->addLayout(m_inner);
    m_surface = new QSubWidget(this, paneNumber, kind);
    m_inner->addWidget(m_surface);
    // The handle is read once here and then identifies the pane in its signals and in the grid's
    // map, so it has to stay the same for the pane's lifetime.
    m_handle = m_surface->windowHandle();
    m_bar = m_surface->bar();
    m_bar->installEventFilter(this);
    m_barLayout = new QHBoxLayout(m_bar);
    m_barLayout->setSpacing(10);
    m_barLayout->setContentsMargins(6, 0, 6, 0);
    m_label = new PaneTitle(m_bar);
    m_label->setStyleSheet(QStringLiteral("QLabel{color:white;background:rgba(0,0,0,0)}"));
    m_barLayout->addWidget(m_label);
    // Options above 5 give the bar a half-transparent black ground, alpha 128 of 255. The tour
    // pane passes 5 and stays without it.
    if (option > 5) {
        m_bar->setAutoFillBackground(true);
        QPalette palette = m_bar->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
        m_bar->setPalette(palette);
    }

    connect(m_surface, &QSubWidget::action, this, &CVideoWidget::slot_onMousePress);
    connect(m_surface, &QSubWidget::sig_sendPtzCommand, this, &CVideoWidget::slot_sendPtzCommand);
    connect(m_surface, &QSubWidget::sig_rightBtnClick, this, &CVideoWidget::slot_OnMouseRightClick);
    connect(m_surface, &QSubWidget::floatingChanged, this, &CVideoWidget::slot_OnFloatingChanged);
    // The pane listens to its own signals. A pointer to a virtual slot calls the most derived
    // override, so a derived pane receives these without connecting again.
    connect(this, &CVideoWidget::sig_setBtnCheck, this, &CVideoWidget::slot_setBtnCheck);
    connect(this, &CVideoWidget::sig_resetWnd, this, &CVideoWidget::slot_resetWnd);
    connect(this, &CVideoWidget::sig_wndMesInfo, this, &CVideoWidget::slot_wndMesInfo);
    // String connections are matched at run time: the parent must declare these exact signatures,
    // and a mismatch gives a warning at run time, not a build error. The rectangle and region
    // signals of the surface already carry a handle and go straight to the parent's signals.
    if (parent) {
        // By name: the grid is a class of a later file and the pane must not know it.
        connect(m_surface, SIGNAL(sig_RectanglePoint(void*, QPoint, QPoint)), parent,
                SIGNAL(sig_RectanglePoint(void*, QPoint, QPoint)));
        connect(m_surface, SIGNAL(sig_selectRegion(void*, QPoint, QPoint, int, int)), parent,
                SIGNAL(sig_SelectRegion(void*, QPoint, QPoint, int, int)));
        connect(this, SIGNAL(sig_activWnd(void*)), parent, SLOT(slot_setActiveWnd(void*)));
        connect(this, SIGNAL(sig_OnBtnClick(void*, Btn_Type_EX)), parent,
                SLOT(slot_OnWndBtnClicked(void*, Btn_Type_EX)));
        connect(this, SIGNAL(sig_dbWndclick(void*)), parent, SLOT(slot_dbWndClick(void*)));
        connect(this, SIGNAL(sig_sendPtzCommand(void*, int, int)), parent,
                SIGNAL(sig_SendPtzCommand(void*, int, int)));
        connect(this, SIGNAL(sig_OnMouseRightBtnClick(void*)), parent, SLOT(slot_OnRightMouseClick(void*)));
        connect(this, SIGNAL(sig_RectanglePoint(void*, QPoint, QPoint)), parent,
                SIGNAL(sig_RectanglePoint(void*, QPoint, QPoint)));
        connect(this, SIGNAL(sig_colorBtnClicked()), parent, SLOT(slot_ColorBtnClicked()));
        connect(this, SIGNAL(sig_ptzBtnClicked()), parent, SLOT(slot_PtzBtnClicked()));
    }
}

void CVideoWidget::OnActive(bool active, bool show)
{
    // A repeated call stops here, so the surface hears about real changes only.
    if (active == m_active)
        return;
    m_active = active;
    m_surface->setActive(active, show);
    // Just the 2-pixel rim is repainted, since the border colour is the only thing of the pane's
    // own that changes; the area inside belongs to the surface.
    update(QRegion(rect()).subtracted(QRegion(rect().adjusted(2, 2, -2, -2))));
}

void CVideoWidget::setSubAcceptDrops(bool on)
{
    // Drops are enabled on the surface's inner frame, the same object that gets the filter below,
    // so the filter sees the drag events.
    m_surface->frame()->setAcceptDrops(on);
}

void CVideoWidget::installSubEventFilter(QObject* object)
{
    m_surface->frame()->installEventFilter(object);
}

// An empty default, so a caller can address any kind of pane without knowing its type.
void CVideoWidget::setFishEyeModes(bool, int) {}

void CVideoWidget::setInfoText(const QString& text)
{
    m_label->setText(text);
    m_label->setToolTip(text);
}

void CVideoWidget::slot_setBtnCheck(Btn_Type_EX, bool) {}

void CVideoWidget::slot_resetWnd()
{
    // Clears the mouse modes and the title. The binding, the audio flag and the playing status are
    // not touched and must be reset by the caller where needed.
    m_surface->resetMouseModes();
    setInfoText(QString());
}

void CVideoWidget::slot_wndMesInfo(WndMessage_type type, int, const QString& text)
{
    // An information message becomes the title, an overlay message is drawn over the picture;
    // other types are ignored here, as is the number.
    if (type == WND_MSG_INFO)
        setInfoText(text);
    else if (type == WND_MSG_OVERLAY)
        m_surface->setOverlayText(text);
}

void CVideoWidget::setPlaying(int status)
{
    m_surface->SetWndStatus(status);
}

bool CVideoWidget::isPlaying() const
{
    return m_surface->isPlaying();
}

bool CVideoWidget::isRegionMode() const
{
    return m_surface->isRegionMode();
}

void CVideoWidget::setMouseMode(int mode)
{
    m_surface->setMouseMode(mode);
}

void CVideoWidget::setKeepAspect(bool on)
{
    m_surface->setKeepAspect(on);
}

void CVideoWidget::setProportion(double proportion)
{
    m_surface->setProportion(proportion);
}

void CVideoWidget::setNativeProportion(double proportion)
{
    m_surface->setNativeProportion(proportion);
}

void CVideoWidget::setKeepNativeProportion(bool on)
{
    m_surface->setKeepNativeProportion(on);
}

void CVideoWidget::updateSurface()
{
    m_surface->update();
    m_surface->frame()->update();
}

void CVideoWidget::sendWndMessage(WndMessage_type type, int value, const QString& text)
{
    emit sig_wndMesInfo(type, value, text);
}

void CVideoWidget::setBtnCheck(Btn_Type_EX button, bool checked)
{
    emit sig_setBtnCheck(button, checked);
}

void CVideoWidget::slot_onMousePress(QSubWidget*)
{
    emit sig_activWnd(m_handle);
}

void CVideoWidget::slot_OnMouseRightClick()
{
    // The pane becomes active before the click is reported, so a handler that works on the active
    // window gets this one.
    emit sig_activWnd(m_handle);
    emit sig_OnMouseRightBtnClick(m_handle);
}

void CVideoWidget::slot_dbVideoWidget()
{
    emit sig_dbWndclick(m_handle);
}

void CVideoWidget::slot_sendPtzCommand(int command, int type)
{
    emit sig_sendPtzCommand(m_handle, command, type);
}

void CVideoWidget::slot_RectanglePoint(QPoint a, QPoint b)
{
    emit sig_RectanglePoint(m_handle, a, b);
}

void CVideoWidget::slot_OnFloatingChanged(bool floating)
{
    emit floatingChanged(m_handle, floating);
}

void CVideoWidget::slot_OnChangeProtortion(int mode)
{
    // The pane is activated before the mode is announced, and takes the keyboard focus afterwards,
    // away from the control that sent the choice.
    emit sig_activWnd(m_handle);
    emit sig_ChangeProtortion(m_handle, mode);
    setFocus();
}

void CVideoWidget::slot_OnChangeFishMode(int mode)
{
    emit sig_activWnd(m_handle);
    emit sig_ChangeFishMode(m_handle, mode);
    setFocus();
}

void CVideoWidget::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setPen(SkinColorTable::color(m_active ? VideoWidgetSelected : VideoWidgetUnSelected));
    p.setBrush(Qt::NoBrush);
    // The outline runs on the outermost pixel, which the inner layout's margin of 1 leaves free,
    // so the surface does not cover it.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void CVideoWidget::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    // The bar's width is set by hand, 2 pixels short of each side; a pane narrower than 4 pixels
    // gives 0 and not a negative width.
    m_bar->setFixedWidth(qMax(0, width() - 4));
}

void CVideoWidget::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    // The index is negative when the surface has been taken out of the layout; adding it again
    // also makes it a child of the pane.
    if (m_inner->indexOf(m_surface) < 0)
        m_inner->addWidget(m_surface);
}

void CVideoWidget::hideEvent(QHideEvent* e)
{
    // The bar is hidden along with the pane, and showEvent does not bring it back; that takes a
    // separate call, such as OnActive in the tour pane.
    m_bar->hide();
    QFrame::hideEvent(e);
}
