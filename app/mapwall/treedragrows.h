#pragma once

// The rows a drag from one of the shared device trees carries: the item models'
// standard payload, each entry a row, a column and the row's item data by role.
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QMimeData>
#include <QVariant>

namespace treedrag {

inline constexpr auto kFormat = "application/x-qabstractitemmodeldatalist";

inline bool carriesRows(const QMimeData* data)
{
    return data && data->hasFormat(QLatin1String(kFormat));
}

// The entries' item data, in the payload's order; stops at the first broken entry.
inline QList<QMap<int, QVariant>> rows(const QMimeData* data)
{
    QList<QMap<int, QVariant>> out;
    if (!carriesRows(data))
        return out;
    QByteArray bytes = data->data(QLatin1String(kFormat));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    while (!in.atEnd()) {
        int row = 0, column = 0;
        QMap<int, QVariant> roles;
        in >> row >> column >> roles;
        if (in.status() != QDataStream::Ok)
            break;
        out << roles;
    }
    return out;
}

}  // namespace treedrag
