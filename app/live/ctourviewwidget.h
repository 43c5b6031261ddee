#pragma once

#include "cvideowidget.h"

class QToolButton;

// The pane of the tour set-up grid: one close button, offered on the active pane only.
class CTourViewWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CTourViewWidget(QWidget* parent, int paneNumber, int option, int kind);

    QToolButton* closeButton() const { return m_close; }

public slots:
    void slot_onStopClick();
    void OnActive(bool active, bool show) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QToolButton* m_close = nullptr;
};
