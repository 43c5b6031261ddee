#pragma once

#include <QStandardItem>
#include <QStandardItemModel>

#include <cstdint>

// A standard item that keeps its whole-number roles (flags, alignment, check state and
// the models' own number roles) in one small array instead of a variant each, and a
// tool tip that repeats the text only once: the device trees and lists hold tens of
// thousands of items. Reading, writing, change
// signals and streaming behave as for a plain QStandardItem; a value of another type
// under such a role is kept the plain way.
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

    // The roles held in the array, for the model's item data.
    QMap<int, QVariant> packedValues() const;
    // What clearData leaves: QStandardItem::clearData knows only its own storage, so
    // clear through the model's clearItemData. true when something was held.
    bool clearPacked();

private:
    CCompactItem(const CCompactItem& other) = default;
    QVariant packed(int slot) const;
    void notify(int role);
    void setToolTipData(const QVariant& value);
    bool isText(const QVariant& value) const;

    uint32_t m_set = 0;    // slots holding a value
    uint32_t m_plain = 0;  // slots whose role may hold a value of another type, kept the plain way
    bool m_tipIsText = false;  // the tool tip is the text, stored once
    int32_t m_values[19] = {};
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
