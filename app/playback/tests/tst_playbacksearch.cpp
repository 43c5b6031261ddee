/*
 * Sets ticks, times and types on the local and the device search panel, clicks their search
 * buttons and reads the outcome from signal spies and the toast text. One simulated recorder is
 * logged in once and supplies the channel tree for all tests. init() unticks the channels and
 * gives both panels the same hour before each test, so a test sets only what it changes. What is
 * sent is judged by the arguments of queryRecord, and preSearchRecord shows whether a search got
 * past its first checks.
 */
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "cdevsim.h"
#include "cmodelmanager.h"
#include "corekit.h"
#include "cplaybacksearchdevice.h"
#include "cplaybacksearchlocal.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "shellflow.h"
#include "skincolortable.h"

// The two search panels over the real device tree of a recorder with 40 channels:
// their checks, the queries they send and the device search's numbers.
class TestPlaybackSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void typeChoiceHasTheFiveTypes();
    void beginAfterEndIsRefused();
    void timeModeSearchesOneDay();
    void localSearchQueriesEachTickedChannel();
    void deviceSearchLimitsChannels_data();
    void deviceSearchLimitsChannels();
    void searchNumbersGoRound();
    void noSearchWhileDownloading();
    void cleanupTestCase();

private:
    void tick(int count);

    QTemporaryDir m_home;
    CDevSim m_sim;
    // The id the logic gave the added recorder, above 0 once that has worked; queries carry it as
    // their first argument.
    int m_device = 0;
    std::unique_ptr<CPlaybackSearchLocal> m_local;
    std::unique_ptr<CPlaybackSearchDevice> m_remote;
};

void TestPlaybackSearch::initTestCase()
{
    CSimFleet fleet;
    fleet.searchPort = 0;  // a free port: another simulator may hold the standard one
    fleet.devices = {corekit::SimDevice(0, 40)};
    fleet.devices[0].name = "Big recorder";
    QVERIFY(m_sim.Start(fleet, 0).isEmpty());
    QVERIFY(corekit::UseHome(m_home));
    SkinColorTable::load();
    FancyMessageBox::instance();
    CModelManager::instance();
    QVERIFY(corekit::LogIn(CGlobalLogic::instance()));
    CGlobalLogic::instance()->getAllDevices();
    m_device = corekit::AddSimDevice(CGlobalLogic::instance(), m_sim, 0, "Big recorder");
    QVERIFY(m_device > 0);
    // The tree fills through the event loop, and the item is null until the device appears. All 40
    // channel rows are awaited because the tests tick up to 33 of them.
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(0, m_device) &&
                                 CModelManager::instance()->findDeviceItem(0, m_device)->rowCount() == 40,
                             20000);
    m_local = std::make_unique<CPlaybackSearchLocal>();
    m_remote = std::make_unique<CPlaybackSearchDevice>();
    m_local->resize(220, 500);
    m_remote->resize(220, 500);
    m_local->show();
    m_remote->show();
}

void TestPlaybackSearch::init()
{
    tick(0);
    for (CPlaybackSearchBase* p : {static_cast<CPlaybackSearchBase*>(m_local.get()), static_cast<CPlaybackSearchBase*>(m_remote.get())}) {
        // The mode goes back to 0 before the times are set, because time mode moves the end to the
        // begin's day.
        p->onChangeRecordPannelType(0);
        p->beginEdit()->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
        p->endEdit()->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    }
    // A message left by one test must not satisfy the next, and the "32" row expects no toast at
    // all.
    FancyMessageBox::instance()->setText(QString());
}

// Unticks the whole device first, so that afterwards exactly `count` channels are ticked, however
// many were before; 0 leaves none.
void TestPlaybackSearch::tick(int count)
{
    QStandardItem* device = ChannelTreeDevice(40);
    QVERIFY(device);
    device->setCheckState(Qt::Unchecked);
    TickChannels(device, count);
}

void TestPlaybackSearch::typeChoiceHasTheFiveTypes()
{
    QComboBox* type = m_remote->typeChoice();
    QCOMPARE(type->count(), 5);
    const QStringList texts = {"All", "IOAlarm", "MotionAlarm", "Regular", "Manual"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(type->itemText(i), texts[i]);
        // The item data equals the index, so choosing index 3 makes the queries carry type 3, as
        // the local search test checks.
        QCOMPARE(type->itemData(i).toInt(), i);
    }
    QCOMPARE(type->itemIcon(2).pixmap(20, 20).toImage().pixelColor(10, 10), SkinColorTable::color(RecordMotion));
    QVERIFY(Save(Picture(m_remote.get()), "search-device"));
    QVERIFY(Save(Picture(m_local.get()), "search-local"));
}

void TestPlaybackSearch::beginAfterEndIsRefused()
{
    for (CPlaybackSearchBase* p : {static_cast<CPlaybackSearchBase*>(m_local.get()), static_cast<CPlaybackSearchBase*>(m_remote.get())}) {
        // The string form looks the signal up in the object at run time, so one line serves both
        // panels through the base pointer.
        QSignalSpy cleared(p, SIGNAL(preSearchRecord()));
        // One second before the begin of 08:00:00. No channel is ticked either, so the toast also
        // shows that the times are checked before the channels.
        p->endEdit()->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(7, 59, 59)));
        p->searchButton()->click();
        QCOMPARE(Toast(), QString("The begin time should be earlier than the end time!"));
        QCOMPARE(cleared.size(), 0);
    }
}

