#include "cinisettings.h"

#include "racedetector.h"

#ifdef TORVIK_RACE_DETECTOR
#include <mutex>
#endif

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
// which the race detector cannot see. Under the detector every use of them takes one
// lock of ours, so they look ordered as Qt orders them. The library and the program
// each hold a copy of this code, and so a lock of their own (cmake/tsan.supp).
class CSettingsUse
{
public:
#ifdef TORVIK_RACE_DETECTOR
    CSettingsUse() { Lock().lock(); }
    ~CSettingsUse() { Lock().unlock(); }

private:
    static std::recursive_mutex& Lock()
    {
        static std::recursive_mutex lock;
        return lock;
    }
#endif
};

}  // namespace

CIniSettings::CIniSettings(const QString& fileName)
{
    [[maybe_unused]] const CSettingsUse use;
    m_settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

CIniSettings::~CIniSettings()
{
    [[maybe_unused]] const CSettingsUse use;
    m_settings.reset();
}

QString CIniSettings::FileName() const
{
    [[maybe_unused]] const CSettingsUse use;
    return m_settings->fileName();
}

QSettings::Status CIniSettings::Status() const
{
    [[maybe_unused]] const CSettingsUse use;
    return m_settings->status();
}

QString CIniSettings::StoredKey(const QString& key) const
{
    [[maybe_unused]] const CSettingsUse use;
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
    [[maybe_unused]] const CSettingsUse use;
    const QString stored = StoredKey(key);
    return stored.isEmpty() ? defaultValue : m_settings->value(stored, defaultValue);
}

void CIniSettings::SetValue(const QString& key, const QVariant& value)
{
    [[maybe_unused]] const CSettingsUse use;
    const QString stored = StoredKey(key);
    m_settings->setValue(stored.isEmpty() ? Normalised(key) : stored, value);
}

bool CIniSettings::Contains(const QString& key) const
{
    [[maybe_unused]] const CSettingsUse use;
    return !StoredKey(key).isEmpty();
}

void CIniSettings::Remove(const QString& key)
{
    [[maybe_unused]] const CSettingsUse use;
    const QString stored = StoredKey(key);
    if (!stored.isEmpty())
        m_settings->remove(stored);
}

void CIniSettings::Sync()
{
    [[maybe_unused]] const CSettingsUse use;
    m_settings->sync();
}
