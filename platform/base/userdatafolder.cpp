/*
 * Builds a user's data folder path, after a check that keeps the name to a single path component.
 */
#include "userdatafolder.h"

#include "appfolder.h"

namespace torvik {

bool IsSafeFolderName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString UserDataFolder(const QString& userName, int accountType)
{
    if (!IsSafeFolderName(userName))
        return QString();
    // Any account type but 1 lands in data/users/, so 2 does as well as 0.
    const QString base = accountType == 1 ? QStringLiteral("data/cloudusers/") : QStringLiteral("data/users/");
    return InApplicationFolder(base + userName);
}

}  // namespace torvik
