/*
 * Shows one map as a graphics scene: the picture lies at the bottom, and the child elements of the
 * map's XML element become markers on it. loadPicture or done sets the picture, loadItems builds
 * the markers and must run before addMarker can succeed. Markers report clicks, moves and removal
 * requests by signals that connectToScene wires to the scene. Scene and markers hold plain
 * pointers into the tinyxml2 tree, which owns the elements, so whoever deletes an element must
 * also clear the pointers to it.
 */
#include "cmapscene.h"

#include <QDebug>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPointer>

#include "cemapview.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmapfile.h"
#include "recordtext.h"
#include "tracelog.h"

// ---- CMapLabelItem ----

CMapLabelItem::CMapLabelItem(tinyxml2::XMLElement* element, bool edit, QGraphicsItem* parent)
    : QGraphicsWidget(parent)
    , m_element(element)
    , m_label(QStringLiteral("new item"))
    , m_edit(edit)
{
    // boundingRect, textRect and closeRect measure the label with these metrics, so they must
    // exist before any geometry is asked for.
    m_metrics = std::make_unique<QFontMetrics>(font());
    setAcceptHoverEvents(true);
    // The item's origin stays on its picture point at any zoom, so the offsets in iconPos,
    // textRect and closeRect are screen pixels.
    setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    // The painted marker is cached, so a change of colour, label or state shows only after
    // update().
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    if (m_element && m_element->Attribute("id"))
        m_id = QString::fromLatin1(m_element->Attribute("id"));
    // Called from a constructor, this runs the base version even for a CMapImageItem. A Map
    // element matches no branch there and keeps "new item" until the derived constructor sets its
    // label.
    updateLabel();
}

CMapLabelItem::~CMapLabelItem() = default;

// Derives kind and label from the element's tag. Other tags keep the values they had; without an
// element nothing changes.
void CMapLabelItem::updateLabel()
{
    if (!m_element)
        return;
    const char* name = m_element->Name();
    if (qstrcmp(name, "AlarmDev") == 0) {
        m_kind = 0;
    } else if (qstrcmp(name, "Camera") == 0) {
        m_kind = 1;
        int device = 0, channel = 0;
        // The id packs device and channel. The channel counts from 0 but is shown from 1: channel
        // 4 of a device named "Hall" reads "Hall:Channel5".
        mapfile::SplitChannelId(QString::fromLatin1(m_element->Attribute("id")), &device, &channel);
        // The bounding rectangle depends on the label's width, so the scene must be told before
        // m_label changes.
        prepareGeometryChange();
        m_label = QStringLiteral("%1:%2%3").arg(mapfile::DeviceName(device), tr("Channel")).arg(channel + 1);
    } else if (qstrcmp(name, "Device") == 0) {
        m_kind = 1;
    }
    update();
}

QPointF CMapLabelItem::iconPos() const
{
    return QPointF(-8, -18);
}

QRect CMapLabelItem::textRect() const
{
    const int w = m_metrics->horizontalAdvance(m_label);
    // QRect takes both corners as inside. A label 50 pixels wide spans x 12 to 61, which is
    // exactly 50 columns.
    return QRect(QPoint(12, -20), QPoint(w + 11, 0));
}

// Outside edit mode the rectangle is null and contains no point, so mousePressEvent needs no edit
// check of its own. For a 50 pixel label it spans x 60 to 75 and y -20 to -5.
QRect CMapLabelItem::closeRect() const
{
    if (!m_edit)
        return QRect();
    const int w = m_metrics->horizontalAdvance(m_label);
    return QRect(QPoint(w + 10, -20), QPoint(w + 25, -5));
}

void CMapLabelItem::drawIcon(QPainter* painter)
{
    painter->drawPixmap(iconPos(), QPixmap(m_kind != 0 ? QStringLiteral(":/images/map_camera.png")
                                                       : QStringLiteral(":/images/map_Alarm.png")));
}

QRectF CMapLabelItem::boundingRect() const
{
    // Room for the close button is included in both modes: a 50 pixel label gives x -10 to 80,
    // while the button ends at 75.
    return QRectF(-10, -21, m_metrics->horizontalAdvance(m_label) + 40, 26);
}

