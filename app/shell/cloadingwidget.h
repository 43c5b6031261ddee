#pragma once

#include <QWidget>

#include "busyoverlay.h"

class QLabel;
class QProgressBar;

// The base of the device configuration pages: a busy indicator over the page while
// it is disabled, and the state of a firmware upgrade that the library reports.
class CLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CLoadingWidget(QWidget* parent = nullptr);

    // A derived page calls this from its slot for the facade's upgrade progress.
    // States: 0 failed, 1 succeeded (a toast, overlay hidden), 3 downloading,
    // 4 sending data, 5 upgrading (label and bar shown); others change nothing.
    void onUpdateDeviceUpgradeProgress(long deviceId, long handle, int mode, int progress, int state, int error);

    QWidget* overlay() const { return m_overlay.overlay; }
    QMovie* movie() const { return m_overlay.movie; }
    QLabel* busyLabel() const { return m_overlay.busy; }
    QLabel* upgradeLabel() const { return m_upgradeLabel; }
    QProgressBar* progressBar() const { return m_progress; }

signals:
    void showLoading();
    void hideLoading();
    void showUpgrading();
    void hideUpgrading();

public slots:
    void onShowUpgrading();
    void onHideUpgrading();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BusyOverlay m_overlay;
    QLabel* m_upgradeLabel = nullptr;
    QProgressBar* m_progress = nullptr;
};
