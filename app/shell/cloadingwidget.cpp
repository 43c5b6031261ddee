/*
 * Lays one overlay over a page for two purposes: a busy sign driven by the enabled state, and a
 * label with a bar driven by upgrade reports. The signals link the handlers to the overlay, its
 * movie and the busy label, which gives way to the upgrade widgets. Because the overlay is shared,
 * hiding it for one purpose hides it for the other as well.
 */
#include "cloadingwidget.h"

#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QVBoxLayout>

#include "cgloballogic.h"
#include "fancymessagebox.h"
#include "kalvo_client.h"
#include "recordtext.h"

CLoadingWidget::CLoadingWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout;
    m_overlay = BusyOverlay::create(this, layout);
    m_upgradeLabel = new QLabel(tr("Upgrade"), m_overlay.overlay);
    m_upgradeLabel->hide();
    m_progress = new QProgressBar(m_overlay.overlay);
    m_progress->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_progress->setFixedSize(300, 30);
    m_progress->setValue(100);
    m_progress->hide();
    layout->addWidget(m_upgradeLabel);
    layout->addWidget(m_progress);

    connect(this, &CLoadingWidget::showLoading, m_overlay.overlay, &QWidget::show);
    connect(this, &CLoadingWidget::showLoading, m_overlay.movie, &QMovie::start);
    connect(this, &CLoadingWidget::hideLoading, m_overlay.overlay, &QWidget::hide);
    connect(this, &CLoadingWidget::hideLoading, m_overlay.movie, &QMovie::stop);
    connect(this, &CLoadingWidget::showUpgrading, m_overlay.busy, &QWidget::hide);
    connect(this, &CLoadingWidget::hideUpgrading, m_overlay.busy, &QWidget::show);
}

void CLoadingWidget::onShowUpgrading()
{
    m_overlay.overlay->show();
    m_upgradeLabel->show();
    m_progress->show();
    emit showUpgrading();
}

void CLoadingWidget::onHideUpgrading()
{
    emit hideUpgrading();
    m_overlay.overlay->hide();
    m_upgradeLabel->hide();
    m_progress->hide();
}

// deviceId only supplies the address for the closing message; reports are not filtered by device.
void CLoadingWidget::onUpdateDeviceUpgradeProgress(long deviceId, long, int, int progress, int state, int)
{
    Kalvo_DeviceInfo info;
    CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &info);
    // Zero-terminated within its field; a device the library does not know leaves it empty.
    const QString address = recordtext::Text(info.Address);
    switch (state) {
    case 0:
    case 1:
        FancyMessageBox::showMessage(tr("Device:") + address + QLatin1Char(' ')
                                     + (state == 0 ? tr("Upgrade Failed") : tr("Upgrade Success")));
        emit hideUpgrading();
        onHideUpgrading();
        break;
    case 3:
    case 4:
    case 5:
        m_upgradeLabel->setText(state == 3 ? tr("Downloading") : state == 4 ? tr("SendData") : tr("Upgrading"));
        // The range is set first because QProgressBar ignores a value outside it. With 1 to 99, a
        // value of 1 reads as 0% and 99 as 100%, while a report of 0 or 100 in state 5 is ignored.
        if (state == 5)
            m_progress->setRange(1, 99);
        else
            m_progress->setRange(0, 100);
        m_progress->setValue(progress);
        onShowUpgrading();
        break;
    default:
        break;
    }
}

void CLoadingWidget::showEvent(QShowEvent* event)
{
    // Widgets that a derived constructor adds come later and lie above the overlay, so it is
    // raised on each show.
    m_overlay.overlay->raise();
    QWidget::showEvent(event);
}

void CLoadingWidget::changeEvent(QEvent* event)
{
    // This event also arrives when a parent is disabled or enabled, so the overlay follows that
    // too.
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled())
            emit hideLoading();
        else
            emit showLoading();
    }
    QWidget::changeEvent(event);
}

void CLoadingWidget::resizeEvent(QResizeEvent*)
{
    m_overlay.overlay->resize(size());
}
