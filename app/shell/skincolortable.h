#pragma once

#include <QColor>
#include <QString>

// Colour ids of SkinColorTable::color; the names in skin.xml carry a leading '#'.
// Ids without a name (1, 6, 7, 8, 13) always give the default colour.
enum SkinColorId : int {
    StaticText = 0,
    ButtonText = 2,
    Border = 3,
    DarkBorder = 4,
    TitleTextColor = 5,
    TitleBackBegin = 9,
    TitleBackEnd = 10,
    MainTitleBackBegin = 11,
    MainTitleBackEnd = 12,
    RecordMannal = 14,
    RecordRegular = 15,
    RecordMotion = 16,
    RecordIOAlarm = 17,
    LoginTitleBackBegin = 18,
    LoginTitleBackEnd = 19,
    LoginTitlePartBack = 20,
    LoginBack = 21,
    VideoWidgetSelected = 22,
    VideoWidgetUnSelected = 23,
};

// The skin in use: its folder (skin/<GUI/theme> of the application folder) and the
// colours of its skin.xml, for painted widgets and for the application style sheet.
// Process-wide, GUI thread only.
namespace SkinColorTable {

// Sets the skin folder (also the one getSkinPath returns) and reads its skin.xml.
// A missing or broken file leaves the colours as they were.
void load();

// The colour of the id, or dark blue when the skin gives none.
QColor color(int id);

// Replaces every colour name of the skin by its value text (names in ascending
// order) and then "@skinpath" by the skin folder.
void applyToStyleSheet(QString& styleSheet);

// "#RRGGBB" or "rgb(r, g, b)"; any other text leaves `colour` unchanged.
void parseColor(const QString& text, QColor& colour);

}  // namespace SkinColorTable
