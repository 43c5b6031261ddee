// The decoder-wall scheme file: what a save writes, how the reader takes each
// attribute, a bad scheme skipped instead of every later one, ids kept unique, and an
// unreadable file kept aside before anything can be saved over it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "cxmldecoderpreprogrammanager.h"

namespace {

// Puts the XML declaration in front, for files to be read as well as for the text expected from a
// save.
QByteArray Wrap(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body;
}

// Adds a record straight to the scheme, past any check by the store, so that a test can also plant
// records that a save must leave out. The scheme owns the record; the returned pointer is only
// borrowed.
DecoderPreProgramWnd* AddWnd(DecoderPreProgram* p, int dev, const QString& name, int l, int t, int r, int b)
{
    auto w = std::make_unique<DecoderPreProgramWnd>();
    *w = DecoderPreProgramWnd{dev, l, t, r, b, name};
    p->wnds.push_back(std::move(w));
    return p->wnds.back().get();
}

}  // namespace

class TstDecoderSchemes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void savesTheWholeStore();
    void reading_data();
    void reading();
    void createdNamesAndIds();
    void removingWritesTheFile();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void laterDamageKeepsTheFirstCopy();
    void filesFromOutside_data();
    void filesFromOutside();
    void theLastIds();
    void noPath();

private:
    QString path() const { return m_dir->filePath("DecoderXml.xml"); }
    // loadFile() takes a char pointer. The temporary array behind it lives until the end of the
    // calling statement, which covers the call.
    QByteArray local() const { return path().toLocal8Bit(); }
    // The file is closed when f goes out of scope, so a load that follows sees the whole text. A
    // failed check leaves only this helper, though the test still counts as failed.
    void write(const QByteArray& text)
    {
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A file that cannot be opened reads as empty, so a comparison with expected text fails
    // instead of passing unnoticed.
    QByteArray read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and each data row. Replacing the pointer deletes
// the former folder, so no file or kept copy carries over.
void TstDecoderSchemes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void TstDecoderSchemes::savesTheWholeStore()
{
    // Id 3 "Lobby", used, two decoders, next id 4: through the reader, since the store
    // hands out ids itself.
    write(Wrap("<PPRPROGRAM><PROGRAM id=\"3\" name=\"Lobby\" used=\"1\"/><GLOBAL index=\"4\"/></PPRPROGRAM>"));
    CXmlDecoderPreProgramManager store;
    QCOMPARE(store.loadFile(local().constData()), 0);
    DecoderPreProgram* lobby = store.scheme(3);
    QVERIFY(lobby);
    // Inclusive edges: 150 to 249 is 100 wide and 40 to 119 is 80 high.
    AddWnd(lobby, 7, "Hall decoder", 150, 40, 249, 119);
    AddWnd(lobby, 8, QString::fromUtf8("Küche"), -5, 0, 94, 79);
    AddWnd(lobby, 9, "empty", 10, 20, 9, 19);   // an empty rectangle is left out
    AddWnd(lobby, -1, "no device", 0, 0, 9, 9);  // so is a record of no device
    QCOMPARE(store.save(), 0);
    // Compared byte by byte, so indentation, attribute order and the final line break count too.
    // The literal is split after \xBC because the c of "che" would otherwise be read as another
    // hex digit.
    QCOMPARE(read(), Wrap("<PPRPROGRAM>\n"
                          "    <PROGRAM id=\"3\" name=\"Lobby\" used=\"1\">\n"
                          "        <WND devID=\"7\" name=\"Hall decoder\" left=\"150\" top=\"40\" right=\"249\" bottom=\"119\"/>\n"
                          "        <WND devID=\"8\" name=\"K\xC3\xBC" "che\" left=\"-5\" top=\"0\" right=\"94\" bottom=\"79\"/>\n"
                          "    </PROGRAM>\n"
                          "    <GLOBAL index=\"4\"/>\n"
                          "</PPRPROGRAM>\n"));
    QVERIFY(store.backupFile().isEmpty());

    // A second store shows that the written file reads back whole, with the negative edge and the
    // non-ASCII name intact.
    CXmlDecoderPreProgramManager again;
    QCOMPARE(again.loadFile(local().constData()), 0);
    QCOMPARE(again.scheme(3)->wnds.size(), size_t(2));
    QCOMPARE(again.scheme(3)->wnds[1]->name, QString::fromUtf8("Küche"));
    QCOMPARE(again.scheme(3)->wnds[1]->left, -5);
}

void TstDecoderSchemes::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("schemes");  // id:name:used:wnds, ...
    QTest::addColumn<int>("nextId");

    // A nonzero number counts as true, hence the 1 in the expected text.
    QTest::newRow("used 7 is used") << QByteArray("<PROGRAM id=\"2\" name=\"A\" used=\"7\"/><GLOBAL index=\"3\"/>") << 0
                                    << "2:A:1:0" << 3;
    // The index 9 has no effect here: the next id stays at its starting value 1.
    QTest::newRow("no scheme: GLOBAL not read")
        << QByteArray("<GLOBAL index=\"9\"/>") << 0 << "" << 1;
    // The error is reported although schemes 1 and 3 are in the store; a nonzero result does not
    // mean an empty one.
    QTest::newRow("second lacks used: skipped, third read")
        << QByteArray("<PROGRAM id=\"1\" name=\"A\" used=\"0\"/><PROGRAM id=\"2\" name=\"B\"/>"
                      "<PROGRAM id=\"3\" name=\"C\" used=\"0\"/><GLOBAL index=\"4\"/>")
        << -401 << "1:A:0:0,3:C:0:0" << 4;
    // A missing name gives the code for text, -402, where the missing used above gives the one for
    // numbers, -401.
    QTest::newRow("scheme without a name")
        << QByteArray("<PROGRAM id=\"1\" used=\"0\"/><PROGRAM id=\"2\" name=\"B\" used=\"0\"/><GLOBAL index=\"3\"/>")
        << -402 << "2:B:0:0" << 3;
    QTest::newRow("empty name skipped, later ones read")
        << QByteArray("<PROGRAM id=\"1\" name=\"\" used=\"0\"/><PROGRAM id=\"2\" name=\"B\" used=\"0\"/><GLOBAL index=\"3\"/>")
        << -402 << "2:B:0:0" << 3;
    // One bad record costs its whole scheme, while the next scheme keeps its own record and its
    // left edge of -5.
    QTest::newRow("WND without top drops its scheme only")
        << QByteArray("<PROGRAM id=\"1\" name=\"A\" used=\"0\"><WND devID=\"4\" name=\"d\" left=\"0\" right=\"9\" bottom=\"9\"/>"
                      "</PROGRAM><PROGRAM id=\"2\" name=\"B\" used=\"1\"><WND devID=\"4\" name=\"d\" left=\"-5\" top=\"0\" "
                      "right=\"9\" bottom=\"9\"/></PROGRAM><GLOBAL index=\"3\"/>")
        << -401 << "2:B:1:1" << 3;
    // A missing devID gives -402, unlike a missing top. With the only scheme dropped, GLOBAL is
    // not read either, so the next id is 1 and not 2.
    QTest::newRow("WND without devID")
        << QByteArray("<PROGRAM id=\"1\" name=\"A\" used=\"0\"><WND name=\"d\" left=\"0\" top=\"0\" right=\"9\" bottom=\"9\"/>"
                      "</PROGRAM><GLOBAL index=\"2\"/>")
        << -402 << "" << 1;
    // The next id must lie above the stored ones: with id 5 present it becomes 6, whatever the
    // smaller index says.
    QTest::newRow("index below a stored id")
        << QByteArray("<PROGRAM id=\"5\" name=\"A\" used=\"0\"/><GLOBAL index=\"2\"/>") << 0 << "5:A:0:0" << 6;
    QTest::newRow("no GLOBAL") << QByteArray("<PROGRAM id=\"5\" name=\"A\" used=\"0\"/>") << 0 << "5:A:0:0" << 6;
    // The scheme read before stays, and the next id follows from it: 2 + 1 = 3.
    QTest::newRow("GLOBAL without index")
        << QByteArray("<PROGRAM id=\"2\" name=\"A\" used=\"0\"/><GLOBAL/>") << -401 << "2:A:0:0" << 3;
    // B takes the index 3 as its new id, which moves the next id on to 4. The result is 0, so
    // renumbering does not count as a read error.
    QTest::newRow("two schemes of one id: the second gets a new id")
        << QByteArray("<PROGRAM id=\"2\" name=\"A\" used=\"0\"/><PROGRAM id=\"2\" name=\"B\" used=\"0\"/><GLOBAL index=\"3\"/>")
        << 0 << "2:A:0:0,3:B:0:0" << 4;
}

