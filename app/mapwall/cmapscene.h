#pragma once

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QMap>
#include <QPixmap>

#include <memory>

#include <tinyxml2.h>

class CEMapView;

// A marker on a map: a channel (camera) or, as CMapImageItem, a map placed on a map.
// It works on its element of the map file's tree: moving rewrites "pos", removing
// takes the element out. Keeps its size on screen at every zoom.
class CMapLabelItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    CMapLabelItem(tinyxml2::XMLElement* element, bool edit, QGraphicsItem* parent = nullptr);
    ~CMapLabelItem() override;

    virtual tinyxml2::XMLElement* element() const { return m_element; }
    virtual void updateLabel();
    virtual QPointF iconPos() const;
    virtual QRect textRect() const;
    virtual QRect closeRect() const;
    virtual void drawIcon(QPainter* painter);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    void setEdit(bool edit);
    bool edit() const { return m_edit; }
    void connectToScene();
    // Takes the element out of the map file's tree (which deletes it).
    void removeElement();
    // The element was deleted with an enclosing one; the marker no longer touches it.
    void forgetElement() { m_element = nullptr; }

    QString id() const { return m_id; }
    void setId(const QString& id) { m_id = id; }
    QString label() const { return m_label; }
    int kind() const { return m_kind; }
    int textColor() const { return m_textColor; }
    bool blinking() const { return m_timerId != 0; }

signals:
    void Clicked();
    void RClicked();
    void DoubleClicked();
    void Clicked(const QString& index);
    void RClicked(const QString& index);
    void DoubleClicked(const QString& index);
    void Clicked(void* item);
    void RClicked(void* item);
    void DoubleClicked(void* item);
    void itemRmoved(const QString& index);
    void itemMoved();

public slots:
    // True when the marker was not blinking and now blinks.
    bool start(int loopCount = 0);
    // True when the marker was blinking and now has stopped.
    bool stop(int loopCount = 1);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    QString m_id;
    int m_kind = 1;
    tinyxml2::XMLElement* m_element = nullptr;
    std::unique_ptr<QFontMetrics> m_metrics;
    QString m_label;
    bool m_dragging = false;
    bool m_edit = false;
    bool m_pressed = false;
    bool m_hovered = false;
    QPointF m_pressItemPos;
    QPointF m_pressScenePos;
    int m_textColor = Qt::white;
    int m_timerId = 0;
};

// The marker of a map placed on a map; its element is that map's own Map element.
class CMapImageItem : public CMapLabelItem
{
    Q_OBJECT
public:
    CMapImageItem(tinyxml2::XMLElement* mapElement, bool edit, QGraphicsItem* parent = nullptr);
    void drawIcon(QPainter* painter) override;
};

// One map: its picture and a marker per child element of its Map element.
class CMapScene : public QGraphicsScene
{
    Q_OBJECT
public:
    CMapScene(CEMapView* view, bool edit, bool isSubMap);
    ~CMapScene() override;

    QPixmap* loadPicture(const QString& path);
    void loadItems(tinyxml2::XMLElement* mapElement);
    bool addMarker(tinyxml2::XMLElement* element, int x, int y);
    void setEdit(bool edit);
    bool edit() const { return m_edit; }
    QStringList childMapIds() const;
    // Deletes the map's picture (inside the maps folder only) and takes its element
    // out of the map file's tree.
    void removeMapElement();
    // The element went with an enclosing one: nothing of it is touched again.
    void forgetElement();
    tinyxml2::XMLElement* element() const { return m_element; }
    QMap<QString, QGraphicsWidget*> itemMap() const { return m_items; }
    QPixmap* picture() { return &m_picture; }
    CMapLabelItem* findItem(const QString& id) const;
    int blinkingCount() const;

    QString m_mapId;
    bool m_isSubMap = false;
    int m_alarmCount = 0;

signals:
    void itemClicked();
    void itemRClicked();
    void itemDoubleClicked();
    void itemClicked(const QString& index);
    void itemRClicked(const QString& index);
    void itemDoubleClicked(const QString& index);
    void itemClicked(void* item);
    void itemRClicked(void* item);
    void itemDoubleClicked(void* item);
    void itemChanged();
    void updateItems(QMap<QString, QGraphicsWidget*>& items);
    void itemRemove(const QString& index);

public slots:
    void done(const QString& path);
    void removeItem(const QString& index);
    void updateItem(const QString& index, const QString& szData);
    void removeItem(QGraphicsItem* item);
    void removeAll();

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    void setBackground(const QPixmap& picture, qreal z);

    QPixmap m_picture;
    QGraphicsPixmapItem* m_pictureItem = nullptr;
    tinyxml2::XMLElement* m_element = nullptr;
    QMap<QString, QGraphicsWidget*> m_items;
    CEMapView* m_view = nullptr;
    bool m_edit = false;
};
