#include "stampedname.h"

#include <QDateTime>
#include <QFileInfo>

#include <mutex>

namespace torvik {

QString NextStampedPath(const QString& folder, const QString& suffix)
{
    static std::mutex lock;
    static QDateTime last;
    std::lock_guard guard(lock);
    QDateTime stamp = QDateTime::currentDateTime();
    if (last.isValid() && stamp <= last)
        stamp = last.addMSecs(1);
    // A file of an earlier run, or one from before the clock was set back.
    constexpr int kTries = 1000;
    QString path;
    for (int i = 1;; ++i, stamp = stamp.addMSecs(1)) {
        path = folder + QLatin1Char('/') + stamp.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + suffix;
        if (i == kTries || !QFileInfo::exists(path))
            break;
    }
    last = stamp;
    return path;
}

}  // namespace torvik
