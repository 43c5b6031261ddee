/*
 * Checks the log thread by reading back the file it leaves on disk. Each test gets its own home
 * folder through TORVIK_HOME, and cleanup destroys the log instance so that the next test starts
 * with a new file. Lines are handed over from test threads and written later, so the tests poll
 * the file, except where stopping the log must already have written everything.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

#include "cwritelogthread.h"

namespace {
QStringList Lines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QStringList lines = QString::fromUtf8(all).split(QStringLiteral("\r\n"));
    // Each line ends with "\r\n", so the split leaves an empty piece at the end: "a\r\nb\r\n"
    // gives three pieces, of which the last is dropped. An empty file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
}  // namespace

class TestCWriteLogThread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileStartsWithBanner();
    void concurrentLinesStayWhole();
    void queuedLinesSurviveStop();

private:
    QTemporaryDir* m_home = nullptr;
};

void TestCWriteLogThread::init()
{
    m_home = new QTemporaryDir;
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
}

void TestCWriteLogThread::cleanup()
{
    // The log must go before its folder is deleted. After queuedLinesSurviveStop this is the
    // second call in a row, so it has to cope with no instance.
    CWriteLogThread::DestroyInstance();
    delete m_home;
}

void TestCWriteLogThread::fileStartsWithBanner()
{
    const QDateTime before = QDateTime::currentDateTime();
    CWriteLogThread* log = CWriteLogThread::GetInstance();
    const QString name = QFileInfo(log->FileName()).fileName();
    const QRegularExpression pattern("^Torvik_Error_Log_(\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d)\\.txt$");
    const auto match = pattern.match(name);
    QVERIFY2(match.hasMatch(), qPrintable(name));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), "yyyy_MM_dd_hh_mm_ss");
    QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
    QCOMPARE(QFileInfo(log->FileName()).absolutePath(), QDir(m_home->path()).filePath("ErrorLog"));

    log->AppendLog("abc");
    QTRY_COMPARE(Lines(log->FileName()), (QStringList{CWriteLogThread::Banner(), "abc"}));
    QFile raw(log->FileName());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().endsWith("abc\r\n"));
}

void TestCWriteLogThread::concurrentLinesStayWhole()
{
    CWriteLogThread* log = CWriteLogThread::GetInstance();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([log, t] {
            for (int i = 0; i < 50; ++i)
                log->AppendLog(QStringLiteral("thread %1 line %2 äöü").arg(t).arg(i));
        });
    }
    for (auto& th : threads)
        th.join();
    // Eight threads with 50 lines each, plus the banner, make 401.
    QTRY_COMPARE_WITH_TIMEOUT(Lines(log->FileName()).size(), 401, 10000);
    const QStringList lines = Lines(log->FileName());
    QCOMPARE(lines.first(), QString(CWriteLogThread::Banner()));
    // Both ends are anchored, so two lines run together or a torn umlaut fail the match; the order
    // of the lines is left open.
    const QRegularExpression whole("^thread (\\d) line (\\d+) äöü$");
    for (int i = 1; i < lines.size(); ++i)
        QVERIFY2(whole.match(lines[i]).hasMatch(), qPrintable(lines[i]));
}

void TestCWriteLogThread::queuedLinesSurviveStop()
{
    CWriteLogThread* log = CWriteLogThread::GetInstance();
    // The name is fetched while the instance still exists. After DestroyInstance the file is read
    // without polling, as all queued lines must be there by then.
    const QString file = log->FileName();
    for (int i = 0; i < 100; ++i)
        log->AppendLog(QString::number(i));
    CWriteLogThread::DestroyInstance();
    QCOMPARE(Lines(file).size(), 101);
    QCOMPARE(Lines(file).last(), QString("99"));
}

QTEST_GUILESS_MAIN(TestCWriteLogThread)
#include "tst_cwritelogthread.moc"
