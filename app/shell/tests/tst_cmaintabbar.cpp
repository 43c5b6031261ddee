/*
 * Checks CMainTabBar by driving a real bar in a shown window and reading back its tab lists,
 * widths, texts and signals. initTestCase builds a temporary home with a config.ini and skin
 * folders, which the settings and the skin menu then read. Each test calls makeBar, whose exact
 * width decides how many tabs fit, and cleanup tears down the window, the answer hook and the
 * CFuncWidgetManager. The stored theme outlives a single test, so the skin tests set it to
 * "default" before they start and again at their end.
 */
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "appfolder.h"
#include "appsettings.h"
#include "cfuncwidgetmanager.h"
#include "cglobaldata.h"
#include "cmaintabbar.h"
#include "cmessagebox.h"
#include "modalbox.h"
#include "shellflow.h"
#include "skincolortable.h"

// The main tab bar in a window of its own: names, overflow into the hidden-tabs
// menu, resizing, closing, the skin menu and the close-all button.
class TestCMainTabBar : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test knows these three by name: initTestCase runs once before the tests, init and cleanup
    // run around each test and each data row. The other slots run in the order they are declared
    // here.
    void initTestCase();
    void init();
    void cleanup();
    void shownNames_data();
    void shownNames();
    void addingAnExistingIdSelectsIt();
    void overflowAndTheHiddenTabsMenu();
    void resizeHidesTheOldestAndBringsBackTheNewest();
    void closingShowsAHiddenTabOrFreesRoom();
    void skinMenuListsTheSkinFolders();
    void skinAnswers_data();
    void skinAnswers();
    void skinYesEndsTheLoopWith799();
    void closeButtonStoresTheLiveSlotsAndReleasesThem();

private:
    // A bar of 1120 px in a shown window, with its Home tab.
    void makeBar(int width = 1120);
    QList<int> ids(const QList<CMainTab*>& tabs) const;

    // Holds the settings and the skin folders for the whole run; QTemporaryDir deletes the folder
    // when the test object goes.
    QTemporaryDir m_home;
    // Owns the bar as its parent, so deleting the window deletes m_bar too; both pointers are
    // reset together in cleanup.
    QWidget* m_window = nullptr;
    CMainTabBar* m_bar = nullptr;
};

void TestCMainTabBar::initTestCase()
{
    QDir().mkpath(TORVIK_GALLERY_DIR);
    // Has to be set before AppSettings::load() below, so that the test's own config.ini is in
    // place when the settings are read.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    QFile ini(m_home.filePath("config.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[GUI]\ntheme=default\n[Gui]\nshowtheme=true\n");
    ini.close();
    // Skin folders of the test's own beside the built one, installed with the programs.
    torvik::SetProgramFolder(m_home.path());
    QDir().mkpath(m_home.filePath("skin/night"));
    QDir().mkpath(m_home.filePath("skin/classic"));
    // Opening for writing creates an empty file. It is a plain file among the skin folders, and
    // skinMenuListsTheSkinFolders expects no entry for it.
    QFile(m_home.filePath("skin/stray.txt")).open(QIODevice::WriteOnly);
    // The link gives the test's home the real "default" skin, so ApplySkin() and the button
    // pictures have something to load, while "night" and "classic" stay empty folders.
    QVERIFY(QFile::link(corekit::BuiltAppFolder() + "/skin/default", m_home.filePath("skin/default")));
    AppSettings::load();
    QVERIFY(ApplySkin());
    FancyMessageBox::instance();
}

void TestCMainTabBar::init()
{
    CFuncWidgetManager::instance();
}

void TestCMainTabBar::cleanup()
{
    // The hook in skinAnswers captures locals of that test by reference, so it must not outlive
    // it. Clearing it here also covers a test that returned early on a failed check, and lets
    // later tests see the real box.
    CMessageBox::setAnswerHook({});
    delete m_window;
    m_window = nullptr;
    m_bar = nullptr;
    CFuncWidgetManager::destroy();
}

