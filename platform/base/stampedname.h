#pragma once

#include <QSet>
#include <QString>

#include <deque>
#include <mutex>

class QDateTime;

namespace torvik {

// Names of pictures taken now: folder + "/" + the local time to the millisecond
// ("yyyyMMddhhmmsszzz") + suffix. Snapshots of every pane are asked for in one pass,
// well within a millisecond, and each picture is written later on another thread:
// without this two of them would take one name, the later over the earlier.
class StampedNames
{
public:
    // A name given by none of the recent calls and not on disk: in the millisecond after
    // the last one when the clock has not passed it, else at now (a clock set back names
    // at its new time). Empty when no free name is found near it.
    QString Next(const QString& folder, const QString& suffix, const QDateTime& now);

private:
    std::mutex m_lock;
    qint64 m_last = 0;  // ms since 1970 of the last name given
    qint64 m_clock = 0;  // the clock when it was given
    std::deque<QString> m_recent;  // given, perhaps not yet on disk
    QSet<QString> m_given;
};

// One StampedNames of this module (the library and the window program each have theirs,
// which name into folders of their own), at the current time.
QString NextStampedPath(const QString& folder, const QString& suffix);

}  // namespace torvik
