#pragma once

#include <QFrame>

class CPanelTitle;
class QLabel;
class QPushButton;
class QSlider;

// The floating panel that adjusts the active pane's picture: brightness, contrast,
// saturation and hue from 1 to 128, 64 by default. It calls nothing: the grid relays
// colorChanged, and values loaded for a pane are not echoed back.
class CColorControlWidget : public QFrame
{
    Q_OBJECT
public:
    explicit CColorControlWidget(QWidget* parent = nullptr);

    void setColorValues(int brightness, int contrast, int saturation, int hue);
    // The camera whose picture the panel adjusts now, as its title names it; empty: none.
    void setCamera(const QString& camera);
    CPanelTitle* title() const { return m_title; }

    QSlider* brightnessSlider() const { return m_chromaSlider; }
    QSlider* contrastSlider() const { return m_contrastSlider; }
    QSlider* saturationSlider() const { return m_saturationSlider; }
    QSlider* hueSlider() const { return m_hueSlider; }
    QPushButton* resetButton() const { return m_btnDefalut; }

signals:
    void defaultColor();
    void colorDefault(int brightness, int contrast, int saturation, int hue);
    void colorChanged(int brightness, int contrast, int saturation, int hue);

public slots:
    void onBrightnessChanged(int v);
    void onContrastChanged(int v);
    void onSaturationChanged(int v);
    void onHueChanged(int v);
    void onSetDefault();
    void onDefault();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QSlider* m_saturationSlider = nullptr;
    QSlider* m_contrastSlider = nullptr;
    QSlider* m_hueSlider = nullptr;
    QSlider* m_chromaSlider = nullptr;
    QLabel* m_chromaValue = nullptr;
    QPushButton* m_btnDefalut = nullptr;
    QPushButton* m_btnSetDefalut = nullptr;
    CPanelTitle* m_title = nullptr;
    QWidget* m_body = nullptr;
    bool m_emit = false;
};
