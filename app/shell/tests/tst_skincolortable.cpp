/*
 * Writes small skin.xml files into a temporary folder, loads them through SkinColorTable and
 * compares the colours by id and the text put into style sheets. Each loading test goes through
 * useTheme, and most first create their theme with writeSkin. The table is reached through static
 * calls and keeps entries from one load to the next, so the tests share its state. Qt Test runs
 * the slots in the order they are declared, and the expected values depend on that order.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "appfolder.h"
#include "appsettings.h"
#include "cglobaldata.h"
#include "skincolortable.h"

// The colour table over skins written by the test: two themes, a missing file,
// the order in which names go into a style sheet, and "@skinpath".
class TestSkinColorTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parseColor_data();
    void parseColor();
    // Has to run before a valid skin is loaded: it expects "#StaticText" to have neither a colour
    // nor a replacement text yet.
    void missingSkinKeepsDefaultsAndSetsFolder();
    void absentNameGivesDarkBlue();
    void loadsOverTwoThemes();
    void namesGoIntoStyleSheetsShortestPrefixFirst();
    void unnamedIdsAlwaysGiveDarkBlue();

private:
    // The entries go into the first "Color" element; the theme name becomes the folder name under
    // skin/.
    void writeSkin(const QString& theme, const QByteArray& entries);
    void useTheme(const QString& theme);
    QTemporaryDir m_home;
};

void TestSkinColorTable::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    // The skins are installed with the programs: the test's own folder is both.
    torvik::SetProgramFolder(m_home.path());
}

void TestSkinColorTable::writeSkin(const QString& theme, const QByteArray& entries)
{
    QDir().mkpath(m_home.filePath("skin/" + theme));
    // This is the folder getSkinPath() is expected to report for the theme, the home path plus
    // "/skin/" plus the theme. The file closes when the function returns, so its data is on disk
    // before useTheme reads it.
    QFile f(m_home.filePath("skin/" + theme + "/skin.xml"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The odd root name and the "Other" element show that load finds "Color" whatever surrounds
    // it. The second "Color" is there for the "#Late" check.
    f.write("<?xml version=\"1.0\"?>\n<AnyRoot><Other/><Color>" + entries + "</Color><Color><c name=\"#Late\" value=\"#000001\"/></Color></AnyRoot>\n");
}

void TestSkinColorTable::useTheme(const QString& theme)
{
    // The theme is set first because load() takes no argument and picks the file by the current
    // theme.
    AppSettings::setTheme(theme);
    SkinColorTable::load();
}

void TestSkinColorTable::parseColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QColor>("expected");
    // The same colour parseColor() starts from, so a rejected text must leave it exactly as it
    // was.
    const QColor untouched(1, 2, 3);
    QTest::newRow("hex mixed case") << "#3c3C3c" << true << QColor(60, 60, 60);
    QTest::newRow("hex with spaces") << "  #3c3C3c \t" << true << QColor(60, 60, 60);
    // Each pair is read on its own and a bad one counts as 0: "zz" gives 0, "80" gives 128, "00"
    // gives 0.
    QTest::newRow("hex pair not hex") << "#zz8000" << true << QColor(0, 128, 0);
    // A signed pair is bad as well: "+1" gives 0, not 1.
    QTest::newRow("hex pairs with signs") << "#+1+1+1" << true << QColor(0, 0, 0);
    QTest::newRow("hex pair with a space") << "# f0000" << true << QColor(0, 0, 0);
    // The pairs are "10", "f " and "10", hence 16, 0, 16.
    QTest::newRow("hex pair with a space after") << "#10f 10" << true << QColor(16, 0, 16);
    // The length counts the "#", so this text is one character short of "#rrggbb".
    QTest::newRow("six characters") << "#3C3C3" << false << untouched;
    QTest::newRow("eight digits") << "#FF3C3C3C" << false << untouched;
    QTest::newRow("three digits") << "#abc" << false << untouched;
    QTest::newRow("rgb with spaces") << "rgb(10, 20, 30)" << true << QColor(10, 20, 30);
    QTest::newRow("RGB upper") << "RGB(10,20,30)" << true << QColor(10, 20, 30);
    QTest::newRow("rgb without parentheses") << "rgb 10,20,30" << true << QColor(10, 20, 30);
    QTest::newRow("rgb part not a number") << "rgb(x,20,30)" << true << QColor(0, 20, 30);
    QTest::newRow("rgb two parts") << "rgb(10,20)" << false << untouched;
    QTest::newRow("rgba") << "rgba(1,2,3,4)" << false << untouched;
    // The parts are numbers but 300 is above 255, so the result is an invalid colour instead of
    // the old one.
    QTest::newRow("rgb out of range") << "rgb(300,0,0)" << true << QColor();
    QTest::newRow("named colour") << "red" << false << untouched;
    QTest::newRow("empty") << "" << false << untouched;
}

void TestSkinColorTable::parseColor()
{
    QFETCH(QString, text);
    QFETCH(bool, changed);
    QFETCH(QColor, expected);
    QColor c(1, 2, 3);
    SkinColorTable::parseColor(text, c);
    // Validity is compared first; for an invalid result the last check still proves that the
    // starting colour was replaced.
    QCOMPARE(c.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(c, expected);
    QCOMPARE(c != QColor(1, 2, 3), changed);
}

void TestSkinColorTable::missingSkinKeepsDefaultsAndSetsFolder()
{
    useTheme("nothing-here");
    const QString folder = m_home.path() + "/skin/nothing-here";
    QCOMPARE(getSkinPath(), folder);
    QCOMPARE(SkinColorTable::color(StaticText), QColor(0, 0, 128));
    // Dark blue is only the answer to color(): with no text loaded the name stays in the sheet,
    // while "@skinpath" is replaced even without a file.
    QString sheet = "QLabel{color:#StaticText; image:url(@skinpath/icons/a.png)}";
    SkinColorTable::applyToStyleSheet(sheet);
    QCOMPARE(sheet, "QLabel{color:#StaticText; image:url(" + folder + "/icons/a.png)}");
}

void TestSkinColorTable::loadsOverTwoThemes()
{
    // Element names do not matter, as "x" shows, and the entry without a name is passed over.
    writeSkin("first", "<Item name=\"#StaticText\" value=\"#102030\"/><x name=\"#Border\" value=\"rgb(1,2,3)\"/>"
                       "<Item name=\"#OnlyFirst\" value=\"#ABCDEF\"/><Item value=\"#FFFFFF\"/>"
                       "<Item name=\"#ButtonText\" value=\"#111111\"/><Item name=\"#ButtonText\" value=\"#222222\"/>");
    // The blanks around the first value are trimmed. The second has one digit too few, so
    // "#DarkBorder" has a text but no colour.
    writeSkin("second", "<Item name=\"#StaticText\" value=\"  #405060 \"/><Item name=\"#DarkBorder\" value=\"#3C3C3\"/>");

    useTheme("first");
    QCOMPARE(SkinColorTable::color(StaticText), QColor(0x10, 0x20, 0x30));
    QCOMPARE(SkinColorTable::color(Border), QColor(1, 2, 3));
    QCOMPARE(SkinColorTable::color(ButtonText), QColor(0x22, 0x22, 0x22));  // the later entry holds
    // Only the first "Color" element counts.
    QString late = "#Late";
    SkinColorTable::applyToStyleSheet(late);
    QCOMPARE(late, "#Late");

    useTheme("second");
    QCOMPARE(getSkinPath(), m_home.path() + "/skin/second");
    QCOMPARE(SkinColorTable::color(StaticText), QColor(0x40, 0x50, 0x60));
    // Unparsable in the new file: the id falls back although the first file had it valid.
    QCOMPARE(SkinColorTable::color(DarkBorder), QColor(0, 0, 128));
    // Names only the first file had stay in the text table; their colours were re-read.
    QCOMPARE(SkinColorTable::color(Border), QColor(1, 2, 3));
    QCOMPARE(SkinColorTable::color(ButtonText), QColor(0x22, 0x22, 0x22));
    // The sheet receives the value as written in the file, so "rgb(1,2,3)" is not turned into hex.
    QString sheet = "a{color:#OnlyFirst; border-color:#Border}";
    SkinColorTable::applyToStyleSheet(sheet);
    QCOMPARE(sheet, "a{color:#ABCDEF; border-color:rgb(1,2,3)}");

    // A broken file changes nothing.
    QDir().mkpath(m_home.filePath("skin/broken"));
    QFile f(m_home.filePath("skin/broken/skin.xml"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // "Color" and "root" are left open, which makes the whole document fail although the entry
    // itself is complete.
    f.write("<root><Color><a name=\"#StaticText\" value=\"#000000\"/>");
    // Closed by hand because the file object outlives the load; buffered text might otherwise not
    // be on disk yet.
    f.close();
    useTheme("broken");
    QCOMPARE(SkinColorTable::color(StaticText), QColor(0x40, 0x50, 0x60));
}

void TestSkinColorTable::namesGoIntoStyleSheetsShortestPrefixFirst()
{
    // "#Border" is replaced first although the file lists it second, so "#BorderDark" becomes
    // "#3C3C3C" plus "Dark". Names are case-sensitive, which leaves "#border" alone.
    writeSkin("prefix", "<i name=\"#BorderDark\" value=\"#010101\"/><i name=\"#Border\" value=\"#3C3C3C\"/>");
    useTheme("prefix");
    QString sheet = "a{border:1px solid #BorderDark} b{border:1px solid #Border} c{color:#border}";
    SkinColorTable::applyToStyleSheet(sheet);
    QCOMPARE(sheet, "a{border:1px solid #3C3C3CDark} b{border:1px solid #3C3C3C} c{color:#border}");
}

// Runs before any file of this test names "#ButtonText".
void TestSkinColorTable::absentNameGivesDarkBlue()
{
    writeSkin("nobutton", "<i name=\"#StaticText\" value=\"#FF0000\"/>");
    useTheme("nobutton");
    QCOMPARE(SkinColorTable::color(StaticText), QColor(255, 0, 0));
    QCOMPARE(SkinColorTable::color(ButtonText), QColor(0, 0, 128));
}

void TestSkinColorTable::unnamedIdsAlwaysGiveDarkBlue()
{
    // Gaps between the named ids, one far above them and a negative one; the skins loaded earlier
    // must not affect them.
    for (int id : {1, 6, 7, 8, 13, 99, -1})
        QCOMPARE(SkinColorTable::color(id), QColor(0, 0, 128));
}

QTEST_GUILESS_MAIN(TestSkinColorTable)
#include "tst_skincolortable.moc"
