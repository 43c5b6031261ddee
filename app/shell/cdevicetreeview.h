#pragma once

#include <QPoint>
#include <QTreeView>

// The view of the device trees: turns mouse input into item clicks, check-box
// clicks, a right click on empty space and the start of a drag; a key that moves the
// highlight reports the item it reaches as a click. It starts no drag
// itself and changes nothing in the model but check states.
class CDeviceTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CDeviceTreeView(QWidget* parent = nullptr);

    // Makes the index current and reports it as a left click.
    void selectIndex(const QModelIndex& index);
    // Selects the device of that id in the device tree model (kind 0), whatever
    // model this view shows; an unknown id selects nothing and reports that.
    void selectDevice(long deviceId);

signals:
    void leftClicked(const QModelIndex& index);
    void rightClicked(const QModelIndex& index);
    void checkChanged(const QModelIndex& index);
    void triggerBackContext();
    void dragStart();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint m_pressPos;
};
