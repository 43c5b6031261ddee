/*
 * Joins the tree of maps, the tree of channels and the map view, and owns the XML document that
 * holds the maps. Loading parses the file into m_doc, gives its Maps element to the view and
 * builds the map tree from the same elements. Changes made in the view arrive as signals, which
 * update the tree or save the file; removals chosen in the tree go through the view and end in a
 * reload. When the file cannot be read there is no document, and both save() and the adding of
 * maps refuse to work.
 */
#include "cemapwidget.h"

#include <QAction>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTabWidget>

#include "cdevicetreeview.h"
#include "cemapview.h"
#include "ceditmapsources.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmapfile.h"
#include "cmapscene.h"
#include "cmodelmanager.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

QString Attr(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? QString::fromLatin1(v) : QString();
}

}  // namespace

CEMapWidget::CEMapWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    grid->addWidget(m_tabs, 0, 0);
    resize(742, 513);

    CModelManager* models = CModelManager::instance();
    m_channelList = new CDeviceTreeView(this);
    m_channelList->header()->hide();
    m_channelList->setModel(models->getModel(CModelManager::DeviceTree));
    m_channelList->expandAll();

    m_mapList = new CDeviceTreeView(this);
    m_mapList->header()->hide();
    m_mapList->setModel(models->getModel(CModelManager::MapTree));

    m_tabs->addTab(m_mapList, tr("Maps"));
    m_tabs->addTab(m_channelList, tr("All Channels"));
    m_tabs->setFixedWidth(240);

    m_removeAction = new QAction(tr("Remove"), this);
    connect(m_removeAction, &QAction::triggered, this, &CEMapWidget::onRemove);
    m_addMapAction = new QAction(tr("Add Map"), this);
    connect(m_addMapAction, &QAction::triggered, this, &CEMapWidget::onAddMap);

    m_view = new CEMapView(false, this);
    grid->addWidget(m_view, 0, 1, 2, 1);

    connect(m_mapList, &CDeviceTreeView::leftClicked, this, &CEMapWidget::onViewItemLClicked);
    connect(m_mapList, &CDeviceTreeView::rightClicked, this, &CEMapWidget::onViewItemRClicked);
    connect(m_mapList, &CDeviceTreeView::triggerBackContext, this, &CEMapWidget::onTriggerTreeBackContex);
    connect(m_view, qOverload<const QString&>(&CEMapView::itemDoubleClicked), this,
            &CEMapWidget::onViewItemDoubleClicked);
    connect(m_view, &CEMapView::itemRemove, this, &CEMapWidget::onItemRemove);
    connect(m_view, &CEMapView::addMap, this,
            qOverload<const QString&, const QString&, const QString&, const QPoint&>(&CEMapWidget::onMapAdded));
    connect(m_view, &CEMapView::addItem, this, &CEMapWidget::onItemAdded);
    connect(m_view, &CEMapView::mapChanged, this, &CEMapWidget::onMapChanged);
    connect(m_channelList, &CDeviceTreeView::dragStart, this, &CEMapWidget::onChannelDraged);
    connect(m_channelList, &CDeviceTreeView::leftClicked, this, &CEMapWidget::onChannelItemLClicked);
    // A right click records the channel as well, since onChannelDraged() drags whichever channel
    // was recorded last.
    connect(m_channelList, &CDeviceTreeView::rightClicked, this, &CEMapWidget::onChannelItemLClicked);

    const QString folder = mapfile::UserFolder();
    loadMapFile(mapfile::MapFilePath(folder));
    m_mapList->expandAll();

    CGlobalLogic* logic = CGlobalLogic::instance();
    connect(logic, &CGlobalLogic::alarmInfo, this, &CEMapWidget::onEmapAlarm);
    connect(logic, &CGlobalLogic::updateDeviceInfo, this, &CEMapWidget::onUpdateDeviceInfo);
    connect(logic, &CGlobalLogic::deviceRemoved, this, &CEMapWidget::onDeviceRemoved);

    const QString maps = mapfile::MapsFolder(folder);
    if (!maps.isEmpty() && !QFileInfo::exists(maps))
        QDir().mkpath(maps);
}

CEMapWidget::~CEMapWidget()
{
    // The view's scenes point into the document: they go first.
    delete m_view;
    m_view = nullptr;
}

QStandardItemModel* CEMapWidget::mapModel() const
{
    return CModelManager::instance()->getModel(CModelManager::MapTree);
}

