#pragma once

#include <QString>

namespace torvik {

// Whether a user name can name exactly one folder below the data folder: not empty,
// no separator, not "." or "..", no control character (C0, DEL or C1).
bool IsSafeFolderName(const QString& name);

// The application folder, then "/data/users/" (account type 0) or
// "/data/cloudusers/" (1), then the user name; empty when the name is not safe.
QString UserDataFolder(const QString& userName, int accountType);

}  // namespace torvik
