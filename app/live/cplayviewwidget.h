#pragma once

#include "cvideowidget.h"

// The playback pane: video, border and texts only; the playback page's own bar plays,
// pauses and saves, so this pane shows no information bar.
class CPlayViewWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CPlayViewWidget(QWidget* parent, int paneNumber);

public slots:
    void slot_setBtnCheck(Btn_Type_EX, bool) override {}
    void slot_resetWnd() override;
    void slot_wndMesInfo(WndMessage_type type, int value, const QString& text) override;
};
