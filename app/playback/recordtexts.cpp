/*
 * Turns a recording's size, length and type into short texts, the unit and type words going
 * through translation.
 */
#include "recordtexts.h"

#include <QCoreApplication>

namespace recordtexts {

QString sizeText(int64_t kb)
{
    // The limits are strict: 1048576 still reads "1024.0MB", and 1024 reads "1024KB".
    if (kb > 1048576)
        return QString::asprintf("%0.1fGB", double(kb) / 1048576.0);
    if (kb > 1024)
        return QString::asprintf("%0.1fMB", double(kb) / 1024.0);
    if (kb == 0)
        return QString();
    return QStringLiteral("%1KB").arg(kb);
}

QString lengthText(int64_t d)
{
    if (d < 0)
        return QString();
    const char* context = "CPlaybackRecordList";
    // Whole division drops the rest, so 7199 seconds show as 1 hour and 119 as 1 minute.
    if (d >= 3600)
        return QStringLiteral("%1%2").arg(d / 3600).arg(QCoreApplication::translate(context, "Hours"));
    if (d >= 60)
        return QStringLiteral("%1%2").arg(d / 60).arg(QCoreApplication::translate(context, "Minutes"));
    return QStringLiteral("%1%2").arg(d).arg(QCoreApplication::translate(context, "Seconds"));
}

QString typeText(int type)
{
    static const char* const names[] = {"All", "IOAlarm", "MotionAlarm", "Regular", "Manual"};
    if (type < 0 || type > 4)
        return QString();
    return QCoreApplication::translate("CPlaybackRecordList", names[type]);
}

}  // namespace recordtexts
