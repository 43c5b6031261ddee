/*
 * Runs the alarm settings page and the alarm list page against a simulated site and checks what
 * they show, store and log. One flow serves all tests: it starts with a seeded settings file and
 * stops at the end. Settings tests apply the form and read the result from the file or the toast.
 * List tests send alarms through the simulator or emit them on the facade, then read the shared
 * model and the count button. Settings and model outlive each test, so the order of the tests
 * matters and the list tests clear the model first.
 */
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "adminflow.h"
#include "calarmconfigwidget.h"
#include "calarminfowidget.h"
#include "calarmsoundplayer.h"
#include "functionids.h"
#include "gallery.h"

namespace {

// Stands in for the sound output and keeps bare file names, so the comparison does not depend on
// the sound folder.
class RecordingPlayer : public IAlarmSoundPlayer
{
public:
    void play(const QString& file) override { files << QFileInfo(file).fileName(); }
    QStringList files;
};

// The size is written out, so dropping a name without lowering it would leave a null pointer for
// the loop that reads the keys.
const char* const kAlarmKeys[10] = {"MotionDetect", "VideoLoss", "BlindDetect", "IOAlarm", "SoundMD",
                                    "SoundVL",      "SoundBD",   "SoundIOAlarm", "AlarmRecord", "PreRecordTime"};

}  // namespace

// The alarm list and alarm settings pages over the real facade, the simulator's
// devices and the application's settings file.
class TestAlarmPages : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared here, with initTestCase first and
    // cleanupTestCase last. The test of the first show expects unticked boxes, so it has to come
    // before the one that applies a ticked kind.
    void initTestCase();
    void cleanupTestCase();
    void pagesComeFromThePageManager();
    void firstShowAndApplyWritesEveryKey();
    void applyThatCannotWriteSaysSo();
    void onlyAcceptedKindsReachListAndLog();
    void playIgnoresTheBoxes();
    void listCountsMarksAndClears();

private:
    QStandardItemModel* alarms() const
    {
        return CModelManager::instance()->getModel(CModelManager::AlarmList);
    }
    ShellFlow m_flow;
};

void TestAlarmPages::initTestCase()
{
    // Only this key of the group is seeded, so the others found later must come from applying the
    // form.
    QVERIFY(m_flow.start("[AlarmGlobal]\nPreRecordTime=25\n"));
    QVERIFY(m_flow.waitConnected());
    RegisterAdminPages();
}

void TestAlarmPages::cleanupTestCase()
{
    // The managed pages go before the flow whose facade and models they use.
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestAlarmPages::pagesComeFromThePageManager()
{
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    // The cast gives null for a missing page and for one of another class, so one check covers
    // both.
    QVERIFY(qobject_cast<CAlarmConfigWidget*>(manager->getFunctionWidget(FunctionId::AlarmConfig)));
    // The desktop tip makes the alarm list, hidden, which the list's own id then gives.
    manager->getFunctionWidget(FunctionId::AlarmTip);
    auto* hidden = qobject_cast<CAlarmInfoWidget*>(manager->existingFunctionWidget(FunctionId::AlarmInfo));
    QVERIFY(hidden);
    QVERIFY(!hidden->isVisible());
    // The same pointer shows that no second list page was made.
    QCOMPARE(manager->getFunctionWidget(FunctionId::AlarmInfo), hidden);
    // Later tests build their own pages, so the managed ones are removed here.
    CFuncWidgetManager::destroy();
}

void TestAlarmPages::firstShowAndApplyWritesEveryKey()
{
    CAlarmConfigWidget page;
    page.resize(1000, 560);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    CAlarmGlobalConfigWidget* form = page.globalConfig();
    const QString folder = CGlobalData::instance()->getSoundPath();
    // This is the order of the form's rows: motion, cover, loss, output. It differs from
    // kAlarmKeys, where VideoLoss comes before BlindDetect, so an index into one does not fit the
    // other.
    const QStringList files{"motion.wav", "cover.wav", "lost.wav", "outAlarm.wav"};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!form->row(i).kind->isChecked());
        QVERIFY(!form->row(i).sound->isChecked());
        QCOMPARE(form->row(i).file->text(), folder + files[i]);
        // With the sound box unticked, the file field must be disabled.
        QVERIFY(!form->row(i).file->isEnabled());
    }
    QVERIFY(Save(Picture(&page), "CAlarmConfigWidget"));

    // Edits not applied are gone when the page comes back.
    form->row(0).kind->setChecked(true);
    page.hide();
    page.show();
    QVERIFY(!form->row(0).kind->isChecked());

    // Without this, a message left from earlier could pass for the result of the click.
    ClearToast();
    QTest::mouseClick(form->applyButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Success!"));
    // Reads by group and key name, so a renamed key fails here even if the AppSettings getters
    // still agree with the form.
    QSettings file(m_flow.filePath("config.ini"), QSettings::IniFormat);
    for (const char* key : kAlarmKeys)
        QVERIFY2(file.contains(QStringLiteral("AlarmGlobal/") + key), key);
    // Outside the hidden field's range, yet what was loaded is what is written back.
    QCOMPARE(file.value("AlarmGlobal/PreRecordTime").toInt(), 25);
    QCOMPARE(AppSettings::getPreRecordTime(), 25);
}

