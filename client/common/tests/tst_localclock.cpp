/*
 * Compares localclock::Seconds with Qt's reading of the same wall time in several zones, mostly
 * close to clock changes. Each row sets TZ for the whole process and asks twice, once fresh and
 * once from what the first reading kept; the last step removes TZ again.
 */
#include <QDateTime>
#include <QTest>

#include <ctime>

#include "localclock.h"

class TstLocalClock : public QObject
{
    Q_OBJECT

private slots:
    void matchesQtReading_data();
    void matchesQtReading();
    void cleanupTestCase();
};

void TstLocalClock::matchesQtReading_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("wall");
    const auto at = [](int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); };
    QTest::newRow("utc") << QByteArray("UTC") << at(2026, 3, 29, 2, 30, 0);
    QTest::newRow("berlin winter") << QByteArray("Europe/Berlin") << at(2026, 1, 15, 23, 59, 59);
    QTest::newRow("berlin summer") << QByteArray("Europe/Berlin") << at(2026, 7, 1, 0, 0, 0);
    QTest::newRow("berlin before the gap") << QByteArray("Europe/Berlin") << at(2026, 3, 29, 1, 59, 59);
    // Berlin jumps from 2:00 to 3:00 on this day, so 2:30 does not exist. The row asks that both
    // sides agree on whether there is a value.
    QTest::newRow("berlin in the gap") << QByteArray("Europe/Berlin") << at(2026, 3, 29, 2, 30, 0);
    QTest::newRow("berlin after the gap") << QByteArray("Europe/Berlin") << at(2026, 3, 29, 3, 0, 0);
    // 2:30 comes twice on this day; the result must be the same one of the two that Qt picks.
    QTest::newRow("berlin repeated hour") << QByteArray("Europe/Berlin") << at(2026, 10, 25, 2, 30, 0);
    QTest::newRow("berlin day after") << QByteArray("Europe/Berlin") << at(2026, 10, 26, 2, 30, 0);
    // Clocks go back here by 30 minutes, from 2:00 to 1:30, so 1:45 comes twice.
    QTest::newRow("half-hour change") << QByteArray("Australia/Lord_Howe") << at(2026, 4, 5, 1, 45, 0);
    QTest::newRow("half-hour zone") << QByteArray("Asia/Kolkata") << at(2026, 5, 5, 5, 5, 5);
    QTest::newRow("leap day") << QByteArray("America/New_York") << at(2028, 2, 29, 12, 0, 0);
}

void TstLocalClock::matchesQtReading()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, wall);
    qputenv("TZ", zone);
    tzset();
    const QDate d = wall.date();
    const QTime t = wall.time();
    // Once fresh for the day, then from what the day's first reading kept.
    for (int pass = 0; pass < 2; ++pass) {
        const std::optional<int64_t> got = localclock::Seconds(d.year(), d.month(), d.day(), t.hour(), t.minute(),
                                                                t.second());
        // Built after tzset, so Qt reads it in the row's zone; wall was made before that zone was
        // set.
        const QDateTime qt(d, t);
        QCOMPARE(got.has_value(), qt.isValid());
        if (got)
            QCOMPARE(*got, qt.toSecsSinceEpoch());
    }
    // Another day of the same zone so the next row starts fresh.
    localclock::Seconds(1999, 1, 1, 0, 0, 0);
    // An impossible date or hour is refused, not carried over into the next day.
    QVERIFY(!localclock::Seconds(2026, 2, 30, 0, 0, 0));
    QVERIFY(!localclock::Seconds(2026, 2, 1, 24, 0, 0));
}

void TstLocalClock::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
}

QTEST_GUILESS_MAIN(TstLocalClock)
#include "tst_localclock.moc"
