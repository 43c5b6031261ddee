/*
 * Turns the logged-in user into file paths, reads and writes the map document at such a path, and
 * converts the ids and positions stored in it. An empty user folder gives empty paths, which Save
 * refuses. Load creates a missing file through MakeSkeleton and Save, then reads and checks it
 * like any other. NewMapId picks the id for the next map and NextId the one to follow it; Load
 * tries both on a document with a NextMap element before accepting it. Nothing is cached between
 * calls.
 */
#include "cmapfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

#include "cgloballogic.h"
#include "recordtext.h"
#include "userdatafolder.h"
#include "xmlfile.h"

namespace mapfile {

QString UserFolder()
{
    CGlobalLogic* logic = CGlobalLogic::current();
    Kalvo_UserInfo user{};
    if (!logic || logic->getLoginedUser(&user) != 1)
        return QString();
    return torvik::UserDataFolder(recordtext::Text(user.Name), 0);
}

QString MapFilePath(const QString& userFolder)
{
    return userFolder.isEmpty() ? QString() : userFolder + QStringLiteral("/map.xml");
}

QString MapsFolder(const QString& userFolder)
{
    return userFolder.isEmpty() ? QString() : userFolder + QStringLiteral("/maps");
}

QByteArray ToLocal(const QString& text)
{
    return text.toLocal8Bit();
}

QString FromLocal(const char* text)
{
    return text ? QString::fromLocal8Bit(text) : QString();
}

QByteArray PosText(const QPoint& p)
{
    return QByteArray::number(p.x()) + ':' + QByteArray::number(p.y());
}

namespace {

// Digits only: a sign or a space makes the whole part 0, so "-3" reads as 0 and not as a position
// left of the picture.
int UnsignedPart(const QByteArray& part)
{
    if (part.isEmpty())
        return 0;
    for (char c : part)
        if (c < '0' || c > '9')
            return 0;
    bool ok = false;
    const uint v = part.toUInt(&ok);
    // Positions are picture pixels; one beyond int would wrap on the scene.
    return ok && v <= uint(INT_MAX) ? int(v) : 0;
}

}  // namespace

// "12:34" gives (12, 34) and "50" gives (50, 50). In "5:6:7" the second part is "6:7", which is no
// number, so the result is (5, 0).
QPoint ReadPos(const char* text)
{
    const QByteArray t(text ? text : "");
    const int colon = t.indexOf(':');
    if (colon < 0)
        return QPoint(UnsignedPart(t), UnsignedPart(t));
    return QPoint(UnsignedPart(t.left(colon)), UnsignedPart(t.mid(colon + 1)));
}

void MakeSkeleton(tinyxml2::XMLDocument& doc)
{
    // Clear destroys every node of the document, so element pointers taken from it earlier must
    // not be used afterwards.
    doc.Clear();
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("MapInfo");
    doc.InsertEndChild(root);
    root->InsertEndChild(doc.NewElement("Maps"));
    tinyxml2::XMLElement* next = doc.NewElement("NextMap");
    next->SetAttribute("id", "1");
    root->InsertEndChild(next);
}

namespace {

// What a save writes back and the next load takes again: MapInfo as the only element
// at the top with no text beside it, and ids that leave one for the next map.
bool IsMapDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = nullptr;
    for (const tinyxml2::XMLNode* n = doc.FirstChild(); n; n = n->NextSibling()) {
        // Declarations and comments at the top are passed over; text or a second element there
        // rejects the document.
        if (n->ToText())
            return false;
        if (const tinyxml2::XMLElement* e = n->ToElement()) {
            if (root || qstrcmp(e->Name(), "MapInfo") != 0)
                return false;
            root = e;
        }
    }
    if (!root)
        return false;
    const tinyxml2::XMLElement* next = root->FirstChildElement("NextMap");
    if (!next)
        return true;
    // With NextMap id "41" the next map gets 41 and 42 can follow. An id of 9223372036854775807
    // has no successor, so the document is refused here and not when a map is added.
    const std::optional<QByteArray> id = NewMapId(root, next);
    return id && NextId(id->constData());
}

}  // namespace