// The scene tests hits and hovering against this ellipse, not the rectangle, so the outer corners
// of the plate do not react.
QPainterPath CMapLabelItem::shape() const
{
    QPainterPath path;
    path.addEllipse(boundingRect());
    return path;
}

void CMapLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QRectF b = boundingRect();
    const QRectF back(b.left() + 1, b.top() + 1, b.width() - 5, b.height() - 5);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    // Only the plate is translucent; the opacity goes back to 1 before icon and text are drawn.
    painter->setOpacity(0.6);
    // The shift comes before any drawing, so plate, icon, text and button move together. Pressed
    // wins over hovered.
    if (m_pressed)
        painter->translate(2, 2);
    else if (m_hovered)
        painter->translate(-2, -2);
    painter->drawRoundedRect(back, 3, 3);
    painter->setOpacity(1);
    drawIcon(painter);
    // m_textColor holds a Qt::GlobalColor as an int; timerEvent switches it while the marker
    // blinks.
    painter->setPen(QColor(Qt::GlobalColor(m_textColor)));
    painter->drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_edit && m_hovered)
        painter->drawPixmap(closeRect().topLeft(), QPixmap(getSkinPath() + QStringLiteral("/buttons/tab_close.png")));
}

void CMapLabelItem::setEdit(bool edit)
{
    prepareGeometryChange();
    m_edit = edit;
    update();
}

// Call it once, after addItem: before that scene() is null and nothing gets connected, and a
// second call would deliver each signal twice.
void CMapLabelItem::connectToScene()
{
    auto* s = qobject_cast<CMapScene*>(scene());
    if (!s)
        return;
    connect(this, qOverload<>(&CMapLabelItem::Clicked), s, qOverload<>(&CMapScene::itemClicked));
    connect(this, qOverload<const QString&>(&CMapLabelItem::Clicked), s,
            qOverload<const QString&>(&CMapScene::itemClicked));
    connect(this, qOverload<void*>(&CMapLabelItem::Clicked), s, qOverload<void*>(&CMapScene::itemClicked));
    connect(this, qOverload<>(&CMapLabelItem::DoubleClicked), s, qOverload<>(&CMapScene::itemDoubleClicked));
    connect(this, qOverload<const QString&>(&CMapLabelItem::DoubleClicked), s,
            qOverload<const QString&>(&CMapScene::itemDoubleClicked));
    connect(this, qOverload<void*>(&CMapLabelItem::DoubleClicked), s,
            qOverload<void*>(&CMapScene::itemDoubleClicked));
    connect(this, qOverload<>(&CMapLabelItem::RClicked), s, qOverload<>(&CMapScene::itemRClicked));
    connect(this, qOverload<const QString&>(&CMapLabelItem::RClicked), s,
            qOverload<const QString&>(&CMapScene::itemRClicked));
    connect(this, qOverload<void*>(&CMapLabelItem::RClicked), s, qOverload<void*>(&CMapScene::itemRClicked));
    // A marker asks for its removal by id, so the scene also deals with the picture of a placed
    // map.
    connect(this, &CMapLabelItem::itemRmoved, s, qOverload<const QString&>(&CMapScene::removeItem));
    connect(this, &CMapLabelItem::itemMoved, s, &CMapScene::itemChanged);
}

// tinyxml2 deletes the whole subtree with the element. An element never linked into the tree has
// no parent and is deleted through its document.
void CMapLabelItem::removeElement()
{
    if (!m_element)
        return;
    if (tinyxml2::XMLNode* parent = m_element->Parent())
        parent->DeleteChild(m_element);
    else
        m_element->GetDocument()->DeleteNode(m_element);
    // Later label updates and mouse releases test this pointer and must not reach the deleted
    // element.
    m_element = nullptr;
}

bool CMapLabelItem::start(int)
{
    // A marker that already blinks keeps its timer. The false lets a caller count just the markers
    // that newly began.
    if (m_timerId != 0)
        return false;
    m_timerId = startTimer(400);
    return true;
}

bool CMapLabelItem::stop(int)
{
    const bool was = m_timerId != 0;
    if (was) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    // The text returns to white even if no timer was running.
    m_textColor = Qt::white;
    update();
    return was;
}

