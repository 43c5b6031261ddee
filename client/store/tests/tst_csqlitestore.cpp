#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

#include "ceventsink.h"
#include "csqlitestore.h"

namespace {
const QStringList kSchema = {"CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(64) NOT NULL)"};

QByteArray Digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

QStringList Names(CSqliteStore& store)
{
    QStringList names;
    store.Run("SELECT Name FROM T ORDER BY ID", {}, [&](const QSqlQuery& q) { names << q.value(0).toString(); });
    return names;
}
}  // namespace

class TestCSqliteStore : public QObject
{
    Q_OBJECT
private slots:
    void valuesAreBound();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void reopenMovesToNewFolder();
    void threadsShareOneFile();
    void openFailureReachesCallback();
};

void TestCSqliteStore::valuesAreBound()
{
    QTemporaryDir dir;
    CSqliteStore store("t");
    QVERIFY(store.Open(dir.path(), kSchema));
    QVERIFY(store.Open(dir.path(), kSchema));  // tables exist: the CREATE fails quietly
    const QString hostile = "x'); DROP TABLE T; --";
    const auto r = store.Exec("INSERT INTO T (Name) VALUES (?)", {hostile});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lastInsertId.toInt(), 1);
    QCOMPARE(Names(store), QStringList{hostile});
    QVERIFY(!store.Run("INSERT INTO Missing VALUES (?)", {1}));
}

void TestCSqliteStore::unreadableFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray noise(4096, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xff);
    QTest::newRow("random bytes") << noise;
    QTest::newRow("truncated header") << QByteArray("SQLite format 3\0\x10\x00", 18);
}

void TestCSqliteStore::unreadableFileIsKept()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString file = dir.filePath("t.db");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QByteArray before = Digest(file);
    CSqliteStore store("t");
    QVERIFY(!store.Open(dir.path(), kSchema));
    QVERIFY(!store.LastOpenError().isEmpty());
    QVERIFY(!store.IsOpen());
    QVERIFY(!store.Run("INSERT INTO T (Name) VALUES (?)", {"a"}));
    QCOMPARE(Digest(file), before);
}

void TestCSqliteStore::reopenMovesToNewFolder()
{
    QTemporaryDir a, b;
    CSqliteStore store("t");
    QVERIFY(store.Open(a.path(), kSchema));
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"in a"}));
    std::thread([&] { QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"thread in a"})); }).join();
    QVERIFY(store.Open(b.path() + "/sub", kSchema));
    QVERIFY(store.FilePath().startsWith(b.path()));
    QVERIFY(Names(store).isEmpty());
    std::thread([&] { QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"thread in b"})); }).join();
    QCOMPARE(Names(store), QStringList{"thread in b"});
    QVERIFY(store.Open(a.path(), kSchema));
    QCOMPARE(Names(store), (QStringList{"in a", "thread in a"}));
}

void TestCSqliteStore::threadsShareOneFile()
{
    QTemporaryDir dir;
    CSqliteStore store("t");
    QVERIFY(store.Open(dir.path(), kSchema));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (!store.Run("INSERT INTO T (Name) VALUES (?)", {QString("%1-%2").arg(t).arg(i)}))
                    ++failures;
                Names(store);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(Names(store).size(), 400);
}

void TestCSqliteStore::openFailureReachesCallback()
{
    static QByteArray seen;
    CEventSink::SetCallback(
        [](int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t v4, intptr_t, intptr_t, void*) {
            if (type == 7 && code == 0)
                seen = reinterpret_cast<const char*>(v4);
            return 0;
        },
        nullptr);
    CSqliteStore::FireOpenFailure("disk I/O error");
    QCOMPARE(seen, QByteArray("disk I/O error"));
    CEventSink::SetCallback(nullptr, nullptr);
}

QTEST_GUILESS_MAIN(TestCSqliteStore)
#include "tst_csqlitestore.moc"