void CEMapWidget::sayUnreadable() const
{
    FancyMessageBox::showMessage(
        m_backupPath.isEmpty()
            ? tr("The map file cannot be read; it is left as it is and the maps cannot be changed.")
            : tr("The map file cannot be read; a copy is kept as %1 and the maps cannot be changed.")
                  .arg(QDir::toNativeSeparators(m_backupPath)));
}

bool CEMapWidget::save()
{
    // A file that did not load is never written over.
    if (!m_doc || m_unreadable || m_loadedPath.isEmpty())
        return false;
    return mapfile::Save(*m_doc, m_loadedPath);
}

// Drops everything built on the old document and reads the file afresh. The shown map and its
// centre are noted first, since loadMaps(nullptr) deletes the scenes; rebuildMapList() brings them
// back. An empty path counts as unreadable.
void CEMapWidget::loadMapFile(const QString& path)
{
    mapModel()->clear();
    m_noteMapId = m_view->currentMapId();
    m_noteCenter = m_view->center();
    // The scenes point into the document about to be dropped.
    m_view->loadMaps(nullptr);
    // The view saves by itself on leaving edit mode. An empty path stops that until the new file
    // has loaded, so an unreadable file is not written by this route either.
    m_view->setMapFilePath(QString());
    m_maps = nullptr;
    m_doc = std::make_unique<tinyxml2::XMLDocument>();
    m_loadedPath = path;
    m_unreadable = false;
    m_backupPath.clear();
    if (path.isEmpty() || mapfile::Load(path, *m_doc, &m_backupPath) == mapfile::LoadResult::Unreadable) {
        m_unreadable = true;
        m_doc.reset();
        sayUnreadable();
        return;
    }
    m_view->setMapFilePath(path);
    rebuildMapList();
}

void CEMapWidget::rebuildMapList()
{
    tinyxml2::XMLElement* root = m_doc ? m_doc->FirstChildElement() : nullptr;
    m_maps = root ? root->FirstChildElement("Maps") : nullptr;
    // After loadMapFile() no scene is current, and the note taken there stands. When a map is
    // still on show, the note is taken here, before loadMaps() deletes its scene.
    if (m_view->currentScene()) {
        m_noteMapId = m_view->currentMapId();
        m_noteCenter = m_view->center();
    }
    m_view->loadMaps(m_maps);
    mapModel()->clear();
    // If the noted map is gone, the switch finds no scene and returns false, which leaves the view
    // empty.
    if (!m_noteMapId.isEmpty())
        m_view->switchMapScene(m_noteMapId, QPointF(m_noteCenter));
    m_noteMapId.clear();
    if (!m_maps)
        return;
    for (tinyxml2::XMLElement* e = m_maps->FirstChildElement("Map"); e; e = e->NextSiblingElement()) {
        if (!e->Attribute("id"))
            continue;
        QStandardItem* entry = makeMapEntry(mapfile::FromLocal(e->Attribute("name")), Attr(e, "id"));
        mapModel()->appendRow(entry);
        appendMapChildren(e, entry);
    }
}

QStandardItem* CEMapWidget::makeMapEntry(const QString& name, const QString& id) const
{
    auto* entry = new QStandardItem(QIcon(getSkinPath() + QStringLiteral("/icons/map.png")), name);
    entry->setData(id, EntryIdRole);
    entry->setData(QStringLiteral("Map"), EntryKindRole);
    entry->setEditable(false);
    return entry;
}

// Channels count from 0 in ids and from 1 on screen: "3_0" gives the name of device 3 followed by
// ":1". The position is kept in the entry so that a click can centre on the marker without
// searching the document.
QStandardItem* CEMapWidget::makeCameraEntry(const QString& id, const QPoint& pos) const
{
    int device = 0, channel = 0;
    mapfile::SplitChannelId(id, &device, &channel);
    auto* entry = new QStandardItem(QIcon(getSkinPath() + QStringLiteral("/icons/IPC_Connected.png")),
                                    QStringLiteral("%1:%2").arg(mapfile::DeviceName(device)).arg(channel + 1));
    entry->setData(id, EntryIdRole);
    entry->setData(QStringLiteral("Camera"), EntryKindRole);
    entry->setData(pos.x(), EntryXRole);
    entry->setData(pos.y(), EntryYRole);
    entry->setEditable(false);
    return entry;
}

