/*
 * Draws a cell in layers: the selection background, then a bar scaled to the value, then the text
 * with the percentage from barText. A failure paints a full red bar instead of a green one.
 */
#include "citemprocessbardelegate.h"

#include <QPainter>

CItemProcessbarDelegate::CItemProcessbarDelegate(QObject* parent)
    : QAbstractItemDelegate(parent)
{
}

QString CItemProcessbarDelegate::barText(const QString& text, int progress)
{
    // Up to 10 thousandths the text stands alone. Above that, integer division drops the fraction:
    // 456 gives (45%), and 1200 is capped at (100%).
    if (progress == Failed || progress <= 10)
        return text;
    return text + QStringLiteral("(%1%)").arg(qMin(progress, 1000) / 10);
}

void CItemProcessbarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.brush(QPalette::Current, QPalette::Highlight));

    const int v = index.data(Qt::UserRole).toInt();
    double f = v / 1000.0;
    painter->save();
    QBrush brush(Qt::green);
    if (v == Failed) {
        f = 1.0;
        brush = QBrush(Qt::red);
    }
    // The bar stays inside the cell: a value past 1000 fills it, a negative one draws nothing.
    f = qBound(0.0, f, 1.0);
    painter->setBrush(brush);
    painter->setPen(Qt::NoPen);
    const QRect& r = option.rect;
    // In a cell 105 pixels wide, a value of 500 gives a bar of (105 - 5) * 0.5 = 50 pixels.
    const QRect bar(r.left() + 2, r.top() + 2, int((r.width() - 5) * f), r.height() - 5);
    if (bar.width() > 0)
        painter->drawRects(&bar, 1);

    painter->setPen(Qt::black);
    painter->setFont(option.font);
    painter->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter,
                      barText(index.data(Qt::DisplayRole).toString(), v));
    painter->restore();
}

QSize CItemProcessbarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.size();
}
