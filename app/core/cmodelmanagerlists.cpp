// The device list (kind 6), the LAN search results (kind 5) and the batch-upgrade
// list (kind 11).
#include "cmodelmanager.h"

#include <QSet>

#include <cstring>

#include "appsettings.h"
#include "ccompactitem.h"
#include "cgloballogic.h"
#include "recordtext.h"

namespace {

constexpr Qt::Alignment kCentred = Qt::AlignCenter;
// Positions of the status cells in the rows that addListRows builds; onDeviceStatusChanged writes
// there, so a column put in before them has to move these numbers too.
constexpr int kStatusColumn = 5;
constexpr int kUpgradeStatusColumn = 2;

// Texts that many rows show (states, groups, device types) are held once and shared.
QString Shared(const QString& text)
{
    // insert() leaves an equal text in place and points to it, so callers get a copy that shares
    // the first one's storage. The set is not emptied while the program runs and has no lock: pass
    // only texts from a small range, and only on the GUI thread.
    static QSet<QString> texts;
    return *texts.insert(text);
}

QStandardItem* Cell(const QString& text, bool editable = true)
{
    auto* item = new CCompactItem(text);
    item->setTextAlignment(kCentred);
    item->setEditable(editable);
    return item;
}

// The column-0 item of a row: besides the check box it carries the roles that stand for the whole
// row.
QStandardItem* CheckCell(bool editable = true)
{
    QStandardItem* item = Cell(QString(), editable);
    item->setCheckable(true);
    return item;
}

QString DeviceTypeText(int type)
{
    // Indexed by the device type: 2 gives "IPC", while -1 or 6 falls outside and gives an empty
    // text.
    static const char* const kTexts[] = {"DVR", "NVR", "IPC", "NVR", "DVR", "DVR"};
    return type >= 0 && type < int(std::size(kTexts)) ? QLatin1String(kTexts[type]) : QString();
}

QString StatusText(int status)
{
    // Any positive value counts as connected, 0 as offline, and a negative one is taken as an
    // error code with a text of its own.
    if (status > 0)
        return CModelManager::tr("Connected");
    if (status == 0)
        return CModelManager::tr("Offline");
    return CGlobalLogic::errorString(status);
}

QString IdentityKey(const Kalvo_DeviceInfo& d)
{
    // The same form, cloud id, underscore, MAC, that onDeviceSearched builds for vendor 0, so the
    // keys of a found and a listed device can be compared. Change both together.
    return recordtext::Text(d.CloudID) + QLatin1Char('_') + recordtext::Text(d.MAC);
}

// A device's texts, made once for all the cells and roles that show them.
struct DeviceTexts
{
    explicit DeviceTexts(const Kalvo_DeviceInfo& d)
        : name(recordtext::Text(d.Name))
        , address(recordtext::Text(d.Address))
        , cloudId(recordtext::Text(d.CloudID))
    {
    }
    QString cloudColumn(const Kalvo_DeviceInfo& d) const
    {
        // Only the shown text depends on the vendor; RoleCloudId gets the real id in either case.
        return d.Vendor == 0 ? cloudId : Shared(CModelManager::tr("Not Available"));
    }
    QString addressColumn(const Kalvo_DeviceInfo& d) const { return QStringLiteral("%1:%2").arg(address).arg(d.Port); }

    QString name;
    QString address;
    QString cloudId;
};

// Shared by adding and updating. It leaves RoleStatus and RolePlaying alone, so an update of the
// device's data does not reset its connection state.
void SetDeviceRoles(QStandardItem* item, const Kalvo_DeviceInfo& d, const DeviceTexts& texts)
{
    item->setData(d.ID, CModelManager::RoleId);
    item->setData(texts.name, CModelManager::RoleDeviceName);
    item->setData(texts.address, CModelManager::RoleAddress);
    item->setData(d.Port, CModelManager::RolePort);
    item->setData(texts.cloudId, CModelManager::RoleCloudId);
    item->setData(d.DeviceType, CModelManager::RoleDeviceType);
    item->setData(d.Vendor, CModelManager::RoleVendor);
    item->setData(IdentityKey(d), CModelManager::RoleKey);
    item->setData(d.GroupID, CModelManager::RoleGroupId);
    item->setData(recordtext::Text(d.UserName), CModelManager::RoleUser);
    item->setData(recordtext::Text(d.Password), CModelManager::RolePassword);
}

// The IPv6 texts that follow the fixed part of a search answer.
QString LanText(const Kalvo_LanDeviceInfo& d, int offset, int size)
{
    // Callers read three fields that lie one after the other: the mask at 0 (32 bytes), the
    // address at 32 (64) and the gateway at 96 (64), ending at byte 160.
    return recordtext::Text(d.Reserved256 + offset, std::size_t(size));
}

}  // namespace

