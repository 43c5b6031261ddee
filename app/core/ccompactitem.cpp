#include "ccompactitem.h"

#include <QDataStream>
#include <QSignalBlocker>

#include "cmodelmanager.h"

namespace {

struct Slot
{
    int role;
    QMetaType type;
};

// The flags role is where QStandardItem keeps its item flags.
const Slot kSlots[] = {
    {Qt::UserRole - 1, QMetaType::fromType<int>()},
    {Qt::TextAlignmentRole, QMetaType::fromType<Qt::Alignment>()},
    {Qt::CheckStateRole, QMetaType::fromType<int>()},
    {CModelManager::RoleId, QMetaType::fromType<int>()},
    {CModelManager::RoleItemKind, QMetaType::fromType<int>()},
    {CModelManager::RoleSingle, QMetaType::fromType<int>()},
    {CModelManager::RoleOnline, QMetaType::fromType<int>()},
    {CModelManager::RoleTreeDeviceType, QMetaType::fromType<int>()},
    {CModelManager::RoleModelKind, QMetaType::fromType<int>()},
    {CModelManager::RolePort, QMetaType::fromType<int>()},
    {CModelManager::RoleVendor, QMetaType::fromType<int>()},
    {CModelManager::RoleDeviceType, QMetaType::fromType<int>()},
    {CModelManager::RoleStatus, QMetaType::fromType<int>()},
    {CModelManager::RoleUnused49, QMetaType::fromType<int>()},
    {CModelManager::RoleGroupId, QMetaType::fromType<int>()},
    {CModelManager::RolePlaying, QMetaType::fromType<int>()},
    {CModelManager::RoleStream, QMetaType::fromType<int>()},
    {CModelManager::RoleFishEye, QMetaType::fromType<int>()},
    {CModelManager::RoleFishEyeValue, QMetaType::fromType<int>()},
};
constexpr int kSlotCount = int(std::size(kSlots));
static_assert(sizeof(int) == sizeof(int32_t) && sizeof(Qt::Alignment) == sizeof(int32_t));

int SlotOf(int role)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (kSlots[slot].role == role)
            return slot;
    return -1;
}

}  // namespace

CCompactItem::CCompactItem(const QString& text)
{
    setText(text);
}

CCompactItem::CCompactItem(const QIcon& icon, const QString& text)
{
    setIcon(icon);
    setText(text);
}

QVariant CCompactItem::packed(int slot) const
{
    return QVariant(kSlots[slot].type, &m_values[slot]);
}

QVariant CCompactItem::data(int role) const
{
    if (role == Qt::ToolTipRole && m_tipIsText)
        return QStandardItem::data(Qt::DisplayRole);
    const int slot = SlotOf(role);
    if (slot >= 0 && (m_set & (1u << slot)))
        return packed(slot);
    return QStandardItem::data(role);
}

void CCompactItem::multiData(QModelRoleDataSpan roleDataSpan) const
{
    QStandardItem::multiData(roleDataSpan);
    for (QModelRoleData& roleData : roleDataSpan) {
        if (roleData.role() == Qt::ToolTipRole && m_tipIsText) {
            roleData.setData(QStandardItem::data(Qt::DisplayRole));
            continue;
        }
        const int slot = SlotOf(roleData.role());
        if (slot >= 0 && (m_set & (1u << slot)))
            roleData.setData(packed(slot));
    }
}

void CCompactItem::notify(int role)
{
    QStandardItemModel* owner = model();
    if (!owner)
        return;
    // What QStandardItem::setData reports; the model's own itemChanged follows from it.
    const QModelIndex at = index();
    if (at.isValid())
        emit owner->dataChanged(at, at, {role});
}

void CCompactItem::setData(const QVariant& value, int role)
{
    static_assert(sizeof(m_values) / sizeof(m_values[0]) == kSlotCount);
    if (role == Qt::ToolTipRole) {
        setToolTipData(value);
        return;
    }
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && m_tipIsText && !isText(value)) {
        // The tip keeps the old text: stored apart now, silently, as it does not change.
        const QVariant tip = QStandardItem::data(Qt::DisplayRole);
        m_tipIsText = false;
        QStandardItemModel* owner = model();
        const QSignalBlocker quiet(owner);
        QStandardItem::setData(tip, Qt::ToolTipRole);
    }
    const int slot = SlotOf(role);
    if (slot < 0) {
        QStandardItem::setData(value, role);
        return;
    }
    const uint32_t bit = 1u << slot;
    // A role that once held another type stays the plain way, so each change still
    // gives exactly one signal.
    if (value.metaType() == kSlots[slot].type && !(m_plain & bit)) {
        const int32_t number = *static_cast<const int32_t*>(value.constData());
        if ((m_set & bit) && m_values[slot] == number)
            return;
        m_values[slot] = number;
        m_set |= bit;
        notify(role);
        return;
    }
    if (m_set & bit) {
        m_set &= ~bit;
        if (!value.isValid()) {
            notify(role);
            return;
        }
    }
    if (value.isValid())
        m_plain |= bit;
    QStandardItem::setData(value, role);
}

