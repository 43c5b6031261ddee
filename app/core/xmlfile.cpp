#include "xmlfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <tinyxml2.h>

namespace xmlfile {

namespace {

bool Holds(const QString& path, const QByteArray& content)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != content.size())
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll() == content && f.error() == QFile::NoError;
}

}  // namespace

bool Parse(tinyxml2::XMLDocument& doc, const QByteArray& text)
{
    doc.Clear();
    if (text.contains('\0'))
        return false;
    return doc.Parse(text.constData(), size_t(text.size())) == tinyxml2::XML_SUCCESS;
}

QByteArray Text(const tinyxml2::XMLDocument& doc)
{
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    QByteArray text(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    // The parser turns a raw carriage return into a line feed. The printer writes none
    // of its own, and parsed comments or declarations hold none, so every one here is
    // a value's.
    text.replace('\r', "&#13;");
    return text;
}

bool Write(const QString& path, const QByteArray& text)
{
    if (path.isEmpty())
        return false;
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size() && out.commit();
}

QString KeepCopy(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = in.readAll();
    if (in.error() != QFile::NoError)
        return {};
    in.close();
    QString backup = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup); ++n) {
        if (Holds(backup, content))
            return backup;
        backup = path + QStringLiteral(".bak.%1").arg(n);
    }
    return QFile::copy(path, backup) ? backup : QString();
}

}  // namespace xmlfile