void CMapLabelItem::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QGraphicsWidget::timerEvent(event);
        return;
    }
    // Starting from white, the first tick gives green, then red and green take turns every 400 ms.
    m_textColor = m_textColor == Qt::green ? Qt::red : Qt::green;
    update();
}

void CMapLabelItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Tested first, so a press on the close button neither starts a drag nor emits Clicked.
        if (closeRect().contains(event->pos().toPoint())) {
            // Removed once the scene has finished delivering this press: the scene
            // still holds the marker as the press's target until then.
            QMetaObject::invokeMethod(this, [this] { emit itemRmoved(m_id); }, Qt::QueuedConnection);
            event->accept();
            return;
        }
        m_dragging = m_edit;
        m_pressed = true;
        // Marker and mouse positions at the press are the fixed base from which mouseMoveEvent
        // works out the drag.
        m_pressItemPos = pos();
        m_pressScenePos = event->scenePos();
        // A click may end in a map switch that deletes this marker's scene.
        QPointer<CMapLabelItem> self(this);
        emit Clicked();
        if (self)
            emit Clicked(m_id);
        if (self)
            emit Clicked(static_cast<void*>(this));
        if (self)
            update();
    } else if (event->button() == Qt::RightButton) {
        QPointer<CMapLabelItem> self(this);
        emit RClicked();
        if (self)
            emit RClicked(m_id);
        if (self)
            emit RClicked(static_cast<void*>(this));
    }
    // Accepting the press makes this marker the mouse grabber, so the following moves and the
    // release come here.
    event->accept();
}

void CMapLabelItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // The offset is taken from the press, so rounding cannot add up over many moves. Pressed at
    // (100,100) with the marker at (90,95), a move to (130,110) puts it at (120,105).
    if (m_edit && m_dragging)
        setPos(m_pressItemPos + (event->scenePos() - m_pressScenePos));
}

void CMapLabelItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    m_dragging = false;
    m_pressed = false;
    // m_element is null once the marker was removed or its element forgotten; then there is
    // nowhere to store the position, which is rounded to whole pixels.
    if (m_edit && event->button() == Qt::LeftButton && m_element) {
        m_element->SetAttribute("pos", mapfile::PosText(pos().toPoint()).constData());
        emit itemMoved();
    }
    update();
}

// Qt sends this in place of the second press, so a double click emits Clicked once and its second
// half starts no drag. Any of the signals may delete the marker, hence the checks in between.
void CMapLabelItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QPointer<CMapLabelItem> self(this);
    emit DoubleClicked();
    if (self)
        emit DoubleClicked(m_id);
    if (self)
        emit DoubleClicked(static_cast<void*>(this));
    if (self)
        update();
}

void CMapLabelItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = true;
    update();
    QGraphicsWidget::hoverEnterEvent(event);
}

void CMapLabelItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    m_hovered = false;
    update();
    QGraphicsWidget::hoverLeaveEvent(event);
}

// ---- CMapImageItem ----

CMapImageItem::CMapImageItem(tinyxml2::XMLElement* mapElement, bool edit, QGraphicsItem* parent)
    : CMapLabelItem(mapElement, edit, parent)
{
    // The label set here changes the width, so the geometry change is announced first.
    prepareGeometryChange();
    m_label = QStringLiteral("%1:%2").arg(QObject::tr("Map"),
                                          mapfile::FromLocal(mapElement ? mapElement->Attribute("name") : nullptr));
}

void CMapImageItem::drawIcon(QPainter* painter)
{
    painter->drawPixmap(iconPos(), QPixmap(QStringLiteral(":/images/map.png")));
}

// ---- CMapScene ----

CMapScene::CMapScene(CEMapView* view, bool edit, bool isSubMap)
    : QGraphicsScene(view)
    , m_isSubMap(isSubMap)
    , m_view(view)
    , m_edit(edit)
{
}

// Runs before QGraphicsScene's destructor deletes the markers. The casts hold because loadItems
// and addMarker insert nothing but CMapLabelItem objects.
CMapScene::~CMapScene()
{
    // The markers go with the scene; their elements stay in the tree.
    for (QGraphicsWidget* w : std::as_const(m_items))
        static_cast<CMapLabelItem*>(w)->forgetElement();
}