void TstDecoderSchemes::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(QString, schemes);
    QFETCH(int, nextId);
    write(Wrap("<PPRPROGRAM>" + file + "</PPRPROGRAM>"));
    CXmlDecoderPreProgramManager store;
    QCOMPARE(store.loadFile(local().constData()), result);
    // The map is ordered by id, so the joined text does not depend on the order in the file.
    QStringList got;
    for (const auto& [id, s] : store.schemes())
        got << QStringLiteral("%1:%2:%3:%4").arg(id).arg(s->name).arg(s->used ? 1 : 0).arg(s->wnds.size());
    QCOMPARE(got.join(','), schemes);
    QCOMPARE(store.nextId(), nextId);
    // Applies only to the row whose scheme B has a record; the other rows pass it by.
    if (store.schemes().count(2) && store.scheme(2)->name == "B" && !store.scheme(2)->wnds.empty())
        QCOMPARE(store.scheme(2)->wnds[0]->left, -5);
    // Whatever was not read stays in the kept copy; a whole read keeps none.
    QCOMPARE(store.backupFile().isEmpty(), result == 0);
    // Checks that nextId() is what the next scheme really receives.
    QCOMPARE(store.createPreProgram("New")->id, nextId);
}

void TstDecoderSchemes::createdNamesAndIds()
{
    CXmlDecoderPreProgramManager store;
    // With no file there is nothing to keep, so no copy is named although the load failed.
    QCOMPARE(store.loadFile(local().constData()), -102);  // no file yet
    QVERIFY(store.backupFile().isEmpty());
    QCOMPARE(store.createPreProgram("Hall")->name, QString("Hall"));
    QCOMPARE(store.createPreProgram("Hall")->name, QString("Hall 1"));
    DecoderPreProgram* third = store.createPreProgram("Hall");
    QCOMPARE(third->name, QString("Hall 2"));
    // The changed names do not affect the ids, which simply run 1, 2, 3.
    QCOMPARE(third->id, 3);
    QCOMPARE(store.nextId(), 4);
    QVERIFY(store.nameExists("Hall 1"));
    // Names are compared exactly: case and a trailing space both make a different name.
    QVERIFY(!store.nameExists("hall 1"));
    QVERIFY(!store.nameExists("Hall 1 "));
    QVERIFY(!QFile::exists(path()));  // creating writes nothing
}

