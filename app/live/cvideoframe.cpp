/*
 * Paints either the player's picture or a black pane with the idle picture, then lays the overlay
 * text and the zoom band on top. The setters store state and request a repaint; the drawing itself
 * happens in paintEvent.
 */
#include "cvideoframe.h"

#include <QPainter>

#include "cglobaldata.h"

namespace {

const QPixmap& IdlePicture()
{
    // Loaded once per skin folder: 64 panes repaint it on every resize.
    static QString folder;
    static QPixmap picture;
    const QString now = getSkinPath();
    if (now != folder) {
        folder = now;
        picture.load(folder + QStringLiteral("/icons/wnd_backgroud.png"));
    }
    return picture;
}

}  // namespace

CVideoFrame::CVideoFrame(QWidget* parent) : CRenderWidget(parent)
{
    // Only the frame needs a native window; the grid above it holds one of its own,
    // so the panes in between stay plain widgets.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setMouseTracking(true);
}

void CVideoFrame::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    update();
}

void CVideoFrame::setShowIdle(bool on)
{
    m_showIdle = on;
    update();
}

void CVideoFrame::setOverlayText(const QString& text)
{
    m_overlay = text;
    update();
}

void CVideoFrame::setBand(const QRect& band)
{
    if (band == m_band)
        return;
    m_band = band;
    update();
}

void CVideoFrame::paintEvent(QPaintEvent* e)
{
    if (m_playing) {
        CRenderWidget::paintEvent(e);
    } else {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        const QPixmap& idle = IdlePicture();
        // The picture keeps a 2-pixel edge; above 4 pixels the inset rectangle still has at least
        // one pixel.
        if (m_showIdle && !idle.isNull() && width() > 4 && height() > 4)
            p.drawPixmap(QRect(2, 2, width() - 4, height() - 4), idle);
    }
    if (m_overlay.isEmpty() && m_band.isEmpty())
        return;
    // The idle branch's painter has ended with its block; two painters must not be active on one
    // widget.
    QPainter p(this);
    if (!m_overlay.isEmpty()) {
        QFont font = p.font();
        // A 500-pixel pane gets 20 points; the lower bound matters below 25 pixels, where the
        // division gives 0.
        font.setPointSize(qMax(1, width() / 25));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_overlay);
    }
    if (!m_band.isEmpty()) {
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.setBrush(Qt::NoBrush);
        // A 1-pixel outline reaches one pixel beyond the rectangle's size, so a 100 by 50 band is
        // drawn as 99 by 49 to cover exactly its area.
        p.drawRect(m_band.normalized().adjusted(0, 0, -1, -1));
    }
}
