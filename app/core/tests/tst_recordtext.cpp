/*
 * Exercises the recordtext helpers that copy QString text into fixed-width char fields as UTF-8
 * and read it back. A table of widths, texts and byte limits drives the writing test, which checks
 * stored bytes, zero filling, guard bytes and the text read back. The other test lays out fields
 * by hand to see where reading ends.
 */
#include <QTest>

#include <cstring>

#include "recordtext.h"

// The char[N] text fields: what a field holds after a write, and that reads stop at
// the field's end whether or not it holds a zero.
class TestRecordText : public QObject
{
    Q_OBJECT
private slots:
    void writeKeepsWholeCharacters_data();
    void writeKeepsWholeCharacters();
    void readStopsAtTheField();
};

void TestRecordText::writeKeepsWholeCharacters_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    // -1 stands for a call without a byte limit, which leaves the width alone to bound the text.
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("fits") << 8 << "abc" << -1 << QByteArray("abc");
    QTest::newRow("fills all but the zero") << 8 << "abcdefg" << -1 << QByteArray("abcdefg");
    QTest::newRow("cut to width - 1") << 8 << "abcdefghij" << -1 << QByteArray("abcdefg");
    // Three bytes of width leave two for text, and 'a' with its two-byte follower would need
    // three.
    QTest::newRow("two-byte character left out whole") << 3 << QString::fromUtf8("a\xC3\xA9") << -1 << QByteArray("a");
    QTest::newRow("two-byte character fits") << 4 << QString::fromUtf8("a\xC3\xA9") << -1 << QByteArray("a\xC3\xA9");
    QTest::newRow("four-byte character left out whole") << 6 << QString::fromUtf8("ab\xF0\x9F\x93\xB7") << -1
                                                         << QByteArray("ab");
    // Seven bytes are free: two characters use six, and the third would end at nine.
    QTest::newRow("three-byte characters cut between") << 8 << QString::fromUtf8("\xE9\x97\xA8\xE9\x97\xA8\xE9\x97\xA8")
                                                       << -1 << QByteArray("\xE9\x97\xA8\xE9\x97\xA8");
    QTest::newRow("byte limit below the width") << 16 << "abcdefgh" << 5 << QByteArray("abcde");
    QTest::newRow("byte limit inside a character") << 16 << QString::fromUtf8("abcd\xC3\xA9") << 5 << QByteArray("abcd");
    QTest::newRow("one-byte field holds only the zero") << 1 << "abc" << -1 << QByteArray();
    QTest::newRow("empty") << 8 << "" << -1 << QByteArray();
}

void TestRecordText::writeKeepsWholeCharacters()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QByteArray, stored);

    // The field sits between guards, and held other bytes before: a write fills all of
    // its width and nothing beyond.
    char room[40];
    std::memset(room, 'x', sizeof room);
    // Eight guard bytes stand before the field, and even the 16-byte rows end at 24, well inside
    // room.
    char* field = room + 8;
    if (maxBytes < 0)
        recordtext::Set(field, std::size_t(width), text);
    else
        recordtext::Set(field, std::size_t(width), text, std::size_t(maxBytes));

    QCOMPARE(QByteArray(field, stored.size()), stored);
    for (int i = int(stored.size()); i < width; ++i)
        QCOMPARE(field[i], '\0');
    QCOMPARE(room[7], 'x');
    QCOMPARE(field[width], 'x');
    QCOMPARE(recordtext::Text(field, std::size_t(width)), QString::fromUtf8(stored));
}

void TestRecordText::readStopsAtTheField()
{
    struct
    {
        char name[4];
        char next[4];
    } record;
    // No zero is copied here, and next follows directly, so a read running on would return
    // abcdefg.
    std::memcpy(record.name, "abcd", 4);
    std::memcpy(record.next, "efg", 4);
    QCOMPARE(recordtext::Text(record.name), QStringLiteral("abcd"));
    QCOMPARE(recordtext::Bytes(record.name, sizeof record.name), QByteArray("abcd"));
    QCOMPARE(recordtext::Text(nullptr, 4), QString());

    char field[6] = {'a', '\0', 'z', 'z', 'z', 'z'};
    QCOMPARE(recordtext::Text(field), QStringLiteral("a"));

    char typed[5];
    // The width 5 comes from the array type, leaving four bytes for text and one for the zero.
    recordtext::Set(typed, QStringLiteral("name too long"));
    QCOMPARE(recordtext::Text(typed), QStringLiteral("name"));
    QCOMPARE(recordtext::ByteCount(QString::fromUtf8("a\xC3\xA9")), 3);
}

QTEST_APPLESS_MAIN(TestRecordText)
#include "tst_recordtext.moc"
