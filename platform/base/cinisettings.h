#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// An INI file in Qt's settings format whose groups and keys are matched without
// regard to case: "Path/CapturePath" and "path/capturepath" name one value. A value
// is written back under the spelling the file already has, so a file edited by hand
// never ends up with two spellings of one key.
class CIniSettings
{
public:
    explicit CIniSettings(const QString& fileName);

    QString FileName() const { return m_settings.fileName(); }

    QVariant Value(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void SetValue(const QString& key, const QVariant& value);
    bool Contains(const QString& key) const;
    void Remove(const QString& key);
    void Sync();
    QSettings::Status Status() const { return m_settings.status(); }

    // The key as the file spells it, or an empty text when the file lacks it.
    QString StoredKey(const QString& key) const;

private:
    mutable QSettings m_settings;
};
