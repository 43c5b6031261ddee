/*
 * Keeps one scene per map id and shows one at a time, with a pan panel, a zoom slider and a
 * thumbnail laid over the view. Panning changes m_center and then moves the thumbnail's frame;
 * zooming goes through the slider, whose valueChanged does the scaling. Scenes work on an XML
 * document owned elsewhere, so loadMaps(nullptr) has to run before that document goes. Edits are
 * reported by signals such as mapChanged, itemRemove and addItem, and the receiver saves and
 * updates its own list on them.
 */
#include "cemapview.h"

#include <QAction>
#include <QDebug>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTime>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

#include "cmapfile.h"
#include "cmapscene.h"
#include "cthumbnail.h"
#include "fancymessagebox.h"
#include "tracelog.h"

// ---- MyMimeData ----

MyMimeData::MyMimeData()
    : m_formats{QStringLiteral("mydata"), QStringLiteral("id")}
{
}

bool MyMimeData::hasFormat(const QString& format) const
{
    return m_formats.contains(format) || QMimeData::hasFormat(format);
}

QStringList MyMimeData::formats() const
{
    QStringList all = m_formats;
    for (const QString& f : QMimeData::formats())
        if (!all.contains(f))
            all << f;
    return all;
}

// ---- CEMapView ----

namespace {

constexpr int kPanStep = 50;
// One zoom step scales by 1.125, so six steps roughly double the size.
constexpr double kZoomBase = 1.125;

}  // namespace

CEMapView::CEMapView(bool edit, QWidget* parent)
    : QGraphicsView(parent)
    , m_edit(edit)
{
    m_editButton = new QToolButton(this);
    m_editButton->setText(tr("Enter the edit mode"));
    m_editButton->setFixedSize(150, 25);
    m_editButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_editButton->setCheckable(true);
    m_editButton->setChecked(false);
    m_editButton->setObjectName(QStringLiteral("CommonToolButton"));
    connect(m_editButton, &QToolButton::clicked, this, &CEMapView::onEdit);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(10, 0, 0, 30);
    box->addWidget(m_editButton);
    box->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    setMouseTracking(true);
    setDragMode(QGraphicsView::ScrollHandDrag);
    // Moved by hand, by the panel and by the thumbnail; scroll bars would only cover
    // the thumbnail's corner.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptDrops(true);
    setStyleSheet(QStringLiteral("QGraphicsView{border-top:1px solid rgb(176, 176, 176);}"));

    m_panelWidget = new QWidget(this);
    m_panel.setupUi(m_panelWidget);
    m_panelWidget->move(10, 10);

    m_thumbnail = new CThumbnail(this);

    // Range and start value are set before valueChanged is connected below, and 50 matches the
    // initial m_zoom, which stands for an unscaled picture.
    m_panel.slider->setRange(1, 100);
    m_panel.slider->setValue(50);

    m_addMapAction = new QAction(tr("Add Map"), this);
    connect(m_addMapAction, &QAction::triggered, this, &CEMapView::onAddMap);

    connect(m_panel.up, &QToolButton::clicked, this, &CEMapView::on_moveCenterUp);
    connect(m_panel.right, &QToolButton::clicked, this, &CEMapView::on_moveCenterRight);
    connect(m_panel.down, &QToolButton::clicked, this, &CEMapView::on_moveCenterDown);
    connect(m_panel.left, &QToolButton::clicked, this, &CEMapView::on_moveCenterLeft);
    connect(m_panel.larger, &QToolButton::clicked, this, &CEMapView::on_zoomLarger);
    connect(m_panel.smaller, &QToolButton::clicked, this, &CEMapView::on_zoomSmaller);
    connect(m_panel.slider, &QSlider::valueChanged, this, &CEMapView::on_zoomChanged);
    connect(m_thumbnail, &CThumbnail::translateto, this, &CEMapView::translateto);
}

CEMapView::~CEMapView()
{
    // The scene is detached and the map emptied before the scenes are deleted, so a lookup made
    // while they go finds nothing rather than a dead pointer.
    setScene(nullptr);
    m_currentScene = nullptr;
    const QList<CMapScene*> scenes = m_scenes.values();
    m_scenes.clear();
    qDeleteAll(scenes);
}

