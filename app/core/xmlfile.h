#pragma once

// The program's own XML files on disk: how a document is read and written, and how a
// damaged file is kept before anything is written over it.
#include <QByteArray>
#include <QString>

namespace tinyxml2 {
class XMLDocument;
}

namespace xmlfile {

// Parses the whole text into doc. The parser stops at a NUL byte, so a text holding one
// is refused rather than read in part.
bool Parse(tinyxml2::XMLDocument& doc, const QByteArray& text);

// The document's printed text, without the printer's closing NUL. A carriage return in
// a value is written as a character reference, so that it reads back as written.
QByteArray Text(const tinyxml2::XMLDocument& doc);

// Written aside and renamed over the file: a failed or cut write keeps the previous
// file whole. The folder must exist.
bool Write(const QString& path, const QByteArray& text);
inline bool Write(const QString& path, const tinyxml2::XMLDocument& doc)
{
    return Write(path, Text(doc));
}

// A copy of the damaged file beside it, "<file>.bak" or the first free "<file>.bak.N":
// the first copy survives whatever the operator does next and is never replaced by a
// later one. A copy already holding the same bytes serves again, so a file found
// damaged on every start leaves one copy. Empty when no copy could be made.
QString KeepCopy(const QString& path);

}  // namespace xmlfile