void TstDecoderSchemes::removingWritesTheFile()
{
    CXmlDecoderPreProgramManager store;
    // The load fails for want of a file, but it gives the store the path that the removal later
    // writes to.
    store.loadFile(local().constData());
    const int id = store.createPreProgram("Only")->id;
    // An unknown id is refused and leaves the scheme in place for the next line.
    QVERIFY(!store.removePreProgram(id + 1));
    QVERIFY(store.removePreProgram(id));
    // Removal alone creates the file. The index is 2 because id 1 was handed out once and is not
    // offered again.
    QCOMPARE(read(), Wrap("<PPRPROGRAM>\n    <GLOBAL index=\"2\"/>\n</PPRPROGRAM>\n"));
}

// The rows cover a text that does not parse, a well-formed file with the wrong root, and a file of
// which only scheme 1 can be read. Each must lead to a kept copy.
void TstDecoderSchemes::unreadableFileIsKept_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    QTest::newRow("not XML") << QByteArray("<PPRPROGRAM><PROGRAM id=") << -102;
    QTest::newRow("another root") << Wrap("<SCHEMES/>") << -201;
    QTest::newRow("read in part")
        << Wrap("<PPRPROGRAM><PROGRAM id=\"1\" name=\"A\" used=\"0\"/><PROGRAM id=\"2\" used=\"0\"/></PPRPROGRAM>") << -402;
}

void TstDecoderSchemes::unreadableFileIsKept()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    write(file);
    CXmlDecoderPreProgramManager store;
    QCOMPARE(store.loadFile(local().constData()), result);
    QCOMPARE(store.backupFile(), path() + ".bak");
    // Creating and saving replaces the original file, so from here on the old content exists only
    // in the copy.
    store.createPreProgram("New");
    QCOMPARE(store.save(), 0);
    QFile kept(store.backupFile());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The copy must hold the exact bytes, not a rewritten form of what was understood.
    QCOMPARE(kept.readAll(), file);
}