// Replaces the picture item. The picture's top left pixel is scene point (0,0), so marker
// positions are picture pixels.
void CMapScene::setBackground(const QPixmap& picture, qreal z)
{
    if (m_pictureItem) {
        QGraphicsScene::removeItem(m_pictureItem);
        delete m_pictureItem;
    }
    m_picture = picture;
    // Leaves 500 units of margin on each side: an 800 by 600 picture gives a scene from
    // (-500,-500) to (1300,1100).
    setSceneRect(-500, -500, m_picture.width() + 1000, m_picture.height() + 1000);
    m_pictureItem = addPixmap(m_picture);
    m_pictureItem->setPos(0, 0);
    m_pictureItem->setZValue(z);
}

// A failed load falls back on the picture already held; null comes back only when there is none.
// The pointer refers to the scene's own member, whose content the next load replaces.
QPixmap* CMapScene::loadPicture(const QString& path)
{
    QPixmap loaded(path);
    if (loaded.isNull()) {
        if (m_picture.isNull()) {
            qCDebug(lcTorvikTrace).noquote() << tr("Load picture from %1 false!").arg(path);
            return nullptr;
        }
        loaded = m_picture;
    }
    // Markers have the default z value 0, so -1 keeps the picture beneath them.
    setBackground(loaded, -1);
    return &m_picture;
}

// Unlike loadPicture, a failed load leaves the scene untouched.
void CMapScene::done(const QString& path)
{
    const QPixmap loaded(path);
    if (loaded.isNull()) {
        qCDebug(lcTorvikTrace).noquote() << tr("Load picture from %1 false!").arg(path);
        return;
    }
    setBackground(loaded, -1);
}

// Builds the markers from the tree. An element without an id, or with one already present, gets no
// marker but stays in the tree, so the first of two equal ids wins.
void CMapScene::loadItems(tinyxml2::XMLElement* mapElement)
{
    if (!mapElement)
        return;
    for (tinyxml2::XMLElement* c = mapElement->FirstChildElement(); c; c = c->NextSiblingElement()) {
        const char* id = c->Attribute("id");
        if (!id || m_items.contains(QString::fromLatin1(id)))
            continue;
        CMapLabelItem* item = nullptr;
        if (qstrcmp(c->Name(), "Map") == 0) {
            item = new CMapImageItem(c, m_edit);
            // A map placed on this one is also handed to the view as a map in its own right.
            if (m_view)
                m_view->setMapScene(c, false, false);
        } else {
            item = new CMapLabelItem(c, m_edit);
        }
        item->setPos(mapfile::ReadPos(c->Attribute("pos")));
        // addItem must come before connectToScene, which finds its receiver through scene().
        addItem(item);
        item->connectToScene();
        m_items.insert(QString::fromLatin1(id), item);
        item->setId(QString::fromLatin1(id));
    }
    // From here on addMarker accepts new elements.
    m_element = mapElement;
}

// A null element adds nothing and just announces the current markers. On false the element is left
// unchanged and unlinked, and the caller still has to deal with it.
bool CMapScene::addMarker(tinyxml2::XMLElement* element, int x, int y)
{
    if (!element) {
        emit updateItems(m_items);
        return true;
    }
    const char* id = element->Attribute("id");
    if (!id || m_items.contains(QString::fromLatin1(id)) || !m_element)
        return false;
    element->SetAttribute("pos", mapfile::PosText(QPoint(x, y)).constData());
    auto* item = new CMapLabelItem(element, m_edit);
    item->setPos(x, y);
    addItem(item);
    item->connectToScene();
    // tinyxml2 links nodes of the same document only, so the element must have been created by the
    // document that holds m_element.
    m_element->InsertEndChild(element);
    m_items.insert(QString::fromLatin1(id), item);
    item->setId(QString::fromLatin1(id));
    emit updateItems(m_items);
    return true;
}

void CMapScene::setEdit(bool edit)
{
    for (QGraphicsWidget* w : std::as_const(m_items))
        static_cast<CMapLabelItem*>(w)->setEdit(edit);
    // Kept for markers created later as well.
    m_edit = edit;
}

