#pragma once

#include <QItemDelegate>

// An editor that covers its cell, whatever the cell shows beside its text.
class CCellEditorDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};

// The group chooser of the found-devices table's group column.
class CItemCBGroupDelegate : public CCellEditorDelegate
{
    Q_OBJECT
public:
    using CCellEditorDelegate::CCellEditorDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// The address editor of a found device: a CModifyIPWidget over the cell, parented to
// the page so that it may reach beyond the table.
class CItemModifyIPDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    using QItemDelegate::QItemDelegate;
    static constexpr int kEditorWidth = 170;
    static constexpr int kEditorHeight = 154;
    // Where the editor goes over a cell: centred on it, the halving rounded toward zero.
    static QRect editorRect(const QRect& cell);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    void ipSaved(int row, QString ip, int port, QString submask, QString gateway);
};

// A line edit that carries its row in its placeholder, which the page reads back.
class CItemDeviceNameDelegate : public CCellEditorDelegate
{
    Q_OBJECT
public:
    using CCellEditorDelegate::CCellEditorDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
