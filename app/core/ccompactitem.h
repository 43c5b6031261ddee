#pragma once

#include <QIcon>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>

#include <cstdint>
#include <optional>

// A standard item that keeps its text, its icon and its whole-number roles (flags,
// alignment, check state and the models' own number roles) in fields of its own, and
// a tool tip or name that repeats the text only as a mark: the device trees and
// lists hold tens of thousands of items, and a plain item puts each value in a
// variant of a list it allocates. Reading, writing, change signals and streaming
// behave as for a plain QStandardItem; a value of another type under such a role,
// or a number once the room here is full, is kept the plain way.
class CCompactItem : public QStandardItem
{
public:
    CCompactItem() = default;
    explicit CCompactItem(const QString& text);
    CCompactItem(const QIcon& icon, const QString& text);

    QVariant data(int role = Qt::UserRole + 1) const override;
    void multiData(QModelRoleDataSpan roleDataSpan) const override;
    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;
    QStandardItem* clone() const override;
    void read(QDataStream& in) override;
    void write(QDataStream& out) const override;

    // The roles held here, for the model's item data.
    QMap<int, QVariant> packedValues() const;
    // What clearData leaves: QStandardItem::clearData knows only its own storage, so
    // clear through the model's clearItemData. true when something was held.
    bool clearPacked();

    // Whole-number roles held at once, each of 16 bits: a wider value, or one more
    // number, goes to the plain storage.
    static constexpr int kNumberRoom = 12;

    ~CCompactItem() override;

private:
    CCompactItem(const CCompactItem& other);
    std::optional<QVariant> held(int role) const;
    QVariant textValue() const;
    int position(int slot) const;
    bool holds(int slot, const QVariant& value) const;
    bool store(int slot, const QVariant& value);
    void erase(int slot);
    void notify(int role);
    void setMirrored(int mirror, int role, const QVariant& value);
    void keepMirroredText();
    bool isText(const QVariant& value) const;

    // With the base's 16 bytes the item fits a 72-byte block: ids, kinds, flags and
    // states fit in 16 bits, and the few icons the trees show sit in a shared table.
    QString m_text;
    uint64_t m_set : 21 = 0;       // slots holding a value here
    uint64_t m_plain : 21 = 0;     // slots whose role may hold a value of another type, kept the plain way
    uint64_t m_mirrored : 2 = 0;   // roles whose value is the text, stored once
    uint64_t m_icon : 8 = 0;       // the icon's place in the shared table
    int16_t m_numbers[kNumberRoom] = {};  // the number slots set, in slot order
};

// The model for compact items: its item data include their packed roles.
class CCompactItemModel : public QStandardItemModel
{
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    bool setItemData(const QModelIndex& index, const QMap<int, QVariant>& roles) override;
    bool clearItemData(const QModelIndex& index) override;
};