void TestCMainTabBar::makeBar(int width)
{
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    // Without margins the bar is exactly as wide as the window, which makes the widths passed to
    // resize() the widths the bar has to share out.
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new CMainTabBar(m_window);
    m_bar->setFixedHeight(70);
    layout->addWidget(m_bar);
    layout->addStretch();
    m_window->resize(width, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The expected tab counts hold for this exact width only, so a window that came out at another
    // size fails here rather than as a puzzling tab list later.
    QCOMPARE(m_bar->width(), width);
    m_bar->addTab("Home", QIcon(getSkinPath() + "/buttons/Home.png"), false, nullptr, 0);
}

// Keeps the order of the list, because the tests compare positions as well as membership: {0, 7,
// 9} and {0, 9, 7} are different results.
QList<int> TestCMainTabBar::ids(const QList<CMainTab*>& tabs) const
{
    QList<int> out;
    for (const CMainTab* t : tabs)
        out << t->tabInfo().id;
    return out;
}

void TestCMainTabBar::shownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("15 characters stay") << "Record Settings" << "Record Settings" << false;
    // The two adjacent literals join to "Device Config ABC", 17 characters. The break goes in
    // front of the space at index 6 and the space itself is kept, so the second line starts with
    // it.
    QTest::newRow("space at 6") << "Device Config AB" "C" << "Device\n Config ABC" << true;
    // The spaces are at 3, 6, 10 and 16. The one at 3 comes too early, so the break falls at 6,
    // and later spaces cause no further break.
    QTest::newRow("space before 5 is skipped") << "Map of the north gate" << "Map of\n the north gate" << true;
    // 20 characters long, but its one space is at index 4, so there is no place to break and the
    // name stays on one line.
    QTest::newRow("no space from 5 on") << "Abcd EfghijklmnopqrS" << "Abcd EfghijklmnopqrS" << false;
    QTest::newRow("short") << "Log" << "Log" << false;
}

void TestCMainTabBar::shownNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(bool, wrapped);
    bool didWrap = false;
    QCOMPARE(CMainTabBar::shownName(name, &didWrap), shown);
    QCOMPARE(didWrap, wrapped);
    makeBar();
    m_bar->addTab(name, QIcon(), true, nullptr, 7);
    QToolButton* button = m_bar->tab(7)->button();
    QCOMPARE(button->text(), shown);
    // A wrapped name needs two lines under the icon, hence the smaller font and an icon 35 px high
    // instead of 38.
    QCOMPARE(button->styleSheet(), wrapped ? QString("font-size :9px") : QString());
    QCOMPARE(button->iconSize(), wrapped ? QSize(40, 35) : QSize(40, 38));
}

void TestCMainTabBar::addingAnExistingIdSelectsIt()
{
    makeBar();
    QCOMPARE(m_bar->addTab("Log", QIcon(), true, nullptr, 9), 9);
    QCOMPARE(m_bar->addTab("Playback", QIcon(), true, nullptr, 7), 7);
    QCOMPARE(m_bar->usedWidth(), 300);
    // Id 9 exists already: the call returns it and selects the tab, but adds no width, keeps the
    // label "Log" and leaves the tab behind 7 instead of moving it to the front.
    QCOMPARE(m_bar->addTab("Log again", QIcon(), true, nullptr, 9), 9);
    QCOMPARE(m_bar->currentId(), 9);
    QCOMPARE(m_bar->usedWidth(), 300);
    QCOMPARE(m_bar->tab(9)->button()->text(), QString("Log"));
    // Newest first, right after Home.
    QCOMPARE(ids(m_bar->visibleTabs()), (QList<int>{0, 7, 9}));
    QCOMPARE(m_bar->tab(9)->toolTip(), QString("Drag Out of the window"));
    QVERIFY(m_bar->tab(0)->toolTip().isEmpty());
    QVERIFY(!m_bar->aboutButton());  // no version file in this folder
    QVERIFY(m_bar->skinButton()->isVisible());
    QVERIFY(!m_bar->updateButton()->isVisible());
}

void TestCMainTabBar::overflowAndTheHiddenTabsMenu()
{
    makeBar();
    for (int id = 1; id <= 4; ++id)
        m_bar->addTab(QString("Function %1").arg(id), QIcon(getSkinPath() + "/buttons/Log.png"), true, nullptr, id);
    // Home and four more at 100 px each make 500 px, which is as much as a bar of 1120 px takes;
    // the rest of the width is not available to tabs.
    QCOMPARE(m_bar->visibleTabs().size(), 5);
    QVERIFY(!m_bar->hiddenTabsButton()->isVisible());
    // The sixth tab pushes out the oldest one but Home.
    m_bar->addTab("Function 5", QIcon(getSkinPath() + "/buttons/Map.png"), true, nullptr, 5);
    QCOMPARE(ids(m_bar->visibleTabs()), (QList<int>{0, 5, 4, 3, 2}));
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{1}));
    QVERIFY(m_bar->hiddenTabsButton()->isVisible());
    QVERIFY(!m_bar->tab(1)->isVisible());
    QCOMPARE(m_bar->usedWidth(), 500);
    m_window->grab().save(TORVIK_GALLERY_DIR "/CMainTabBar-overflow.png");

    QSignalSpy selected(m_bar, &CMainTabBar::selectedFunction);
    QStringList entries;
    // Set up before the click, so that the callback is waiting when the menu opens and can pick
    // its first entry.
    WhenMenuShows([&](QMenu* menu) {
        entries = MenuEntries(menu);
        menu->grab().save(TORVIK_GALLERY_DIR "/CMainTabBar-hiddenTabsMenu.png");
        menu->actions().at(0)->trigger();
    });
    m_bar->hiddenTabsButton()->click();
    QCOMPARE(entries, QStringList{"Function 1"});
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 1);
    QCOMPARE(m_bar->currentId(), 1);
    // Picking a hidden tab puts it right after Home, and that pushes out the last one in the row:
    // 2 goes into the menu as 1 comes out.
    QCOMPARE(ids(m_bar->visibleTabs()), (QList<int>{0, 1, 5, 4, 3}));
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{2}));
    QVERIFY(m_bar->tab(1)->isVisible());
}

