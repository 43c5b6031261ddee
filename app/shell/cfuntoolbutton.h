#pragma once

#include <QToolButton>

// A tool button that carries a function id and may swap between three pictures
// (normal, hover, pressed). A mouse click reaches its owner only as btnClicked.
class CFunToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CFunToolButton(QWidget* parent = nullptr);

    void setStateIcons(const QString& normal, const QString& hover, const QString& pressed, bool enabled);
    void setId(int id) { m_id = id; }
    int id() const { return m_id; }

signals:
    void btnClicked(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool statePictures() const { return m_statePictures && isEnabled(); }

    QString m_normal;
    QString m_hover;
    QString m_pressed;
    bool m_statePictures = false;
    int m_id = -1;
};