void CEMapView::setMapFilePath(const QString& path)
{
    m_mapFile = path;
}

QString CEMapView::currentMapId() const
{
    return m_currentScene ? m_currentScene->m_mapId : QString();
}

// How many viewport widths the scaled picture covers, as handed to the thumbnail. At zoom 50 the
// factor is 1, so a 1600 pixel picture in an 800 pixel viewport gives 2; at zoom 51 it gives 2.25.
// The result is 0 when there is nothing to measure.
double CEMapView::zoomRatio() const
{
    if (!m_picture || m_picture->isNull() || viewport()->width() <= 0)
        return 0;
    return std::pow(kZoomBase, m_zoom - 50) * m_picture->width() / viewport()->width();
}

void CEMapView::moveFrame()
{
    m_thumbnail->translate(m_center);
    m_thumbnail->update();
}

void CEMapView::centreOnCenter()
{
    centerOn(m_center);
    moveFrame();
}

// m_picture came from the scene being dropped, so it is cleared together with it; zoomRatio() then
// gives 0 and on_zoomChanged() does nothing until a map is shown again.
void CEMapView::showNoMap()
{
    setScene(nullptr);
    m_currentScene = nullptr;
    m_picture = nullptr;
    m_thumbnail->setPixmap(QPixmap());
}

// Creates the scene for a map element, or reloads the items of the scene that already has its id,
// without loading the picture or connecting signals a second time. With bNew the element is also
// appended to the Maps element, for callers that do not insert it themselves; with bset the scene
// is shown. An element without an id gives -1, while a null element counts as nothing to do and
// gives 0.
int CEMapView::setMapScene(tinyxml2::XMLElement* nodeInfo, bool bNew, bool bset)
{
    if (!nodeInfo)
        return 0;
    const char* rawId = nodeInfo->Attribute("id");
    if (!rawId)
        return -1;
    const QString id = QString::fromLatin1(rawId);
    CMapScene* s = m_scenes.value(id, nullptr);
    const bool created = !s;
    if (created) {
        // Whether the element sits inside another Map is passed on at construction only, so a
        // nested element has to be inserted under its parent before this call.
        const tinyxml2::XMLElement* parent = nodeInfo->Parent() ? nodeInfo->Parent()->ToElement() : nullptr;
        s = new CMapScene(this, m_edit, parent && qstrcmp(parent->Name(), "Map") == 0);
    }
    s->m_mapId = id;
    if (created)
        s->loadPicture(mapfile::FromLocal(nodeInfo->Attribute("image")));
    s->loadItems(nodeInfo);
    m_scenes.insert(id, s);
    if (bset)
        switchMapScene(s, QPointF());
    if (bNew && m_mapsElement)
        m_mapsElement->InsertEndChild(nodeInfo);
    if (created) {
        connect(s, qOverload<const QString&>(&CMapScene::itemClicked), this,
                qOverload<const QString&>(&CEMapView::itemClicked));
        connect(s, qOverload<void*>(&CMapScene::itemClicked), this, qOverload<void*>(&CEMapView::itemClicked));
        connect(s, qOverload<const QString&>(&CMapScene::itemDoubleClicked), this,
                qOverload<const QString&>(&CEMapView::itemDoubleClicked));
        connect(s, qOverload<void*>(&CMapScene::itemDoubleClicked), this,
                qOverload<void*>(&CEMapView::itemDoubleClicked));
        connect(s, qOverload<const QString&>(&CMapScene::itemRClicked), this,
                qOverload<const QString&>(&CEMapView::itemRClicked));
        connect(s, qOverload<void*>(&CMapScene::itemRClicked), this, qOverload<void*>(&CEMapView::itemRClicked));
        connect(s, &CMapScene::updateItems, m_thumbnail, &CThumbnail::updateItems);
        connect(s, &CMapScene::itemChanged, this, &CEMapView::mapChanged);
        connect(s, &CMapScene::itemRemove, this, [this, s](const QString& removed) { onSceneItemRemoved(s, removed); });
    }
    return 0;
}

void CEMapView::onSceneItemRemoved(CMapScene* from, const QString& id)
{
    // The marker of a map placed on this one took that map's element with it: its
    // scene must not be shown, searched or touched through the element again.
    CMapScene* sub = m_scenes.value(id, nullptr);
    if (sub && sub != from && sub->m_isSubMap) {
        sub->forgetElement();
        discardScene(sub);
    }
    emit itemRemove(id);
}

