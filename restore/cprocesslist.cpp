#include "cprocesslist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The folder a process works on, as it was started: $TORVIK_HOME of its environment,
// else its executable's folder (the same rule the programs follow). Empty when the
// environment cannot be read.
QString ApplicationFolderOf(const QString& pidFolder, const QFileInfo& exe)
{
    QFile environ(pidFolder + QStringLiteral("/environ"));
    if (!environ.open(QIODevice::ReadOnly))
        return QString();
    static const QByteArray key = "TORVIK_HOME=";
    const QList<QByteArray> entries = environ.readAll().split('\0');
    for (const QByteArray& entry : entries) {
        if (!entry.startsWith(key) || entry.size() == key.size())
            continue;
        const QString home = QString::fromLocal8Bit(entry.mid(key.size()));
        if (QDir::isAbsolutePath(home))
            return QFileInfo(home).canonicalFilePath();
        // A relative one names a folder from that process's working folder, not this one's.
        const QString working = QFile::symLinkTarget(pidFolder + QStringLiteral("/cwd"));
        if (working.isEmpty())
            return QString();
        return QFileInfo(QDir(working).filePath(home)).canonicalFilePath();
    }
    return QFileInfo(exe.absolutePath()).canonicalFilePath();
}

}  // namespace

qint64 CProcessList::runningOn(const QString& name, const QString& applicationFolder)
{
    const QString wanted = QFileInfo(applicationFolder).canonicalFilePath();
    if (wanted.isEmpty())
        return 0;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString pidFolder = proc.filePath(entry);
        // Another user's process shows no executable; its name alone proves nothing.
        QString exe = QFile::symLinkTarget(pidFolder + QStringLiteral("/exe"));
        if (exe.isEmpty())
            continue;
        // A program replaced while it runs still counts as that program.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        const QFileInfo info(exe);
        if (info.fileName() != name)
            continue;
        if (ApplicationFolderOf(pidFolder, info) == wanted)
            return pid;
    }
    return 0;
}