// Reads the tree, not the markers, and lists direct children only; maps nested deeper are not
// included.
QStringList CMapScene::childMapIds() const
{
    QStringList ids;
    if (!m_element)
        return ids;
    for (const tinyxml2::XMLElement* c = m_element->FirstChildElement("Map"); c; c = c->NextSiblingElement("Map"))
        if (c->Attribute("id"))
            ids << QString::fromLatin1(c->Attribute("id"));
    return ids;
}

void CMapScene::removeMapElement()
{
    tinyxml2::XMLElement* e = m_element;
    if (!e)
        return;
    // The picture's name is stored in the element, so it must be read before the element is
    // deleted. The local pointer e is needed because forgetElement clears m_element.
    mapfile::DeletePicture(mapfile::FromLocal(e->Attribute("image")), mapfile::MapsFolder(mapfile::UserFolder()));
    // The markers' elements go with this one.
    forgetElement();
    if (tinyxml2::XMLNode* parent = e->Parent())
        parent->DeleteChild(e);
    else
        e->GetDocument()->DeleteNode(e);
}

// The markers stay visible but no longer write to the tree, and addMarker refuses until loadItems
// sets an element again.
void CMapScene::forgetElement()
{
    for (QGraphicsWidget* w : std::as_const(m_items))
        static_cast<CMapLabelItem*>(w)->forgetElement();
    m_element = nullptr;
}

CMapLabelItem* CMapScene::findItem(const QString& id) const
{
    return static_cast<CMapLabelItem*>(m_items.value(id, nullptr));
}

// Counts running blink timers; it does not consult m_alarmCount.
int CMapScene::blinkingCount() const
{
    int n = 0;
    for (QGraphicsWidget* w : std::as_const(m_items))
        n += static_cast<CMapLabelItem*>(w)->blinking() ? 1 : 0;
    return n;
}

void CMapScene::removeItem(const QString& index)
{
    CMapLabelItem* item = findItem(index);
    if (!item)
        return;
    // The picture file must go first: its name is in the element that the other overload deletes.
    if (m_element) {
        for (tinyxml2::XMLElement* c = m_element->FirstChildElement(); c; c = c->NextSiblingElement()) {
            if (QByteArray(c->Name()).startsWith("Map") && c->Attribute("id") && index == QLatin1String(c->Attribute("id")))
                mapfile::DeletePicture(mapfile::FromLocal(c->Attribute("image")),
                                       mapfile::MapsFolder(mapfile::UserFolder()));
        }
    }
    removeItem(static_cast<QGraphicsItem*>(item));
    // index may refer to the marker's own m_id. It is still valid here because the marker is
    // deleted later, from the event loop.
    emit itemRemove(index);
}

// Hides the base class function of the same name, which is therefore called by its full name.
// Items that are not registered here under their own id are ignored.
void CMapScene::removeItem(QGraphicsItem* graphicsItem)
{
    auto* item = dynamic_cast<CMapLabelItem*>(graphicsItem);
    if (!item || !m_items.contains(item->id()) || m_items.value(item->id()) != item)
        return;
    // A blinking marker that goes away no longer holds its map's alarm.
    if (item->stop() && m_alarmCount > 0)
        --m_alarmCount;
    item->removeElement();
    // Taken out before the signals, so listeners get the remaining markers only.
    m_items.remove(item->id());
    // The base class gives up ownership of an item it removes, so deleting it is this method's
    // task.
    QGraphicsScene::removeItem(item);
    // Its own press handling may still be running (the close button).
    item->deleteLater();
    emit itemChanged();
    emit updateItems(m_items);
}

void CMapScene::updateItem(const QString& index, const QString&)
{
    if (CMapLabelItem* item = findItem(index))
        item->updateLabel();
}

// Takes the elements out of the tree too, but by this overload, so no picture files are deleted
// and no itemRemove is sent. The loop ends because the map's keys equal the markers' ids and each
// call erases one entry.
void CMapScene::removeAll()
{
    while (!m_items.isEmpty())
        removeItem(static_cast<QGraphicsItem*>(m_items.first()));
}

void CMapScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

void CMapScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    // The base class would offer the move to the items under the cursor and refuse it if none
    // takes drops.
    event->accept();
}
