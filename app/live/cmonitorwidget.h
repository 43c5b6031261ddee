#pragma once

#include "cvideowidget.h"

class QComboBox;
class QToolButton;

// The live pane: record, snapshot, audio, PTZ, colour and close buttons and the
// proportion and fish-eye selectors in the information bar. It acts on nothing itself:
// each control becomes a pane signal that the grid and the display area carry out.
class CMonitorWidget : public CVideoWidget
{
    Q_OBJECT
public:
    CMonitorWidget(QWidget* parent, int paneNumber, int option);

    void OnActive(bool active, bool show) override;
    void setFishEyeModes(bool show, int mode) override;

    QToolButton* audioButton() const { return m_audio; }
    QToolButton* closeButton() const { return m_close; }
    QToolButton* recordButton() const { return m_record; }
    QToolButton* snapshotButton() const { return m_snapshot; }
    QToolButton* ptzButton() const { return m_ptz; }
    QToolButton* colorButton() const { return m_color; }
    QComboBox* proportionBox() const { return m_proportion; }
    QComboBox* fishEyeBox() const { return m_fishEye; }

signals:
    void sig_onPtzClicked();
    void sig_onSetRender(int window, bool on);

public slots:
    void slot_setBtnCheck(Btn_Type_EX button, bool checked) override;
    void slot_resetWnd() override;
    void slot_onRecordClick();
    void slot_onStopClick();
    void slot_onAudioClick();
    void slot_onCaptureClick();
    void onPtzClick();
    void onColorClick();
    void onShowPtzWidget(bool show);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QToolButton* m_audio = nullptr;
    QToolButton* m_close = nullptr;
    QToolButton* m_record = nullptr;
    QToolButton* m_snapshot = nullptr;
    QToolButton* m_ptz = nullptr;
    QToolButton* m_color = nullptr;
    QComboBox* m_proportion = nullptr;
    QComboBox* m_fishEye = nullptr;
    QLabel* m_text = nullptr;
};
