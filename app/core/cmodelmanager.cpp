// The registry of the shared models and the device trees (kinds 0 to 4).
#include "cmodelmanager.h"

#include <string>

#include <QHash>
#include <QIcon>

#include <algorithm>
#include <cstring>
#include <functional>

#include <sys/mman.h>

#include "appsettings.h"
#include "ccompactitem.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "recordtext.h"

namespace {

// Kinds below this bound are trees of groups, devices and channels, and they alone have a group
// index. DeviceList and UpgradeList are flat lists with a device index of their own, so loops over
// the trees do not reach them.
constexpr int kTreeKinds = 5;

// Made by the first instance() call and reset to null by release(), so a later instance() builds a
// new registry with empty models. Pointers to the old models must not be kept across release().
CModelManager* g_instance = nullptr;

}  // namespace

// An icon reads its file when it is made: made once per file, then shared.
QIcon CModelManager::skinIcon(const char* path)
{
    // Thousands of rows ask for the same few literals: found by the text's address,
    // confirmed by the text, without building the icon's file name.
    struct SEntry
    {
        // The hash key is a bare address, so the entry needs its own copy of the text to tell
        // whether that address still holds the same path.
        std::string path;
        QIcon icon;
    };
    static QHash<const void*, SEntry> cache;
    static QString folder;
    const QString skin = getSkinPath();
    // Cached icons come from the folder that was current when they were made. After a change of
    // skin they are all dropped, or rows would go on getting the old pictures.
    if (skin != folder) {
        cache.clear();
        folder = skin;
    }
    // A hit needs the same address and the same text. If the address now holds another text, the
    // insert below replaces the entry.
    const auto it = cache.constFind(path);
    if (it != cache.constEnd() && it->path == path)
        return it->icon;
    const QIcon icon(skin + QLatin1String(path));
    cache.insert(path, SEntry{path, icon});
    return icon;
}

namespace {

int RoleInt(const QStandardItem* item, int role)
{
    return item->data(role).toInt();
}

// A single device is its own channel: it gets no channel rows, and its play state and stream are
// kept on the device row itself. Most branches on RoleSingle below rest on this.
bool IsSingle(const Kalvo_DeviceInfo& d)
{
    return d.DeviceType == 2;
}

// Made once per number and shared by every row of that number.
QString ChannelText(int channel)
{
    // Channel numbers count from 0 but are shown from 1, so channel 0 reads "Channel1" before
    // translation. The word is translated when a number is first asked for.
    static QHash<int, QString> texts;
    auto it = texts.find(channel);
    if (it == texts.end())
        it = texts.insert(channel, QStringLiteral("%1%2").arg(CModelManager::tr("Channel")).arg(channel + 1));
    return *it;
}

void RemoveChildren(QStandardItem* item)
{
    if (item->rowCount() > 0)
        item->removeRows(0, item->rowCount());
}

}  // namespace

CModelManager* CModelManager::instance()
{
    if (!g_instance)
        g_instance = new CModelManager;
    return g_instance;
}

void CModelManager::release()
{
    delete g_instance;
    g_instance = nullptr;
}