void CEMapView::discardScene(CMapScene* s)
{
    m_scenes.remove(s->m_mapId);
    if (m_currentScene == s)
        showNoMap();
    // It may be inside its own event handling (a close button press on a marker).
    s->deleteLater();
}

bool CEMapView::switchMapScene(CMapScene* s, QPointF center)
{
    if (!s)
        return false;
    setScene(s);
    m_currentScene = s;
    m_picture = s->picture();
    // A null point means the middle of the picture: 800x601 gives (400, 300). QPointF(0, 0) is
    // null too, so the exact top left corner cannot be asked for here.
    if (center.isNull())
        m_center = QPoint(m_picture->width() / 2, m_picture->height() / 2);
    else
        m_center = center.toPoint();
    centerOn(m_center);
    m_thumbnail->setPixmap(*m_picture);
    m_thumbnail->setItems(s->itemMap());
    m_thumbnail->scaled(zoomRatio());
    moveFrame();
    return true;
}

bool CEMapView::switchMapScene(const QString& ID, QPointF center)
{
    return switchMapScene(m_scenes.value(ID, nullptr), center);
}

void CEMapView::switchToMap(const QString& id)
{
    CMapScene* s = m_scenes.value(id, nullptr);
    if (!s || s == m_currentScene)
        return;
    // Edit mode ends while the old map is still current, because onEdit() switches editing off on
    // m_currentScene. Asking for an unknown id or the map already shown has returned above and
    // leaves edit mode alone.
    onEdit(false);
    switchMapScene(s, QPointF());
}

void CEMapView::centreOn(int x, int y)
{
    m_center = QPoint(x, y);
    centreOnCenter();
}

void CEMapView::centreOn(double x, double y)
{
    centreOn(int(std::trunc(x)), int(std::trunc(y)));
}

// Replaces the scenes with those of the given element and shows none of them; the caller picks one
// with switchMapScene(). Null just empties the view, which has to happen before the document
// behind the elements is destroyed.
void CEMapView::loadMaps(tinyxml2::XMLElement* maps)
{
    clearMapScenes(false);
    m_mapsElement = maps;
    if (!maps)
        return;
    for (tinyxml2::XMLElement* e = maps->FirstChildElement("Map"); e; e = e->NextSiblingElement())
        setMapScene(e, false, false);
}

void CEMapView::clearMapScenes(bool deleteFiles)
{
    showNoMap();
    while (!m_scenes.isEmpty()) {
        CMapScene* s = m_scenes.take(m_scenes.firstKey());
        if (deleteFiles)
            s->removeMapElement();
        delete s;
    }
}

// Deletes a map together with the maps placed on it and emits itemRemove for each one deleted. The
// signal goes out after removeMapElement(), so that a handler saves the document as it stands
// after the removal, and before the scene itself is deleted.
void CEMapView::removeMapScene(const QString& id)
{
    CMapScene* s = m_scenes.value(id, nullptr);
    if (!s)
        return;
    for (const QString& child : s->childMapIds()) {
        CMapScene* c = m_scenes.value(child, nullptr);
        if (!c || c == s)
            continue;
        c->removeMapElement();
        m_scenes.remove(child);
        emit itemRemove(child);
        if (m_currentScene == c)
            showNoMap();
        delete c;
    }
    s->removeMapElement();
    m_scenes.remove(id);
    emit itemRemove(id);
    if (m_currentScene == s)
        showNoMap();
    delete s;
}

void CEMapView::removeItemEverywhere(const QString& id)
{
    // values() is a copy, and each scene is looked up again because removing the marker of a
    // sub-map can discard another scene while the loop runs.
    for (CMapScene* s : m_scenes.values())
        if (m_scenes.values().contains(s))
            s->removeItem(id);
}

void CEMapView::updateItemEverywhere(const QString& id, const QString& text)
{
    for (CMapScene* s : std::as_const(m_scenes))
        s->updateItem(id, text);
}

