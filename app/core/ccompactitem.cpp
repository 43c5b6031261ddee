/*
 * Packs common item roles into a bit set, a short array of 16-bit numbers, one string and a place
 * in a shared icon table, with QStandardItem's own storage as the fallback. setData tries to pack
 * a value and otherwise passes it to the base; data and multiData ask held for the packed one. A
 * value must live in one storage at a time, since a packed one hides the base's. The model
 * overrides merge both storages, and streaming converts to and from the base's form.
 */
#include "ccompactitem.h"

#include <QDataStream>
#include <QMutex>
#include <QSignalBlocker>

#include <bit>
#include <cstring>

#include "cmodelmanager.h"

namespace {

// One role that can be packed and the exact type its value must have; its position in kSlots is
// the role's bit in m_set and m_plain.
struct Slot
{
    int role;
    QMetaType type;
};

// Number slots first (held in slot order in the number array), then the text and the
// icon. The flags role is where QStandardItem keeps its item flags.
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
    {Qt::DisplayRole, QMetaType::fromType<QString>()},
    {Qt::DecorationRole, QMetaType::fromType<QIcon>()},
};
// 21 with the table above: slots 0 to 18 are numbers, 19 is the text and 20 the icon. m_set and
// m_plain are 21 bits wide, so a new role needs wider fields too, and a number role must go before
// the text.
constexpr int kSlotCount = int(std::size(kSlots));
constexpr int kNumberSlots = kSlotCount - 2;
constexpr int kTextSlot = kNumberSlots;
constexpr int kIconSlot = kNumberSlots + 1;
constexpr uint32_t kNumberMask = (1u << kNumberSlots) - 1;
static_assert(sizeof(int) == sizeof(int32_t) && sizeof(Qt::Alignment) == sizeof(int32_t));

// Roles that most rows set to their text.
const int kMirrorRoles[] = {Qt::ToolTipRole, CModelManager::RoleName};

int SlotOf(int role)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (kSlots[slot].role == role)
            return slot;
    return -1;
}

// Icons in use by compact items, each kept once with a count of its users. Items
// hold a place number; with every place taken an icon is stored the plain way.
class IconTable
{
public:
    static IconTable& instance()
    {
        static IconTable* table = new IconTable;  // never destroyed: items may outlive statics
        return *table;
    }

    // 0 when the table is full.
    int acquire(const QIcon& icon)
    {
        const QMutexLocker lock(&m_lock);
        const qint64 key = icon.cacheKey();
        // The scan goes on past a free place, because the same icon may sit further on and must
        // not get a second entry. Place 0 is left out so that 0 can mean no icon.
        int free = 0;
        for (int place = 1; place < kPlaces; ++place) {
            Entry& e = m_entries[place];
            if (e.uses > 0 && e.key == key) {
                ++e.uses;
                return place;
            }
            if (e.uses == 0 && free == 0)
                free = place;
        }
        if (free != 0)
            m_entries[free] = {icon, key, 1};
        return free;
    }

    void addUser(int place)
    {
        const QMutexLocker lock(&m_lock);
        ++m_entries[place].uses;
    }

    void release(int place)
    {
        const QMutexLocker lock(&m_lock);
        if (--m_entries[place].uses == 0)
            m_entries[place].icon = QIcon();
    }

    QIcon at(int place)
    {
        const QMutexLocker lock(&m_lock);
        return m_entries[place].icon;
    }

    // Places 1 to 255 are usable, which is what the 8-bit m_icon can hold.
    static constexpr int kPlaces = 256;

private:
    struct Entry
    {
        QIcon icon;
        qint64 key = 0;
        int uses = 0;
    };
    QMutex m_lock;
    Entry m_entries[kPlaces];
};

int MirrorOf(int role)
{
    for (int mirror = 0; mirror < int(std::size(kMirrorRoles)); ++mirror)
        if (kMirrorRoles[mirror] == role)
            return mirror;
    return -1;
}

}  // namespace

// Set in the body and not through the base constructor: a virtual call made there would run the
// base's setData and leave the text unpacked.
CCompactItem::CCompactItem(const QString& text)
{
    setText(text);
}

CCompactItem::CCompactItem(const QIcon& icon, const QString& text)
{
    setIcon(icon);
    setText(text);
}

static_assert(sizeof(void*) != 8 || sizeof(CCompactItem) <= 72, "a compact item outgrows its heap block");

CCompactItem::CCompactItem(const CCompactItem& other)
    : QStandardItem(other)
    , m_text(other.m_text)
    , m_set(other.m_set)
    , m_plain(other.m_plain)
    , m_mirrored(other.m_mirrored)
    , m_icon(other.m_icon)
{
    std::memcpy(m_numbers, other.m_numbers, sizeof m_numbers);
    // The copy is one more user of the icon's place; uncounted, the two destructors would release
    // one use twice.
    if (m_icon != 0)
        IconTable::instance().addUser(int(m_icon));
}

CCompactItem::~CCompactItem()
{
    if (m_icon != 0)
        IconTable::instance().release(int(m_icon));
}

