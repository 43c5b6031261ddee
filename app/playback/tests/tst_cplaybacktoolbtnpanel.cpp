/*
 * Drives the playback strip with no recorder behind it: cases work its buttons and combo boxes,
 * call its slots or emit its signals, then read back widget states, tool tips and the signals a
 * QSignalSpy caught. Each case builds its own panel, so no mode, split or speed carries over to
 * the next. What they share is the skin, applied once before the first case. Only the opening case
 * gives the panel a parent page, because the open file button needs a slot to reach.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "cplaybacktoolbtnpanel.h"
#include "gallery.h"
#include "shelltesthome.h"

// A stand-in for the page: the open file button calls its slot.
class FilePage : public QWidget
{
    Q_OBJECT
public:
    int opened = 0;
public slots:
    // The cases make no connection to this slot; the panel finds it through its parent. Counting
    // calls tells one call per click from two.
    void onOpenFile() { ++opened; }
};

// The playback strip on its own: modes, splits and full screen, speed tool tips and
// the play and stop buttons following the notices.
class TestCPlaybackToolBtnPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startsInFileModeWithFourPanes();
    void splitsAndFullScreen();
    void timeModeShowsSyncPlay();
    void speedToolTips_data();
    void speedToolTips();
    void playAndStopFollowTheNotices();

private:
    // Held as a member so that it outlives every case.
    std::unique_ptr<ShellTestHome> m_home;
};

void TestCPlaybackToolBtnPanel::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestCPlaybackToolBtnPanel::startsInFileModeWithFourPanes()
{
    FilePage page;
    // The page owns the panel and deletes it when the case ends.
    auto* panel = new CPlaybackToolBtnPanel(&page);
    panel->setFixedHeight(52);
    panel->setGeometry(0, 0, 900, 52);
    page.resize(900, 52);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(panel->modeChoice()->currentIndex(), 0);
    // isVisible() is false for any widget in an unshown window, so these two checks mean something
    // only once the page is up.
    QVERIFY(!panel->synPlay()->isVisible());
    QVERIFY(!panel->spacerLabel()->isVisible());
    QCOMPARE(panel->splitChoice()->currentText(), QString("Split 4"));
    // At the start the button is checked while its tool tip says Play; after a paused notice,
    // checked goes with Pause and unchecked with Play.
    QVERIFY(panel->button(CPlaybackToolBtnPanel::PlayPause)->isChecked());
    QCOMPARE(panel->button(CPlaybackToolBtnPanel::PlayPause)->toolTip(), QString("Play"));
    for (int id = 0; id < 5; ++id) {
        QVERIFY(panel->button(id)->isEnabled());
        QVERIFY(!panel->button(id)->icon().isNull());
        // The group box clips what sticks out of it.
        const QWidget* b = panel->button(id);
        QVERIFY(b->parentWidget()->rect().contains(b->geometry()));
    }
    panel->button(CPlaybackToolBtnPanel::OpenFile)->click();
    QCOMPARE(page.opened, 1);
    QVERIFY(Save(Picture(&page), "playback-tools"));
}

void TestCPlaybackToolBtnPanel::splitsAndFullScreen()
{
    CPlaybackToolBtnPanel panel;
    QSignalSpy panes(&panel, &CPlaybackToolBtnPanel::changeWindowMode);
    QSignalSpy full(&panel, &CPlaybackToolBtnPanel::emitMaximizeWindow);
    panel.splitChoice()->setCurrentIndex(2);
    QCOMPARE(panes.size(), 1);
    QCOMPARE(panes.last().at(0).toInt(), 9);
    panel.splitChoice()->setCurrentIndex(3);
    QCOMPARE(full.size(), 1);
    QVERIFY(full.last().at(0).toBool());
    // Leaving full screen puts the last split back.
    panel.onSetWndModeNum();
    QCOMPARE(panel.splitChoice()->currentText(), QString("Split 9"));
    // Full screen and the way back add one pane report between them, so the count goes from 1 to
    // 2.
    QCOMPARE(panes.size(), 2);
    QCOMPARE(panes.last().at(0).toInt(), 9);
    panel.splitChoice()->setCurrentIndex(0);
    QCOMPARE(panes.last().at(0).toInt(), 1);
}

void TestCPlaybackToolBtnPanel::timeModeShowsSyncPlay()
{
    CPlaybackToolBtnPanel panel;
    panel.show();
    QSignalSpy type(&panel, &CPlaybackToolBtnPanel::emitChangeRecordPanelType);
    QSignalSpy syn(&panel, &CPlaybackToolBtnPanel::changeSynPlayState);
    panel.modeChoice()->setCurrentIndex(1);
    QCOMPARE(type.last().at(0).toInt(), 1);
    QVERIFY(panel.synPlay()->isVisible());
    QVERIFY(panel.spacerLabel()->isVisible());
    panel.synPlay()->setChecked(true);
    // The signal carries the check state as a number: 2 is Qt::Checked.
    QCOMPARE(syn.last().at(0).toInt(), 2);
    panel.modeChoice()->setCurrentIndex(0);
    QVERIFY(!panel.synPlay()->isVisible());
    // Going back to file mode hides the box but keeps its tick.
    QVERIFY(panel.synPlay()->isChecked());
}

void TestCPlaybackToolBtnPanel::speedToolTips_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("slow");
    QTest::addColumn<QString>("fast");
    // The factor is the speed against 1024: 128 / 1024 gives X1/8, 4096 / 1024 gives X4. At 1024
    // both tips are bare.
    QTest::newRow("128") << 128 << "Slow X1/8" << "Fast";
    QTest::newRow("256") << 256 << "Slow X1/4" << "Fast";
    QTest::newRow("512") << 512 << "Slow X1/2" << "Fast";
    QTest::newRow("1024") << 1024 << "Slow" << "Fast";
    QTest::newRow("2048") << 2048 << "Slow" << "Fast X2";
    QTest::newRow("4096") << 4096 << "Slow" << "Fast X4";
    QTest::newRow("8192") << 8192 << "Slow" << "Fast X8";
}

void TestCPlaybackToolBtnPanel::speedToolTips()
{
    QFETCH(int, speed);
    QFETCH(QString, slow);
    QFETCH(QString, fast);
    CPlaybackToolBtnPanel panel;
    // Both slots get the same speed, so the side it doesn't concern must show a bare tip.
    panel.onSlowedSpeed(speed);
    panel.onFastedSpeed(speed);
    QCOMPARE(panel.button(CPlaybackToolBtnPanel::Slow)->toolTip(), slow);
    QCOMPARE(panel.button(CPlaybackToolBtnPanel::Fast)->toolTip(), fast);
}

void TestCPlaybackToolBtnPanel::playAndStopFollowTheNotices()
{
    CPlaybackToolBtnPanel panel;
    QToolButton* play = panel.button(CPlaybackToolBtnPanel::PlayPause);
    QSignalSpy clicked(&panel, &CPlaybackToolBtnPanel::playOrPause);
    play->click();
    QCOMPARE(clicked.size(), 1);
    // The click toggles a button that began checked.
    QVERIFY(!play->isChecked());
    // The flag means paused, so false checks the button. The emit returns after directly connected
    // slots have run, so no wait is needed.
    emit panel.emitChangedPausedStyle(false);
    QVERIFY(play->isChecked());
    QCOMPARE(play->toolTip(), QString("Pause"));
    emit panel.emitChangedPausedStyle(true);
    QVERIFY(!play->isChecked());
    QCOMPARE(play->toolTip(), QString("Play"));
    // Here the flag matches the enabled state Stop takes.
    emit panel.emitChangedStopedStyle(false);
    QVERIFY(!panel.button(CPlaybackToolBtnPanel::Stop)->isEnabled());
    emit panel.emitChangedStopedStyle(true);
    QVERIFY(panel.button(CPlaybackToolBtnPanel::Stop)->isEnabled());
}

QTEST_MAIN(TestCPlaybackToolBtnPanel)
#include "tst_cplaybacktoolbtnpanel.moc"