bool CEMapView::placeItem(tinyxml2::XMLElement* element, QPoint pos)
{
    if (!element || !element->Attribute("id") || !m_currentScene)
        return false;
    const bool ok = m_currentScene->addMarker(element, pos.x(), pos.y());
    if (ok)
        emit mapChanged();
    return ok;
}

void CEMapView::AllAlarmMiss(const QString&)
{
}

// Starts (Status 1) or stops (any other value) the blinking of the marker sId. A start brings the
// marker's map forward, unless the shown map lacks the marker and has alarms of its own; then the
// view stays and the start returns -1. A start also returns -1 when no map holds the marker. Edit
// mode ignores alarms, so the view does not jump while markers are being placed.
int CEMapView::on_emapAlarm(const QString& sId, int nType, int Status)
{
    if (m_edit)
        return 0;
    if (nType == -1) {
        AllAlarmMiss(sId);
        return 0;
    }
    CMapScene* holder = nullptr;
    CMapLabelItem* marker = m_currentScene ? m_currentScene->findItem(sId) : nullptr;
    if (marker) {
        holder = m_currentScene;
    } else {
        if (m_currentScene && m_currentScene->m_alarmCount > 0)
            return Status == 1 ? -1 : 0;
        for (CMapScene* s : std::as_const(m_scenes)) {
            if (CMapLabelItem* m = s->findItem(sId)) {
                holder = s;
                marker = m;
                break;
            }
        }
        if (!marker)
            return Status == 1 ? -1 : 0;
        if (Status == 1)
            switchMapScene(holder, marker->pos());
    }
    const QString stamp = QTime::currentTime().toString(QStringLiteral("mm:ss"));
    if (Status == 1) {
        qCDebug(lcTorvikTrace).noquote() << stamp << "Alarm accept";
        // Counted once per marker that starts blinking, so a repeated start cannot
        // hold the map forever.
        if (marker->start(0))
            ++holder->m_alarmCount;
        centreOn(marker->pos().x(), marker->pos().y());
    } else {
        qCDebug(lcTorvikTrace).noquote() << stamp << "Alarm miss";
        // Counts down only when stop() reports true, and not below 0. Start, start, stop on one
        // marker takes the count through 1, 1, 0.
        if (marker->stop(1) && holder->m_alarmCount > 0)
            --holder->m_alarmCount;
    }
    return 0;
}

void CEMapView::translateto(QPoint p)
{
    m_center = p;
    centreOnCenter();
}

void CEMapView::on_moveCenterUp()
{
    // The picture moves, not the viewpoint: scene y grows downward, so taking the centre from 300
    // to 350 shifts the picture up on screen. The other three directions follow the same rule.
    m_center.ry() += kPanStep;
    centreOnCenter();
}

void CEMapView::on_moveCenterDown()
{
    m_center.ry() -= kPanStep;
    centreOnCenter();
}

void CEMapView::on_moveCenterLeft()
{
    m_center.rx() += kPanStep;
    centreOnCenter();
}

void CEMapView::on_moveCenterRight()
{
    m_center.rx() -= kPanStep;
    centreOnCenter();
}

void CEMapView::on_zoomLarger()
{
    m_panel.slider->setValue(int(m_zoom + 1));
}

void CEMapView::on_zoomSmaller()
{
    m_panel.slider->setValue(int(m_zoom - 1));
}

void CEMapView::on_zoomChanged(int val)
{
    if (val == int(m_zoom) || val < 1 || val > 100 || !m_currentScene)
        return;
    // Scales relative to the present zoom: from 50 to 53 the factor is 1.125 cubed, about 1.42,
    // and going back gives its inverse. m_zoom must therefore change only together with scale(),
    // or the two drift apart.
    const double f = std::pow(kZoomBase, val - m_zoom);
    scale(f, f);
    m_zoom = val;
    m_thumbnail->scaled(zoomRatio());
    moveFrame();
    emit zoomChanged(int(m_zoom));
}

void CEMapView::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120, so a notch away from the user takes 50 to 49 and shrinks the
    // picture. The slider keeps the result within 1 to 100.
    m_panel.slider->setValue(int(m_zoom - event->angleDelta().y() / 120.0));
    event->accept();
}

void CEMapView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

