/*
 * Ties the busy overlay to the enabled state: the event handlers emit showLoading or hideLoading,
 * and the connections made in the constructor turn these into showing and animating the overlay,
 * or hiding and stopping it.
 */
#include "cloadingtableview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>

CLoadingTableView::CLoadingTableView(QWidget* parent)
    : QTableView(parent)
    , m_overlay(BusyOverlay::create(this, new QHBoxLayout))
{
    connect(this, &CLoadingTableView::showLoading, m_overlay.overlay, &QWidget::show);
    connect(this, &CLoadingTableView::showLoading, m_overlay.movie, &QMovie::start);
    connect(this, &CLoadingTableView::hideLoading, m_overlay.overlay, &QWidget::hide);
    connect(this, &CLoadingTableView::hideLoading, m_overlay.movie, &QMovie::stop);
}

void CLoadingTableView::showEvent(QShowEvent* event)
{
    // Child widgets added after the overlay are stacked above it until it is raised.
    m_overlay.overlay->raise();
    if (isEnabled())
        emit hideLoading();
    else
        emit showLoading();
    QTableView::showEvent(event);
}

void CLoadingTableView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled())
            emit hideLoading();
        else
            emit showLoading();
    }
    QTableView::changeEvent(event);
}

void CLoadingTableView::resizeEvent(QResizeEvent* event)
{
    // Keeps the overlay over the whole view, headers included.
    m_overlay.overlay->resize(size());
    QTableView::resizeEvent(event);
}
