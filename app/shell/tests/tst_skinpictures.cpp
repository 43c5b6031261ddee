/*
 * Checks the built default skin from its files up to its look on screen. Two table-driven tests
 * open the pictures, one with sizes from the skin list and one with sizes fixed here; others look
 * at animation frames and logo masks. The XML and style sheet tests then compare colour names, ids
 * and picture paths, relying on how SkinColorTable replaces names. The last test renders spin
 * fields under the skin and searches their pixels for arrows. initTestCase prepares the home and
 * the colour table that the later tests use.
 */
#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QDateTimeEdit>
#include <memory>
#include <QSpinBox>
#include <QTest>

#include <tinyxml2.h>

#include "gallery.h"
#include "shelltesthome.h"

// The built skin: every listed picture rendered, loadable and of its size; the
// sizes the widgets are laid out for; skin.xml and style.ss fit each other.
class TestSkinPictures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyListedPictureIsBuilt_data();
    void everyListedPictureIsBuilt();
    void picturesHaveTheirLayoutSizes_data();
    void picturesHaveTheirLayoutSizes();
    void animationsMove();
    void logosHaveMasks();
    void skinNamesEveryColourAndNoNameStartsAnother();
    void styleSheetPointsAtExistingPicturesAndParses();
    void spinFieldsShowTheirArrows_data();
    void spinFieldsShowTheirArrows();

private:
    static QString pictureFile(const QString& target);
    // Null until initTestCase has run; pictureFile() does without it because it uses only static
    // calls.
    ShellTestHome* m_home = nullptr;
};

void TestSkinPictures::initTestCase()
{
    m_home = new ShellTestHome;
    SkinColorTable::load();
}

// Turns a target from the list into a path QImageReader can open: "qrc:resources/a.png" becomes
// ":/resources/a.png", other targets are taken relative to the built default skin.
QString TestSkinPictures::pictureFile(const QString& target)
{
    if (target.startsWith("qrc:"))
        return ":/" + target.mid(4);
    return ShellTestHome::builtAppFolder() + "/skin/default/" + target;
}

void TestSkinPictures::everyListedPictureIsBuilt_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QFile list(QStringLiteral(TORVIK_SKIN_LIST));
    QVERIFY(list.open(QIODevice::ReadOnly | QIODevice::Text));
    int count = 0;
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Fields are split at "|": the first is the target and the third the size, such as
        // "30x26". A missing field reads as empty and gives 0 x 0, which no loaded picture
        // matches, so a malformed line fails in its own row.
        const QStringList f = line.split('|');
        const QStringList wh = f.value(2).trimmed().split('x');
        const QString target = f.value(0).trimmed();
        QTest::newRow(qPrintable(target)) << pictureFile(target) << QSize(wh.value(0).toInt(), wh.value(1).toInt());
        ++count;
    }
    // Guards against a list that is empty or cut short, which would otherwise pass with few rows
    // or none.
    QVERIFY(count > 80);
}

void TestSkinPictures::everyListedPictureIsBuilt()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QImageReader reader(file);
    // Decodes the whole picture, so damaged pixel data can show up here and not only a bad header.
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(file + ": " + reader.errorString()));
    QCOMPARE(image.size(), size);
    // A finished drawing, not an empty canvas.
    bool drawn = false;
    // Stops at the first pixel that is not fully transparent. A picture without an alpha channel
    // passes at once, since its pixels count as opaque.
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(drawn);
}

void TestSkinPictures::picturesHaveTheirLayoutSizes_data()
{
    // These sizes are written out apart from the list: if list and picture change together,
    // everyListedPictureIsBuilt still passes but this test fails.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QSize>("size");
    QTest::newRow("busy picture") << "image/loading_124_124.gif" << QSize(124, 124);
    QTest::newRow("panel arrow left") << "icons/PanelLeftArrow.png" << QSize(9, 192);
    QTest::newRow("panel arrow right") << "icons/PanelRightArrow.png" << QSize(9, 192);
    for (int n : {1, 4, 6, 8, 9, 16, 25, 36, 64})
        QTest::newRow(qPrintable(QString("split %1").arg(n))) << QString("buttons/split%1.png").arg(n) << QSize(30, 26);
    for (const char* n : {"MaximazeWindow", "SaveView", "StartTour", "StopTour"})
        QTest::newRow(n) << QString("buttons/%1.png").arg(n) << QSize(30, 30);
    for (int i = 1; i <= 6; ++i) {
        QTest::newRow(qPrintable(QString("split background %1").arg(i)))
            << QString("qrc:resources/images/button%1 normal.png").arg(i) << QSize(41, 25);
        QTest::newRow(qPrintable(QString("split background %1 pressed").arg(i)))
            << QString("qrc:resources/images/button%1 press.png").arg(i) << QSize(41, 25);
    }
    // The capital "R" matters: resource paths are case-sensitive, so this is a different folder
    // from the one of the split backgrounds.
    QTest::newRow("clear text") << "qrc:Resources/images/cleartext.png" << QSize(16, 16);
    // The tab bar's logo frame sits in a 70-pixel bar below a 5-pixel margin, the
    // login logo in the 55-pixel band.
    QTest::newRow("main logo fits the bar") << "logos/logo_top_main.png" << QSize(176, 60);
    // 54 fits the 55-pixel band with one to spare; the main logo takes 5 + 60 = 65 of its 70.
    QTest::newRow("login logo fits the band") << "logos/logo_top_login.png" << QSize(210, 54);
}

