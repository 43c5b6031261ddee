#include "cinisettings.h"

#include <mutex>

namespace {

// QSettings keeps keys of the [General] group without a group prefix.
QString Normalised(const QString& key)
{
    QString k = key;
    if (k.startsWith(QLatin1String("General/"), Qt::CaseInsensitive))
        k.remove(0, 8);
    return k;
}

// Settings objects of one file share a cache that Qt guards with a lock of its own,
// which the race detector cannot see: one lock of ours around every use orders them
// where it can. The calls are short and rare, so one lock for all files costs nothing.
std::recursive_mutex& SettingsLock()
{
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

CIniSettings::CIniSettings(const QString& fileName)
{
    std::lock_guard lock(SettingsLock());
    m_settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

CIniSettings::~CIniSettings()
{
    std::lock_guard lock(SettingsLock());
    m_settings.reset();
}

QString CIniSettings::FileName() const
{
    std::lock_guard lock(SettingsLock());
    return m_settings->fileName();
}

QSettings::Status CIniSettings::Status() const
{
    std::lock_guard lock(SettingsLock());
    return m_settings->status();
}

QString CIniSettings::StoredKey(const QString& key) const
{
    std::lock_guard lock(SettingsLock());
    const QString wanted = Normalised(key);
    const QStringList keys = m_settings->allKeys();
    for (const QString& k : keys) {
        if (k.compare(wanted, Qt::CaseInsensitive) == 0)
            return k;
    }
    return QString();
}

QVariant CIniSettings::Value(const QString& key, const QVariant& defaultValue) const
{
    std::lock_guard lock(SettingsLock());
    const QString stored = StoredKey(key);
    return stored.isEmpty() ? defaultValue : m_settings->value(stored, defaultValue);
}

void CIniSettings::SetValue(const QString& key, const QVariant& value)
{
    std::lock_guard lock(SettingsLock());
    const QString stored = StoredKey(key);
    m_settings->setValue(stored.isEmpty() ? Normalised(key) : stored, value);
}

bool CIniSettings::Contains(const QString& key) const
{
    std::lock_guard lock(SettingsLock());
    return !StoredKey(key).isEmpty();
}

void CIniSettings::Remove(const QString& key)
{
    std::lock_guard lock(SettingsLock());
    const QString stored = StoredKey(key);
    if (!stored.isEmpty())
        m_settings->remove(stored);
}

void CIniSettings::Sync()
{
    std::lock_guard lock(SettingsLock());
    m_settings->sync();
}
