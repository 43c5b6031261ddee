#include "stampedname.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace torvik {

namespace {

// A clock this far behind its last reading was set back.
constexpr qint64 kStepBackMs = 2000;
// More than one pass over every pane asks for at once.
constexpr size_t kRecent = 256;
constexpr int kTries = 1000;

}  // namespace

QString StampedNames::Next(const QString& folder, const QString& suffix, const QDateTime& now)
{
    std::lock_guard guard(m_lock);
    // Set back is told by the clock's own readings: a burst of names, or names passed on
    // disk, run ahead of a clock that never moved back.
    const qint64 clock = now.toMSecsSinceEpoch();
    const bool setBack = m_clock - clock >= kStepBackMs;
    m_clock = clock;
    qint64 ms = setBack ? clock : std::max(clock, m_last + 1);
    for (int i = 0; i < kTries; ++i, ++ms) {
        const QString path = folder + QLatin1Char('/')
                             + QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMddhhmmsszzz")) + suffix;
        // A name given before the clock was set back or in a repeated hour of a change to
        // winter time, a file of an earlier run.
        if (m_given.contains(path) || QFileInfo::exists(path))
            continue;
        m_last = ms;
        m_given.insert(path);
        m_recent.push_back(path);
        if (m_recent.size() > kRecent) {
            m_given.remove(m_recent.front());
            m_recent.pop_front();
        }
        return path;
    }
    return QString();
}

QString NextStampedPath(const QString& folder, const QString& suffix)
{
    static StampedNames names;
    return names.Next(folder, suffix, QDateTime::currentDateTime());
}

}  // namespace torvik