void TestSkinPictures::picturesHaveTheirLayoutSizes()
{
    QFETCH(QString, target);
    QFETCH(QSize, size);
    // Asks only for the size. A missing file gives an invalid size, so it fails the comparison
    // too.
    QCOMPARE(QImageReader(pictureFile(target)).size(), size);
}

void TestSkinPictures::animationsMove()
{
    for (const char* name : {"image/loading_124_124.gif", "image/alarmtip.gif"}) {
        QImageReader reader(pictureFile(QLatin1String(name)));
        QVERIFY(reader.supportsAnimation());
        QVERIFY2(reader.imageCount() >= 8, name);
        // Successive reads on one reader return successive frames, so the two images are the first
        // two steps of the animation and must differ.
        const QImage first = reader.read();
        const QImage second = reader.read();
        QVERIFY(!first.isNull() && !second.isNull());
        QVERIFY2(first != second, name);
    }
}

void TestSkinPictures::logosHaveMasks()
{
    for (const char* name : {"logos/logo_top_main.png", "logos/logo_top_login.png"}) {
        const QPixmap logo(pictureFile(QLatin1String(name)));
        // The mask comes from the alpha channel; a logo without one yields a null mask and fails
        // the next check.
        const QImage mask = logo.mask().toImage();
        QVERIFY2(!mask.isNull(), name);
        int set = 0;
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < mask.width(); ++x)
                set += mask.pixelIndex(x, y) != 0 ? 1 : 0;
        // Both see-through and solid parts.
        QVERIFY2(set > 0 && set < mask.width() * mask.height(), name);
    }
}

void TestSkinPictures::skinNamesEveryColourAndNoNameStartsAnother()
{
    tinyxml2::XMLDocument doc;
    // A failed load ends the test here, before the root element is used.
    QCOMPARE(doc.LoadFile(QFile::encodeName(m_home->skinFolder() + "/skin.xml").constData()), tinyxml2::XML_SUCCESS);
    QStringList names;
    for (auto* e = doc.RootElement()->FirstChildElement("Color")->FirstChildElement(); e; e = e->NextSiblingElement()) {
        names << QString::fromUtf8(e->Attribute("name"));
        // Starts out invalid. parseColor leaves it so for text it cannot read and makes it invalid
        // for parts out of range, so one check covers both.
        QColor c;
        SkinColorTable::parseColor(QString::fromUtf8(e->Attribute("value")), c);
        QVERIFY2(c.isValid(), e->Attribute("name"));
    }
    for (const char* required : {"#StaticText", "#ButtonText", "#Border", "#DarkBorder", "#TitleTextColor",
                                 "#TitleBackBegin", "#TitleBackEnd", "#MainTitleBackBegin", "#MainTitleBackEnd",
                                 "#RecordMannal", "#RecordRegular", "#RecordMotion", "#RecordIOAlarm",
                                 "#LoginTitleBackBegin", "#LoginTitleBackEnd", "#LoginTitlePartBack", "#LoginBack",
                                 "#VideoWidgetSelected", "#VideoWidgetUnSelected"})
        QVERIFY2(names.contains(QLatin1String(required)), required);
    // A name that begins another would be replaced inside it: "#Border" turns "#BorderDark" into
    // its own value followed by "Dark". The a == b part lets a name meet itself.
    for (const QString& a : names)
        for (const QString& b : names)
            QVERIFY2(a == b || !b.startsWith(a), qPrintable(a + " begins " + b));
    // The ids that have a name in the skin. Dark blue is the answer for a missing or unreadable
    // colour, so none of these may use it as its real value.
    for (int id : {0, 2, 3, 4, 5, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
        QVERIFY(SkinColorTable::color(id) != QColor(0, 0, 128));
}

void TestSkinPictures::styleSheetPointsAtExistingPicturesAndParses()
{
    QFile file(m_home->skinFolder() + "/style.ss");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString raw = QString::fromUtf8(file.readAll());
    QString sheet = raw;
    SkinColorTable::applyToStyleSheet(sheet);
    QVERIFY(!sheet.contains("@skinpath"));

    // Every remaining #Word is an object name, never a colour name cut short.
    tinyxml2::XMLDocument doc;
    doc.LoadFile(QFile::encodeName(m_home->skinFolder() + "/skin.xml").constData());
    QStringList colours;
    for (auto* e = doc.RootElement()->FirstChildElement("Color")->FirstChildElement(); e; e = e->NextSiblingElement())
        colours << QString::fromUtf8(e->Attribute("name"));
    // Matched against the raw text, where the names still stand. A hex colour starting with a
    // digit, like "#3C3C3C", is not matched; one starting with a letter is, and does no harm
    // unless a colour name begins it.
    const QRegularExpression token("#[A-Za-z_][A-Za-z0-9_]*");
    for (auto it = token.globalMatch(raw); it.hasNext();) {
        const QString t = it.next().captured();
        for (const QString& c : colours)
            QVERIFY2(t == c || !t.startsWith(c), qPrintable(t));
    }
    // Uses the replaced sheet, where "@skinpath" has become a real folder. All text between the
    // parentheses is taken as the path, so quotes would become part of it.
    for (auto it = QRegularExpression("url\\(([^)]*)\\)").globalMatch(sheet); it.hasNext();) {
        const QString path = it.next().captured(1);
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    // Has to come before the sheet is set, because Qt reports a sheet it cannot parse only as a
    // warning.
    QTest::failOnWarning(QRegularExpression("style ?sheet", QRegularExpression::CaseInsensitiveOption));
    qApp->setStyleSheet(sheet);
    QWidget w;
    w.setObjectName("CommonToolButton");
    // Makes the style resolve its rules for the widget without showing it, so a parse warning
    // comes up within this test.
    w.ensurePolished();
}

void TestSkinPictures::spinFieldsShowTheirArrows_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"QSpinBox", "QDateEdit", "QTimeEdit", "QDateTimeEdit"})
        QTest::newRow(kind) << kind;
}

