/*
 * Measures the whole MiB available on the disk behind a path, climbing to an existing folder
 * first, or passes the path to a replacement source when one is set.
 */
#include "diskspace.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>

namespace torvik {

namespace {
QMutex g_sourceLock;
std::function<qint64(const QByteArray&)>& Source()
{
    static std::function<qint64(const QByteArray&)> source;
    return source;
}
}  // namespace

qint64 FreeSpaceMiB(const QByteArray& path)
{
    std::function<qint64(const QByteArray&)> source;
    {
        QMutexLocker lock(&g_sourceLock);
        // Copied under the lock but called after it is released, so a source may itself set
        // another source without deadlock.
        source = Source();
    }
    if (source)
        return source(path);
    if (path.isEmpty())
        return -1;

    QString folder = QDir::cleanPath(QString::fromLocal8Bit(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Record folders are made on first use; their disk is the one of the nearest parent.
    while (!folder.isEmpty() && !QFileInfo::exists(folder)) {
        const QString parent = QFileInfo(folder).path();
        // A root is its own parent; without this test a missing drive would loop forever.
        if (parent == folder)
            return -1;
        folder = parent;
    }
    QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable() / (1024 * 1024);
}

void SetFreeSpaceSourceForTest(std::function<qint64(const QByteArray&)> source)
{
    QMutexLocker lock(&g_sourceLock);
    Source() = std::move(source);
}

}  // namespace torvik
