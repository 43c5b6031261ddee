/*
 * Playback variant of the video pane: it flattens the inherited bar to zero height and passes the
 * base class every message except position and speed.
 */
#include "cplayviewwidget.h"

CPlayViewWidget::CPlayViewWidget(QWidget* parent, int paneNumber) : CVideoWidget(parent, paneNumber, 5, 0)
{
    m_bar->raise();
    m_bar->setFixedHeight(0);
}

void CPlayViewWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
}

void CPlayViewWidget::slot_wndMesInfo(WndMessage_type type, int value, const QString& text)
{
    // Position and speed belong to the page's control bar.
    if (type == WND_MSG_POSITION || type == WND_MSG_SPEED)
        return;
    CVideoWidget::slot_wndMesInfo(type, value, text);
}