// Makes the entry for something placed on a map, chosen by its element name. The roles are set at
// the end for all kinds, which gives a nested map its position and a kind not known here its id
// and name. Such unknown kinds stay editable, unlike the named ones.
QStandardItem* CEMapWidget::makeEntry(const tinyxml2::XMLElement* e) const
{
    const QString kind = QString::fromLatin1(e->Name());
    const QString id = Attr(e, "id");
    const QPoint pos = mapfile::ReadPos(e->Attribute("pos"));
    QStandardItem* entry = nullptr;
    if (kind == QLatin1String("Map")) {
        entry = makeMapEntry(mapfile::FromLocal(e->Attribute("name")), id);
    } else if (kind == QLatin1String("Camera")) {
        entry = makeCameraEntry(id, pos);
    } else {
        entry = new QStandardItem(id);
        if (kind == QLatin1String("Device"))
            entry->setIcon(QIcon(getSkinPath() + QStringLiteral("/icons/DVR_Connected.png")));
        entry->setEditable(kind != QLatin1String("Device") && kind != QLatin1String("AlarmDev"));
    }
    entry->setData(id, EntryIdRole);
    entry->setData(kind, EntryKindRole);
    entry->setData(pos.x(), EntryXRole);
    entry->setData(pos.y(), EntryYRole);
    return entry;
}

// Adds a row for each child element with an id and descends into maps, so the tree nests as deep
// as the document does.
void CEMapWidget::appendMapChildren(tinyxml2::XMLElement* map, QStandardItem* entry)
{
    for (tinyxml2::XMLElement* c = map->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (!c->Attribute("id"))
            continue;
        QStandardItem* child = makeEntry(c);
        entry->appendRow(child);
        if (qstrcmp(c->Name(), "Map") == 0)
            appendMapChildren(c, child);
    }
}

// A map entry opens that map. Any other entry opens the map it lies on and centres on its stored
// position; the switch comes first, because switching centres on the middle of the picture and
// would undo the move.
void CEMapWidget::onViewItemLClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    m_lastClickedEntry = index;
    const QString id = index.data(EntryIdRole).toString();
    if (index.data(EntryKindRole).toString() == QLatin1String("Map")) {
        m_view->switchToMap(id);
        m_currentMapEntry = index;
        return;
    }
    const QModelIndex parent = index.parent();
    if (parent.isValid()) {
        m_view->switchToMap(parent.data(EntryIdRole).toString());
        m_view->centreOn(index.data(EntryXRole).toDouble(), index.data(EntryYRole).toDouble());
    }
}

void CEMapWidget::onViewItemRClicked(const QModelIndex& index)
{
    // Handling it as a left click first makes this entry m_lastClickedEntry, the one onRemove()
    // acts on.
    onViewItemLClicked(index);
    QMenu menu(this);
    menu.addAction(m_removeAction);
    menu.exec(QCursor::pos());
}

void CEMapWidget::onTriggerTreeBackContex()
{
    QMenu menu(this);
    menu.addAction(m_addMapAction);
    menu.exec(QCursor::pos());
}

void CEMapWidget::onChannelItemLClicked(const QModelIndex& index)
{
    m_lastClickedChannel = index;
}

// Two kinds of entry can be dragged. Kind 2 carries its device and channel in its roles; kind 1
// with RoleSingle 1 stands for channel 0 of the device, so device 5 gives "5_0". Other entries,
// and an index that is invalid or from another model, give null. The caller takes over the
// returned object.
MyMimeData* CEMapWidget::channelDragData(const QModelIndex& entry) const
{
    if (!entry.isValid() || entry.model() != CModelManager::instance()->getModel(CModelManager::DeviceTree))
        return nullptr;
    int device = 0, channel = 0;
    const int kind = entry.data(modelrole::RoleItemKind).toInt();
    if (kind == 2) {
        device = entry.data(modelrole::RoleChannelDevice).toInt();
        channel = entry.data(modelrole::RoleId).toInt();
    } else if (kind == 1 && entry.data(modelrole::RoleSingle).toInt() == 1) {
        device = entry.data(modelrole::RoleId).toInt();
    } else {
        return nullptr;
    }
    auto* data = new MyMimeData;
    data->setData(QStringLiteral("id"), mapfile::ChannelId(device, channel).toLocal8Bit());
    return data;
}

void CEMapWidget::onChannelDraged()
{
    // QDrag::exec() keeps handling events until the drop. onEmapAlarm() discards alarms while this
    // flag is set, so the view does not switch maps under the cursor.
    m_dragging = true;
    if (MyMimeData* data = channelDragData(m_lastClickedChannel)) {
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::MoveAction);
    }
    m_dragging = false;
}

void CEMapWidget::onAddMap()
{
    if (m_unreadable) {
        sayUnreadable();
        return;
    }
    const QString path = ChooseMapPicture(this);
    if (path.isEmpty())
        return;
    CEditMapSources dialog;
    connect(&dialog, &CEditMapSources::addMap, this,
            qOverload<const QString&, const QString&>(&CEMapWidget::onMapAdded));
    dialog.setPicturePath(path);
    dialog.exec();
}