void TestCMainTabBar::resizeHidesTheOldestAndBringsBackTheNewest()
{
    makeBar();
    for (int id = 1; id <= 4; ++id)
        m_bar->addTab(QString("F%1").arg(id), QIcon(), true, nullptr, id);
    // Narrower: the oldest go first, and the bar keeps as many as its room takes.
    m_window->resize(920, 300);
    // The resize reaches the bar through the event loop, so the width is polled before the lists
    // are looked at.
    QTRY_COMPARE(m_bar->width(), 920);
    QCOMPARE(ids(m_bar->visibleTabs()), (QList<int>{0, 4, 3}));
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{1, 2}));
    QCOMPARE(m_bar->usedWidth(), 300);
    QVERIFY(m_bar->hiddenTabsButton()->isVisible());
    QVERIFY(!m_bar->tab(2)->isVisible());
    // Wider: the most recently hidden come back first.
    m_window->resize(1020, 300);
    QTRY_COMPARE(m_bar->width(), 1020);
    // 1 was hidden first and 2 after it, so 2 returns first. It goes to the end of the row, which
    // keeps the newest-first order.
    QCOMPARE(ids(m_bar->visibleTabs()), (QList<int>{0, 4, 3, 2}));
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{1}));
    m_window->resize(1400, 300);
    QTRY_COMPARE(m_bar->width(), 1400);
    QVERIFY(m_bar->hiddenTabs().isEmpty());
    QVERIFY(!m_bar->hiddenTabsButton()->isVisible());
    for (int id = 1; id <= 4; ++id)
        QVERIFY(m_bar->tab(id)->isVisible());
}

void TestCMainTabBar::closingShowsAHiddenTabOrFreesRoom()
{
    makeBar();
    for (int id = 1; id <= 6; ++id)
        m_bar->addTab(QString("F%1").arg(id), QIcon(), true, nullptr, id);
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{1, 2}));
    QSignalSpy selected(m_bar, &CMainTabBar::selectedFunction);
    // The row is 0, 6, 5, 4, 3 before this. Closing 6 frees 100 px, which 2 takes at once, so the
    // used width stays at 500.
    m_bar->onClosed(m_bar->tab(6)->button());
    QVERIFY(!m_bar->hasTab(FunctionId::DeviceManager));
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{1}));
    QVERIFY(m_bar->tab(2)->isVisible());
    QCOMPARE(m_bar->usedWidth(), 500);
    // Closing selects Home.
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 0);
    QCOMPARE(m_bar->currentId(), 0);
    // Closing 5 brings back 1, the last hidden tab, and the width is still 500. Closing 4 then
    // finds nothing to bring back, so the width drops to 400.
    m_bar->onClosed(m_bar->tab(5)->button());
    m_bar->onClosed(m_bar->tab(4)->button());
    QVERIFY(m_bar->hiddenTabs().isEmpty());
    QCOMPARE(m_bar->usedWidth(), 400);
    m_bar->onClosed(m_bar->tab(3)->button());
    QCOMPARE(m_bar->usedWidth(), 300);
    m_bar->onClosed(nullptr);
    QCOMPARE(m_bar->usedWidth(), 300);
    // A tab that another window took while hidden does not come back later.
    for (int id = 10; id <= 13; ++id)
        m_bar->addTab(QString("F%1").arg(id), QIcon(), true, nullptr, id);
    // The row was 0, 2, 1 at 300 px. 10 and 11 fill it to 500, 12 pushes out 1 and 13 pushes out
    // 2.
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{1, 2}));
    m_bar->removeTab(1, false);
    QCOMPARE(ids(m_bar->hiddenTabs()), (QList<int>{2}));
    QVERIFY(!m_bar->hasTab(FunctionId::FreeLiveView));
}

