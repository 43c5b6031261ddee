#pragma once

#include <QPoint>
#include <QString>

#include <optional>

#include <tinyxml2.h>

// The user's map file and maps folder: the skeleton, reading and writing the whole
// document, positions, ids, and the rules that keep map pictures inside the maps
// folder. GUI thread only.
namespace mapfile {

// "<application folder>/data/users/<name>" of the logged-in user; empty when no user
// is logged in or the name cannot name a folder. Read anew on every call.
QString UserFolder();
QString MapFilePath(const QString& userFolder);
QString MapsFolder(const QString& userFolder);

// The text attributes name and image travel in the local 8-bit code page.
QByteArray ToLocal(const QString& text);
QString FromLocal(const char* text);

// "x:y" as written ("%d:%d") and as read: two unsigned decimals split at the first
// colon (without a colon both from the whole text); a part that does not read is 0.
QByteArray PosText(const QPoint& p);
QPoint ReadPos(const char* text);

// The declaration, MapInfo with an empty Maps and NextMap id "1".
void MakeSkeleton(tinyxml2::XMLDocument& doc);

enum class LoadResult { Loaded, Created, Unreadable };
// Reads the file into doc, first writing the skeleton when no file is there. A damaged
// file is copied beside itself (backupPath says where) and left as it is: one that does
// not parse or not to its end, whose top element is not MapInfo alone, or whose ids
// leave no id for the next map.
LoadResult Load(const QString& path, tinyxml2::XMLDocument& doc, QString* backupPath = nullptr);
// Writes the whole document in place of the file's content; false when it could not.
bool Save(const tinyxml2::XMLDocument& doc, const QString& path);

// A camera's id, "<device>_<channel>", made and split; a part that does not read is 0.
QString ChannelId(long long device, int channel);
void SplitChannelId(const QString& id, int* device, int* channel);
// The device's name as the library has it; empty for a device it does not know.
QString DeviceName(int device);

// The number at the start of the text plus 1 (0 plus 1 without a number); none when
// that number is the largest there is or beyond it.
std::optional<QByteArray> NextId(const char* id);
// The id for the next map: NextMap's id, or, when NextMap carries none, one above
// every map id in the document; none when that would be beyond the largest number.
std::optional<QByteArray> NewMapId(const tinyxml2::XMLElement* root, const tinyxml2::XMLElement* nextMap);

// A map name that names one file in the maps folder: not empty, no separator, no NUL
// or other control character, no "..", no leading '.'.
bool IsSafeMapName(const QString& name);
// Whether the path, resolved through links, lies inside the folder (resolved too).
// A file that does not exist yet is judged by its resolved parent folder.
bool LiesInFolder(const QString& path, const QString& folder);
// Deletes a map picture, but only one inside the maps folder: a restored file can
// name any path. True when a file was deleted.
bool DeletePicture(const QString& path, const QString& mapsFolder);

}  // namespace mapfile
