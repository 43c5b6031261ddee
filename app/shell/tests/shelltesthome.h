#pragma once

// Widget tests run in an application folder of their own that sees the built skin
// (skin/ links to the application folder of the build), with the skin loaded and
// its style sheet installed as the program does at start.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "appsettings.h"
#include "skincolortable.h"

class ShellTestHome
{
public:
    explicit ShellTestHome(const QByteArray& configIni = QByteArray())
    {
        qputenv("TORVIK_HOME", m_dir.path().toLocal8Bit());
        QFile ini(m_dir.filePath(QStringLiteral("config.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(configIni);
        ini.close();
        QFile::link(builtAppFolder() + QStringLiteral("/skin"), m_dir.filePath(QStringLiteral("skin")));
        AppSettings::load();
    }

    // As the program's start does it: the colour table, then the style sheet.
    void applySkin() const
    {
        SkinColorTable::load();
        QFile sheet(skinFolder() + QStringLiteral("/style.ss"));
        if (!sheet.open(QIODevice::ReadOnly))
            return;
        QString text = QString::fromUtf8(sheet.readAll());
        SkinColorTable::applyToStyleSheet(text);
        qApp->setStyleSheet(text);
    }

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString skinFolder() const { return m_dir.filePath(QStringLiteral("skin/default")); }

    static QString builtAppFolder() { return QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN")); }

private:
    QTemporaryDir m_dir;
};