CModelManager::CModelManager(QObject* parent)
    : QObject(parent)
{
    // Each model is a child of the manager, so deleting the manager in release() deletes the
    // models and their rows too.
    for (int kind = 0; kind < KindCount; ++kind)
        m_models[kind] = new CCompactItemModel(this);
    m_unprocessedAlarms = 0;

    CGlobalLogic* logic = CGlobalLogic::instance();
    const QString cloudName = AppSettings::getDefaultCloudName();
    const int vendors = logic->getVendorCap();
    // The extra column moves the one after it: Group is column 5 of the search list with Vendor
    // shown and column 4 without. Code that fills or reads these rows by column has to follow
    // m_vendorColumn.
    m_vendorColumn = vendors != 0 && vendors != 1;
    QStringList search{QString(), tr("Name"), cloudName, tr("IP/Port")};
    if (m_vendorColumn)
        search << tr("Vendor");
    search << tr("Group");
    m_models[LanSearchList]->setHorizontalHeaderLabels(search);
    m_models[DeviceList]->setHorizontalHeaderLabels(
        {QString(), tr("Name"), cloudName, tr("IP/Port"), tr("Group"), tr("Status"), tr("Operation")});
    m_models[AlarmList]->setHorizontalHeaderLabels(
        {tr("No."), tr("Processing Status"), tr("Alarm Type"), tr("Time"), tr("Device"), tr("Channel")});
    m_models[PlanList]->setHorizontalHeaderLabels({tr("Plan Name"), tr("Plan Description"), tr("Operation")});
    m_models[UpgradeList]->setHorizontalHeaderLabels({QString(), tr("Device Name"), tr("Device Status"),
                                                      tr("Device Type"), tr("Group"), tr("Upgrade Progress"),
                                                      tr("Result")});

    // The indexes hold raw item pointers. This signal comes before the rows go, while their items
    // can still be read, so each removal cleans the index by itself. QStandardItemModel::clear()
    // sends a reset instead, which would leave dangling pointers behind.
    for (int kind : {0, 1, 2, 3, 4, int(DeviceList), int(UpgradeList)}) {
        connect(m_models[kind], &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this, kind](const QModelIndex& parent, int first, int last) { forgetRows(kind, parent, first, last); });
    }
    // Only a change of a check mark spreads: a new name or icon of a row leaves the
    // operator's ticks alone.
    connect(m_models[ChannelCheckTree], &QStandardItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QList<int>& roles) {
                // An empty role list means that anything may have changed, so it has to count as a
                // possible change of the check mark.
                if (roles.isEmpty() || roles.contains(Qt::CheckStateRole))
                    onTreeItemChanged(m_models[ChannelCheckTree]->itemFromIndex(topLeft));
            });
    connect(this, &CModelManager::getChannelName, logic, &CGlobalLogic::onGetChannelName);
    connect(logic, &CGlobalLogic::updateChannelNames, this, &CModelManager::onUpdateChannelName);
    connect(logic, &CGlobalLogic::updateFishEyeEnable, this, &CModelManager::onUpdateFishEyeEnable);
    connect(logic, &CGlobalLogic::outputModeConfigChanged, this, &CModelManager::onOutputModeConfigChanged);
    connect(logic, &CGlobalLogic::groupAdded, this, &CModelManager::onGroupAdded);
    connect(logic, &CGlobalLogic::deviceAdded, this, &CModelManager::onDeviceAdded);
    connect(logic, &CGlobalLogic::deviceRemoved, this, &CModelManager::onDeviceRemoved);
    connect(logic, &CGlobalLogic::groupRemoved, this, &CModelManager::onGroupRemoved);
    connect(logic, &CGlobalLogic::deviceConnected, this, &CModelManager::onDeviceConnected);
    connect(logic, &CGlobalLogic::deviceDisconected, this, &CModelManager::onDeviceDisconnected);
    connect(logic, &CGlobalLogic::realPlayStarted, this, &CModelManager::onRealPlayStarted);
    connect(logic, &CGlobalLogic::realPlayStoped, this, &CModelManager::onRealPlayStoped);
    connect(logic, &CGlobalLogic::viewProjectAdded, this, &CModelManager::onViewProjectAdded);
    connect(logic, &CGlobalLogic::searchedOneDevice, this, &CModelManager::onDeviceSearched);
    connect(logic, &CGlobalLogic::updateDeviceStatus, this, &CModelManager::onDeviceStatusChanged);
    connect(logic, &CGlobalLogic::updateDeviceInfo, this, &CModelManager::onUpdateDeviceInfo);
    // Needed for a queued connection, which stores a copy of the signal's argument until the
    // receiver's thread gets to it.
    qRegisterMetaType<Kalvo_LogInfo>("Kalvo_LogInfo");
    connect(logic, &CGlobalLogic::alarmInfo, this, &CModelManager::onAlarmInfo);
}

CModelManager::~CModelManager() = default;

QStandardItemModel* CModelManager::getModel(int kind) const
{
    return kind >= 0 && kind < KindCount ? m_models[kind] : nullptr;
}

QStandardItem* CModelManager::findGroupItem(int kind, long groupId) const
{
    if (kind < 0 || kind >= kTreeKinds)
        return nullptr;
    const auto it = m_groupIndex[kind].find(groupId);
    return it == m_groupIndex[kind].end() ? nullptr : it->second;
}

