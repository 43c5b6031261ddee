/*
 * Finds the folder of the programs and the folder they write to, and builds paths below either.
 * ProgramFolder prefers the folder set by SetProgramFolder, then asks Qt, then the kernel;
 * ApplicationFolder falls back to it when TORVIK_HOME is unset or empty. The set folder is shared
 * between threads under g_programFolderMutex.
 */
#include "appfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace torvik {

namespace {

// Leading slashes go first: "/opt/app" and "//skin" give "/opt/app/skin".
QString Below(const QString& folder, const QString& relative)
{
    QString rel = relative;
    while (rel.startsWith(QLatin1Char('/')))
        rel.remove(0, 1);
    return folder + QLatin1Char('/') + rel;
}

QMutex g_programFolderMutex;
QString g_programFolder;

}  // namespace

void SetProgramFolder(const QString& folder)
{
    QMutexLocker lock(&g_programFolderMutex);
    g_programFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString ProgramFolder()
{
    {
        QMutexLocker lock(&g_programFolderMutex);
        if (!g_programFolder.isEmpty())
            return g_programFolder;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object (a library used from a plain program): ask the kernel.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // The link's target is the executable itself; without a readable link the current folder has
    // to do.
    return exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QDir::currentPath();
}

QString ApplicationFolder()
{
    const QByteArray home = qgetenv("TORVIK_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    return ProgramFolder();
}

QString InApplicationFolder(const QString& relative)
{
    return Below(ApplicationFolder(), relative);
}

QString InProgramFolder(const QString& relative)
{
    return Below(ProgramFolder(), relative);
}

bool IsPlainLanguageName(const QString& language)
{
    if (language.isEmpty() || language.size() > 64)
        return false;
    // Dots and slashes are refused, so a name like "../x" cannot lead out of the translations
    // folder.
    for (qsizetype i = 0; i < language.size(); ++i) {
        const char16_t c = language[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

}  // namespace torvik
