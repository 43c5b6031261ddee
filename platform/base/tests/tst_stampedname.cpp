#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

#include "stampedname.h"

class TestStampedName : public QObject
{
    Q_OBJECT
private slots:
    void oneNameEachWithinAMillisecond();
    void atTheClock_data();
    void atTheClock();
};

// Every pane's snapshot in one pass, from the GUI thread and the library's threads at
// once, into one folder and into another.
void TestStampedName::oneNameEachWithinAMillisecond()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList folders{dir.filePath("a"), dir.filePath("b")};
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<QStringList> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                names[t] << torvik::NextStampedPath(folders[i % 2], ".bmp");
        });
    for (std::thread& t : threads)
        t.join();
    QSet<QString> stamps;
    for (const QStringList& list : names) {
        QString previous;
        for (const QString& path : list) {
            const QString stamp = QFileInfo(path).completeBaseName();
            QVERIFY2(QDateTime::fromString(stamp, "yyyyMMddhhmmsszzz").isValid(), qPrintable(path));
            QVERIFY2(path.endsWith(".bmp"), qPrintable(path));
            QVERIFY2(stamp > previous, qPrintable(stamp + " after " + previous));
            previous = stamp;
            stamps << stamp;
        }
    }
    QCOMPARE(stamps.size(), kThreads * kEach);
}

void TestStampedName::atTheClock_data()
{
    QTest::addColumn<QList<qint64>>("earlier");  // the clock, ms after the base time, of names given before
    QTest::addColumn<int>("onDisk");  // files from the base time on, one a millisecond
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("named");
    QTest::addColumn<qint64>("expected");
    constexpr qint64 hour = 3600 * 1000;
    QTest::newRow("same millisecond") << QList<qint64>{0} << 0 << qint64(0) << true << qint64(1);
    QTest::newRow("clock a moment behind") << QList<qint64>{0} << 0 << qint64(-5) << true << qint64(1);
    QTest::newRow("clock a second and a half behind") << QList<qint64>{0} << 0 << qint64(-1500) << true << qint64(1);
    QTest::newRow("clock set back two and a half seconds") << QList<qint64>{0} << 0 << qint64(-2500) << true << qint64(-2500);
    QTest::newRow("clock set back an hour") << QList<qint64>{0} << 0 << -hour << true << -hour;
    // More names in one moment than the recent ones remembered, ahead of a clock that
    // never moved back.
    QTest::newRow("burst ahead of the clock") << QList<qint64>(2500, 0) << 0 << qint64(1) << true << qint64(2500);
    QTest::newRow("back at a name given before the clock was set back")
        << QList<qint64>{0, -hour} << 0 << qint64(0) << true << qint64(1);
    QTest::newRow("pictures of an earlier run") << QList<qint64>{} << 200 << qint64(0) << true << qint64(200);
    QTest::newRow("every name near now on disk") << QList<qint64>{} << 1000 << qint64(0) << false << qint64(0);
}

// Pictures of an earlier run, or of a clock that was set back, keep their files, and a
// clock set back names at its new time rather than after the old.
void TestStampedName::atTheClock()
{
    QFETCH(QList<qint64>, earlier);
    QFETCH(int, onDisk);
    QFETCH(qint64, now);
    QFETCH(bool, named);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDateTime base(QDate(2026, 3, 10), QTime(12, 0));
    auto path = [&](qint64 ms) { return dir.filePath(base.addMSecs(ms).toString("yyyyMMddhhmmsszzz") + ".bmp"); };
    for (int ms = 0; ms < onDisk; ++ms) {
        QFile file(path(ms));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    torvik::StampedNames names;
    for (qint64 ms : earlier)
        QVERIFY(!names.Next(dir.path(), ".bmp", base.addMSecs(ms)).isEmpty());
    const QString next = names.Next(dir.path(), ".bmp", base.addMSecs(now));
    QCOMPARE(next, named ? path(expected) : QString());
}

QTEST_GUILESS_MAIN(TestStampedName)
#include "tst_stampedname.moc"