void TestCMainTabBar::skinMenuListsTheSkinFolders()
{
    makeBar();
    QStringList entries;
    WhenMenuShows([&](QMenu* menu) { entries = MenuEntries(menu); });
    m_bar->skinButton()->click();
    // The entries come in alphabetical order, and the star goes with "default", the theme in force
    // at this point.
    QCOMPARE(entries, (QStringList{"classic", "*default", "night"}));
}

void TestCMainTabBar::skinAnswers_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("answer");  // -2: no question expected
    QTest::addColumn<QString>("theme");
    QTest::newRow("the current skin does nothing") << "default" << -2 << "default";
    QTest::newRow("No only stores the theme") << "night" << 1 << "night";
    QTest::newRow("Escape does nothing") << "night" << -1 << "default";
}

void TestCMainTabBar::skinAnswers()
{
    QFETCH(QString, choice);
    QFETCH(int, answer);
    QFETCH(QString, theme);
    AppSettings::setTheme("default");
    makeBar();
    int asked = 0;
    CMessageBox::setAnswerHook([&](const QString& title, const QString& text, const QStringList& buttons) {
        ++asked;
        // A failed QCOMPARE does a plain return, which does not compile in a lambda that returns
        // an int; the inner lambda returning void gives it a place to return from.
        [&] {
            QCOMPARE(title, QString("Prompt"));
            QCOMPARE(text, QString("Do you want to restart this application immediately?"));
            QCOMPARE(buttons, (QStringList{"Yes", "No"}));
        }();
        return answer;
    });
    bool exited = false;
    // Queued so that it runs inside exec(): an exit() called before the loop runs would be lost,
    // and a wrong 799 would go unnoticed.
    QTimer::singleShot(0, [&] { m_bar->onSelectSkin(choice); });
    // Anything but "Yes" leaves the loop running; the timer below ends it.
    QTimer::singleShot(200, [&] { QCoreApplication::exit(1); });
    exited = QCoreApplication::exec() == 799;
    QVERIFY(!exited);
    QCOMPARE(asked, answer == -2 ? 0 : 1);
    QCOMPARE(AppSettings::getTheme(), theme);
    AppSettings::setTheme("default");
}

void TestCMainTabBar::skinYesEndsTheLoopWith799()
{
    AppSettings::setTheme("default");
    makeBar();
    // Escape on the real box first: no answer.
    WhenBoxShows([](CMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    // No answer hook is set here, so the call opens the real box and comes back once Escape has
    // closed it, with the theme unchanged.
    m_bar->onSelectSkin("night");
    QCOMPARE(AppSettings::getTheme(), QString("default"));
    WhenBoxShows([](CMessageBox* box) {
        // The panel is a window of its own; the curtain alone shows no question.
        box->panel()->grab().save(TORVIK_GALLERY_DIR "/CMainTabBar-skinQuestion.png");
        box->customButtons().at(0)->click();
    });
    QTimer::singleShot(0, [&] { m_bar->onSelectSkin("night"); });
    // Ends the loop with 1 if the click on "Yes" does not, so a failure shows as a wrong exit code
    // and not as a hang.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 799);
    QCOMPARE(AppSettings::getTheme(), QString("night"));
    AppSettings::setTheme("default");
}

void TestCMainTabBar::closeButtonStoresTheLiveSlotsAndReleasesThem()
{
    makeBar();
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    manager->setRealPlayOpened(0, true);
    manager->setRealPlayOpened(2, true);
    m_bar->addTab("Monitor(1)", QIcon(), true, nullptr, 2);
    m_bar->addTab("Monitor(3)", QIcon(), true, nullptr, 4);
    // Page 1 is marked as opened although slot 1 is not live. The click must therefore overwrite
    // the stored pages, not just add the live ones to them.
    CGlobalData::instance()->setPageOpened(1, true);
    m_bar->closeButton()->click();
    QVERIFY(CGlobalData::instance()->isPageOpened(0));
    QVERIFY(!CGlobalData::instance()->isPageOpened(1));
    QVERIFY(CGlobalData::instance()->isPageOpened(2));
    // The slots are released only after their state was stored: pages 0 and 2 above are still true
    // although no slot is open any more.
    for (int slot = 0; slot < 4; ++slot)
        QVERIFY(!manager->isRealPlayOpened(slot));
    QVERIFY(!m_window->isVisible());
}

QTEST_MAIN(TestCMainTabBar)
#include "tst_cmaintabbar.moc"
