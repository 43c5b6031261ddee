#pragma once

#include <QTableView>

#include "busyoverlay.h"

// A table view that shows a busy indicator over itself while it is disabled.
class CLoadingTableView : public QTableView
{
    Q_OBJECT
public:
    explicit CLoadingTableView(QWidget* parent = nullptr);

    QWidget* overlay() const { return m_overlay.overlay; }
    QMovie* movie() const { return m_overlay.movie; }

signals:
    void showLoading();
    void hideLoading();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BusyOverlay m_overlay;
};
