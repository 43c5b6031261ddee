/*
 * Checks the mapfile functions against tables of input and expected result, and against real files
 * in a fresh temporary folder for each run. Qt Test calls a slot whose name ends in _data before
 * its namesake, then runs the namesake once for each row, and QFETCH picks up the row's columns by
 * name and type. The table tests call pure text functions. The file tests write bytes to disk, let
 * mapfile work on the path, and then judge both the return value and what is left on the disk.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cmapfile.h"

// The map file's rules on their own: positions, ids, names, pictures, loading.
class TestMapFile : public QObject
{
    Q_OBJECT
private slots:
    void positions_data();
    void positions();
    void nextIds_data();
    void nextIds();
    void mapNames_data();
    void mapNames();
    void newFileIsTheSkeleton();
    void filesFromOutside_data();
    void filesFromOutside();
    void unreadableFileIsKeptAndCopied();
    void picturesAreDeletedOnlyInsideTheMapsFolder();
};

void TestMapFile::positions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QPoint>("pos");
    QTest::newRow("plain") << QByteArray("100:50") << QPoint(100, 50);
    // A negative coordinate reads as 0, yet PosText writes it as it is: QPoint(-5, 30) becomes
    // "-5:30", which reads back as (0, 30).
    QTest::newRow("negative x") << QByteArray("-5:30") << QPoint(0, 30);
    QTest::newRow("negative y") << QByteArray("-12:40") << QPoint(0, 40);
    // Without a colon the one number serves for both coordinates.
    QTest::newRow("no colon") << QByteArray("25") << QPoint(25, 25);
    QTest::newRow("empty") << QByteArray("") << QPoint(0, 0);
    QTest::newRow("words") << QByteArray("a:7") << QPoint(0, 7);
    // The y is 0 here, not 4: a second colon spoils y but leaves x alone.
    QTest::newRow("second colon") << QByteArray("3:4:5") << QPoint(3, 0);
    QTest::newRow("beyond int") << QByteArray("4294967295:1") << QPoint(0, 1);
}

void TestMapFile::positions()
{
    QFETCH(QByteArray, text);
    QFETCH(QPoint, pos);
    QCOMPARE(mapfile::ReadPos(text.constData()), pos);
    QCOMPARE(mapfile::ReadPos(nullptr), QPoint());
    QCOMPARE(mapfile::PosText(QPoint(-5, 30)), QByteArray("-5:30"));
}

void TestMapFile::nextIds_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("next");
    QTest::newRow("1") << QByteArray("1") << QByteArray("2");
    QTest::newRow("9") << QByteArray("9") << QByteArray("10");
    // Leading digits count and the rest is dropped, so 12abc is followed by 13. Text without
    // leading digits counts as 0, which makes the next id 1.
    QTest::newRow("number then text") << QByteArray("12abc") << QByteArray("13");
    QTest::newRow("text") << QByteArray("abc") << QByteArray("1");
    QTest::newRow("empty") << QByteArray("") << QByteArray("1");
    QTest::newRow("one below the largest") << QByteArray("9223372036854775806") << QByteArray("9223372036854775807");
    // No next id: empty.
    QTest::newRow("the largest") << QByteArray("9223372036854775807") << QByteArray();
    QTest::newRow("beyond the largest") << QByteArray("99999999999999999999x") << QByteArray();
}

void TestMapFile::nextIds()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, next);
    // NextId returns an optional; folding "none" into an empty array lets a row state it as a
    // plain value.
    QCOMPARE(mapfile::NextId(id.constData()).value_or(QByteArray()), next);
}

namespace {

QByteArray Fixture(const QString& name)
{
    // TORVIK_FIXTURES must be a string literal, since it is joined to the "/" at compile time. A
    // file that can't be opened yields an empty array, which filesFromOutside rejects before it
    // tests anything.
    QFile f(QStringLiteral(TORVIK_FIXTURES "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure. The file closes when f goes out of scope, so the bytes are
    // there for the Load that follows.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

void TestMapFile::filesFromOutside_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("NextMap id the largest") << Fixture("nextmap-id-llong-max.map.xml") << true;
    QTest::newRow("map id the largest, NextMap without id") << Fixture("map-id-llong-max.map.xml") << true;
    // The number is 2 to the power of 64, which would wrap to 0 if it were cut to 64 bits.
    QTest::newRow("NextMap id beyond the largest")
        << QByteArray("<MapInfo><Maps/><NextMap id=\"18446744073709551616\"/></MapInfo>") << true;
    QTest::newRow("content behind a NUL") << Fixture("content-behind-nul.map.xml") << true;
    QTest::newRow("lone end tag") << Fixture("lone-end-tag.map.xml") << true;
    QTest::newRow("text beside the top element") << Fixture("text-beside-root.map.xml") << true;
    // Well-formed XML is not enough: the top element has to be MapInfo.
    QTest::newRow("another top element") << QByteArray("<Maps><Map id=\"1\" name=\"a\"/></Maps>") << true;
    QTest::newRow("carriage return in a name") << Fixture("cr-in-name.map.xml") << false;
    // Still loads, because one id follows it; with the largest id in NextMap the file counts as
    // damaged.
    QTest::newRow("one id left") << QByteArray("<MapInfo><Maps/><NextMap id=\"9223372036854775806\"/></MapInfo>")
                                 << false;
    QTest::newRow("comment beside the top element")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- kept -->\n<MapInfo><Maps/><NextMap id=\"1\"/></MapInfo>\n")
        << false;
}

void TestMapFile::filesFromOutside()
{
    // A file either loads, and then saves a copy that loads as the same document (a
    // carriage return in a name included), or is damaged: left byte for byte as it is, with one copy beside it however often it is
    // loaded.
    QFETCH(QByteArray, file);
    QFETCH(bool, damaged);
    QVERIFY(!file.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath("map.xml");
    QVERIFY(Put(path, file));
    // For a good file, the second and third rounds load what Save wrote in the round before. For a
    // damaged one, they meet the backup already made.
    for (int round = 0; round < 3; ++round) {
        tinyxml2::XMLDocument doc;
        QString backup;
        const mapfile::LoadResult result = mapfile::Load(path, doc, &backup);
        if (!damaged) {
            QCOMPARE(result, mapfile::LoadResult::Loaded);
            QVERIFY(backup.isEmpty());
            // The documents are compared in printed form, not the files' bytes, so Save may lay
            // the text out differently from the file it loaded.
            tinyxml2::XMLPrinter first;
            doc.Print(&first);
            QVERIFY(mapfile::Save(doc, path));
            tinyxml2::XMLDocument again;
            QCOMPARE(mapfile::Load(path, again), mapfile::LoadResult::Loaded);
            tinyxml2::XMLPrinter second;
            again.Print(&second);
            QCOMPARE(QByteArray(second.CStr()), QByteArray(first.CStr()));
            continue;
        }
        QCOMPARE(result, mapfile::LoadResult::Unreadable);
        // A failed load must leave no half-read content in the document, which a later Save could
        // write over the user's file.
        QVERIFY(!doc.FirstChild());
        QCOMPARE(backup, path + ".bak");
        QCOMPARE(Read(backup), file);
        QCOMPARE(Read(path), file);
    }
    // entryList sorts by name, so the order is fixed; a second numbered backup or a visible
    // temporary file would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), damaged ? QStringList({"map.xml", "map.xml.bak"})
                                                                : QStringList({"map.xml"}));
}

void TestMapFile::mapNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("Hall") << "Hall" << true;
    QTest::newRow("blanks") << "   " << true;
    QTest::newRow("dotted inside") << "Hall.2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("up") << "../x" << false;
    // Two dots are refused even without a slash, while the single inner dot of Hall.2 is fine.
    QTest::newRow("two dots") << "a..b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("leading dot") << ".hidden" << false;
    // Built from pieces because a plain literal would end at the NUL and test only "a".
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false;
    QTest::newRow("line break") << "a\nb" << false;
}

void TestMapFile::mapNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(mapfile::IsSafeMapName(name), safe);
}

void TestMapFile::newFileIsTheSkeleton()
{
    QTemporaryDir dir;
    // The folder u does not exist yet, so Load has to make it along with the file.
    const QString path = dir.filePath("u/map.xml");
    tinyxml2::XMLDocument doc;
    QCOMPARE(mapfile::Load(path, doc), mapfile::LoadResult::Created);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MapInfo>\n    <Maps/>\n"
                                     "    <NextMap id=\"1\"/>\n</MapInfo>\n"));
    QVERIFY(doc.FirstChildElement("MapInfo")->FirstChildElement("Maps"));
    // The same document is passed again, so Load must also cope with one that already holds
    // content.
    QCOMPARE(mapfile::Load(path, doc), mapfile::LoadResult::Loaded);
}

void TestMapFile::unreadableFileIsKeptAndCopied()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("map.xml");
    // Map is never closed, so the end tag of Maps doesn't match.
    const QByteArray broken("<MapInfo><Maps><Map id=\"1\" name=\"Hall\"></Maps>");
    for (int round = 0; round < 2; ++round) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(broken);
        f.close();
        tinyxml2::XMLDocument doc;
        QString backup;
        QCOMPARE(mapfile::Load(path, doc, &backup), mapfile::LoadResult::Unreadable);
        // One copy for one content, and never replaced by a later one.
        QCOMPARE(backup, path + ".bak");
        QFile b(backup), o(path);
        QVERIFY(b.open(QIODevice::ReadOnly) && o.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), broken);
        QCOMPARE(o.readAll(), broken);
    }
}

void TestMapFile::picturesAreDeletedOnlyInsideTheMapsFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("maps")));
    auto touch = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    const QString maps = dir.filePath("maps");
    const QString inside = maps + "/Hall.png";
    const QString outside = dir.filePath("secret.txt");
    QVERIFY(touch(inside) && touch(outside));
    // The link's own path lies in the maps folder but its target doesn't, so comparing path text
    // alone would let it through.
    QVERIFY(QFile::link(outside, maps + "/Link.png"));
    QVERIFY(!mapfile::DeletePicture(outside, maps));
    QVERIFY(!mapfile::DeletePicture(maps + "/../secret.txt", maps));
    QVERIFY(!mapfile::DeletePicture(maps + "/Link.png", maps));
    QVERIFY(!mapfile::DeletePicture(maps, maps));
    // A refusal must also leave the file alone; the return value doesn't show that.
    QVERIFY(QFile::exists(outside));
    QVERIFY(mapfile::DeletePicture(inside, maps));
    QVERIFY(!QFile::exists(inside));
    // A new picture's target is judged before it exists.
    QVERIFY(mapfile::LiesInFolder(maps + "/New.png", maps));
    // The file would sit one level down, in a folder that doesn't exist.
    QVERIFY(!mapfile::LiesInFolder(maps + "/x.y/file", maps));
    // The folder mapsx begins with the same letters as maps, so a bare prefix test would accept
    // it.
    QVERIFY(!mapfile::LiesInFolder(dir.filePath("mapsx/a.png"), maps));
}

// Runs without a GUI application object. The moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMapFile)
#include "tst_mapfile.moc"
