#pragma once

#include <QToolButton>

// The press-and-hold button of the PTZ controls: reports the press and the release
// of a click as clicked(code, state).
class CCommandButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CCommandButton(QWidget* parent = nullptr);

    void setCode(int code) { m_code = code; }
    int code() const { return m_code; }

signals:
    // State 1 on the press; on the release 0, or the checked state of a checkable button.
    void clicked(int code, int state);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_code = 0;
    // The mouse button whose press started the movement: its release ends it.
    Qt::MouseButton m_pressedBy = Qt::NoButton;
};
