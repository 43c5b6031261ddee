// The client log page's first page of a search over 100,000 operation records, beside
// the bare SQL query that reads the same page from the same database in the same run.
//   page: "Search" pressed on the log page's client tab until its table holds the page
//         (the store's query, the rows handed out, the table filled, device names
//         looked up);
//   bare: one SELECT of the same 128 rows on a connection of its own, every column read;
//   and, to tell the page's share from the store's, the store's query alone (its rows
//   reach the page too, as a query's do, and are added to a table cleared by the next).
// Two searches: one operation kind (every tenth record) over the last day, and all
// kinds over the last day. Median of 15 runs each, after one warm-up.
// Run: bench/bench_logsearch (offscreen; takes under a minute).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <QComboBox>
#include <QDateTimeEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cgloballogic.h"
#include "cloginfoclient.h"
#include "corekit.h"
#include "csqllogmanager.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kRuns = 15;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 100,000 records over the last 20 days, oldest first; every tenth is "Open Sound" (10).
bool Fill(const QString& file)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_fill"));
        db.setDatabaseName(file);
        if (db.open()) {
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO operateLogInfo(time,DeviceID,ChannelID,LogType,SubLogType,"
                                     "DeviceName,Info,Status) VALUES (?,?,?,?,?,?,?,?)"));
            const QDateTime start = QDateTime::currentDateTime().addDays(-20);
            const qint64 step = 20LL * 86400 / kRecords;
            ok = true;
            for (int i = 0; i < kRecords && ok; ++i) {
                q.addBindValue(start.addSecs(i * step).toString(Qt::ISODate));
                q.addBindValue(0);
                q.addBindValue(i % 4);
                q.addBindValue(0);
                q.addBindValue(i % 10 == 0 ? 10 : 3 + i % 5);
                q.addBindValue(QString());
                q.addBindValue(QStringLiteral("record %1").arg(i));
                q.addBindValue(0);
                ok = q.exec();
            }
            ok = ok && db.commit();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_fill"));
    return ok;
}

// The same page straight from SQL: the first 128 matching rows, every column read.
double BareMs(const QString& file, const QDateTime& from, const QDateTime& to, int subType, int* rows)
{
    QElapsedTimer t;
    t.start();
    int n = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_bare"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT * FROM operateLogInfo WHERE time >= ? AND time <= ? AND LogType = 0") +
                      (subType ? QStringLiteral(" AND SubLogType = ?") : QString()) +
                      QStringLiteral(" ORDER BY id LIMIT 128"));
            q.addBindValue(from.toString(Qt::ISODate));
            q.addBindValue(to.toString(Qt::ISODate));
            if (subType)
                q.addBindValue(subType);
            if (q.exec())
                while (q.next()) {
                    for (int c = 0; c < 9; ++c)
                        (void)q.value(c);
                    ++n;
                }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_bare"));
    *rows = n;
    return double(t.nsecsElapsed()) / 1e6;
}

void Compare(const char* what, CLogInfoClient& tab, const QString& file, int subType)
{
    const QDateTime to = QDateTime::currentDateTime();
    const QDateTime from = to.addDays(-1);
    tab.beginEdit()->setDateTime(from);
    tab.endEdit()->setDateTime(to);
    tab.subTypeCombo()->setCurrentIndex(subType);
    std::vector<double> page, bare, store;
    int bareRows = 0;
    int shown = 0;
    for (int run = 0; run <= kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        tab.searchButton()->click();
        const double pageMs = double(t.nsecsElapsed()) / 1e6;
        shown = tab.model()->rowCount();
        const double bareMs = BareMs(file, from, to, subType, &bareRows);
        QElapsedTimer s;
        s.start();
        CSqlLogManager::instance()->queryLogInfo(128, from, to, 0, subType, -1, 0);
        const double storeMs = double(s.nsecsElapsed()) / 1e6;
        if (run == 0)
            continue;
        store.push_back(storeMs);
        page.push_back(pageMs);
        bare.push_back(bareMs);
    }
    const double p = Median(page);
    const double b = Median(bare);
    std::printf("%s: page %.2f ms (%d rows shown), bare SQL %.2f ms (%d rows); ratio %.1f; "
                "of the page, the log store's query alone %.2f ms\n",
                what, p, shown, b, bareRows, b > 0 ? p / b : 0.0, Median(store));
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!corekit::UseHome(home))
        return 1;
    CGlobalLogic* logic = CGlobalLogic::instance();
    // The login's own record makes the store's tables.
    if (!corekit::LogIn(logic))
        return 2;
    const QString file = CSqlLogManager::loggedInDatabaseFile();
    if (!Fill(file))
        return 3;
    {
        CLogInfoClient tab;
        tab.resize(1200, 700);
        tab.show();
        Compare("one kind (Open Sound), last day", tab, file, 10);
        Compare("all kinds, last day", tab, file, 0);
    }
    CGlobalLogic::destroy();
    CSqlLogManager::release();
    return 0;
}
