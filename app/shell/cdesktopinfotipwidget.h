#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QMenu;
class QMovie;

// The small always-on-top tip on the desktop with the number of alarms not yet
// marked processed; a double click opens the alarm list.
class CDesktopInfoTipWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CDesktopInfoTipWidget(QWidget* parent = nullptr);

    QLabel* countLabel() const { return m_count; }
    QMovie* movie() const { return m_movie; }
    QMenu* contextMenu() const { return m_menu; }
    bool isTipShown() const { return m_shown; }
    // Keeps the tip over the main window under a window manager; call before showing it.
    void stayAbove(QWidget* window);

public slots:
    void onUpdateUnprocessedInfoNum(int total, int count);
    void onSetAlarmTipWidget();

signals:
    void showFunction(int functionId);
    void setActionText(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_picture = nullptr;
    QLabel* m_count = nullptr;
    QMovie* m_movie = nullptr;
    QMenu* m_menu = nullptr;
    bool m_shown = true;
    static QPoint s_dragOffset;
};

// A status strip with a user and a time field; the main window keeps it hidden.
class CBottomWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CBottomWidget(QWidget* parent = nullptr);
};