QStandardItem* CModelManager::findDeviceItem(int kind, long deviceId) const
{
    // Only these kinds keep a device index; for any other kind the answer is null, the same as for
    // an unknown device.
    if (!((kind >= 0 && kind < kTreeKinds) || kind == DeviceList || kind == UpgradeList))
        return nullptr;
    const auto it = m_deviceIndex[kind].find(deviceId);
    if (it == m_deviceIndex[kind].end() || it.value().empty())
        return nullptr;
    if (it.value().size() == 1)
        return it.value().front();
    // The same device twice: the first in row order.
    QStandardItem* first = nullptr;
    // Sorts tree rows by group row and then by row inside the group, so (0, 5) comes before (1,
    // 2). A flat list's row has no parent and sorts by its own row alone.
    auto position = [](const QStandardItem* item) {
        const QStandardItem* parent = item->parent();
        return std::pair<int, int>(parent ? parent->row() : item->row(), parent ? item->row() : 0);
    };
    for (QStandardItem* item : it.value())
        if (!first || position(item) < position(first))
            first = item;
    return first;
}

void CModelManager::indexGroup(int kind, QStandardItem* item)
{
    // An id already held keeps the row that came first.
    m_groupIndex[kind].emplace(item->data(RoleId).toInt(), item);
}

void CModelManager::indexDevice(int kind, QStandardItem* item)
{
    // Nothing here checks for a pointer already held, so a row must be indexed once, after it is
    // made or after it has been moved.
    m_deviceIndex[kind][item->data(RoleId).toInt()].push_back(item);
}

// Takes a row that is about to go out of the indexes, together with the devices below it when it
// is a group. It reads the row's roles, so it must run before the item is deleted.
void CModelManager::forgetItem(int kind, QStandardItem* item)
{
    if (!item)
        return;
    const long id = item->data(RoleId).toInt();
    const bool tree = kind < kTreeKinds;
    const int itemKind = item->data(RoleItemKind).toInt();
    if (tree && itemKind == 0) {
        const auto it = m_groupIndex[kind].find(id);
        // A second group row with the same id was never indexed. Its removal must not drop the
        // entry of the row that came first, hence the comparison of pointers.
        if (it != m_groupIndex[kind].end() && it->second == item)
            m_groupIndex[kind].erase(it);
        // Removing a group is announced for the group's row alone, not for its children, so the
        // devices below it have to be walked here.
        for (int row = 0; row < item->rowCount(); ++row)
            forgetItem(kind, item->child(row));
        return;
    }
    // Channel rows are in no index. Their ids are channel numbers, and looking them up as device
    // ids could hit an unrelated device.
    if (tree && itemKind != 1)
        return;
    const auto it = m_deviceIndex[kind].find(id);
    if (it == m_deviceIndex[kind].end())
        return;
    DeviceRows& rows = it.value();
    // Drops this one row and keeps other rows of the same device. An entry left without rows goes
    // as well.
    rows.erase(std::remove(rows.begin(), rows.end(), item), rows.end());
    if (rows.empty())
        m_deviceIndex[kind].erase(it);
}

void CModelManager::forgetRows(int kind, const QModelIndex& parent, int first, int last)
{
    QStandardItemModel* model = m_models[kind];
    // Only the items of column 0 carry the id and are indexed, so the other columns need no visit.
    for (int row = first; row <= last; ++row)
        forgetItem(kind, model->itemFromIndex(model->index(row, 0, parent)));
}

QStandardItem* CModelManager::findChannelItem(int kind, long deviceId, int channel, int itemKind) const
{
    QStandardItem* device = findDeviceItem(kind, deviceId);
    if (!device)
        return nullptr;
    // A single device without rows stands in for its channel, whatever channel number and item
    // kind were asked for.
    if (device->rowCount() == 0 && RoleInt(device, RoleSingle) == 1)
        return device;
    for (int row = 0; row < device->rowCount(); ++row) {
        // Matches by the stored kind and number and not by row position, so rows of another kind
        // under the device do not get in the way.
        QStandardItem* item = device->child(row);
        if (item && RoleInt(item, RoleItemKind) == itemKind && RoleInt(item, RoleId) == channel)
            return item;
    }
    return nullptr;
}