void CEMapWidget::onMapAdded(const QString& path, const QString& name)
{
    onMapAdded(QString(), path, name, QPoint(0, 0));
}

// Copies the picture into the maps folder, adds a Map element with its scene, saves the file and
// appends a tree entry, in that order. Running out of ids or failing to copy ends with a message
// before an element is made. An empty parentId asks for a top-level map.
void CEMapWidget::onMapAdded(const QString& parentId, const QString& path, const QString& name, const QPoint& pos)
{
    if (m_unreadable || !m_doc) {
        sayUnreadable();
        return;
    }
    tinyxml2::XMLElement* root = m_doc->FirstChildElement();
    tinyxml2::XMLElement* next = root ? root->FirstChildElement("NextMap") : nullptr;
    // The ids come first: with none left for the map, nothing is copied or changed.
    QByteArray newId;
    QByteArray nextId;
    if (next) {
        // Both the new id and its successor are needed: the successor goes back into NextMap
        // below, ready for the next map.
        const std::optional<QByteArray> id = mapfile::NewMapId(root, next);
        const std::optional<QByteArray> after = id ? mapfile::NextId(id->constData()) : std::nullopt;
        if (!after) {
            FancyMessageBox::showMessage(tr("The map file has no id left for another map."));
            return;
        }
        newId = *id;
        nextId = *after;
    }
    const QString maps = mapfile::MapsFolder(mapfile::UserFolder());
    // The chosen file keeps only its extension: "plan.v2.png" added as "Hall" becomes Hall.png. A
    // path without a dot gives a name without an extension.
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const QString target = maps + QLatin1Char('/') + name + (dot < 0 ? QString() : path.mid(dot));
    QDir().mkpath(maps);
    // The name becomes a file name: it must not lead out of the maps folder.
    if (maps.isEmpty() || !mapfile::IsSafeMapName(name) || !mapfile::LiesInFolder(target, maps)
        || !QFile::copy(path, target)) {
        // QFile::copy() does not overwrite, so a name already used with the same extension ends
        // here as well. Being last in the condition, the copy runs only once the checks on the
        // name have passed.
        FancyMessageBox::showMessage(tr("FileName Error or File is Exist!"));
        return;
    }
    if (next) {
        tinyxml2::XMLElement* mapsElement = root->FirstChildElement("Maps");
        if (mapsElement) {
            auto makeElement = [&] {
                tinyxml2::XMLElement* e = m_doc->NewElement("Map");
                e->SetAttribute("id", newId.constData());
                e->SetAttribute("pos", mapfile::PosText(pos).constData());
                e->SetAttribute("name", mapfile::ToLocal(name).constData());
                e->SetAttribute("image", mapfile::ToLocal(target).constData());
                return e;
            };
            if (parentId.isEmpty()) {
                tinyxml2::XMLElement* e = makeElement();
                m_view->setMapScene(e, false, true);
                mapsElement->InsertEndChild(e);
            } else {
                tinyxml2::XMLElement* parent = mapsElement->FirstChildElement("Map");
                while (parent && Attr(parent, "id") != parentId)
                    parent = parent->NextSiblingElement("Map");
                if (parent) {
                    tinyxml2::XMLElement* e = makeElement();
                    // The element goes under its parent before its own scene is made, because
                    // setMapScene() looks at the parent to tell a nested map from a top-level one.
                    // The parent's scene is reloaded first so that it takes in the new child.
                    parent->InsertEndChild(e);
                    m_view->setMapScene(parent, false, false);
                    m_view->setMapScene(e, false, true);
                }
            }
        }
        // Written before save(), so that the new map and the advanced id reach the file together.
        next->SetAttribute("id", nextId.constData());
    }
    save();
    QStandardItem* entry = nullptr;
    if (parentId.isEmpty()) {
        entry = makeMapEntry(name, QString::fromLatin1(newId));
        mapModel()->appendRow(entry);
    } else if (m_currentMapEntry.isValid()) {
        entry = makeMapEntry(name, QString::fromLatin1(newId));
        mapModel()->itemFromIndex(m_currentMapEntry)->appendRow(entry);
    }
    if (entry)
        m_mapList->selectIndex(entry->index());
}

void CEMapWidget::onItemAdded(const QString&, const QString& cameraId, const QPoint& pos)
{
    selectCurrentMapEntry();
    if (!m_currentMapEntry.isValid())
        return;
    mapModel()->itemFromIndex(m_currentMapEntry)->appendRow(makeCameraEntry(cameraId, pos));
}

