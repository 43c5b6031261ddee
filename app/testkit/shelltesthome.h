#pragma once

// Widget tests run in an application folder of their own, with the build's installed
// files (its skin among them) loaded and the style sheet installed as the program does
// at start.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "appsettings.h"
#include "corekit.h"
#include "skincolortable.h"

// As the program's start does it: the colour table, then the style sheet of that skin
// folder (by default the one the table's load chose); false when it has no sheet.
inline bool ApplySkin(const QString& skinFolder = QString())
{
    SkinColorTable::load();
    QFile sheet((skinFolder.isEmpty() ? getSkinPath() : skinFolder) + QStringLiteral("/style.ss"));
    if (!sheet.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(sheet.readAll());
    SkinColorTable::applyToStyleSheet(text);
    qApp->setStyleSheet(text);
    return true;
}

class ShellTestHome
{
public:
    explicit ShellTestHome(const QByteArray& configIni = QByteArray())
    {
        qputenv("TORVIK_HOME", m_dir.path().toLocal8Bit());
        torvik::SetProgramFolder(corekit::BuiltAppFolder());
        QFile ini(m_dir.filePath(QStringLiteral("config.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(configIni);
        ini.close();
        AppSettings::load();
    }

    void applySkin() const { ApplySkin(skinFolder()); }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    static QString skinFolder() { return corekit::BuiltAppFolder() + QStringLiteral("/skin/default"); }

    static QString builtAppFolder() { return corekit::BuiltAppFolder(); }

private:
    QTemporaryDir m_dir;
};