LoadResult Load(const QString& path, tinyxml2::XMLDocument& doc, QString* backupPath)
{
    LoadResult result = LoadResult::Loaded;
    if (!QFileInfo::exists(path)) {
        MakeSkeleton(doc);
        if (!Save(doc, path))
            return LoadResult::Unreadable;
        // No return here: the new file is read back below, so Created also means that it could be
        // read and passed the check.
        result = LoadResult::Created;
    }
    QFile f(path);
    QByteArray bytes;
    if (f.open(QIODevice::ReadOnly))
        bytes = f.readAll();
    // The error test also catches a failed open and a read that broke off, where bytes is empty or
    // cut short.
    if (f.error() == QFile::NoError && xmlfile::Parse(doc, bytes) && IsMapDocument(doc))
        return result;
    // Empties doc so that the caller gets no half-parsed content along with Unreadable.
    doc.Clear();
    // The damaged file stays where it is, with a copy beside it.
    const QString backup = xmlfile::KeepCopy(path);
    if (backupPath)
        *backupPath = backup;
    return LoadResult::Unreadable;
}

bool Save(const tinyxml2::XMLDocument& doc, const QString& path)
{
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return xmlfile::Write(path, doc);
}

QString ChannelId(long long device, int channel)
{
    return QStringLiteral("%1_%2").arg(device).arg(channel);
}

// "12_3" gives device 12 and channel 3; "12" without a separator gives device 12 and channel 0.
void SplitChannelId(const QString& id, int* device, int* channel)
{
    const int sep = id.indexOf(QLatin1Char('_'));
    *device = id.left(sep < 0 ? id.size() : sep).toInt();
    *channel = sep < 0 ? 0 : id.mid(sep + 1).toInt();
}

QString DeviceName(int device)
{
    // Zeroed first, so that without a CGlobalLogic the name is read from cleared memory.
    Kalvo_DeviceInfo info{};
    if (CGlobalLogic* logic = CGlobalLogic::current())
        logic->getDeviceInfo(device, &info);
    return recordtext::Text(info.Name);
}

std::optional<QByteArray> NextId(const char* id)
{
    const QByteArray t(id ? id : "");
    int digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
        ++digits;
    if (digits == 0)
        return QByteArrayLiteral("1");
    bool ok = false;
    const qlonglong n = t.left(digits).toLongLong(&ok);
    // The largest value is refused before adding 1, since signed overflow is undefined. Otherwise
    // "7a" gives "8".
    if (!ok || n == std::numeric_limits<qlonglong>::max())
        return std::nullopt;
    return QByteArray::number(n + 1);
}

namespace {

// Walks the whole tree below e, because maps can be nested at any depth. Ids that are not numbers
// are ignored, and the result is at least 0.
qlonglong HighestMapId(const tinyxml2::XMLElement* e)
{
    qlonglong best = 0;
    for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        if (qstrcmp(c->Name(), "Map") == 0) {
            bool ok = false;
            const qlonglong id = QByteArray(c->Attribute("id") ? c->Attribute("id") : "").toLongLong(&ok);
            if (ok)
                best = qMax(best, id);
        }
        best = qMax(best, HighestMapId(c));
    }
    return best;
}

}  // namespace

std::optional<QByteArray> NewMapId(const tinyxml2::XMLElement* root, const tinyxml2::XMLElement* nextMap)
{
    // A stored id is taken as it stands, cut to 63 bytes, without comparing it to the ids in use.
    // Only without one is the tree searched: maps 2 and 5 give "6".
    if (nextMap && nextMap->Attribute("id"))
        return QByteArray(nextMap->Attribute("id")).left(63);
    const qlonglong highest = root ? HighestMapId(root) : 0;
    if (highest == std::numeric_limits<qlonglong>::max())
        return std::nullopt;
    return QByteArray::number(highest + 1);
}

bool IsSafeMapName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool LiesInFolder(const QString& path, const QString& folder)
{
    // Both sides are resolved before comparing, so a link or ".." in the path cannot make an
    // outside file look like an inside one. A folder that does not exist resolves to an empty text
    // and contains nothing.
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString target = info.exists() ? info.canonicalFilePath()
                                         : QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/')
                                               + info.fileName();
    // The added slash keeps "/u/maps2/a.png" from counting as inside "/u/maps"; the length test
    // rules out the bare folder with its slash.
    return target.startsWith(base + QLatin1Char('/')) && target.size() > base.size() + 1;
}

bool DeletePicture(const QString& path, const QString& mapsFolder)
{
    if (path.isEmpty() || !QFileInfo(path).isFile() || !LiesInFolder(path, mapsFolder))
        return false;
    return QFile::remove(path);
}

}  // namespace mapfile