void CEMapView::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<CEMapView> self(this);
    QGraphicsView::mouseReleaseEvent(event);
    const QPoint release = event->position().toPoint();
    m_center += m_pressPos - release;
    moveFrame();
    // Only a top-level map offers the menu, in line with CEMapWidget::onMapAdded(), which looks
    // for the parent among the top-level maps.
    if (event->button() == Qt::RightButton && m_currentScene && !m_currentScene->m_isSubMap) {
        m_menuPos = release;
        // Where the operator clicked, before anything can scroll the view.
        m_menuScenePos = mapToScene(release).toPoint();
        QMenu menu(this);
        menu.addAction(m_addMapAction);
        menu.exec(QCursor::pos());
    }
}

void CEMapView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (width() > 0)
        m_thumbnail->setRatio(double(height()) / width());
    const QRect port = viewport()->geometry();
    // QRect::right() is left + width - 1, hence the + 1: with a viewport 800 wide at x 0, a
    // thumbnail 200 wide lands at x 600, flush with the corner.
    m_thumbnail->move(port.right() + 1 - m_thumbnail->width(), port.bottom() + 1 - m_thumbnail->height());
    centreOnCenter();
    if (m_currentScene && m_picture && !m_picture->isNull()) {
        m_thumbnail->scaled(zoomRatio());
        moveFrame();
    }
}

void CEMapView::onEdit(bool checked)
{
    if (!m_currentScene) {
        m_editButton->setChecked(false);
        m_editButton->setText(tr("Enter the edit mode"));
        return;
    }
    if (checked) {
        m_edit = true;
        m_editButton->setText(tr("Cancel the editor"));
        m_editButton->setChecked(true);
        m_currentScene->setEdit(true);
        return;
    }
    m_edit = false;
    m_editButton->setText(tr("Enter the edit mode"));
    m_editButton->setChecked(false);
    // Leaving edit mode writes the document, provided a path is set; an empty m_mapFile switches
    // this save off.
    if (m_mapsElement && !m_mapFile.isEmpty())
        mapfile::Save(*m_mapsElement->GetDocument(), m_mapFile);
    m_currentScene->setEdit(false);
}

void CEMapView::onAddMap()
{
    const QString path = ChooseMapPicture(this);
    if (path.isEmpty())
        return;
    CEditMapSources dialog;
    connect(&dialog, &CEditMapSources::addMap, this, &CEMapView::onMapAdded);
    dialog.setPicturePath(path);
    dialog.exec();
}

void CEMapView::onMapAdded(const QString& path, const QString& name)
{
    if (!m_currentScene)
        return;
    emit addMap(m_currentScene->m_mapId, path, name, m_menuScenePos);
}

void CEMapView::dragEnterEvent(QDragEnterEvent* event)
{
    QGraphicsView::dragEnterEvent(event);
}

void CEMapView::dropEvent(QDropEvent* event)
{
    if (!m_edit) {
        FancyMessageBox::showMessage(tr("Not edit mode are not allowed to drag and drop the device"));
        event->ignore();
        return;
    }
    const QMimeData* data = event->mimeData();
    if (!data)
        return;
    const QPoint pos = mapToScene(event->position().toPoint()).toPoint();
    if (!data->hasFormat(QStringLiteral("id"))) {
        event->ignore();
        return;
    }
    const QByteArray id = data->data(QStringLiteral("id"));
    // The scenes of all maps are searched, not just the shown one, so a channel already placed on
    // another map is turned down too.
    for (CMapScene* s : std::as_const(m_scenes)) {
        if (s->findItem(QString::fromLocal8Bit(id))) {
            FancyMessageBox::showMessage(tr("Channel has been placed!"));
            event->ignore();
            return;
        }
    }
    tinyxml2::XMLDocument* doc = m_mapsElement ? m_mapsElement->GetDocument() : nullptr;
    if (doc) {
        // The document owns the new node whether it is linked or not, so when placing fails it is
        // deleted here instead of lingering until the document goes.
        tinyxml2::XMLElement* element = doc->NewElement("Camera");
        element->SetAttribute("id", id.constData());
        element->SetAttribute("type", "1");
        element->SetAttribute("direction", "0");
        if (placeItem(element, pos))
            emit addItem(currentMapId(), QString::fromLocal8Bit(id), pos);
        else
            doc->DeleteNode(element);
    }
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}