// The styled fields lose the platform's arrows; the skin draws its own in the buttons.
void TestSkinPictures::spinFieldsShowTheirArrows()
{
    QFETCH(QString, kind);
    // Applied before the field exists, so its size hint already follows the skin.
    m_home->applySkin();
    std::unique_ptr<QAbstractSpinBox> field;
    if (kind == "QSpinBox")
        field = std::make_unique<QSpinBox>();
    else if (kind == "QDateEdit")
        field = std::make_unique<QDateEdit>(QDate(2026, 5, 17));
    else if (kind == "QTimeEdit")
        field = std::make_unique<QTimeEdit>(QTime(10, 30));
    else
        field = std::make_unique<QDateTimeEdit>(QDateTime(QDate(2026, 5, 17), QTime(10, 30)));
    // The other kinds get their value on construction. 5 lies inside the default range of 0 to 99,
    // so stepping is possible both ways and neither arrow is drawn as disabled.
    if (auto* spin = qobject_cast<QSpinBox*>(field.get()))
        spin->setValue(5);
    // As tall as a layout makes it: the height of the download and search dialogs' fields.
    field->resize(180, field->sizeHint().height());
    field->show();
    // The picture is taken only once the window is on screen, with its layout done.
    QVERIFY(QTest::qWaitForWindowExposed(field.get()));
    const QImage shot = Picture(field.get());
    QVERIFY(Save(shot, "spin_" + kind));
    // An arrow in each half of the button column: dark pixels over several rows, where
    // a button without its arrow shows at most a flat line.
    const QColor arrow(0x5C, 0x65, 0x76);
    // Counts the rows from top up to, but not including, bottom that hold at least one dark pixel
    // in the button column. In a shot 180 wide that is x from 167 to 174. The arrow colour has a
    // lightness of (118 + 92) / 2 = 105, so opaque pixels below 145 count, which also takes in
    // softened edges.
    auto arrowRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom; ++y) {
            bool dark = false;
            for (int x = shot.width() - 13; x < shot.width() - 5 && !dark; ++x)
                if (const QColor c = shot.pixelColor(x, y); c.alpha() > 200 && c.lightness() < arrow.lightness() + 40)
                    dark = true;
            rows += dark ? 1 : 0;
        }
        return rows;
    };
    const int mid = shot.height() / 2;
    // The outermost rows are left out in both halves so that the frame is not counted. A flat line
    // adds one row, hence the minimum of three.
    QVERIFY2(arrowRows(1, mid) >= 3, "no up arrow");
    QVERIFY2(arrowRows(mid, shot.height() - 1) >= 3, "no down arrow");
    // The sheet belongs to the whole application, so it is removed before the next row.
    qApp->setStyleSheet(QString());
}

// Creates a full QApplication, which the widgets and QPixmap need.
QTEST_MAIN(TestSkinPictures)
#include "tst_skinpictures.moc"
