/*
 * Reads the skin's colour names and values into g_texts and turns the known names into QColors in
 * g_colors. load() fills both maps and sets g_folder; color() and applyToStyleSheet() read them
 * afterwards, so load() has to run first for the skin to take effect. The style sheet gets the
 * value texts as written, without parseColor, so a text that is no colour still reaches it.
 */
#include "skincolortable.h"

#include <QFile>
#include <QMap>

#include <tinyxml2.h>

#include "appfolder.h"
#include "appsettings.h"
#include "cglobaldata.h"

namespace {

struct NamedId
{
    const char* name;
    SkinColorId id;
};

// In the order the loader fills the colour table.
constexpr NamedId kNamedIds[] = {
    {"#StaticText", StaticText},
    {"#ButtonText", ButtonText},
    {"#TitleBackBegin", TitleBackBegin},
    {"#TitleBackEnd", TitleBackEnd},
    {"#MainTitleBackBegin", MainTitleBackBegin},
    {"#MainTitleBackEnd", MainTitleBackEnd},
    {"#LoginBack", LoginBack},
    {"#VideoWidgetSelected", VideoWidgetSelected},
    {"#VideoWidgetUnSelected", VideoWidgetUnSelected},
    {"#Border", Border},
    {"#DarkBorder", DarkBorder},
    {"#TitleTextColor", TitleTextColor},
    {"#RecordMannal", RecordMannal},
    {"#RecordRegular", RecordRegular},
    {"#RecordMotion", RecordMotion},
    {"#RecordIOAlarm", RecordIOAlarm},
    {"#LoginTitleBackBegin", LoginTitleBackBegin},
    {"#LoginTitleBackEnd", LoginTitleBackEnd},
    {"#LoginTitlePartBack", LoginTitlePartBack},
};

QString g_folder;
QMap<QString, QString> g_texts;  // QString's operator< orders by code unit
QMap<int, QColor> g_colors;
const QColor kDefault(0, 0, 128);

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Digit by digit: toInt would also take a sign or a leading space.
int HexPair(QStringView text)
{
    // The caller's length check guarantees two characters. One bad digit makes the whole pair 0:
    // "1G" gives 0, not 16.
    const int high = HexDigit(text[0]);
    const int low = HexDigit(text[1]);
    return high < 0 || low < 0 ? 0 : high * 16 + low;
}

}  // namespace

namespace SkinColorTable {

void load()
{
    g_folder = torvik::InProgramFolder(QStringLiteral("skin/") + AppSettings::getTheme());
    // Set before the file is read, so the skin path changes even when skin.xml cannot be loaded.
    setSkinPath(g_folder);

    tinyxml2::XMLDocument doc;
    const QByteArray path = QFile::encodeName(g_folder + QStringLiteral("/skin.xml"));
    if (doc.LoadFile(path.constData()) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* colors = root ? root->FirstChildElement("Color") : nullptr;
    if (!colors)
        return;
    // The tag of a child does not matter; a repeated name takes the later value.
    for (const tinyxml2::XMLElement* e = colors->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* name = e->Attribute("name");
        const char* value = e->Attribute("value");
        if (name && value)
            g_texts.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    }
    for (const NamedId& n : kNamedIds) {
        QColor c;
        // A name the skin lacks gives an empty text, which leaves c invalid, and color() then
        // answers with kDefault.
        parseColor(g_texts.value(QLatin1String(n.name)), c);
        g_colors.insert(n.id, c);
    }
}

QColor color(int id)
{
    const QColor c = g_colors.value(id);
    return c.isValid() ? c : kDefault;
}

void applyToStyleSheet(QString& styleSheet)
{
    for (auto it = g_texts.cbegin(); it != g_texts.cend(); ++it)
        styleSheet.replace(it.key(), it.value(), Qt::CaseSensitive);
    // Coming last, this also fills in "@skinpath" where a colour's value text brought it in.
    styleSheet.replace(QLatin1String("@skinpath"), g_folder);
}

void parseColor(const QString& input, QColor& colour)
{
    if (input.isEmpty())
        return;
    const QString text = input.trimmed();
    if (text.startsWith(QLatin1Char('#')) && text.size() == 7) {
        const QStringView v(text);
        colour = QColor(HexPair(v.mid(1, 2)), HexPair(v.mid(3, 2)), HexPair(v.mid(5, 2)));
        return;
    }
    if (text.left(3).toLower() != QLatin1String("rgb"))
        return;
    QString rest = text;
    rest.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    // "rgb(10, 20, 30)" has become "rgb10, 20, 30" and gives three parts; "rgba(1,2,3,4)" gives
    // four and is refused.
    const QStringList parts = rest.mid(3).split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // toInt skips the blank left after a comma; a part that is no number counts as 0.
        rgb[i] = parts[i].toInt(&ok);
        if (!ok)
            rgb[i] = 0;
    }
    for (int v : rgb) {
        if (v < 0 || v > 255) {
            // A number out of range makes the colour invalid instead of keeping the caller's;
            // after load() such an id gives kDefault.
            colour = QColor();
            return;
        }
    }
    colour = QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace SkinColorTable