// Group 0 is answered without a lookup. For other ids a result below 1 means unknown: the caller
// chooses between the default group's name and whatever the record holds, which is empty if the
// lookup left it zeroed.
QString CModelManager::groupText(int32_t groupId, bool defaultWhenUnknown) const
{
    if (groupId == 0)
        return tr("Default Group");
    Kalvo_DeviceGroupInfo group;
    std::memset(&group, 0, sizeof group);
    const int result = CGlobalLogic::instance()->getGroupInfo(groupId, &group);
    if (defaultWhenUnknown && result < 1)
        return tr("Default Group");
    return recordtext::Text(group.Name);
}

// Adds one row to each of the two lists. Both start with status 0; onDeviceStatusChanged brings
// the later states, finding the rows through the index filled here.
void CModelManager::addListRows(const Kalvo_DeviceInfo& d)
{
    const DeviceTexts texts(d);
    const QString group = Shared(groupText(d.GroupID, false));
    {
        QStandardItem* first = CheckCell();
        SetDeviceRoles(first, d, texts);
        first->setData(0, RoleStatus);
        first->setData(-1, RoleUnused49);
        first->setData(0, RolePlaying);
        m_models[DeviceList]->appendRow({first, Cell(texts.name), Cell(texts.cloudColumn(d), false),
                                         Cell(texts.addressColumn(d), false), Cell(group, false),
                                         Cell(Shared(tr("Not Connnected")), false), Cell(QString())});
        // The column-0 item stands for its row: later calls take the current row number from it,
        // so no row numbers need to be stored.
        indexDevice(DeviceList, first);
    }
    QStandardItem* first = CheckCell();
    // Rows of this list carry only the id and the status as roles; type and group are there as
    // text alone.
    first->setData(d.ID, RoleId);
    first->setData(0, RoleStatus);
    m_models[UpgradeList]->appendRow({first, Cell(texts.name, false), Cell(Shared(tr("Not Connected"))),
                                      Cell(Shared(DeviceTypeText(d.DeviceType)), false), Cell(group, false),
                                      Cell(QString()), Cell(QString(), false)});
    indexDevice(UpgradeList, first);
}

// Rewrites the row that findDeviceItem gives in each list, and skips a list without one. Unlike
// addListRows, it shows a group that cannot be looked up as the default group.
void CModelManager::updateListRows(const Kalvo_DeviceInfo& d)
{
    const DeviceTexts texts(d);
    const QString group = Shared(groupText(d.GroupID, true));
    if (QStandardItem* first = findDeviceItem(DeviceList, d.ID)) {
        // Asked for anew on each update, because removing an earlier row shifts the ones below it.
        const int row = first->row();
        QStandardItemModel* model = m_models[DeviceList];
        model->item(row, 1)->setText(texts.name);
        model->item(row, 2)->setText(texts.cloudColumn(d));
        model->item(row, 3)->setText(texts.addressColumn(d));
        model->item(row, 4)->setText(group);
        SetDeviceRoles(first, d, texts);
    }
    if (QStandardItem* first = findDeviceItem(UpgradeList, d.ID)) {
        const int row = first->row();
        QStandardItemModel* model = m_models[UpgradeList];
        model->item(row, 1)->setText(texts.name);
        model->item(row, 3)->setText(Shared(DeviceTypeText(d.DeviceType)));
        model->item(row, 4)->setText(group);
        first->setData(d.ID, RoleId);
        first->setData(1, RoleStatus);
    }
}

// Writes the state as text and as a role to every indexed row of the device in both lists. Status
// 1, for example, puts "Connected" in column 5 of the device list and column 2 of the upgrade
// list. A device without rows in a list is passed over.
void CModelManager::onDeviceStatusChanged(long deviceId, int status)
{
    const QString text = Shared(StatusText(status));
    const struct { int kind; int column; } lists[] = {{DeviceList, kStatusColumn}, {UpgradeList, kUpgradeStatusColumn}};
    for (const auto& list : lists) {
        const auto it = m_deviceIndex[list.kind].find(deviceId);
        if (it == m_deviceIndex[list.kind].end())
            continue;
        QStandardItemModel* model = m_models[list.kind];
        for (QStandardItem* first : it.value()) {
            if (QStandardItem* cell = model->item(first->row(), list.column))
                cell->setText(text);
            first->setData(status, RoleStatus);
        }
    }
}

