/*
 * Declares the map view, which owns the scenes and shows one of them, and the drag payload it
 * accepts. The surrounding widget hands it the Maps element with loadMaps() and, once a file has
 * loaded, the path with setMapFilePath(). What the user does comes back as signals, some emitted
 * by the view itself and others forwarded from its scenes. The XML elements are borrowed, so the
 * view must let go of them before their document is destroyed.
 */
#pragma once

#include <QGraphicsView>
#include <QMap>
#include <QMimeData>
#include <QStringList>

#include <tinyxml2.h>

#include "ceditmapsources.h"

class CMapScene;
class CThumbnail;
class QAction;
class QToolButton;

// The payload that carries a channel id ("<device>_<channel>") onto a map, under "id".
class MyMimeData : public QMimeData
{
    Q_OBJECT
public:
    MyMimeData();
    bool hasFormat(const QString& format) const override;
    QStringList formats() const override;

private:
    // Names announced by formats() and hasFormat() even before data is set for them.
    QStringList m_formats;
};

// Shows one map at a time, keeping a scene for every map of the map file so markers
// keep their state while another map shows. Zooms, pans, places dropped channels in
// edit mode, blinks markers in alarm and offers adding a map on a top-level map.
class CEMapView : public QGraphicsView
{
    Q_OBJECT
public:
    CEMapView(bool edit, QWidget* parent = nullptr);
    ~CEMapView() override;

    void loadMaps(tinyxml2::XMLElement* maps);
    // The defaults suit an element that is not in the document yet; pass bNew false for one that
    // the caller has inserted or is about to insert.
    int setMapScene(tinyxml2::XMLElement* nodeInfo, bool bNew = true, bool bset = true);
    bool switchMapScene(CMapScene* scene, QPointF center);
    bool switchMapScene(const QString& ID, QPointF center);
    void switchToMap(const QString& id);
    void centreOn(int x, int y);
    void centreOn(double x, double y);
    void removeMapScene(const QString& id);
    void removeItemEverywhere(const QString& id);
    void updateItemEverywhere(const QString& id, const QString& text);
    void clearMapScenes(bool deleteFiles);
    bool placeItem(tinyxml2::XMLElement* element, QPoint pos);
    // Returns 0, or -1 for a start whose marker is on no map or whose map may not come forward
    // now.
    int on_emapAlarm(const QString& sId, int nType, int Status);
    void AllAlarmMiss(const QString& lDevId);
    // The file that leaving edit mode saves the Maps element's document to.
    void setMapFilePath(const QString& path);

    CMapScene* currentScene() const { return m_currentScene; }
    QString currentMapId() const;
    QPoint center() const { return m_center; }
    int zoomValue() const { return int(m_zoom); }
    bool isEdit() const { return m_edit; }
    CMapScene* scene(const QString& id) const { return m_scenes.value(id, nullptr); }
    QStringList sceneIds() const { return m_scenes.keys(); }
    QToolButton* editButton() const { return m_editButton; }
    CThumbnail* thumbnail() const { return m_thumbnail; }
    const ContralPanel& panel() const { return m_panel; }
    QWidget* panelWidget() const { return m_panelWidget; }
    QAction* addMapAction() const { return m_addMapAction; }

signals:
    void mapChanged();
    void zoomChanged(int zoom);
    void itemClicked(const QString& index);
    void itemRClicked(const QString& index);
    void itemDoubleClicked(const QString& index);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);
    void itemRemove(const QString& id);
    void addMap(const QString& parentId, const QString& path, const QString& name, const QPoint& pos);
    void addItem(const QString& mapId, const QString& id, const QPoint& pos);

public slots:
    void translateto(QPoint p);
    void on_moveCenterUp();
    void on_moveCenterRight();
    void on_moveCenterDown();
    void on_moveCenterLeft();
    void on_zoomLarger();
    void on_zoomSmaller();
    void on_zoomChanged(int val);
    void onEdit(bool checked);
    void onAddMap();
    void onMapAdded(const QString& path, const QString& name);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    double zoomRatio() const;
    void moveFrame();
    void centreOnCenter();
    void showNoMap();
    void onSceneItemRemoved(CMapScene* from, const QString& id);
    void discardScene(CMapScene* scene);

    ContralPanel m_panel;
    QWidget* m_panelWidget = nullptr;
    // Slider position from 1 to 100, not a factor: the scale is 1.125 to the power of m_zoom - 50.
    double m_zoom = 50;
    // Owns the scenes, keyed by map id; m_currentScene is one of them or null.
    QMap<QString, CMapScene*> m_scenes;
    CMapScene* m_currentScene = nullptr;
    QPixmap* m_picture = nullptr;
    // Scene point meant for the middle of the view; it is not clamped to the picture.
    QPoint m_center;
    QPoint m_pressPos;
    QPoint m_menuPos;
    // Scene position of the right click that opened the menu, passed on as the place of the added
    // map.
    QPoint m_menuScenePos;
    bool m_edit = false;
    QToolButton* m_editButton = nullptr;
    QAction* m_addMapAction = nullptr;
    // Borrowed from the document; null until loadMaps() is given an element.
    tinyxml2::XMLElement* m_mapsElement = nullptr;
    CThumbnail* m_thumbnail = nullptr;
    QString m_mapFile;
};