QString CModelManager::channelDisplayName(long deviceId, int channel) const
{
    const QString fallback = ChannelText(channel);
    Kalvo_DeviceInfo record;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &record) < 0 || IsSingle(record))
        return fallback;
    // ChannelCheckTree keeps its channel rows while a device is offline, whereas DeviceTree loses
    // them, so a name received earlier can still be shown after a disconnect.
    QStandardItem* device = findDeviceItem(ChannelCheckTree, deviceId);
    // Row position is used as channel number here. The row count is tested besides the record,
    // because the record may report more channels than the tree has rows.
    if (!device || channel < 0 || channel >= record.AnalogChan + record.DigitalChan || channel >= device->rowCount())
        return fallback;
    return device->child(channel)->text();
}

// ---- Items ----

QStandardItem* CModelManager::newGroupItem(int kind, const Kalvo_DeviceGroupInfo& group, const QString& text) const
{
    auto* item = new CCompactItem(skinIcon("/icons/Group.png"), text);
    // The item kinds are 0 for a group, 1 for a device and 2 for a channel. Index upkeep, channel
    // lookup and the spreading of check marks all branch on these numbers.
    item->setData(0, RoleItemKind);
    item->setData(group.ID, RoleId);
    item->setData(text, RoleName);
    item->setEditable(false);
    item->setToolTip(text);
    if (kind == ChannelCheckTree)
        item->setCheckable(true);
    return item;
}

QStandardItem* CModelManager::newDeviceItem(int kind, const Kalvo_DeviceInfo& device, const QString& name) const
{
    const bool single = IsSingle(device);
    auto* item = new CCompactItem(skinIcon(single ? "/icons/IPC_Disconnected.png" : "/icons/DVR_Disconnected.png"),
                                   name);
    item->setData(1, RoleItemKind);
    item->setData(single ? 1 : 0, RoleSingle);
    item->setData(device.ID, RoleId);
    item->setData(name, RoleName);
    // A new row starts as offline, matching the disconnected icon above; connectTreeDevice
    // switches both.
    item->setData(0, RoleOnline);
    item->setData(device.Vendor, RoleVendor);
    item->setData(device.GroupID, RoleGroupId);
    item->setData(kind, RoleModelKind);
    if (kind == DecoderTree)
        item->setData(device.DeviceType, RoleTreeDeviceType);
    item->setSelectable(true);
    item->setEditable(false);
    item->setToolTip(name);
    if (kind == ChannelCheckTree)
        item->setCheckable(true);
    return item;
}

QStandardItem* CModelManager::newChannelItem(int kind, const Kalvo_DeviceInfo& device, int channel) const
{
    const QString text = ChannelText(channel);
    auto* item = new CCompactItem(skinIcon("/icons/Channel_Disconnected.png"), text);
    item->setData(2, RoleItemKind);
    item->setData(0, RoleSingle);
    item->setData(channel, RoleId);
    // A channel's RoleId is its number, which repeats from device to device. The owning device is
    // therefore kept in a role of its own.
    item->setData(device.ID, RoleChannelDevice);
    item->setData(0, RolePlaying);
    item->setEditable(false);
    item->setSelectable(true);
    item->setToolTip(text);
    if (kind == ChannelCheckTree)
        item->setCheckable(true);
    return item;
}

// ---- Groups ----

void CModelManager::onGroupAdded(Kalvo_DeviceGroupInfo group)
{
    // One text for the group's rows in every tree.
    const QString text = group.ID != 0 ? recordtext::Text(group.Name) : tr("Default Group");
    for (int kind = 0; kind < kTreeKinds; ++kind) {
        QStandardItem* item = newGroupItem(kind, group, text);
        m_models[kind]->appendRow(item);
        indexGroup(kind, item);
    }
}

void CModelManager::onGroupRemoved(long groupId)
{
    // Removing the group's row takes its devices along, and forgetRows clears both from the index.
    // The flat lists are not touched here.
    for (int kind = 0; kind < kTreeKinds; ++kind) {
        if (QStandardItem* group = findGroupItem(kind, groupId))
            m_models[kind]->removeRow(group->row());
    }
}

