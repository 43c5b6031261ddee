/*
 * Tests the path, text, semaphore and encoding helpers, mostly with tables of inputs and expected
 * results. Before each test init makes a new temporary folder, below which the MakePath tests
 * create their folders, and cleanup deletes it with all it holds. The conversion tests fill their
 * buffers with a marker first, so that a missing final zero or a write past the end shows up.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include "pathhelpers.h"

class TestPathHelpers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void makePathCreatesMissingLevels_data();
    void makePathCreatesMissingLevels();
    void makePathRelativeToWorkingFolder();
    void makePathFailsBelowAFile();
    void makePathLengthLimit();
    void textBeforeColon_data();
    void textBeforeColon();
    void drainSemaphore_data();
    void drainSemaphore();
    void utf8ToAnsi_data();
    void utf8ToAnsi();
    void utf8ToAnsiStopsAtCapacity_data();
    void utf8ToAnsiStopsAtCapacity();

private:
    // MakePath takes bytes, so the name is encoded the way Qt encodes file names for the system.
    QByteArray Under(const QString& relative) const { return QFile::encodeName(m_root->filePath(relative)); }

    std::unique_ptr<QTemporaryDir> m_root;
};

void TestPathHelpers::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    qputenv("TORVIK_HOME", m_root->path().toLocal8Bit());
}

void TestPathHelpers::cleanup()
{
    qunsetenv("TORVIK_HOME");
    m_root.reset();
}

void TestPathHelpers::makePathCreatesMissingLevels_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("deepest");
    QTest::newRow("two new levels") << "rec" << "rec/a/b" << "rec/a/b";
    QTest::newRow("final separator") << "rec" << "rec/a/b/" << "rec/a/b";
    QTest::newRow("back slashes") << "rec" << "rec\\a\\b" << "rec/a/b";
    // Nothing exists beforehand, so all three levels are new, and the empty level between the
    // doubled slashes has to be passed over.
    QTest::newRow("mixed, doubled") << "" << "rec\\a//b" << "rec/a/b";
    QTest::newRow("all exist") << "rec/a" << "rec/a" << "rec/a";
}

void TestPathHelpers::makePathCreatesMissingLevels()
{
    QFETCH(QString, existing);
    QFETCH(QString, path);
    QFETCH(QString, deepest);
    if (!existing.isEmpty())
        QVERIFY(QDir(m_root->path()).mkpath(existing));

    QVERIFY(MakePath(Under(path).constData()));
    QVERIFY(QFileInfo(m_root->filePath(deepest)).isDir());
    // The second call finds every level in place and must still succeed.
    QVERIFY(MakePath(Under(path).constData()));
    // Back slashes are separators, never part of a name.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"rec"});
}

void TestPathHelpers::makePathRelativeToWorkingFolder()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root->path()));
    const bool made = MakePath("x\\y");
    // The working folder belongs to the whole process. It is put back before the checks, because a
    // failed QVERIFY leaves the function at once.
    QDir::setCurrent(previous);
    QVERIFY(made);
    QVERIFY(QFileInfo(m_root->filePath("x/y")).isDir());
}

void TestPathHelpers::makePathFailsBelowAFile()
{
    QFile file(m_root->filePath("made/plain"));
    QVERIFY(QDir(m_root->path()).mkpath("made"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // "plain" is a file, so no folder can be made below it although "made" exists.
    QVERIFY(!MakePath(Under("made/plain/sub").constData()));
    QVERIFY(!MakePath(""));
    QVERIFY(!MakePath(nullptr));
}

void TestPathHelpers::makePathLengthLimit()
{
    // Built from several names, as none may pass 255 bytes.
    auto pathOfLength = [this](const QString& first, int length) {
        QByteArray path = Under(first);
        while (path.size() < length) {
            // Each round adds "/" and a name of up to 60 bytes. With 62 bytes left, a name of 60
            // would leave one byte, so it gets 59 and the last round adds "/n". The start path
            // must be at least two bytes shorter than the wanted length, or equal to it.
            const qsizetype left = length - path.size();
            qsizetype name = qMin<qsizetype>(60, left - 1);
            if (left - 1 - name == 1)
                --name;  // no one-byte remainder, which would end the path with "/"
            path += '/' + QByteArray(name, 'n');
        }
        return path;
    };
    const QByteArray longest = pathOfLength("fits", int(kMaxMakePathLength));
    // Checks the builder itself first, so that a wrong length is not mistaken for a fault of
    // MakePath.
    QCOMPARE(longest.size(), qsizetype(kMaxMakePathLength));
    QVERIFY(longest.back() != '/');
    QVERIFY(MakePath(longest.constData()));
    QVERIFY(QFileInfo(QFile::decodeName(longest)).isDir());

    const QByteArray tooLong = pathOfLength("refused", int(kMaxMakePathLength) + 1);
    QVERIFY(!MakePath(tooLong.constData()));
    // The length has to be refused before the first level is made, so not even the top folder may
    // exist.
    QVERIFY(!QFileInfo::exists(m_root->filePath("refused")));
}

void TestPathHelpers::textBeforeColon_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive") << "C:/record" << "C";
    QTest::newRow("no colon") << "record" << "";
    // A leading colon and a missing one give the same empty text, so a caller cannot tell them
    // apart.
    QTest::newRow("leading colon") << ":record" << "";
    QTest::newRow("first of several") << "host:80:x" << "host";
    QTest::newRow("empty") << "" << "";
}

void TestPathHelpers::textBeforeColon()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TextBeforeColon(text), expected);
}

void TestPathHelpers::drainSemaphore_data()
{
    QTest::addColumn<int>("permits");
    // With no permits there is nothing to take, and that counts as success.
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestPathHelpers::drainSemaphore()
{
    QFETCH(int, permits);
    QSemaphore semaphore(permits);
    // No other thread uses this semaphore, so nobody can take a permit first and the result must
    // be true.
    QVERIFY(DrainSemaphore(semaphore));
    QCOMPARE(semaphore.available(), 0);
}

void TestPathHelpers::utf8ToAnsi_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << QByteArray("D:/rec/ch01 12-00.mp4") << QByteArray("D:/rec/ch01 12-00.mp4");
    // The expected bytes are UTF-8 again, so the rows beyond ASCII hold where the local 8-bit
    // encoding is UTF-8.
    QTest::newRow("two-byte") << QByteArray("K\xC3\xA4se") << QByteArray("K\xC3\xA4se");
    QTest::newRow("three-byte") << QByteArray("\xE5\xBD\x95\xE5\x83\x8F") << QByteArray("\xE5\xBD\x95\xE5\x83\x8F");
    // The literal is split because "\xBFb" would be read as one longer hex escape.
    QTest::newRow("stray continuation") << QByteArray("a\x80\xBF" "b") << QByteArray("ab");
    QTest::newRow("fe and ff") << QByteArray("a\xFE\xFF" "b") << QByteArray("ab");
    // The missing rest of the character is dropped, yet the call must still return true: false is
    // kept for an output that is too small.
    QTest::newRow("cut short at end") << QByteArray("ab\xE5\xBD") << QByteArray("ab");
    QTest::newRow("cut short lead only") << QByteArray("ab\xC3") << QByteArray("ab");
    // U+1F600 keeps its low 16 bits: U+F600.
    QTest::newRow("above U+FFFF") << QByteArray("\xF0\x9F\x98\x80") << QByteArray("\xEF\x98\x80");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestPathHelpers::utf8ToAnsi()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, expected);
    char out[256];
    // Without a final zero from the call, the marker bytes would run into the compared text.
    std::memset(out, 'X', sizeof out);
    QVERIFY(Utf8ToAnsi(utf8.constData(), out, sizeof out));
    QCOMPARE(QByteArray(out), expected);
}

void TestPathHelpers::utf8ToAnsiStopsAtCapacity_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("whole");
    QTest::newRow("exactly fits") << QByteArray(255, 'a') << QByteArray(255, 'a') << true;
    QTest::newRow("one too many") << QByteArray(256, 'a') << QByteArray(255, 'a') << false;
    // 253 + 2 bytes and the zero fill the 256 exactly.
    QTest::newRow("character at the end fits") << QByteArray(253, 'a') + "\xC3\xA4"
                                               << QByteArray(253, 'a') + "\xC3\xA4" << true;
    // 254 + 2 bytes would leave no room for the zero, so the whole character is left out and 254
    // bytes remain.
    QTest::newRow("character never split") << QByteArray(254, 'a') + "\xC3\xA4" << QByteArray(254, 'a') << false;
}

void TestPathHelpers::utf8ToAnsiStopsAtCapacity()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, expected);
    QFETCH(bool, whole);
    constexpr std::size_t kCapacity = 256;
    // The eight bytes behind the stated capacity must still hold the marker afterwards.
    char out[kCapacity + 8];
    std::memset(out, 'X', sizeof out);
    QCOMPARE(Utf8ToAnsi(utf8.constData(), out, kCapacity), whole);
    QCOMPARE(QByteArray(out), expected);
    QCOMPARE(QByteArray(out + kCapacity, 8), QByteArray(8, 'X'));
}

QTEST_GUILESS_MAIN(TestPathHelpers)
#include "tst_pathhelpers.moc"
