#pragma once

#include <QAbstractItemDelegate>

// Paints a cell as a progress bar with the cell's text centred over it. The model
// keeps the progress in thousandths under Qt::UserRole; -1000 marks a failure.
class CItemProcessbarDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int Failed = -1000;

    explicit CItemProcessbarDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text painted over the bar for a progress value.
    static QString barText(const QString& text, int progress);
};