// ---- Devices ----

void CModelManager::onDeviceAdded(Kalvo_DeviceInfo device)
{
    Kalvo_DeviceInfo check;
    // check is filled just to learn whether the logic knows the device; the rows are built from
    // the argument.
    if (CGlobalLogic::instance()->getDeviceInfo(device.ID, &check) <= 0)
        return;
    addTreeDevice(device);
    addListRows(device);
    CGlobalData::instance()->insertDeviceState({device.Vendor, device.ID, false});
}

void CModelManager::addTreeDevice(const Kalvo_DeviceInfo& device)
{
    // One name for the device's rows in every tree.
    const QString name = recordtext::Text(device.Name);
    for (int kind = 0; kind < kTreeKinds; ++kind) {
        // Decoders and cameras get their rows when they first connect.
        if (kind == DecoderTree || kind == CameraTree)
            continue;
        // A tree without the device's group gets no row at all, so groups have to be added before
        // their devices.
        QStandardItem* group = findGroupItem(kind, device.GroupID);
        if (!group)
            continue;
        QStandardItem* item = newDeviceItem(kind, device, name);
        // This tree lists the channels before the first connection, so they can be ticked while
        // the device is offline. Rows are appended in channel order: 4 analog and 2 digital
        // channels give rows 0 to 5. They are complete before the device joins the model.
        if (kind == ChannelCheckTree && !IsSingle(device)) {
            for (int channel = 0; channel < device.AnalogChan + device.DigitalChan; ++channel) {
                QStandardItem* row = newChannelItem(kind, device, channel);
                row->setData(kind, RoleModelKind);
                item->appendRow(row);
            }
        }
        group->appendRow(item);
        indexDevice(kind, item);
    }
}

void CModelManager::onDeviceRemoved(Kalvo_DeviceInfo device)
{
    for (int kind = 0; kind < kTreeKinds; ++kind) {
        QStandardItem* item = findDeviceItem(kind, device.ID);
        if (!item || !findGroupItem(kind, device.GroupID))
            continue;
        if (QStandardItem* parent = item->parent())
            parent->removeRow(item->row());
    }
    const QList<int> lists{DeviceList, UpgradeList};
    for (int kind : lists) {
        // Row numbers are collected first because each removal runs forgetRows, which changes the
        // very index entry this loop reads.
        QList<int> rows;
        if (const auto it = m_deviceIndex[kind].find(device.ID); it != m_deviceIndex[kind].end())
            for (const QStandardItem* item : it.value())
                rows << item->row();
        // Highest row first: with rows 2 and 5, removing 2 first would move the other to 4, and
        // removing row 5 would then hit a different device.
        std::sort(rows.begin(), rows.end(), std::greater<int>());
        for (int row : rows)
            m_models[kind]->removeRow(row);
        if (kind == DeviceList)
            emit removeDevice(device.ID);
    }
    CGlobalData::instance()->removeDeviceState(device.ID);
}

void CModelManager::onUpdateDeviceInfo(Kalvo_DeviceInfo device)
{
    const QString name = recordtext::Text(device.Name);
    const bool single = IsSingle(device);
    for (int kind = 0; kind < kTreeKinds; ++kind) {
        QStandardItem* item = findDeviceItem(kind, device.ID);
        if (!item)
            continue;
        if (RoleInt(item, RoleGroupId) != device.GroupID) {
            QStandardItem* parent = item->parent();
            QStandardItem* target = findGroupItem(kind, device.GroupID);
            // Without a target group the row stays where it is and keeps its old RoleGroupId, so
            // the next update tries the move again.
            if (parent && target) {
                const QList<QStandardItem*> taken = parent->takeRow(item->row());
                target->appendRow(taken);
                // takeRow announces a removal, which drops the device from the index although the
                // item lives on. Without this line findDeviceItem would no longer find it.
                indexDevice(kind, item);
                item->setData(device.GroupID, RoleGroupId);
            }
        }
        // Icon, online flag and channel rows are left alone here; they follow connect, disconnect
        // and play events.
        item->setText(name);
        item->setData(1, RoleItemKind);
        item->setData(single ? 1 : 0, RoleSingle);
        item->setData(device.ID, RoleId);
        item->setData(name, RoleName);
        item->setData(device.Vendor, RoleVendor);
        item->setData(device.DeviceType, RoleTreeDeviceType);
        item->setData(kind, RoleModelKind);
    }
    updateListRows(device);
}

