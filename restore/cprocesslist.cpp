#include "cprocesslist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The command name the kernel keeps (at most 15 bytes), used when exe is not readable;
// a process that has ended but is not yet reaped (state Z) has none.
QString CommandName(const QString& pidFolder)
{
    QFile stat(pidFolder + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray line = stat.readAll();
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open || line.mid(close + 2, 1) == "Z")
        return QString();
    return QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
}

}  // namespace

bool CProcessList::isRunning(const QString& name, const QString& folder)
{
    const QString wantedFolder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString pidFolder = proc.filePath(entry);
        QString exe = QFile::symLinkTarget(pidFolder + QStringLiteral("/exe"));
        if (exe.isEmpty()) {
            if (CommandName(pidFolder) == name.left(15))
                return true;
            continue;
        }
        // A program replaced while it runs still counts as that program.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        const QFileInfo info(exe);
        if (info.fileName() != name)
            continue;
        if (wantedFolder.isEmpty())
            return true;
        const QString exeFolder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (exeFolder == wantedFolder)
            return true;
    }
    return false;
}