void TestAlarmPages::applyThatCannotWriteSaysSo()
{
    CAlarmConfigWidget page;
    page.show();
    const QString ini = m_flow.filePath("config.ini");
    const QString kept = m_flow.filePath("config.kept");
    QVERIFY(QFile::rename(ini, kept));
    QVERIFY(QDir().mkdir(ini));  // nothing can be written where the file was
    ClearToast();
    page.globalConfig()->onApply();
    // The toast is kept and the file put back before the toast is judged. A failed QVERIFY returns
    // at once and would otherwise leave the directory in place for the later tests.
    const QString toast = Toast();
    QVERIFY(QDir().rmdir(ini));
    QVERIFY(QFile::rename(kept, ini));
    // Any error text will do, as long as there is one and it does not report success.
    QVERIFY2(toast != "Success!" && !toast.isEmpty(), qPrintable(toast));
}

void TestAlarmPages::onlyAcceptedKindsReachListAndLog()
{
    CAlarmConfigWidget config;
    config.show();
    CAlarmGlobalConfigWidget* form = config.globalConfig();
    // Ticks row 2, video loss, and unticks the other three, so the outcome does not depend on what
    // was stored before.
    for (int i = 0; i < 4; ++i)
        form->row(i).kind->setChecked(i == 2);
    form->onApply();
    // The list starts empty so that row 0 is the new alarm. The log is not cleared, so it is
    // measured against its present size.
    CModelManager::instance()->onClearList();
    const int logged = corekit::LogRows("alarmLogInfo").size();

    // The motion alarm goes first on the same link: when the video loss is in, it had its chance.
    QCOMPARE(m_flow.sim().Control("ALARM dev0 1 4 1").value(0), QString("OK"));
    QCOMPARE(m_flow.sim().Control("ALARM dev0 1 5 0").value(0), QString("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(alarms()->rowCount(), 1, 10000);
    // A count of 1 alone could also be the motion alarm, caught before the second arrives. The
    // text settles which one got in.
    QCOMPARE(alarms()->item(0, 2)->text(), QString("Video Loss Happen "));
    QCOMPARE(alarms()->item(0, 4)->text(), QString("Gate recorder"));
    // The log is polled too, so the entry may be written after the row appears.
    QTRY_COMPARE(corekit::LogRows("alarmLogInfo").size(), logged + 1);
    QCOMPARE(corekit::LogRows("alarmLogInfo").last().subType, 0);
    // Stores the kind as unticked again, as the later tests expect to find it.
    form->row(2).kind->setChecked(false);
    form->onApply();
}

void TestAlarmPages::playIgnoresTheBoxes()
{
    CAlarmConfigWidget page;
    page.show();
    RecordingPlayer player;
    // The page only borrows the player, which lives on this test's stack.
    page.globalConfig()->setSoundPlayer(&player);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(page.globalConfig()->row(i).play, Qt::LeftButton);
    // The boxes are unticked at this point, yet each click must name its row's file, in row order.
    QCOMPARE(player.files, (QStringList{"motion.wav", "cover.wav", "lost.wav", "outAlarm.wav"}));
}

void TestAlarmPages::listCountsMarksAndClears()
{
    CModelManager::instance()->onClearList();
    CAlarmInfoWidget page;
    page.resize(1150, 500);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.countButton()->text(), QString("0/0"));
    CGlobalLogic* logic = m_flow.logic();
    // Emitted on the facade directly, with no device involved. The kinds are unticked by now, yet
    // all five rows must appear, and at once, since the count is compared without waiting.
    emit logic->alarmInfo(corekit::AlarmLog(1, 1, m_flow.recorder(), 0));
    emit logic->alarmInfo(corekit::AlarmLog(2, 0));
    emit logic->alarmInfo(corekit::AlarmLog(0, 0, m_flow.camera(), 0));
    emit logic->alarmInfo(corekit::AlarmLog(4, 1));
    emit logic->alarmInfo(corekit::AlarmLog(1, 0));
    QCOMPARE(alarms()->rowCount(), 5);
    QCOMPARE(alarms()->item(0, 2)->text(), QString("Exteranl Happen"));
    QCOMPARE(alarms()->item(1, 2)->text(), QString("Motion Detect Happen "));
    // Only the first and third alarms name a device. Row 1 is the second from either end, so its
    // device cells must be empty.
    QVERIFY(alarms()->item(1, 4)->text().isEmpty());
    QVERIFY(alarms()->item(1, 5)->text().isEmpty());

    QTableView* table = page.table();
    // The table's double-click signal, as the view sends it.
    auto doubleClick = [table](const QModelIndex& index) { emit table->doubleClicked(index); };
    // Column 1 holds the status. Two rows become processed, so the first number falls from 5 to 3
    // while the total stays 5.
    doubleClick(alarms()->index(0, 1));
    doubleClick(alarms()->index(2, 1));
    doubleClick(alarms()->index(3, 3));  // not the status column: nothing
    QCOMPARE(page.countButton()->text(), QString("3/5"));
    QCOMPARE(alarms()->item(0, 1)->text(), QString("Processed"));
    QCOMPARE(alarms()->item(0, 1)->background().color(), QColor("#dbdde1"));
    QCOMPARE(alarms()->item(0, 1)->foreground().color(), QColor(Qt::black));
    QVERIFY(Save(Picture(&page), "CAlarmInfoWidget"));
    // A second double-click takes the mark back: 3 + 1 = 4, with the red background again.
    doubleClick(alarms()->index(0, 1));
    QCOMPARE(page.countButton()->text(), QString("4/5"));
    QCOMPARE(alarms()->item(0, 1)->text(), QString("Unprocess"));
    QCOMPARE(alarms()->item(0, 1)->background().color(), QColor("#ff0000"));

    // Clicking the count itself brings the first number to 0 and keeps the rows.
    QTest::mouseClick(page.countButton(), Qt::LeftButton);
    QCOMPARE(page.countButton()->text(), QString("0/5"));

    // A second instance shares the list; clearing on one empties both.
    CAlarmInfoWidget other;
    // The first number belongs to each page: the new one starts at 5 although the other stands at
    // 0.
    QCOMPARE(other.countButton()->text(), QString("5/5"));
    QCOMPARE(other.table()->model(), table->model());
    QTest::mouseClick(other.clearButton(), Qt::LeftButton);
    QCOMPARE(table->model()->rowCount(), 0);
    QCOMPARE(page.countButton()->text(), QString("0/0"));
    QCOMPARE(other.countButton()->text(), QString("0/0"));
    emit logic->alarmInfo(corekit::AlarmLog(2, 1));
    // Numbering in the first column starts again at 1 after a clear.
    QCOMPARE(alarms()->item(0, 0)->text(), QString("1"));
    QCOMPARE(page.countButton()->text(), QString("1/1"));
}

// Supplies a main with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAlarmPages)
#include "tst_alarmpages.moc"