// Looks among the top-level entries only. For a nested map it returns false and m_currentMapEntry
// keeps its former value, such as the entry that was clicked to open that map.
bool CEMapWidget::selectCurrentMapEntry()
{
    if (!m_view->currentScene())
        return false;
    const QString id = m_view->currentMapId();
    QStandardItemModel* model = mapModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* top = model->item(r);
        if (top->data(EntryIdRole).toString() == id) {
            m_currentMapEntry = top->index();
            m_mapList->selectIndex(top->index());
            return true;
        }
    }
    return false;
}

void CEMapWidget::onRemove()
{
    if (!m_lastClickedEntry.isValid())
        return;
    // Copied out now, because the removal and the reload delete the row behind this index.
    const QString id = m_lastClickedEntry.data(EntryIdRole).toString();
    if (!m_lastClickedEntry.parent().isValid())
        m_view->removeMapScene(id);
    else
        m_view->removeItemEverywhere(id);
    // removeMapScene() emits itemRemove and onItemRemove() saves at once, so the reload reads the
    // file as it stands after the removal.
    loadMapFile(m_loadedPath);
}

void CEMapWidget::onItemRemove(const QString& id)
{
    removeEntriesById(mapModel()->invisibleRootItem(), id);
    save();
}

// A return ends just one level of the recursion, so an id lying under two top-level maps loses
// both rows. Returning right after removeRow() matters, since that call deletes the child and
// shifts the rows below it.
void CEMapWidget::removeEntriesById(QStandardItem* entry, const QString& id)
{
    for (int r = 0; r < entry->rowCount(); ++r) {
        QStandardItem* child = entry->child(r);
        if (child->data(EntryIdRole).toString() == id) {
            entry->removeRow(r);
            return;
        }
        removeEntriesById(child, id);
    }
}

void CEMapWidget::onViewItemDoubleClicked(const QString& id)
{
    // An id that is no map, such as a camera's, leaves the view as it is; its tree entry is still
    // looked up and selected below.
    m_view->switchToMap(id);
    QStandardItemModel* model = mapModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* top = model->item(r);
        if (top->data(EntryIdRole).toString() == id) {
            m_mapList->selectIndex(top->index());
            return;
        }
        for (int c = 0; c < top->rowCount(); ++c) {
            if (top->child(c)->data(EntryIdRole).toString() == id) {
                m_mapList->selectIndex(top->child(c)->index());
                return;
            }
        }
    }
}

void CEMapWidget::onMapChanged()
{
    save();
}

void CEMapWidget::onEmapAlarm(Kalvo_LogInfo record)
{
    if (m_dragging)
        return;
    // The record counts the other way round: Status 0 starts the alarm and is passed on as 1,
    // while anything else is passed as 0 and stops it.
    m_view->on_emapAlarm(mapfile::ChannelId(record.DeviceID, record.ChannelID), record.SubLogType,
                         record.Status == 0 ? 1 : 0);
}

// Renames a device's channels in the tree and on the maps. With 4 analog and 2 digital channels it
// tries channels 0 to 5 and labels them 1 to 6. Rows directly under a top-level map are compared,
// and a match also updates that id on all scenes.
void CEMapWidget::onUpdateDeviceInfo(Kalvo_DeviceInfo device)
{
    const int n = device.AnalogChan + device.DigitalChan;
    const QString name = recordtext::Text(device.Name);
    QStandardItemModel* model = mapModel();
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* top = model->item(r);
        for (int k = 0; k < top->rowCount(); ++k) {
            QStandardItem* child = top->child(k);
            const QString id = child->data(EntryIdRole).toString();
            for (int c = 0; c < n; ++c) {
                if (id == mapfile::ChannelId(device.ID, c)) {
                    const QString text = QStringLiteral("%1:%2").arg(name).arg(c + 1);
                    child->setText(text);
                    m_view->updateItemEverywhere(id, text);
                }
            }
        }
    }
}

void CEMapWidget::onDeviceRemoved(Kalvo_DeviceInfo device)
{
    m_lastClickedEntry = QPersistentModelIndex();
    const int n = device.AnalogChan + device.DigitalChan;
    // With a LoginHandle of 0 or less, at least 64 channels are tried: counts adding up to 0 still
    // cover channels 0 to 63, and 80 channels run to 79. With a login the counts alone decide.
    for (int c = 0; c < n || (device.LoginHandle <= 0 && c < 64); ++c)
        m_view->removeItemEverywhere(mapfile::ChannelId(device.ID, c));
    loadMapFile(m_loadedPath);
}