void TstDecoderSchemes::laterDamageKeepsTheFirstCopy()
{
    // A save after a damaged read writes only what was read, so the first copy is the
    // only whole record of the original file.
    const QByteArray first("<PPRPROGRAM><PROGRAM id=");
    write(first);
    CXmlDecoderPreProgramManager store;
    QCOMPARE(store.loadFile(local().constData()), -102);
    // The save succeeds after the failed read and puts a readable file in place, which is then
    // damaged anew.
    QCOMPARE(store.save(), 0);
    const QByteArray second("<PPRPROGRAM><GLOBAL");
    write(second);
    QCOMPARE(store.loadFile(local().constData()), -102);
    // The name .bak is taken by a copy of different content, so the second copy gets a number.
    QCOMPARE(store.backupFile(), path() + ".bak.1");
    for (const auto& [name, text] : {std::pair{path() + ".bak", first}, std::pair{path() + ".bak.1", second}}) {
        QFile kept(name);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), text);
    }
}

// Both -403 rows concern ids at the top of the int range, where no next id would remain; the third
// has content after a NUL byte.
void TstDecoderSchemes::filesFromOutside_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("result");
    QTest::newRow("a scheme of the largest id") << "id-intmax.DecoderXml.xml" << -403;
    QTest::newRow("a scheme to renumber at the largest index") << "renumber-at-index-intmax.DecoderXml.xml" << -403;
    QTest::newRow("content behind a NUL") << "content-behind-nul.DecoderXml.xml" << -102;
}

void TstDecoderSchemes::filesFromOutside()
{
    // Nothing of such a file is taken; it stays as it was, with one copy beside it
    // however often it is loaded.
    QFETCH(QString, fixture);
    QFETCH(int, result);
    // The folder comes from a macro that holds a string literal, joined to the slash by the
    // compiler.
    QFile source(QStringLiteral(TORVIK_FIXTURES "/") + fixture);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray file = source.readAll();
    write(file);
    // A new store each round, so that only the files on disk can tell it that a copy exists.
    for (int round = 0; round < 3; ++round) {
        CXmlDecoderPreProgramManager store;
        QCOMPARE(store.loadFile(local().constData()), result);
        QVERIFY(store.schemes().empty());
        QCOMPARE(store.backupFile(), path() + ".bak");
        QCOMPARE(read(), file);
        // Neither ids nor index were taken from the file, so counting starts at 1. The new scheme
        // is not saved, which leaves the file unchanged for the next round.
        QCOMPARE(store.createPreProgram("New")->id, 1);
        QCOMPARE(store.nextId(), 2);
    }
    // Three loads of the same content leave a single copy, while different content gets a numbered
    // one, as in laterDamageKeepsTheFirstCopy.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"DecoderXml.xml", "DecoderXml.xml.bak"}));
    QFile kept(path() + ".bak");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), file);
}

void TstDecoderSchemes::theLastIds()
{
    // The last id is handed out once; after it a free id serves and the count stays.
    write(Wrap("<PPRPROGRAM><PROGRAM id=\"1\" name=\"A\" used=\"1\"/><PROGRAM id=\"1\" name=\"B\" used=\"0\"/>"
               "<GLOBAL index=\"2147483646\"/></PPRPROGRAM>"));
    CXmlDecoderPreProgramManager store;
    QCOMPARE(store.loadFile(local().constData()), 0);
    // B repeats id 1 and is given the index 2147483646 instead, which moves the next id to
    // 2147483647, the largest int.
    QCOMPARE(store.scheme(2147483646)->name, QString("B"));
    QCOMPARE(store.nextId(), 2147483647);
    // Id 1 belongs to A, so the lowest free one is 2, and then 3 for D.
    QCOMPARE(store.createPreProgram("C")->id, 2);
    QCOMPARE(store.createPreProgram("D")->id, 3);
    QCOMPARE(store.nextId(), 2147483647);
    QCOMPARE(store.save(), 0);
    CXmlDecoderPreProgramManager again;
    QCOMPARE(again.loadFile(local().constData()), 0);
    QCOMPARE(again.schemes().size(), size_t(4));
    // After the reload the ids are 1, 2, 3 and 2147483646, so the search for a free one has to
    // arrive at 4.
    QCOMPARE(again.createPreProgram("E")->id, 4);
}

void TstDecoderSchemes::noPath()
{
    CXmlDecoderPreProgramManager store;
    // No load has set a path yet, so there is nowhere to write.
    QCOMPARE(store.save(), -101);
    QCOMPARE(store.loadFile(nullptr), -101);
    // A folder that cannot take the file.
    const QByteArray missing = m_dir->filePath("no/such/folder/DecoderXml.xml").toLocal8Bit();
    // The result is not checked here; the call serves to give the store a path whose folder does
    // not exist, and the save then reports -102.
    store.loadFile(missing.constData());
    QCOMPARE(store.save(), -102);
}

// The store needs no windows, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TstDecoderSchemes)
#include "tst_decoderschemes.moc"
