/*
 * Keeps one .desktop file per program in the autostart folder: writes it, reads its command back,
 * or deletes it. Writing escapes the command into an Exec value, and reading undoes the same
 * escapes, so the two conversions have to stay exact inverses. A write counts as done only once
 * the saved file reads back as the command that was passed in.
 */
#include "cautostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

QString& TestFolder()
{
    static QString folder;
    return folder;
}

QString EntryFile(const QString& name)
{
    return CAutoStart::folder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

// The Exec value of a command "\"path\"": inside the quotes ", `, $ and \ take a
// backslash; the desktop file format then writes every backslash doubled.
QString ExecValue(const QString& command)
{
    // The command is expected with its outer quotes; one without them gains a pair here and so
    // reads back different from what was passed. Example: "/opt/a$b" in quotes becomes
    // "/opt/a\$b", then "/opt/a\\$b" in the file.
    QString inner = command;
    if (inner.size() >= 2 && inner.startsWith(QLatin1Char('"')) && inner.endsWith(QLatin1Char('"')))
        inner = inner.mid(1, inner.size() - 2);
    QString quoted;
    for (QChar c : inner) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString value = QLatin1Char('"') + quoted + QLatin1Char('"');
    return value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// The command an Exec value stands for, undoing both levels of escapes.
QString CommandOf(const QString& value)
{
    QString plain;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            plain += n == QLatin1Char('s') ? QChar(QLatin1Char(' ')) : n;
        } else {
            plain += value[i];
        }
    }
    QString out;
    bool quoted = false;
    for (int i = 0; i < plain.size(); ++i) {
        const QChar c = plain[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // An escaped quote is consumed here together with its backslash, so it does not flip the
        // quoted state. Plain quotes are kept in the result.
        if (quoted && c == QLatin1Char('\\') && i + 1 < plain.size())
            out += plain[++i];
        else
            out += c;
    }
    return out;
}

}  // namespace

QString CAutoStart::folder()
{
    if (!TestFolder().isEmpty())
        return TestFolder();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

void CAutoStart::setFolder(const QString& folder)
{
    TestFolder() = folder;
}

QString CAutoStart::expectedEntry()
{
    return QLatin1Char('"') + QCoreApplication::applicationFilePath() + QLatin1Char('"');
}

QString CAutoStart::entry(const QString& name)
{
    QFile file(EntryFile(name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    // Exec lines of other groups, such as extra actions, are skipped.
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")))
            return CommandOf(line.mid(5));
    }
    return QString();
}

bool CAutoStart::write(const QString& name, const QString& command)
{
    if (!QDir().mkpath(folder()))
        return false;
    QSaveFile file(EntryFile(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Both values go in with one arg() call, so a "%2" inside the name is not taken for a
    // placeholder.
    const QByteArray text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(name, ExecValue(command))
                                .toUtf8();
    if (file.write(text) != text.size())
        return false;
    // commit() puts the finished file in place, so the read-back has to come after it.
    return file.commit() && entry(name) == command;
}

bool CAutoStart::remove(const QString& name)
{
    const QString path = EntryFile(name);
    return !QFile::exists(path) || QFile::remove(path);
}