bool CCompactItem::isText(const QVariant& value) const
{
    const QVariant text = QStandardItem::data(Qt::DisplayRole);
    return value.metaType() == QMetaType::fromType<QString>() && text.metaType() == value.metaType()
           && value.toString() == text.toString();
}

void CCompactItem::setToolTipData(const QVariant& value)
{
    // A tip that repeats the text (most rows) is not stored a second time.
    const bool sameAsText = isText(value);
    if (m_tipIsText) {
        if (sameAsText)
            return;
        m_tipIsText = false;
        if (!value.isValid()) {
            notify(Qt::ToolTipRole);
            return;
        }
    } else if (sameAsText && !QStandardItem::data(Qt::ToolTipRole).isValid()) {
        m_tipIsText = true;
        notify(Qt::ToolTipRole);
        return;
    }
    QStandardItem::setData(value, Qt::ToolTipRole);
}

bool CCompactItem::clearPacked()
{
    const bool had = m_set != 0 || m_tipIsText;
    m_set = 0;
    m_plain = 0;
    m_tipIsText = false;
    return had;
}

QMap<int, QVariant> CCompactItem::packedValues() const
{
    QMap<int, QVariant> values;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (m_set & (1u << slot))
            values.insert(kSlots[slot].role, packed(slot));
    if (m_tipIsText)
        values.insert(Qt::ToolTipRole, QStandardItem::data(Qt::DisplayRole));
    return values;
}

QStandardItem* CCompactItem::clone() const
{
    return new CCompactItem(*this);
}

void CCompactItem::read(QDataStream& in)
{
    // Read over, as a plain item is: what the array held before is gone.
    clearPacked();
    QStandardItem::read(in);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QVariant value = QStandardItem::data(kSlots[slot].role);
        if (!value.isValid())
            continue;
        if (value.metaType() != kSlots[slot].type) {
            m_plain |= 1u << slot;
            continue;
        }
        m_values[slot] = *static_cast<const int32_t*>(value.constData());
        m_set |= 1u << slot;
        QStandardItem::setData(QVariant(), kSlots[slot].role);
    }
}

void CCompactItem::write(QDataStream& out) const
{
    // Written in the plain form: a copy holds every value in the base's own storage.
    CCompactItem plain(*this);
    const QMap<int, QVariant> values = packedValues();
    plain.clearPacked();
    for (auto it = values.begin(); it != values.end(); ++it)
        plain.QStandardItem::setData(it.value(), it.key());
    plain.QStandardItem::write(out);
}

QMap<int, QVariant> CCompactItemModel::itemData(const QModelIndex& index) const
{
    QMap<int, QVariant> values = QStandardItemModel::itemData(index);
    if (const auto* item = dynamic_cast<const CCompactItem*>(itemFromIndex(index))) {
        values.insert(item->packedValues());
        // Left out as QStandardItemModel leaves it out: the flags are not item data.
        values.remove(Qt::UserRole - 1);
    }
    return values;
}

bool CCompactItemModel::setItemData(const QModelIndex& index, const QMap<int, QVariant>& roles)
{
    QStandardItem* item = itemFromIndex(index);
    if (!dynamic_cast<CCompactItem*>(item))
        return QStandardItemModel::setItemData(index, roles);
    // Through setData, which knows where each role lives; one signal for all, as
    // QStandardItemModel gives.
    const QMap<int, QVariant> before = itemData(index);
    {
        const QSignalBlocker quiet(this);
        for (auto it = roles.begin(); it != roles.end(); ++it)
            item->setData(it.value(), it.key());
    }
    if (itemData(index) != before) {
        QList<int> keys = roles.keys();
        if (roles.contains(Qt::DisplayRole) != roles.contains(Qt::EditRole))
            keys << (roles.contains(Qt::DisplayRole) ? Qt::EditRole : Qt::DisplayRole);
        emit dataChanged(index, index, keys);
    }
    return true;
}

bool CCompactItemModel::clearItemData(const QModelIndex& index)
{
    auto* compact = dynamic_cast<CCompactItem*>(itemFromIndex(index));
    if (!compact)
        return QStandardItemModel::clearItemData(index);
    const bool plainValues = !QStandardItemModel::itemData(index).isEmpty();
    const bool packedValues = compact->clearPacked();
    const bool result = QStandardItemModel::clearItemData(index);
    // The base signals only when its own storage held something.
    if (packedValues && !plainValues)
        emit dataChanged(index, index);
    return result;
}