// Index of a number slot in m_numbers: the count of number slots set below it. With slots 0, 3 and
// 5 set, slot 5 is at 2; slot 4, which is not set, also gives 2, the place where it would be
// inserted.
int CCompactItem::position(int slot) const
{
    return std::popcount(m_set & kNumberMask & ((1u << slot) - 1));
}

QVariant CCompactItem::textValue() const
{
    return (m_set & (1u << kTextSlot)) ? QVariant(m_text) : QStandardItem::data(Qt::DisplayRole);
}

// Looks a role up in the packed storage; nullopt sends the caller to the base. A mirrored role is
// answered with the text.
std::optional<QVariant> CCompactItem::held(int role) const
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    if (const int mirror = MirrorOf(role); mirror >= 0 && (m_mirrored & (1u << mirror)))
        return textValue();
    const int slot = SlotOf(role);
    if (slot < 0 || !(m_set & (1u << slot)))
        return std::nullopt;
    if (slot == kTextSlot)
        return QVariant(m_text);
    if (slot == kIconSlot)
        return QVariant(IconTable::instance().at(int(m_icon)));
    const int32_t number = m_numbers[position(slot)];
    return QVariant(kSlots[slot].type, &number);
}

QVariant CCompactItem::data(int role) const
{
    if (std::optional<QVariant> value = held(role))
        return *value;
    return QStandardItem::data(role);
}

void CCompactItem::multiData(QModelRoleDataSpan roleDataSpan) const
{
    // The base fills the whole span first; packed values then overwrite theirs, and the other
    // roles keep the base's answer.
    QStandardItem::multiData(roleDataSpan);
    for (QModelRoleData& roleData : roleDataSpan)
        if (std::optional<QVariant> value = held(roleData.role()))
            roleData.setData(*value);
}

void CCompactItem::notify(int role)
{
    QStandardItemModel* owner = model();
    if (!owner)
        return;
    // What QStandardItem::setData reports; the model's own itemChanged follows from it.
    const QModelIndex at = index();
    if (!at.isValid())
        return;
    if (role == Qt::DisplayRole)
        emit owner->dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    else
        emit owner->dataChanged(at, at, {role});
}

// Whether the slot already has this value. The slot must be set and the value must be of the
// slot's type, as the casts do not check.
bool CCompactItem::holds(int slot, const QVariant& value) const
{
    if (slot == kTextSlot)
        return m_text == *static_cast<const QString*>(value.constData());
    if (slot == kIconSlot)
        return QVariant(IconTable::instance().at(int(m_icon))) == value;  // as the plain item compares
    return m_numbers[position(slot)] == *static_cast<const int32_t*>(value.constData());
}

// Packs a value of the slot's type, or returns false and leaves the item as it was: the icon table
// is full, the number does not fit 16 bits, or twelve other numbers are held already.
bool CCompactItem::store(int slot, const QVariant& value)
{
    const uint32_t bit = 1u << slot;
    if (slot == kTextSlot) {
        m_text = *static_cast<const QString*>(value.constData());
    } else if (slot == kIconSlot) {
        const int place = IconTable::instance().acquire(*static_cast<const QIcon*>(value.constData()));
        if (place == 0)
            return false;
        // The new place is taken before the old one is given up, so a full table leaves the old
        // icon in place.
        if (m_icon != 0)
            IconTable::instance().release(int(m_icon));
        m_icon = uint64_t(place);
    } else {
        const int32_t number = *static_cast<const int32_t*>(value.constData());
        if (number < INT16_MIN || number > INT16_MAX)
            return false;
        const int at = position(slot);
        if (!(m_set & bit)) {
            const int count = std::popcount(m_set & kNumberMask);
            if (count == kNumberRoom)
                return false;
            // Opens a gap to keep slot order: with slots 0, 3 and 5 set, storing slot 4 moves one
            // number from index 2 to 3 and then writes at 2.
            std::memmove(&m_numbers[at + 1], &m_numbers[at], size_t(count - at) * sizeof m_numbers[0]);
        }
        m_numbers[at] = int16_t(number);
    }
    m_set |= bit;
    return true;
}

// The slot must be set. m_set is cleared last, since position and the count are read from it.
// Removing slot 3 from 0, 3 and 5 moves one number from index 2 to 1.
void CCompactItem::erase(int slot)
{
    if (slot == kTextSlot) {
        m_text = QString();
    } else if (slot == kIconSlot) {
        IconTable::instance().release(int(m_icon));
        m_icon = 0;
    } else {
        const int at = position(slot);
        const int count = std::popcount(m_set & kNumberMask);
        std::memmove(&m_numbers[at], &m_numbers[at + 1], size_t(count - at - 1) * sizeof m_numbers[0]);
    }
    m_set &= ~(1u << slot);
}

