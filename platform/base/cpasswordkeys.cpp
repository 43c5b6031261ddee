/*
 * Hands out two 8-byte installation keys, held in memory once read from config.ini. Both accessors
 * go through LoadOrCreate, which under one lock returns the cached key, else parses the stored hex
 * text, else draws a random key and writes it back. A failed write returns an empty array and
 * leaves the cache empty.
 */
#include "cpasswordkeys.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QString>

#include "appfolder.h"
#include "cinisettings.h"
#include "tracelog.h"

namespace {

constexpr int kKeyBytes = 8;

// One lock for reading and creating: two threads that both find no key must not
// each write a different one. The keys are kept for one settings file at a time.
QMutex g_keyMutex;
QString g_cachedFile;
QByteArray g_deviceKey;
QByteArray g_userKey;

// An empty result tells LoadOrCreate that there is no usable key. Once trimmed, the text must hold
// 16 characters, two for each of the 8 bytes, so a shortened key is refused.
QByteArray ParseKey(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 2 * kKeyBytes)
        return QByteArray();
    for (QChar c : t) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return QByteArray();
    }
    return QByteArray::fromHex(t.toLatin1());
}

QByteArray LoadOrCreate(const QString& name, QByteArray* cached)
{
    const QString file = torvik::InApplicationFolder(QStringLiteral("config.ini"));
    const QString key = QStringLiteral("Install/") + name;

    QMutexLocker lock(&g_keyMutex);
    // When the application folder changes, both cached keys are dropped; otherwise a key of the
    // former file would be returned for the new one.
    if (g_cachedFile != file) {
        g_cachedFile = file;
        g_deviceKey.clear();
        g_userKey.clear();
    }
    if (!cached->isEmpty())
        return *cached;

    CIniSettings settings(file);
    const QVariant stored = settings.Value(key);
    QByteArray value = ParseKey(stored.toString());
    if (value.isEmpty()) {
        // An absent entry, as on a first run, is replaced without a warning.
        if (stored.isValid())
            qCWarning(lcKalvoTrace, "%s: %s is malformed; a new key replaces it", qPrintable(file), qPrintable(key));
        quint32 words[kKeyBytes / sizeof(quint32)];
        QRandomGenerator::system()->fillRange(words);
        value = QByteArray(reinterpret_cast<const char*>(words), kKeyBytes);
        settings.SetValue(key, QString::fromLatin1(value.toHex().toUpper()));
        // SetValue alone may leave the change in memory; syncing first lets Status report a failed
        // write before the key is used.
        settings.Sync();
        if (settings.Status() != QSettings::NoError) {
            qCWarning(lcKalvoTrace, "%s: cannot store %s", qPrintable(file), qPrintable(key));
            return QByteArray();
        }
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    *cached = value;
    return value;
}

}  // namespace

QByteArray DevicePasswordKey()
{
    return LoadOrCreate(QStringLiteral("DevicePasswordKey"), &g_deviceKey);
}

QByteArray UserPasswordKey()
{
    return LoadOrCreate(QStringLiteral("UserPasswordKey"), &g_userKey);
}
