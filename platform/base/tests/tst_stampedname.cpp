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
    void aNameOnDiskIsPassed();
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

// Pictures of an earlier run, or of a clock that was set back, keep their files.
void TestStampedName::aNameOnDiskIsPassed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = torvik::NextStampedPath(dir.path(), ".bmp");
    const QDateTime at = QDateTime::fromString(QFileInfo(first).completeBaseName(), "yyyyMMddhhmmsszzz");
    QVERIFY(at.isValid());
    QSet<QString> taken;
    for (int ms = 1; ms <= 200; ++ms) {
        const QString path = dir.filePath(at.addMSecs(ms).toString("yyyyMMddhhmmsszzz") + ".bmp");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("earlier picture") > 0);
        taken << path;
    }
    const QString next = torvik::NextStampedPath(dir.path(), ".bmp");
    QVERIFY2(!taken.contains(next), qPrintable(next));
    QVERIFY2(!QFileInfo::exists(next), qPrintable(next));
    QVERIFY2(QFileInfo(next).completeBaseName() > QFileInfo(first).completeBaseName(), qPrintable(next));
    for (const QString& path : taken) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier picture"));
    }
}

QTEST_GUILESS_MAIN(TestStampedName)
#include "tst_stampedname.moc"
