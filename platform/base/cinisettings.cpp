/*
 * Finds a key's stored spelling by scanning the file's key list, then reads, writes or removes
 * under exactly that spelling, so QSettings itself never has to match case.
 */
#include "cinisettings.h"

namespace {

// QSettings keeps keys of the [General] group without a group prefix.
QString Normalised(const QString& key)
{
    QString k = key;
    // The 8 characters dropped are "General/": "general/Key" becomes "Key", the form allKeys()
    // lists, which the scan in StoredKey would otherwise miss.
    if (k.startsWith(QLatin1String("General/"), Qt::CaseInsensitive))
        k.remove(0, 8);
    return k;
}

}  // namespace

CIniSettings::CIniSettings(const QString& fileName)
    : m_settings(fileName, QSettings::IniFormat)
{
}

QString CIniSettings::StoredKey(const QString& key) const
{
    const QString wanted = Normalised(key);
    const QStringList keys = m_settings.allKeys();
    for (const QString& k : keys) {
        if (k.compare(wanted, Qt::CaseInsensitive) == 0)
            return k;
    }
    return QString();
}

QVariant CIniSettings::Value(const QString& key, const QVariant& defaultValue) const
{
    const QString stored = StoredKey(key);
    return stored.isEmpty() ? defaultValue : m_settings.value(stored, defaultValue);
}

void CIniSettings::SetValue(const QString& key, const QVariant& value)
{
    const QString stored = StoredKey(key);
    // A key the file lacks is created under the caller's spelling, less a General prefix.
    m_settings.setValue(stored.isEmpty() ? Normalised(key) : stored, value);
}

bool CIniSettings::Contains(const QString& key) const
{
    return !StoredKey(key).isEmpty();
}

void CIniSettings::Remove(const QString& key)
{
    const QString stored = StoredKey(key);
    if (!stored.isEmpty())
        m_settings.remove(stored);
}

void CIniSettings::Sync()
{
    m_settings.sync();
}
