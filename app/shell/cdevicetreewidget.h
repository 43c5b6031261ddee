#pragma once

#include <QFrame>
#include <QList>
#include <QPair>
#include <QPersistentModelIndex>

class CDeviceTreeView;
class CMyListView;
class FilterWidget;
class QAction;
class QSignalMapper;
class QStandardItem;
class QToolButton;

// How a device operation was started.
enum Triggered_Source { TRIGGER_DOUBLE_CLICK = 0, TRIGGER_MENU = 1 };

// The modes of the device tree, one per kind of page that embeds it.
enum DeviceTreeMode {
    DeviceTreeLiveView = 0,
    DeviceTreeDeviceRecord = 1,
    DeviceTreeLocalRecord = 2,
    DeviceTreeAlarmLink = 3,
    DeviceTreeTour = 6,
    DeviceTreeDeviceConfig = 7,
    DeviceTreeRecordPlan = 8,
};

// The groups, devices and channels of a shared tree model, turning clicks, double
// clicks and context menus into device operations that the embedding page carries out.
class CDeviceTree : public QFrame
{
    Q_OBJECT
public:
    CDeviceTree(QWidget* parent, int mode);

    int mode() const { return m_mode; }
    CDeviceTreeView* view() const { return m_view; }
    QModelIndex lastIndex() const { return m_lastIndex; }

    void selectItem(QStandardItem* item);
    void selectDevice(long deviceId);

signals:
    void realPlay(long lDeviceID, int nChannel, int nStream, int nSource);
    void stopRealPlay(long lDeviceID, int nChannel);
    void playDevice(long lDeviceID, int nStream);
    void stopDevice(long lDeviceID);
    void rebootDevice(long lDeviceID);
    void synDeviceTime(long lDeviceID);
    void syncDeviceTimeByGroup(long lGroupID);
    void removeGroup(long lGroupID);
    void talk(long lDeviceID);
    void config(long lDeviceID);
    void GetRecordDevice(long lDeviceID, int nChannel);
    void GetRecordLocal(long lDeviceID, int nChannel);
    void channelClicked(long lDeviceID, int nChannel);
    void changedCheck(const QModelIndex& index);
    void clearSourcetable();
    void doubleClickedChannel(long lDeviceID, int nChannel);
    void addDeviceToRecordPlan(long lDeviceID, int nChannel, const QString& strName);

public slots:
    void onCommand(QAction* action);
    void onDeviceOperation(int nType, long id, int channel, Triggered_Source emSource);
    void onDoubleClicked(const QModelIndex& index);
    void onLeftClicked(const QModelIndex& index);
    void onRightClicked(const QModelIndex& index);
    void onCheckChanged(const QModelIndex& index);
    void onRowsInsert(const QModelIndex& parent, int first, int last);

private:
    // What a menu command acts on, read from the item when it was clicked: a device
    // may drop (and lose its channel rows) while a modal menu is open.
    struct Target
    {
        bool valid = false;
        int kind = -1;
        long id = 0;
        int channel = 0;
    };
    void remember(const QModelIndex& index);
    bool targetStillThere(const Target& target) const;

    QPersistentModelIndex m_lastIndex;
    QPersistentModelIndex m_clicked;  // the last item taken as a left click
    Target m_target;
    FilterWidget* m_filter = nullptr;
    CDeviceTreeView* m_view = nullptr;
    int m_mode;
};

// The device tree panel: the tree and, in the modes that have them, the list of
// saved views, switched by the "Devices" and "View" buttons.
class CDeviceTreeWidget : public QFrame
{
    Q_OBJECT
public:
    CDeviceTreeWidget(QWidget* parent, int mode);

    CDeviceTree* tree() const { return m_tree; }
    CMyListView* viewList() const { return m_viewList; }
    QToolButton* devicesButton() const { return m_devicesButton; }
    QToolButton* viewButton() const { return m_viewButton; }
    QAction* removeViewAction() const { return m_removeAction; }

    void selectDevice(long deviceId);
    // The checked channels of the check-box tree, as (device id, channel) pairs.
    static QList<QPair<long, int>> checkedChannels();

signals:
    void realPlay(long lDeviceID, int nChannel, int nStream, int nSource);
    void stopRealPlay(long lDeviceID, int nChannel);
    void playDevice(long lDeviceID, int nStream);
    void stopDevice(long lDeviceID);
    void rebootDevice(long lDeviceID);
    void synDeviceTime(long lDeviceID);
    void syncDeviceTimeByGroup(long lGroupID);
    void talk(long lDeviceID);
    void removeGroup(long lGroupID);
    void channelSelected(long lDeviceID, int nChannel);
    void noticeHasSelectedChannels(bool has);
    void changedChannelCheck(long lDeviceID, int nChannel);
    void channelClicked(long lDeviceID, int nChannel);
    void doubleClickedChannel(long lDeviceID, int nChannel);
    void clearSourcetable();
    void doubleClickedView(int viewId);
    void addDeviceToRecordPlan(long lDeviceID, int nChannel, const QString& strName);

public slots:
    void onGetSelectedChannels();
    void onChangedCheck(const QModelIndex& index);
    void onChangeDeviceTreeStatue(int state);
    void onViewRowDoubleClicked(const QModelIndex& index);
    void onViewRowClicked(const QModelIndex& index);
    void onViewRightClicked(const QModelIndex& index);
    void onViewCommand(int command);
    void onSelectDeviceChannel(long lDeviceID, int nChannel);

private:
    static QList<QPair<long, int>> walkChecked(bool groupCheckCoversDevices);

    CDeviceTree* m_tree = nullptr;
    int m_mode;
    CMyListView* m_viewList = nullptr;
    QAction* m_removeAction = nullptr;
    QSignalMapper* m_mapper = nullptr;
    QPersistentModelIndex m_viewIndex;
    QToolButton* m_devicesButton = nullptr;
    QToolButton* m_viewButton = nullptr;
};
