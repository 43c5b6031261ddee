#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QWidget>

#include <memory>

#include <tinyxml2.h>

#include "kalvologinfo.h"
#include "kalvometatypes.h"
#include "modelroles.h"

class CDeviceTreeView;
class CEMapView;
class MyMimeData;
class QAction;
class QStandardItem;
class QStandardItemModel;
class QTabWidget;

// The electronic map page: the user's maps with their markers and the whole device
// tree on the left, the map view on the right. Owns the user's map.xml and the maps
// folder's pictures; places cameras by drag and drop; blinks markers on alarms.
class CEMapWidget : public QWidget
{
    Q_OBJECT
public:
    // Item data roles of the map list, counted as the shared trees count them.
    static constexpr int EntryIdRole = modelrole::kBase + 2;
    static constexpr int EntryKindRole = modelrole::kBase + 4;
    static constexpr int EntryXRole = modelrole::kBase + 41;
    static constexpr int EntryYRole = modelrole::kBase + 42;

    explicit CEMapWidget(QWidget* parent = nullptr);
    ~CEMapWidget() override;

    CEMapView* view() const { return m_view; }
    CDeviceTreeView* mapList() const { return m_mapList; }
    CDeviceTreeView* channelList() const { return m_channelList; }
    QTabWidget* tabs() const { return m_tabs; }
    QStandardItemModel* mapModel() const;
    QAction* removeAction() const { return m_removeAction; }
    QAction* addMapAction() const { return m_addMapAction; }
    tinyxml2::XMLDocument* document() const { return m_doc.get(); }
    // Whether the map file failed to load; nothing is then written over it.
    bool mapFileUnreadable() const { return m_unreadable; }
    QPersistentModelIndex currentMapEntry() const { return m_currentMapEntry; }
    // The payload a drag of that channel list entry carries; null when the entry
    // starts no drag. The caller owns it.
    MyMimeData* channelDragData(const QModelIndex& entry) const;

public slots:
    void onViewItemLClicked(const QModelIndex& index);
    void onChannelItemLClicked(const QModelIndex& index);
    void onViewItemRClicked(const QModelIndex& index);
    void onViewItemDoubleClicked(const QString& id);
    void onItemRemove(const QString& id);
    void onRemove();
    void onAddMap();
    void onMapAdded(const QString& path, const QString& name);
    void onMapAdded(const QString& parentId, const QString& path, const QString& name, const QPoint& pos);
    void onItemAdded(const QString& mapId, const QString& cameraId, const QPoint& pos);
    void onTriggerTreeBackContex();
    void onChannelDraged();
    void onMapChanged();
    void onEmapAlarm(Kalvo_LogInfo record);
    void onUpdateDeviceInfo(Kalvo_DeviceInfo device);
    void onDeviceRemoved(Kalvo_DeviceInfo device);

private:
    void loadMapFile(const QString& path);
    void rebuildMapList();
    void appendMapChildren(tinyxml2::XMLElement* map, QStandardItem* entry);
    bool selectCurrentMapEntry();
    void removeEntriesById(QStandardItem* entry, const QString& id);
    QStandardItem* makeEntry(const tinyxml2::XMLElement* e) const;
    QStandardItem* makeMapEntry(const QString& name, const QString& id) const;
    QStandardItem* makeCameraEntry(const QString& id, const QPoint& pos) const;
    bool save();
    void sayUnreadable() const;

    QTabWidget* m_tabs = nullptr;
    CDeviceTreeView* m_mapList = nullptr;
    CDeviceTreeView* m_channelList = nullptr;
    CEMapView* m_view = nullptr;
    QAction* m_removeAction = nullptr;
    QAction* m_addMapAction = nullptr;
    QPersistentModelIndex m_currentMapEntry;
    QPersistentModelIndex m_lastClickedEntry;
    QPersistentModelIndex m_lastClickedChannel;
    bool m_dragging = false;
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    tinyxml2::XMLElement* m_maps = nullptr;
    QString m_loadedPath;
    bool m_unreadable = false;
    QString m_backupPath;
    QString m_noteMapId;
    QPoint m_noteCenter;
};