void CModelManager::onStartSearchDevice()
{
    QStandardItemModel* model = m_models[LanSearchList];
    if (model->rowCount() > 0)
        model->removeRows(0, model->rowCount());
}

// Turns one search answer into a row unless the device is already listed. Mode 1 shows the IPv6
// texts, yet the comparison with the listed devices uses the IPv4 address and the cloud id in both
// modes.
void CModelManager::onDeviceSearched(Kalvo_LanDeviceInfo found, int mode)
{
    const bool ipv6 = mode == 1;
    const QString ipv4 = recordtext::Text(found.IP);
    const QString cloudId = recordtext::Text(found.SerialNo);
    const QString mac = recordtext::Text(found.Mac);
    const int vendor = found.Kind;

    // A device already listed is not offered again. An empty address or cloud id
    // says nothing about which device it is: it never matches.
    const QStandardItemModel* devices = m_models[DeviceList];
    // The index goes by device id, which a search answer does not supply, so the rows are walked.
    for (int row = 0; row < devices->rowCount(); ++row) {
        const QStandardItem* listed = devices->item(row, 0);
        if (!listed)
            continue;
        if (!ipv4.isEmpty() && listed->data(RoleAddress).toString() == ipv4)
            return;
        if (!cloudId.isEmpty() && listed->data(RoleCloudId).toString() == cloudId)
            return;
    }

    const QString address = ipv6 ? LanText(found, 32, 64) : ipv4;
    const QString mask = ipv6 ? LanText(found, 0, 32) : recordtext::Text(found.Mask);
    const QString gateway = ipv6 ? LanText(found, 96, 64) : recordtext::Text(found.Gateway);
    QString vendorText;
    QString key;
    // Chooses the vendor's text and the form of the identity key. With cloud id "abc" and MAC
    // "m1", vendor 0 gives "abc_m1", vendors 1 and 5 give "abc_abc", and the rest leave the key
    // empty.
    switch (vendor) {
    case 0:
        vendorText = AppSettings::getDefaultVendor();
        key = cloudId + QLatin1Char('_') + mac;
        break;
    case 1:
        vendorText = tr("Onvif");
        key = cloudId + QLatin1Char('_') + cloudId;
        break;
    case 3:
        vendorText = tr("DH");
        break;
    case 5:
        vendorText = tr("JC");
        key = cloudId + QLatin1Char('_') + cloudId;
        break;
    default:
        break;
    }

    // Both the column-0 item and the address cell get these roles, so the address data can be read
    // from either.
    auto setAddressRoles = [&](QStandardItem* item) {
        item->setData(address, RoleAddress);
        item->setData(found.TcpPort, RolePort);
        item->setData(mask, RoleMask);
        item->setData(gateway, RoleGateway);
        item->setData(mac, RoleMac);
        item->setData(cloudId, RoleCloudId);
    };
    QStandardItem* first = CheckCell(false);
    first->setData(address, RoleDeviceName);
    setAddressRoles(first);
    first->setData(found.Reserved248, RoleDeviceType);
    first->setData(vendor, RoleVendor);
    first->setData(key, RoleKey);
    first->setData(-1, RoleUnused49);
    first->setData(0, RoleStatus);
    first->setData(0, RoleGroupId);
    first->setData(QStringLiteral("admin"), RoleUser);
    first->setData(QString(), RolePassword);
    first->setData(0, RolePlaying);

    // The address can be edited in place only for vendor 0.
    QStandardItem* addressCell = Cell(QStringLiteral("%1:%2").arg(address).arg(found.TcpPort), vendor == 0);
    setAddressRoles(addressCell);
    QList<QStandardItem*> row{first, Cell(address),
                              Cell(vendor == 0 || vendor == 5 ? cloudId : tr("Not Available"), false), addressCell};
    // The optional cell goes in before the group cell, which is therefore column 4 without it and
    // column 5 with it.
    if (m_vendorColumn) {
        QStandardItem* vendorCell = Cell(vendorText, false);
        vendorCell->setData(vendor, RoleVendor);
        row << vendorCell;
    }
    QStandardItem* groupCell = Cell(tr("Default Group"));
    // Group id 0 is the one groupText names "Default Group", so text and role agree.
    groupCell->setData(0, RoleGroupId);
    row << groupCell;
    m_models[LanSearchList]->appendRow(row);
}