void CCompactItem::setData(const QVariant& value, int role)
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    if (const int mirror = MirrorOf(role); mirror >= 0) {
        setMirrored(mirror, role, value);
        return;
    }
    // Must run before the text changes, while textValue still gives the text that the mirrored
    // roles stand for.
    if (role == Qt::DisplayRole && m_mirrored && !isText(value))
        keepMirroredText();
    const int slot = SlotOf(role);
    if (slot < 0) {
        QStandardItem::setData(value, role);
        return;
    }
    const uint32_t bit = 1u << slot;
    // A role that once held another type stays the plain way, so each change still
    // gives exactly one signal.
    if (value.metaType() == kSlots[slot].type && !(m_plain & bit)) {
        if ((m_set & bit) && holds(slot, value))
            return;
        if (store(slot, value)) {
            notify(role);
            return;
        }
    }
    if (m_set & bit) {
        // The new value was not packed, so the old packed one has to go, or held would hide what
        // the base stores next.
        erase(slot);
        if (!value.isValid()) {
            notify(role);
            return;
        }
    }
    // From here on the role stays in the base until the item is cleared or read anew: a number
    // slot given 40000, above the 16-bit limit of 32767, keeps even a later 80 there.
    if (value.isValid())
        m_plain |= bit;
    QStandardItem::setData(value, role);
}

// Needs a string on both sides: the number 5 does not match the text "5", and an item without a
// text matches nothing.
bool CCompactItem::isText(const QVariant& value) const
{
    const QVariant text = textValue();
    return value.metaType() == QMetaType::fromType<QString>() && text.metaType() == value.metaType()
           && value.toString() == text.toString();
}

void CCompactItem::keepMirroredText()
{
    // The roles keep the old text: stored apart now, silently, as they do not change.
    const QVariant old = textValue();
    const uint16_t mirrored = m_mirrored;
    m_mirrored = 0;
    const QSignalBlocker quiet(model());
    for (int mirror = 0; mirror < int(std::size(kMirrorRoles)); ++mirror)
        if (mirrored & (1u << mirror))
            QStandardItem::setData(old, kMirrorRoles[mirror]);
}

// Handles a role that may repeat the text. A value equal to the text is kept as a mark, provided
// the base has none for that role; a different one drops the mark and goes to the base.
void CCompactItem::setMirrored(int mirror, int role, const QVariant& value)
{
    const uint16_t bit = uint16_t(1u << mirror);
    const bool sameAsText = isText(value);
    if (m_mirrored & bit) {
        if (sameAsText)
            return;
        m_mirrored &= uint16_t(~bit);
        if (!value.isValid()) {
            notify(role);
            return;
        }
    } else if (sameAsText && !QStandardItem::data(role).isValid()) {
        m_mirrored |= bit;
        notify(role);
        return;
    }
    QStandardItem::setData(value, role);
}

// Empties the packed storage and lifts the plain marks, so that the roles can be packed again.
// m_numbers keeps stale values, which do not count once m_set is 0.
bool CCompactItem::clearPacked()
{
    const bool had = m_set != 0 || m_mirrored != 0;
    m_set = 0;
    m_plain = 0;
    m_mirrored = 0;
    m_text = QString();
    if (m_icon != 0)
        IconTable::instance().release(int(m_icon));
    m_icon = 0;
    return had;
}

QMap<int, QVariant> CCompactItem::packedValues() const
{
    QMap<int, QVariant> values;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (m_set & (1u << slot))
            values.insert(kSlots[slot].role, *held(kSlots[slot].role));
    for (int mirror = 0; mirror < int(std::size(kMirrorRoles)); ++mirror)
        if (m_mirrored & (1u << mirror))
            values.insert(kMirrorRoles[mirror], textValue());
    return values;
}

QStandardItem* CCompactItem::clone() const
{
    return new CCompactItem(*this);
}

void CCompactItem::read(QDataStream& in)
{
    // Read over, as a plain item is: what was held here before is gone.
    clearPacked();
    QStandardItem::read(in);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const QVariant value = QStandardItem::data(kSlots[slot].role);
        if (!value.isValid())
            continue;
        // Values that fit move into the packed storage in slot order; the others stay in the base
        // and are marked plain. A tool tip equal to the text is not turned into a mark here.
        if (value.metaType() != kSlots[slot].type || !store(slot, value)) {
            m_plain |= 1u << slot;
            continue;
        }
        QStandardItem::setData(QVariant(), kSlots[slot].role);
    }
}

void CCompactItem::write(QDataStream& out) const
{
    // Written in the plain form: a copy holds every value in the base's own storage.
    CCompactItem plain(*this);
    // Taken from this item; the copy's packed fields are then cleared, which gives back the icon
    // use it took when copied.
    const QMap<int, QVariant> values = packedValues();
    plain.clearPacked();
    // The qualified call skips the override, which would pack the values again; the copy belongs
    // to no model, so nothing is signalled.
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
        // Mutes the whole model for this block, which must end before the single signal below is
        // sent.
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
    // Asked before anything is cleared, as it tells whether the base will signal by itself. An
    // item with values in both storages gets the base's signal alone.
    const bool plainValues = !QStandardItemModel::itemData(index).isEmpty();
    const bool packedValues = compact->clearPacked();
    const bool result = QStandardItemModel::clearItemData(index);
    // The base signals only when its own storage held something.
    if (packedValues && !plainValues)
        emit dataChanged(index, index);
    return result;
}
