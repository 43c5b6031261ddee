#include "cprocesslist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        if (wantedFolder.isEmpty())
            return true;
        const QString exeFolder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (exeFolder == wantedFolder)
            return true;
    }
    return false;
}
