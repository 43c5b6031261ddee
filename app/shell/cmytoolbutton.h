#pragma once

#include <QToolButton>

// A tool button that keeps a companion widget (its buddy) visible exactly while
// it is checked.
class CMyToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CMyToolButton(const QString& text = QString(), QWidget* parent = nullptr);

    void setBuddy(QWidget* buddy);
    QWidget* buddy() const { return m_buddy; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_buddy = nullptr;
};