void CModelManager::onDeviceConnected(long deviceId)
{
    Kalvo_DeviceInfo device;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &device) < 0)
        return;
    connectTreeDevice(device, IsSingle(device));
    // Comes after the rows are built, because the answer renames existing rows and creates none.
    requestChannelNames(deviceId);
}

void CModelManager::connectTreeDevice(const Kalvo_DeviceInfo& device, bool single)
{
    // Adds the device to a tree that lists it from its first connection on. A disconnect leaves
    // the row in place, so at the next connection it is found and nothing is added twice.
    auto addListedOnce = [&](int kind, bool wanted, const char* icon) {
        QStandardItem* group = findGroupItem(kind, device.GroupID);
        if (!wanted || !group || findDeviceItem(kind, device.ID))
            return;
        // The name the device's rows of the other trees show.
        const QStandardItem* shown = findDeviceItem(DeviceTree, device.ID);
        const QString name = recordtext::Text(device.Name);
        // If the DeviceTree row shows the same name, its string is passed on, so the rows share
        // one text buffer instead of holding two equal copies.
        QStandardItem* item = newDeviceItem(kind, device, shown && shown->text() == name ? shown->text() : name);
        item->setIcon(skinIcon(icon));
        item->setData(device.DeviceType, RoleTreeDeviceType);
        group->appendRow(item);
        indexDevice(kind, item);
    };
    addListedOnce(DecoderTree, device.DeviceType == 3 && device.DigitalChan > 0, "/icons/DVR_Connected.png");
    addListedOnce(CameraTree, single || device.AnalogChan > 0, "/icons/IPC_Connected.png");

    for (int kind = 0; kind < kTreeKinds; ++kind) {
        QStandardItem* item = findDeviceItem(kind, device.ID);
        if (!item)
            continue;
        if (kind == DeviceTree) {
            // A repeated connect leaves an online DeviceTree row alone, with its channel rows and
            // their play state. After a disconnect the flag is 0 and the rows are gone, so the
            // item is filled anew.
            if (RoleInt(item, RoleOnline) > 0)
                continue;
        } else {
            RemoveChildren(item);
        }
        item->setData(1, RoleOnline);
        item->setData(single ? 1 : 0, RoleSingle);
        if (single) {
            item->setIcon(skinIcon("/icons/IPC_Connected.png"));
            RemoveChildren(item);
            // 2 is also the value that onRealPlayStoped puts back, so a row that plays nothing
            // always reads the same after either event.
            item->setData(2, RoleStream);
            continue;
        }
        item->setIcon(skinIcon("/icons/DVR_Connected.png"));
        // These two trees end at the device: they show no channels, and the stream value goes on
        // the device row.
        if (kind == DecoderTree || kind == AlarmDeviceTree) {
            RemoveChildren(item);
            item->setData(2, RoleStream);
            continue;
        }
        // CameraTree leaves out the digital channels: with 4 analog and 2 digital ones it gets 4
        // rows, while DeviceTree and ChannelCheckTree get 6.
        const int channels = kind == CameraTree ? device.AnalogChan : device.AnalogChan + device.DigitalChan;
        QList<QStandardItem*> rows;
        for (int channel = 0; channel < channels; ++channel) {
            QStandardItem* row = newChannelItem(kind, device, channel);
            row->setData(2, RoleStream);
            row->setData(device.Vendor, RoleVendor);
            rows << row;
        }
        for (QStandardItem* row : rows)
            item->appendRow(row);
    }
}

void CModelManager::onDeviceDisconnected(long deviceId)
{
    for (int kind = 0; kind < kTreeKinds; ++kind) {
        QStandardItem* item = findDeviceItem(kind, deviceId);
        if (!item)
            continue;
        item->setData(0, RoleOnline);
        item->setIcon(skinIcon(RoleInt(item, RoleSingle) == 1 ? "/icons/IPC_Disconnected.png"
                                                             : "/icons/DVR_Disconnected.png"));
        // DeviceTree alone loses its channel rows. The other trees keep theirs until the next
        // connect rebuilds them.
        if (kind == DeviceTree)
            RemoveChildren(item);
    }
}