void TestPlaybackSearch::timeModeSearchesOneDay()
{
    tick(1);
    m_local->onChangeRecordPannelType(1);
    // The end is a day after the begin. The first click sends nothing but moves the end from May
    // 2, 09:00 to May 1, 09:00, keeping the time of day; the second click then sends the one
    // query.
    m_local->endEdit()->setDateTime(QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    QSignalSpy queries(m_local.get(), &CPlaybackSearchLocal::queryRecord);
    m_local->searchButton()->click();
    QCOMPARE(Toast(), QString("Time mode can only search a day of record!"));
    QCOMPARE(m_local->endEdit()->dateTime(), QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    QCOMPARE(queries.size(), 0);
    m_local->searchButton()->click();
    QCOMPARE(queries.size(), 1);

    // Switching to time mode brings the end to the begin's day at once.
    m_remote->endEdit()->setDateTime(QDateTime(QDate(2024, 5, 3), QTime(10, 0)));
    m_remote->onChangeRecordPannelType(1);
    QCOMPARE(m_remote->endEdit()->dateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
    // Leaving time mode does not bring May 3 back: the end stays where it was moved.
    m_remote->onChangeRecordPannelType(0);
    QCOMPARE(m_remote->endEdit()->dateTime(), QDateTime(QDate(2024, 5, 1), QTime(10, 0)));
}

void TestPlaybackSearch::localSearchQueriesEachTickedChannel()
{
    tick(3);
    m_local->typeChoice()->setCurrentIndex(3);
    QSignalSpy cleared(m_local.get(), &CPlaybackSearchLocal::preSearchRecord);
    QSignalSpy queries(m_local.get(), &CPlaybackSearchLocal::queryRecord);
    QSignalSpy notice(m_local.get(), &CPlaybackSearchLocal::noticeHasSelectedChannels);
    m_local->searchButton()->click();
    // One preSearchRecord for the whole search, ahead of one query for each ticked channel.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(queries.size(), 3);
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(queries.at(c).at(0).toLongLong(), qint64(m_device));
        QCOMPARE(queries.at(c).at(1).toInt(), c);
        QCOMPARE(queries.at(c).at(2).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
        QCOMPARE(queries.at(c).at(4).toInt(), 3);
    }
    QCOMPARE(notice.size(), 1);

    tick(0);
    m_local->searchButton()->click();
    // The count goes from 1 to 2: with no channel ticked preSearchRecord is still sent, and only
    // then is the search refused.
    QCOMPARE(cleared.size(), 2);
    QCOMPARE(Toast(), QString("Select Some Channels Please!"));
}

void TestPlaybackSearch::deviceSearchLimitsChannels_data()
{
    QTest::addColumn<int>("ticked");
    QTest::addColumn<int>("queries");
    QTest::addColumn<QString>("toast");
    QTest::newRow("32") << 32 << 32 << "";
    // One channel over the limit sends no query at all, not the first 32.
    QTest::newRow("33") << 33 << 0 << "the selected channel is too much, the selected channel cann't more the 32";
    QTest::newRow("none") << 0 << 0 << "Select Some Channels Please!";
}

void TestPlaybackSearch::deviceSearchLimitsChannels()
{
    QFETCH(int, ticked);
    QFETCH(int, queries);
    QFETCH(QString, toast);
    tick(ticked);
    QSignalSpy cleared(m_remote.get(), &CPlaybackSearchDevice::preSearchRecord);
    QSignalSpy sent(m_remote.get(), &CPlaybackSearchDevice::queryRecord);
    const int before = m_remote->searchNumber();
    m_remote->searchButton()->click();
    // Expected in every row, so the refusals for too many or no channels come after this signal.
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(sent.size(), queries);
    QCOMPARE(Toast(), toast);
    // Numbers run from 0 to 9: after 4 comes 5, after 9 comes 0. All queries of one search share
    // the number; in the refused rows there are none to check.
    const int number = before + 1 == 10 ? 0 : before + 1;
    for (const QList<QVariant>& q : sent)
        QCOMPARE(q.at(5).toInt(), number);
}

void TestPlaybackSearch::searchNumbersGoRound()
{
    tick(1);
    QSignalSpy sent(m_remote.get(), &CPlaybackSearchDevice::queryRecord);
    QList<int> numbers;
    // Eleven numbers make ten steps, so the turn from 9 to 0 is met wherever the count stands:
    // from 4 it goes 4 to 9, then 0 to 4.
    for (int i = 0; i < 11; ++i) {
        m_remote->searchButton()->click();
        numbers << sent.last().at(5).toInt();
    }
    // Each follows the one before it, round from 9 to 0.
    for (int i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers[i], (numbers[i - 1] + 1) % 10);
}

void TestPlaybackSearch::noSearchWhileDownloading()
{
    tick(1);
    // The panel asks by emitting a signal with a bool reference. The lambda is called directly, so
    // its answer is there when the emit returns.
    QMetaObject::Connection c = connect(m_remote.get(), &CPlaybackSearchDevice::isDownloading, [](bool& running) {
        running = true;
    });
    QSignalSpy cleared(m_remote.get(), &CPlaybackSearchDevice::preSearchRecord);
    const int number = m_remote->searchNumber();
    m_remote->searchButton()->click();
    // Taken off before the comparisons, since a failed one returns at once and would leave the
    // later searches refused.
    disconnect(c);
    QCOMPARE(Toast(), QString("Some record is downloading, please wait"));
    QCOMPARE(cleared.size(), 0);
    // A refused search uses up no number.
    QCOMPARE(m_remote->searchNumber(), number);
}

void TestPlaybackSearch::cleanupTestCase()
{
    // The panels go first, while the logic and the channel tree they search over still exist; the
    // simulator stops last.
    m_local.reset();
    m_remote.reset();
    CGlobalLogic::destroy();
    CModelManager::release();
    m_sim.Stop();
}

QTEST_MAIN(TestPlaybackSearch)
#include "tst_playbacksearch.moc"
