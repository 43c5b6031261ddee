#pragma once

#include <QToolButton>

// A frameless button that paints only its icon, with an opacity that fades.
class IconButton : public QToolButton
{
    Q_OBJECT
    Q_PROPERTY(float fader READ fader WRITE setFader)
public:
    explicit IconButton(QWidget* parent = nullptr);

    float fader() const { return m_fader; }
    void setFader(float value);
    // Fades the icon in (true) or out (false) over 160 ms.
    void animateShow(bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_fader = 0.0f;
};
