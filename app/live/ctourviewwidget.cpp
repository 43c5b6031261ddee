/*
 * Adds a close button to the pane's bar and shows that bar while the pane is active; a click
 * reaches the grid as a stop request.
 */
#include "ctourviewwidget.h"

#include <QHBoxLayout>
#include <QToolButton>

CTourViewWidget::CTourViewWidget(QWidget* parent, int paneNumber, int option, int kind)
    : CVideoWidget(parent, paneNumber, option, kind)
{
    m_close = new QToolButton(m_bar);
    m_close->setMaximumSize(18, 18);
    m_close->setFocusPolicy(Qt::TabFocus);
    m_close->setToolTip(tr("Close"));
    m_close->setIcon(QIcon(QStringLiteral(":/resources/images/close.png")));
    m_barLayout->addWidget(m_close);
    m_bar->raise();
    connect(m_close, &QToolButton::clicked, this, &CTourViewWidget::slot_onStopClick);
}

void CTourViewWidget::slot_onStopClick()
{
    // Activation goes first, so the stop handler already finds this pane active.
    emit sig_activWnd(m_handle);
    emit sig_OnBtnClick(m_handle, BTN_STOP);
}

void CTourViewWidget::OnActive(bool active, bool)
{
    CVideoWidget::OnActive(active, false);
    m_bar->setVisible(active);
}

void CTourViewWidget::showEvent(QShowEvent* e)
{
    // Calls QFrame directly, so the base pane's step of putting the surface back is skipped.
    QFrame::showEvent(e);
}