void CModelManager::onRealPlayStarted(long deviceId, int channel, int stream)
{
    for (int kind : {DeviceTree, ChannelCheckTree}) {
        QStandardItem* item = findDeviceItem(kind, deviceId);
        if (!item)
            continue;
        // A single device has no channel row to mark, so the channel number is ignored and the
        // state goes on the device row.
        if (RoleInt(item, RoleSingle) == 1) {
            item->setData(1, RolePlaying);
            item->setData(stream, RoleStream);
            item->setIcon(skinIcon("/icons/IPC_RealPlayed.png"));
        } else if (channel >= 0 && channel < item->rowCount()) {
            // Works because channel rows are appended in channel order. A number without a row, as
            // in DeviceTree while the device is offline, is ignored by the test above.
            QStandardItem* row = item->child(channel);
            row->setIcon(skinIcon("/icons/Channel_Connected.png"));
            row->setData(1, RolePlaying);
            row->setData(stream, RoleStream);
        }
    }
}

void CModelManager::onRealPlayStoped(long deviceId, int channel)
{
    for (int kind : {DeviceTree, ChannelCheckTree}) {
        QStandardItem* item = findDeviceItem(kind, deviceId);
        if (!item)
            continue;
        if (RoleInt(item, RoleSingle) == 1) {
            item->setIcon(skinIcon("/icons/IPC_Connected.png"));
            item->setData(0, RolePlaying);
            item->setData(2, RoleStream);
        } else if (channel >= 0 && channel < item->rowCount()) {
            QStandardItem* row = item->child(channel);
            // This is the idle icon that newChannelItem gives as well; it says that the channel is
            // not playing, not that the device is offline.
            row->setIcon(skinIcon("/icons/Channel_Disconnected.png"));
            row->setData(0, RolePlaying);
            row->setData(2, RoleStream);
        }
    }
}

// ---- Channel names and fish-eye ----

void CModelManager::requestChannelNames(long deviceId)
{
    // A request still out keeps its buffer; its answer renames the rows.
    if (m_nameBuffers.count(deviceId))
        return;
    // Fresh anonymous pages read as zeros.
    void* pages = ::mmap(nullptr, kChannelNameBuffer, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED and not with null. No request goes out then, and the
    // rows keep the names they have.
    if (pages == MAP_FAILED)
        return;
    char* raw = static_cast<char*>(pages);
    // Must be stored before the signal goes out: if the answer came back within the emit,
    // onUpdateChannelName would find no buffer and discard it. The map stays the owner, and raw is
    // only lent to the receiver.
    m_nameBuffers.emplace(deviceId, NameBuffer(raw));
    emit getChannelName(deviceId, raw);
}

// The length has to be the one given to mmap in requestChannelNames, so both use the same
// constant.
void CModelManager::PageUnmap::operator()(char* buffer) const
{
    ::munmap(buffer, kChannelNameBuffer);
}

void CModelManager::onOutputModeConfigChanged(long deviceId, int)
{
    requestChannelNames(deviceId);
}

void CModelManager::onUpdateChannelName(long deviceId, char* names, int result)
{
    const auto it = m_nameBuffers.find(deviceId);
    // Only an answer in the buffer this device's request lent out is read.
    if (it == m_nameBuffers.end() || it->second.get() != names)
        return;
    // Taken out of the map before anything else is decided, so every return below releases the
    // pages and a new request for the device can start, even after a failed answer.
    const NameBuffer buffer = std::move(it->second);
    m_nameBuffers.erase(it);
    if (result <= 0)
        return;
    Kalvo_DeviceInfo device;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &device) < 0 || IsSingle(device))
        return;
    // The buffer has kChannelNameSlots slots, so a device with more channels must not lead to
    // reads past its end.
    const int count = std::min(device.AnalogChan + device.DigitalChan, kChannelNameSlots);
    for (int kind = 0; kind <= CameraTree; ++kind) {
        QStandardItem* item = findDeviceItem(kind, deviceId);
        if (!item)
            continue;
        // The row count limits each tree separately: one without channel rows is passed over, and
        // CameraTree, which has just the analog rows, takes the first names.
        for (int i = 0; i < std::min(count, item->rowCount()); ++i) {
            // Slot i begins at i * kChannelNameBytes. The slot's last byte is kept out of the
            // text, so a name that fills its slot cannot run into the next one.
            const QString name = recordtext::Text(buffer.get() + i * kChannelNameBytes, kChannelNameBytes - 1);
            item->child(i)->setText(name);
            item->child(i)->setToolTip(name);
        }
    }
}

