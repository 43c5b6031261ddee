/*
 * Drives the device tree panel through its context menus, clicks, keys, check boxes and view list,
 * and checks the signals that come out. One ShellFlow is started before the first test and stopped
 * after the last, so the tests share its recorder, its camera, an added group, an added offline
 * device and the models of CModelManager. Because of that sharing, tests that change a role, a
 * check state or a device record put it back for the tests that follow. Menus and question boxes
 * are answered by callbacks that have to be set up before the call that opens them. Most checks
 * use QSignalSpy on the panel or on the tree inside it.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include "cdevicetreeview.h"
#include "cdevicetreewidget.h"
#include "answerbox.h"
#include "gallery.h"
#include "cmessagebox.h"
#include "cglobaldata.h"
#include "cmylistview.h"
#include "shellflow.h"

// The device tree panel over the shared models, with the simulator's recorder and
// camera connected through the real library.
class TestCDeviceTreeWidget : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this one before the first test and cleanupTestCase after the last; the other
    // slots run in the order declared here, with each _data slot supplying the rows for the test
    // of the same name.
    void initTestCase();
    void cleanupTestCase();
    void contextMenus_data();
    void contextMenus();
    void menuCommandsCarryTheClickedIds();
    void menuCommandAfterTheDeviceDroppedUsesTheIdsReadBefore();
    void doubleClicks_data();
    void doubleClicks();
    void leftClicksReportTheChannel();
    void keysTakeTheItemAsAClick_data();
    void keysTakeTheItemAsAClick();
    void pressesThatTakeNothingLeaveTheHighlight();
    void checkWalk();
    void viewRemoval();
    void selectionFromOutside();
    void modesHideTheViewList();

private:
    QModelIndex deviceIndex(int device) const;
    QModelIndex channelIndex(int device, int channel) const;
    QModelIndex groupIndex(int group) const;

    // Lives as long as the test object, so the devices and their model rows are shared by the
    // tests instead of being built for each one.
    ShellFlow m_flow;
    // Id given by addGroup. 0 is no valid result, since the tests use group 0 as the default
    // group.
    int m_group = 0;
    int m_offline = 0;
};

void TestCDeviceTreeWidget::initTestCase()
{
    // QPixmap::save does not create missing directories, so the picture folder has to exist before
    // any test saves into it.
    QDir().mkpath(TORVIK_GALLERY_DIR);
    QVERIFY(m_flow.start());
    m_group = m_flow.logic()->addGroup(QStringLiteral("North gate"));
    // The second argument is the text printed on failure, here the id that addGroup returned.
    QVERIFY2(m_group > 0, qPrintable(QString::number(m_group)));
    // Nothing answers there: stays offline, without channel rows.
    m_offline = m_flow.logic()->addDevice(0, 0, "127.0.0.9", 1, QString(), "admin", "x", "Shed recorder", 0);
    QVERIFY(m_offline > 0);
    QVERIFY(m_flow.waitConnected());
    // Polls while events are processed, because the group's row may reach the model after addGroup
    // has returned. groupIndex relies on that row.
    QTRY_VERIFY(CModelManager::instance()->findGroupItem(0, m_group));
}

void TestCDeviceTreeWidget::cleanupTestCase()
{
    m_flow.stop();
}

QModelIndex TestCDeviceTreeWidget::deviceIndex(int device) const
{
    // Looks in model 0, the one the panel shows in modes 0, 6, 7 and 8. An unknown id gives an
    // invalid index, which callers can test with isValid().
    QStandardItem* item = CModelManager::instance()->findDeviceItem(0, device);
    return item ? item->index() : QModelIndex();
}

QModelIndex TestCDeviceTreeWidget::channelIndex(int device, int channel) const
{
    // Finds a row only while the recorder has its channel rows; they go when the device drops, so
    // an index should be fetched fresh instead of being kept across a disconnect.
    QStandardItem* item = CModelManager::instance()->findChannelItem(0, device, channel, 2);
    return item ? item->index() : QModelIndex();
}

QModelIndex TestCDeviceTreeWidget::groupIndex(int group) const
{
    QStandardItem* item = CModelManager::instance()->findGroupItem(0, group);
    return item ? item->index() : QModelIndex();
}

void TestCDeviceTreeWidget::contextMenus_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("item");   // group0, group, recorder, offline, channel, camera
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("stream");     // of the item: 0 main, 1 sub, 2 none
    QTest::addColumn<bool>("talking");
    QTest::addColumn<QStringList>("entries");
    // Shared by the rows where a channel or camera offers the two streams and nothing else: idle,
    // tour mode, and the cameras of vendor 1 and 2.
    const QStringList channelOff{"Main Stream", "Extra Stream"};
    QTest::newRow("default group") << 0 << "group0" << 0 << 2 << false << QStringList{"Sync all device System Time"};
    QTest::newRow("own group") << 0 << "group" << 0 << 2 << false
                               << QStringList{"Remove", "Sync all device System Time"};
    QTest::newRow("own group, tour mode") << 6 << "group" << 0 << 2 << false
                                          << QStringList{"Remove", "Sync all device System Time"};
    QTest::newRow("recorder of the own maker")
        << 0 << "recorder" << 0 << 2 << false
        << QStringList{"OpenAll By Main Stream", "OpenAll By Sub Stream", "CloseAll Channels", "Reboot Device",
                       "Sync The System Time", "Talk", "Config"};
    // A leading * marks the entry that matches the state the row sets: talking gives *Talk here,
    // and stream 1 gives *Extra Stream further down.
    QTest::newRow("recorder talking") << 0 << "recorder" << 0 << 2 << true
                                      << QStringList{"OpenAll By Main Stream", "OpenAll By Sub Stream",
                                                     "CloseAll Channels", "Reboot Device", "Sync The System Time",
                                                     "*Talk", "Config"};
    // Vendor 3 costs a recorder its Talk entry, while the camera row with the same vendor still
    // expects Talk.
    QTest::newRow("Dahua recorder: no talk")
        << 0 << "recorder" << 3 << 2 << false
        << QStringList{"OpenAll By Main Stream", "OpenAll By Sub Stream", "CloseAll Channels", "Reboot Device",
                       "Sync The System Time", "Config"};
    // An empty list means that no menu may open at all, which contextMenus() checks in a separate
    // branch.
    QTest::newRow("recorder, tour mode") << 6 << "recorder" << 0 << 2 << false << QStringList();
    QTest::newRow("logged-out recorder") << 0 << "offline" << 0 << 2 << false << QStringList();
    QTest::newRow("channel idle") << 0 << "channel" << 0 << 2 << false << channelOff;
    // Close is expected only when a stream is running: stream 1 or 0 adds it as the third entry,
    // stream 2 leaves it out.
    QTest::newRow("channel on sub stream") << 0 << "channel" << 0 << 1 << false
                                           << QStringList{"Main Stream", "*Extra Stream", "Close"};
    QTest::newRow("channel on main stream") << 0 << "channel" << 0 << 0 << false
                                            << QStringList{"*Main Stream", "Extra Stream", "Close"};
    // The item is on stream 1 here, yet mode 6 expects neither the mark nor Close, so the list
    // equals that of an idle channel.
    QTest::newRow("channel, tour mode") << 6 << "channel" << 0 << 1 << false << channelOff;
    QTest::newRow("camera of the own maker")
        << 0 << "camera" << 0 << 2 << false
        << QStringList{"Main Stream", "Extra Stream", "Reboot Device", "Sync The System Time", "Talk", "Config"};
    QTest::newRow("Dahua camera") << 0 << "camera" << 3 << 0 << false
                                  << QStringList{"*Main Stream", "Extra Stream", "Close", "Reboot Device",
                                                 "Sync The System Time", "Talk", "Config"};
    QTest::newRow("ONVIF camera") << 0 << "camera" << 1 << 2 << false << channelOff;
    QTest::newRow("Hikvision camera") << 0 << "camera" << 2 << 2 << false << channelOff;
    QTest::newRow("camera, tour mode") << 6 << "camera" << 0 << 2 << false << channelOff;
}

void TestCDeviceTreeWidget::contextMenus()
{
    QFETCH(int, mode);
    QFETCH(QString, item);
    QFETCH(int, vendor);
    QFETCH(int, stream);
    QFETCH(bool, talking);
    QFETCH(QStringList, entries);

    // Rows for groups, channels and the offline device edit the recorder's record too, which does
    // no harm because it is copied first and written back at the end.
    const int device = item == "camera" ? m_flow.camera() : m_flow.recorder();
    DeviceStateRecord* state = CGlobalData::instance()->findDeviceState(device);
    QVERIFY(state);
    // A full copy, since the next lines write straight into the shared record through the pointer.
    const DeviceStateRecord saved = *state;
    state->Vendor = vendor;
    state->Talking = talking;
    QModelIndex index;
    if (item == "group0")
        index = groupIndex(0);
    else if (item == "group")
        index = groupIndex(m_group);
    else if (item == "recorder")
        index = deviceIndex(m_flow.recorder());
    else if (item == "offline")
        index = deviceIndex(m_offline);
    else if (item == "channel")
        index = channelIndex(m_flow.recorder(), 1);
    else
        index = deviceIndex(m_flow.camera());
    QVERIFY(index.isValid());
    auto* model = CModelManager::instance()->getModel(0);
    // The row's stream value replaces the one in the shared model, so the old one is kept for the
    // end of the test.
    const QVariant oldStream = index.data(CModelManager::RoleStream);
    model->setData(index, stream, CModelManager::RoleStream);

    CDeviceTreeWidget panel(nullptr, mode);
    panel.resize(260, 400);
    panel.show();
    QStringList shown;
    bool menuShown = false;
    // Has to be armed before the right click: the checks after onRightClicked() run without any
    // wait, so the menu must have been read by the time that call returns. The entries are copied
    // into shown because the menu may be used only inside the callback.
    QPointer<QTimer> waiting = WhenMenuShows([&](QMenu* menu) {
        menuShown = true;
        shown = MenuEntries(menu);
        // Two rows are enough for the gallery. Spaces in the tag become hyphens, so "channel on
        // sub stream" is saved as DeviceTreeMenu-channel-on-sub-stream.png.
        if (QByteArray(QTest::currentDataTag()) == "recorder of the own maker"
            || QByteArray(QTest::currentDataTag()) == "channel on sub stream")
            menu->grab().save(QString(TORVIK_GALLERY_DIR "/DeviceTreeMenu-%1.png")
                                  .arg(QString(QTest::currentDataTag()).replace(' ', '-')));
    });
    panel.tree()->onRightClicked(index);
    if (entries.isEmpty()) {
        // Gives a menu that opens late 30 ms to appear before its absence is taken as the result.
        QTest::qWait(30);
        QVERIFY(!menuShown);
        QVERIFY(!QApplication::activePopupWidget());
        // No menu came to use up the timer, so it is removed here; otherwise it could answer the
        // menu of a later row. If the timer is already gone, the QPointer holds null and the
        // delete does nothing.
        delete waiting.data();
    } else {
        QVERIFY(menuShown);
        QCOMPARE(shown, entries);
    }
    // The model and the device record outlive this row, so both get back the values that the next
    // rows and tests start from.
    model->setData(index, oldStream, CModelManager::RoleStream);
    *state = saved;
}

void TestCDeviceTreeWidget::menuCommandsCarryTheClickedIds()
{
    CDeviceTreeWidget panel(nullptr, 0);
    panel.show();
    QSignalSpy play(&panel, &CDeviceTreeWidget::realPlay);
    QSignalSpy removeGroup(&panel, &CDeviceTreeWidget::removeGroup);
    // Config is watched on the logic object and not on the panel, unlike the other two commands.
    QSignalSpy config(m_flow.logic(), &CGlobalLogic::config);

    WhenMenuShows([](QMenu* menu) { menu->actions().at(1)->trigger(); });  // "Extra Stream"
    panel.tree()->onRightClicked(channelIndex(m_flow.recorder(), 2));
    QCOMPARE(play.size(), 1);
    // Device, channel 2, then 1 and 1. The double click on the same channel in doubleClicks()
    // expects 0 and 0 in the last two places.
    QCOMPARE(play.at(0), (QVariantList{qlonglong(m_flow.recorder()), 2, 1, 1}));

    WhenMenuShows([](QMenu* menu) { menu->actions().at(0)->trigger(); });  // "Remove"
    panel.tree()->onRightClicked(groupIndex(m_group));
    QCOMPARE(removeGroup.size(), 1);
    QCOMPARE(removeGroup.at(0).at(0).toLongLong(), qlonglong(m_group));

    // "Config" travels through the facade to every main window.
    WhenMenuShows([](QMenu* menu) { menu->actions().last()->trigger(); });
    // Config is the last entry of the recorder's menu whether or not Talk is offered, so last()
    // finds it without counting.
    panel.tree()->onRightClicked(deviceIndex(m_flow.recorder()));
    QCOMPARE(config.size(), 1);
    QCOMPARE(config.at(0).at(0).toLongLong(), qlonglong(m_flow.recorder()));
}

void TestCDeviceTreeWidget::menuCommandAfterTheDeviceDroppedUsesTheIdsReadBefore()
{
    CDeviceTreeWidget panel(nullptr, 0);
    panel.show();
    QSignalSpy stop(&panel, &CDeviceTreeWidget::stopRealPlay);
    auto* model = CModelManager::instance()->getModel(0);
    const QModelIndex channel = channelIndex(m_flow.recorder(), 3);
    // Marks the channel as running on stream 0, so the menu is Main Stream, Extra Stream, Close
    // and the entry at position 2 exists.
    model->setData(channel, 0, CModelManager::RoleStream);
    bool rowsWentWhileOpen = false;
    WhenMenuShows([&](QMenu* menu) {
        // The device drops while the menu is open: its channel rows go.
        emit m_flow.logic()->deviceDisconected(m_flow.recorder());
        // Waits inside the callback, with the menu still open, until the model has dropped the
        // rows. If the wait fails, the macro returns from the lambda, the flag below stays false
        // and Close is not triggered.
        QTRY_VERIFY(CModelManager::instance()->findDeviceItem(0, m_flow.recorder())->rowCount() == 0);
        rowsWentWhileOpen = true;
        menu->actions().at(2)->trigger();  // "Close"
    });
    panel.tree()->onRightClicked(channel);
    QVERIFY(rowsWentWhileOpen);
    QCOMPARE(stop.size(), 1);
    // The channel's row no longer exists at this point, so the recorder's id and channel 3 can
    // only come from values read before the menu command ran.
    QCOMPARE(stop.at(0), (QVariantList{qlonglong(m_flow.recorder()), 3}));
    // The device comes back and gets its channel rows again.
    emit m_flow.logic()->deviceConnected(m_flow.recorder());
    // Later tests look up this recorder's channels and need the rows back before they start.
    QVERIFY(m_flow.waitConnected());
}

void TestCDeviceTreeWidget::doubleClicks_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("signal");  // what the tree emits, or empty
    QTest::addColumn<QVariantList>("args");
    const qlonglong r = 0;  // replaced by the recorder's id
    QTest::newRow("idle channel plays") << 0 << "channel" << false << "realPlay" << QVariantList{r, 2, 0, 0};
    QTest::newRow("playing channel stops") << 0 << "channel" << true << "stopRealPlay" << QVariantList{r, 2};
    QTest::newRow("recorder does nothing") << 0 << "recorder" << false << "" << QVariantList();
    QTest::newRow("group does nothing") << 0 << "group" << false << "" << QVariantList();
    QTest::newRow("camera plays") << 0 << "camera" << false << "realPlay" << QVariantList{r, 0, 0, 0};
    // For a group the leading 0 is the expected id itself; doubleClicks() does not replace it.
    QTest::newRow("tour mode, group") << 6 << "group" << false << "realPlay" << QVariantList{qlonglong(0), 0, 0, 0};
    // The playing flag turns a double click into a stop in mode 0, but in mode 6 the same channel
    // is expected to play.
    QTest::newRow("tour mode, playing channel plays") << 6 << "channel" << true << "realPlay"
                                                      << QVariantList{r, 2, 0, 0};
    // The empty string holds the place of the channel's display text, which is filled in once the
    // index is known.
    QTest::newRow("record plan names the channel") << 8 << "channel" << false << "addDeviceToRecordPlan"
                                                   << QVariantList{r, 2, QString()};
    QTest::newRow("configuration mode does nothing") << 7 << "channel" << false << "" << QVariantList();
}

void TestCDeviceTreeWidget::doubleClicks()
{
    QFETCH(int, mode);
    QFETCH(QString, item);
    QFETCH(bool, playing);
    QFETCH(QString, signal);
    QFETCH(QVariantList, args);
    QModelIndex index = item == "channel" ? channelIndex(m_flow.recorder(), 2)
                        : item == "camera" ? deviceIndex(m_flow.camera())
                        : item == "group"  ? groupIndex(0)
                                           : deviceIndex(m_flow.recorder());
    QVERIFY(index.isValid());
    const int device = item == "camera" ? m_flow.camera() : m_flow.recorder();
    auto* model = CModelManager::instance()->getModel(0);
    // The flag decides between realPlay and stopRealPlay, so it has to be in the model before the
    // double click.
    model->setData(index, playing ? 1 : 0, CModelManager::RolePlaying);

    // A bare tree is enough here: the slot is called directly, so no window has to be shown and no
    // mouse event is sent.
    CDeviceTree tree(nullptr, mode);
    QSignalSpy play(&tree, &CDeviceTree::realPlay);
    QSignalSpy stop(&tree, &CDeviceTree::stopRealPlay);
    QSignalSpy plan(&tree, &CDeviceTree::addDeviceToRecordPlan);
    tree.onDoubleClicked(index);
    // Reset before the checks, because a failing QCOMPARE returns at once and would leave the flag
    // set in the shared model.
    model->setData(index, 0, CModelManager::RolePlaying);

    // An empty signal name also ends up at plan, but that case returns before spy is used.
    QSignalSpy* spy = signal == "realPlay" ? &play : signal == "stopRealPlay" ? &stop : &plan;
    if (signal.isEmpty()) {
        QCOMPARE(play.size() + stop.size() + plan.size(), 0);
        return;
    }
    // The sum proves that neither of the other two signals came along with the expected one.
    QCOMPARE(play.size() + stop.size() + plan.size(), 1);
    QCOMPARE(spy->size(), 1);
    if (item != "group")
        args[0] = qlonglong(device);
    if (signal == "addDeviceToRecordPlan")
        args[2] = index.data(Qt::DisplayRole).toString();
    QVariantList got = spy->at(0);
    // Turns the id into qlonglong, the type args holds, before the two lists are compared.
    got[0] = got[0].toLongLong();
    QCOMPARE(got, args);
}

void TestCDeviceTreeWidget::leftClicksReportTheChannel()
{
    CDeviceTreeWidget panel(nullptr, 0);
    // Five calls give five signals, even the one with an invalid index. A recorder reports channel
    // -1, a camera channel 0, and both the group and the invalid index report device 0 with
    // channel -1.
    QSignalSpy clicked(&panel, &CDeviceTreeWidget::channelClicked);
    panel.tree()->onLeftClicked(channelIndex(m_flow.recorder(), 1));
    panel.tree()->onLeftClicked(deviceIndex(m_flow.recorder()));
    panel.tree()->onLeftClicked(deviceIndex(m_flow.camera()));
    panel.tree()->onLeftClicked(groupIndex(0));
    panel.tree()->onLeftClicked(QModelIndex());
    QCOMPARE(clicked.size(), 5);
    auto pair = [&](int i) { return qMakePair(clicked.at(i).at(0).toLongLong(), clicked.at(i).at(1).toInt()); };
    QCOMPARE(pair(0), qMakePair(qlonglong(m_flow.recorder()), 1));
    QCOMPARE(pair(1), qMakePair(qlonglong(m_flow.recorder()), -1));
    QCOMPARE(pair(2), qMakePair(qlonglong(m_flow.camera()), 0));
    QCOMPARE(pair(3), qMakePair(qlonglong(0), -1));
    QCOMPARE(pair(4), qMakePair(qlonglong(0), -1));
}

void TestCDeviceTreeWidget::keysTakeTheItemAsAClick_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("keys");  // one key each: D down, U up, E end, H home, P page down, else typed
    // Live, the record searches (devices, PC), the alarm-link pickers, the tour editor,
    // the configuration host, the record plan.
    for (int mode : {0, 1, 2, 3, 6, 7, 8}) {
        for (const char* keys : {"D", "DD", "U", "E", "H", "P", "DUD"})
            QTest::addRow("mode %d, %s", mode, keys) << mode << QString::fromLatin1(keys);
        QTest::addRow("mode %d, type-ahead", mode) << mode << QStringLiteral("y");
    }
}

// Whatever moves the highlight by keys reports the item it reaches exactly as a click
// on that item does, so a page bound by the tree follows its highlight.
void TestCDeviceTreeWidget::keysTakeTheItemAsAClick()
{
    QFETCH(int, mode);
    QFETCH(QString, keys);
    CDeviceTreeWidget panel(nullptr, mode);
    panel.resize(260, 700);
    panel.show();
    // The clicks below aim at item rectangles, so the window has to be on screen first and the
    // tree expanded; an item under a collapsed parent has an empty visualRect.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    CDeviceTreeView* view = panel.tree()->view();
    view->expandAll();
    // The signal each mode's click gives.
    std::unique_ptr<QSignalSpy> spy;
    if (mode == 1)
        spy = std::make_unique<QSignalSpy>(panel.tree(), &CDeviceTree::GetRecordDevice);
    else if (mode == 2 || mode == 3 || mode == 8)
        spy = std::make_unique<QSignalSpy>(panel.tree(), &CDeviceTree::GetRecordLocal);
    else
        spy = std::make_unique<QSignalSpy>(&panel, &CDeviceTreeWidget::channelClicked);
    QStandardItemModel* model = qobject_cast<QStandardItemModel*>(view->model());
    // Modes 1 to 3 show model 1 and the others model 0. An item from the wrong model would give an
    // index that this view cannot use, so the next line compares the models.
    QStandardItem* recorder = CModelManager::instance()->findDeviceItem(mode >= 1 && mode <= 3 ? 1 : 0, m_flow.recorder());
    QVERIFY(recorder && recorder->model() == model && recorder->rowCount() > 1);
    // Starting at the second channel leaves items both above and below, so that the first key of a
    // sequence can move the highlight in either direction.
    const QModelIndex start = recorder->child(1)->index();
    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(start).center());
    QCOMPARE(spy->size(), 1);
    QCOMPARE(view->currentIndex(), start);

    // The camera's name starts with a letter no item before it does.
    const QString cameraName = CModelManager::instance()->findDeviceItem(0, m_flow.camera())->text();
    QVERIFY2(cameraName.startsWith(QLatin1Char('Y'), Qt::CaseInsensitive), qPrintable(cameraName));
    for (const QChar key : keys) {
        const QModelIndex before = view->currentIndex();
        const qsizetype heard = spy->size();
        switch (key.toLatin1()) {
        case 'D': QTest::keyClick(view, Qt::Key_Down); break;
        case 'U': QTest::keyClick(view, Qt::Key_Up); break;
        case 'E': QTest::keyClick(view, Qt::Key_End); break;
        case 'H': QTest::keyClick(view, Qt::Key_Home); break;
        case 'P': QTest::keyClick(view, Qt::Key_PageDown); break;
        default: QTest::keyClicks(view, QString(key)); break;
        }
        const QModelIndex now = view->currentIndex();
        // Without a real move, the report expected next would prove nothing about the key.
        QVERIFY2(now.isValid() && now != before, qPrintable(QStringLiteral("key %1 moved nothing").arg(key)));
        // One report for the key and one for the click that follows, so the count grows by exactly
        // two per step.
        QCOMPARE(spy->size(), heard + 1);
        // Copied now, since the click below adds a newer entry and last() would then return that
        // one.
        const QList<QVariant> byKey = spy->last();
        // The same item clicked: the same report.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(now).center());
        QCOMPARE(spy->size(), heard + 2);
        QCOMPARE(spy->last(), byKey);
        if (key == QLatin1Char('y'))
            QCOMPARE(now.data(Qt::DisplayRole).toString(), cameraName);
    }
    // A key that moves nothing reports nothing.
    const qsizetype heard = spy->size();
    // Shift and F5 are sent to the same view, and the report count has to stay where the loop left
    // it.
    QTest::keyClick(view, Qt::Key_Shift);
    QTest::keyClick(view, Qt::Key_F5);
    QCOMPARE(spy->size(), heard);
}

// A right press in a tree that shows no menu, and a press beside an item, leave the
// highlight on the item the page was bound by.
void TestCDeviceTreeWidget::pressesThatTakeNothingLeaveTheHighlight()
{
    CDeviceTreeWidget panel(nullptr, 7);
    panel.resize(260, 700);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    CDeviceTreeView* view = panel.tree()->view();
    view->expandAll();
    QSignalSpy clicked(&panel, &CDeviceTreeWidget::channelClicked);
    // The item the page is bound by: the left click below selects it and gives the single report
    // that the last count still expects.
    const QModelIndex bound = channelIndex(m_flow.recorder(), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(bound).center());
    QCOMPARE(clicked.size(), 1);
    const QModelIndex camera = deviceIndex(m_flow.camera());
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, view->visualRect(camera).center());
    QCOMPARE(view->currentIndex(), bound);
    // The current index and the selection are separate in Qt, and a press could change one without
    // the other, so both are checked.
    QVERIFY(view->selectionModel()->isSelected(bound));
    const QModelIndex other = channelIndex(m_flow.recorder(), 0);
    const QRect r = view->visualRect(other);
    // Three pixels left of the item's rectangle at the height of its centre: the press is level
    // with the row but misses the item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() - 3, r.center().y()));
    QCOMPARE(view->currentIndex(), bound);
    QCOMPARE(clicked.size(), 1);
    Save(Picture(&panel), QStringLiteral("device-tree-bound-after-presses"));
}

void TestCDeviceTreeWidget::checkWalk()
{
    CModelManager* models = CModelManager::instance();
    // Works on model 1, the one a panel in mode 3 shows. The check states live in these items and
    // not in the panel.
    QStandardItem* recorder = models->findDeviceItem(1, m_flow.recorder());
    QStandardItem* camera = models->findDeviceItem(1, m_flow.camera());
    QStandardItem* offline = models->findDeviceItem(1, m_offline);
    QVERIFY(recorder && camera && offline);
    QCOMPARE(recorder->rowCount(), 4);
    QCOMPARE(offline->rowCount(), 0);
    CDeviceTreeWidget panel(nullptr, 3);
    QSignalSpy selected(&panel, &CDeviceTreeWidget::channelSelected);
    QSignalSpy has(&panel, &CDeviceTreeWidget::noticeHasSelectedChannels);
    QSignalSpy changed(&panel, &CDeviceTreeWidget::changedChannelCheck);
    QSignalSpy clear(&panel, &CDeviceTreeWidget::clearSourcetable);

    // Nothing checked: the toast, no signal.
    panel.onGetSelectedChannels();
    QCOMPARE(selected.size(), 0);
    QCOMPARE(has.size(), 0);
    QCOMPARE(FancyMessageBox::instance()->text(), QString("Select Some Channels Please!"));

    recorder->setCheckState(Qt::Checked);
    camera->setCheckState(Qt::Checked);
    // Tree order is part of the result: the recorder's channels 0 to 3 first, then the camera,
    // which has no channel rows and counts as channel 0.
    const QList<QPair<long, int>> expected{{m_flow.recorder(), 0}, {m_flow.recorder(), 1}, {m_flow.recorder(), 2},
                                           {m_flow.recorder(), 3}, {m_flow.camera(), 0}};
    QCOMPARE(CDeviceTreeWidget::checkedChannels(), expected);
    panel.onGetSelectedChannels();
    // One channelSelected for each checked channel, 4 from the recorder and 1 from the camera, but
    // a single noticeHasSelectedChannels for the whole walk.
    QCOMPARE(selected.size(), 5);
    QCOMPARE(has.size(), 1);

    // One channel left checked; a check change in the alarm-link mode walks again.
    recorder->setCheckState(Qt::Unchecked);
    camera->setCheckState(Qt::Unchecked);
    recorder->child(2)->setCheckState(Qt::Checked);
    QCOMPARE(CDeviceTreeWidget::checkedChannels(), (QList<QPair<long, int>>{{m_flow.recorder(), 2}}));
    panel.tree()->onCheckChanged(recorder->child(2)->index());
    // Both spies have listened since the panel was made, so a count of one also shows that the
    // setCheckState calls above raised neither signal.
    QCOMPARE(clear.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(1).toInt(), 2);
    // The item belongs to the shared model and would otherwise stay checked after this test.
    recorder->child(2)->setCheckState(Qt::Unchecked);
    QVERIFY(CDeviceTreeWidget::checkedChannels().isEmpty());
}

void TestCDeviceTreeWidget::viewRemoval()
{
    QStandardItemModel* views = CModelManager::instance()->getModel(CModelManager::ViewProjectList);
    // Also the row number of the view appended next, which is why views->index(before, 0)
    // addresses it below.
    const int before = views->rowCount();
    auto* stray = new QStandardItem(QStringLiteral("Stray"));
    stray->setData(987654, CModelManager::RoleViewId);
    // The model takes ownership of the item, so it is deleted together with its row and not by
    // this test.
    views->appendRow(stray);

    CDeviceTreeWidget panel(nullptr, 0);
    panel.resize(260, 400);
    panel.show();
    panel.viewButton()->click();
    QVERIFY(panel.viewList()->isVisible());
    QVERIFY(!panel.tree()->isVisible());
    QSignalSpy opened(&panel, &CDeviceTreeWidget::doubleClickedView);
    panel.onViewRowDoubleClicked(views->index(before, 0));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toInt(), 987654);
    // An invalid index has to be ignored, which shows in the count staying at 1.
    panel.onViewRowDoubleClicked(QModelIndex());
    QCOMPARE(opened.size(), 1);

    // The box itself, as the operator sees it: a no keeps the view.
    WhenMenuShows([](QMenu* menu) { menu->actions().at(0)->trigger(); });
    // Menu and question come one after the other inside onViewRightClicked(), so both answers have
    // to be waiting before that call.
    AnswerBox("No", [](CMessageBox* box) { Save(Picture(box->panel()), "view-removal-question"); });
    panel.onViewRightClicked(views->index(before, 0));
    QCOMPARE(views->rowCount(), before + 1);

    QStringList entries;
    WhenMenuShows([&](QMenu* menu) {
        entries = MenuEntries(menu);
        menu->actions().at(0)->trigger();
    });
    // Asked first; a yes removes it.
    QString asked;
    // With the hook set, the question is answered by the returned number instead of by a click; 0
    // is the yes here. The text is kept so that the wording can be checked.
    CMessageBox::setAnswerHook([&](const QString&, const QString& text, const QStringList&) {
        asked = text;
        return 0;
    });
    panel.onViewRightClicked(views->index(before, 0));
    // The hook refers to the local variable asked, so it must not survive this function. It is
    // cleared before the checks because a failing one returns early.
    CMessageBox::setAnswerHook({});
    QCOMPARE(entries, QStringList{"Remove"});
    QCOMPARE(asked, QString("Are you sure to remove view:Stray ?"));
    // The library answers success for this id, so the row goes with it.
    QCOMPARE(views->rowCount(), before);
    panel.devicesButton()->click();
    QVERIFY(panel.tree()->isVisible());
}

void TestCDeviceTreeWidget::selectionFromOutside()
{
    CDeviceTreeWidget panel(nullptr, 0);
    QSignalSpy clicked(&panel, &CDeviceTreeWidget::channelClicked);
    // Moves the highlight without reporting a click: the count is still 0 after three such calls.
    panel.onSelectDeviceChannel(m_flow.recorder(), 3);
    QCOMPARE(panel.tree()->view()->currentIndex(), channelIndex(m_flow.recorder(), 3));
    panel.onSelectDeviceChannel(m_flow.camera(), 0);
    QCOMPARE(panel.tree()->view()->currentIndex(), deviceIndex(m_flow.camera()));
    // No device has this id, so the highlight has to stay on the camera.
    panel.onSelectDeviceChannel(424242, 0);
    QCOMPARE(panel.tree()->view()->currentIndex(), deviceIndex(m_flow.camera()));
    QCOMPARE(clicked.size(), 0);
    // From the configuration host: a left click on the device.
    panel.selectDevice(m_flow.recorder());
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.at(0).at(0).toLongLong(), qlonglong(m_flow.recorder()));
}

void TestCDeviceTreeWidget::modesHideTheViewList()
{
    for (int mode : {0, 1, 2, 3, 6, 7, 8}) {
        CDeviceTreeWidget panel(nullptr, mode);
        panel.resize(260, 420);
        panel.show();
        // The two switch buttons are expected in modes 0, 3 and 6. The view list itself starts
        // hidden in each tested mode, even where its button is shown.
        const bool buttons = mode == 0 || mode == 3 || mode == 6;
        QCOMPARE(panel.devicesButton()->isVisible(), buttons);
        QCOMPARE(panel.viewButton()->isVisible(), buttons);
        QVERIFY(!panel.viewList()->isVisible());
        // Modes 0, 6, 7 and 8 have to show model 0, and modes 1, 2 and 3 model 1.
        const int kind = mode == 0 || mode >= 6 ? 0 : 1;
        QCOMPARE(panel.tree()->view()->model(), CModelManager::instance()->getModel(kind));
        if (mode == 0 || mode == 1) {
            panel.tree()->view()->expandAll();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            panel.grab().save(QString(TORVIK_GALLERY_DIR "/DeviceTreeWidget-mode%1.png").arg(mode));
        }
    }
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestCDeviceTreeWidget)
#include "tst_cdevicetreewidget.moc"
