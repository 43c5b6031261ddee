#pragma once

#include <QString>

// The remembered login of the application settings.
struct LoginInfo
{
    QString username = QStringLiteral("admin");
    QString password;  // upper-case hex cipher text, or empty when not remembered
    int type = 0;      // 0 local account, 1 cloud account
};