void CModelManager::onUpdateFishEyeEnable(long deviceId, bool enabled, int value, int status)
{
    // The switch counts as on only when the status is positive; otherwise the rows are marked off,
    // though the value is stored in either case.
    const bool flag = status > 0 && enabled;
    Kalvo_DeviceInfo device;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(deviceId), &device) < 0)
        return;
    for (int kind = 0; kind <= CameraTree; ++kind) {
        QStandardItem* item = findDeviceItem(kind, deviceId);
        if (!item)
            continue;
        item->setData(flag ? 1 : 0, RoleFishEye);
        item->setData(value, RoleFishEyeValue);
        if (IsSingle(device))
            continue;
        for (int i = 0; i < std::min(device.AnalogChan + device.DigitalChan, item->rowCount()); ++i) {
            item->child(i)->setData(flag ? 1 : 0, RoleFishEye);
            item->child(i)->setData(value, RoleFishEyeValue);
        }
    }
}

// ---- Check marks of kind 1 ----

void CModelManager::onTreeItemChanged(QStandardItem* item)
{
    if (!item || !item->isCheckable())
        return;
    // A channel's change goes up to its device, while a change of a group or device goes down to
    // everything below it. A device's change does not go up to its group.
    if (RoleInt(item, RoleItemKind) == 2)
        onTreeCheckChildChanged(item);
    else
        setSubtreeChecked(item, item->checkState() == Qt::Checked);
}

void CModelManager::setSubtreeChecked(QStandardItem* item, bool checked)
{
    // Children first, the item last: when the item's own change is announced, its rows already
    // agree with it. Qt announces nothing for a mark set to the value it already has, and that
    // ends the recursion.
    for (int row = 0; row < item->rowCount(); ++row) {
        if (QStandardItem* child = item->child(row))
            setSubtreeChecked(child, checked);
    }
    if (item->isCheckable())
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CModelManager::onTreeCheckChildChanged(QStandardItem* item)
{
    if (!item)
        return;
    const int combined = siblingsCheckState(item);
    QStandardItem* parent = item->parent();
    if (!parent)
        return;
    // When the channels disagree, a parent without the user-tristate flag keeps the mark it had.
    // Otherwise it takes over the common state.
    if (combined == Qt::Checked && parent->isCheckable())
        parent->setCheckState(Qt::Checked);
    else if (combined == Qt::Unchecked && parent->isCheckable())
        parent->setCheckState(Qt::Unchecked);
    else if (combined == Qt::PartiallyChecked && parent->isCheckable() && parent->isUserTristate())
        parent->setCheckState(Qt::PartiallyChecked);
}

int CModelManager::siblingsCheckState(QStandardItem* item) const
{
    QStandardItem* parent = item->parent();
    // A top-level row has no siblings to combine here, so its own mark is the answer.
    if (!parent)
        return item->checkState();
    bool checked = false;
    bool unchecked = false;
    for (int row = 0; row < parent->rowCount(); ++row) {
        const QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        switch (child->checkState()) {
        case Qt::PartiallyChecked:
            return Qt::PartiallyChecked;
        case Qt::Checked:
            checked = true;
            break;
        case Qt::Unchecked:
            unchecked = true;
            break;
        }
        // Both marks seen settles the result, so the rest need not be read: checked, unchecked,
        // checked ends at the second row. Reaching the end means that all rows agree.
        if (checked && unchecked)
            return Qt::PartiallyChecked;
    }
    return checked ? Qt::Checked : Qt::Unchecked;
}

void CModelManager::onVideoChannelRecordStatusChannged(long, int, int)
{
}
