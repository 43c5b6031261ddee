/*
 * Drives the map page end to end against a running shell with simulated devices, checking both
 * what the page shows and what lies in the map file and the maps folder. A fresh page is built
 * before each test and deleted after it, while the file, the copied pictures and the connection
 * last for the whole run. The tests therefore form one story in declaration order: ids, entry
 * orders and positions asserted late come from maps and channels placed earlier. Small helpers
 * play the operator by answering the file chooser, dialogs and menus and by dropping channels.
 * Moving or dropping a test changes what its followers find.
 */
#include <QAction>
#include <QDir>
#include <QDrag>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "appsettings.h"
#include "cdesktopseams.h"
#include "cdevicetreeview.h"
#include "cemapview.h"
#include "cemapwidget.h"
#include "ceditmapsources.h"
#include "cmapfile.h"
#include "cmapscene.h"
#include "crecoverycopy.h"
#include "cthumbnail.h"
#include "cfuncwidgetmanager.h"
#include "functionids.h"
#include "gallery.h"
#include "mapwallpages.h"
#include "mouse.h"
#include "pagepicture.h"
#include "modalbox.h"
#include "shellflow.h"

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file. Checks for
// expected bytes then fail as an ordinary comparison.
QByteArray FileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// WriteOnly truncates, so the file holds exactly these bytes afterwards. The destructor closes it
// before the caller builds a page that reads it, and a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A floor plan to put on the map: rooms, doors and a title, so the picture reads as one.
QImage FloorPlan(int w, int h, const QColor& floor)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(floor);
    QPainter p(&image);
    p.setPen(QPen(QColor(70, 80, 95), 6));
    p.drawRect(20, 20, w - 40, h - 40);
    // Each wall is drawn in two pieces with an 80 pixel gap for a door. For 1200 x 800 the upright
    // wall at x 600 runs from 20 to 360 and from 440 to 780.
    p.drawLine(w / 2, 20, w / 2, h / 2 - 40);
    p.drawLine(w / 2, h / 2 + 40, w / 2, h - 20);
    p.drawLine(20, h / 2, w / 3, h / 2);
    p.drawLine(w / 3 + 80, h / 2, w - 20, h / 2);
    p.setPen(QPen(QColor(120, 130, 145), 2));
    // The boxes stop short of the middle wall: at width 1200 the last of eight starts at 550 and
    // ends at 590. At width 64 the limit is -8, so none is drawn.
    for (int x = 60; x < w / 2 - 40; x += 70)
        p.drawRect(x, 60, 40, 24);
    return image;
}

}  // namespace

// The electronic map page over the real facade, library and simulator: the map file,
// adding maps, placing the real device tree's channels, alarms from the simulated
// devices, removal, a reload and a damaged file.
class TestEMapPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void firstOpenWritesTheSkeleton();
    void addingMapsCopiesTheirPictures();
    void namesThatLeaveTheMapsFolderAreRefused();
    void placingChannelsFromTheDeviceTree();
    void subMapFromTheViewsMenu();
    void alarmsFromTheDeviceBlinkAndBringTheMapForward();
    void doubleClickOnAMapMarkerShowsThatMap();
    void renamedAndRemovedDevices();
    void reloadBringsEverythingBack();
    void removingKeepsPicturesOutsideTheMapsFolder();
    void subMapClosedOnItsMarkerIsGone();
    void pagePictures();
    void restoredBackupBringsTheMapsBack();
    void damagedFileIsNeverWrittenOver();
    void theLastMapIdIsGivenOnce();
    void thePageManagerMakesTheMapPage();

private:
    QString userFolder() const { return mapfile::UserFolder(); }
    QString mapFile() const { return mapfile::MapFilePath(userFolder()); }
    QString maps() const { return mapfile::MapsFolder(userFolder()); }
    // Source pictures live in a temporary folder apart from the maps folder, so a copy made by the
    // page can be told from its original.
    QString picture(const QString& name) const { return m_pictures.filePath(name); }
    QStandardItemModel* list() const { return m_page->mapModel(); }
    // Looks an entry up by id because rows shift and two maps may share a name, as both Halls do.
    // It searches the top level alone: a map placed on another map is not found here and gives
    // null.
    QStandardItem* top(const QString& id) const
    {
        for (int r = 0; r < list()->rowCount(); ++r)
            if (list()->item(r)->data(CEMapWidget::EntryIdRole).toString() == id)
                return list()->item(r);
        return nullptr;
    }
    // A null entry gives an empty list, so a failed top() shows up as a text mismatch and not as a
    // crash.
    QStringList childTexts(QStandardItem* entry) const
    {
        QStringList out;
        for (int r = 0; entry && r < entry->rowCount(); ++r)
            out << entry->child(r)->text();
        return out;
    }
    // Adds a map through "Add Map", its file chooser and the add-map dialog.
    void addMapByHand(const QString& picturePath, const QString& name)
    {
        // The chooser stays installed after this call until another one replaces it. The lambda
        // holds its own copy of the path for that reason.
        CDesktopSeams::setFileChooser([picturePath](const QString&, const QString&, const QString&) {
            return picturePath;
        });
        // Armed before trigger() so that it is waiting when the dialog comes up. Armed afterwards,
        // nothing would fill in the name and press OK.
        WhenModalShows<CEditMapSources>([name](CEditMapSources* d) {
            d->nameField()->setText(name);
            d->okButton()->click();
        });
        m_page->addMapAction()->trigger();
    }
    QStandardItem* deviceRow(int device) const
    {
        return CModelManager::instance()->findDeviceItem(CModelManager::DeviceTree, device);
    }
    // Plays a drag from the device tree onto the map now shown. The scene position goes through
    // the view's current transform, so the right map must be selected first. The payload is owned
    // here and outlives the drop. False can mean that the entry has nothing to drag, while true
    // does not mean that the channel was placed: a refused drop returns true as well.
    bool dropChannel(const QModelIndex& entry, const QPoint& scenePos)
    {
        std::unique_ptr<MyMimeData> data(m_page->channelDragData(entry));
        if (!data)
            return false;
        return DropOn(m_page->view()->viewport(), m_page->view()->mapFromScene(scenePos), data.get());
    }
    // Channels count from 0 in ids but from 1 in texts: channel 2 of a device has an id ending in
    // _2 and reads as 3 in the list and as Channel3 on the marker.
    QString cameraId(int device, int channel) const { return QStringLiteral("%1_%2").arg(device).arg(channel); }

    ShellFlow m_flow;
    QTemporaryDir m_pictures;
    // Owned by the test. Tests that rebuild the page halfway store the new one here so that
    // cleanup() deletes it, and leave null when there is none.
    CEMapWidget* m_page = nullptr;
};

void TestEMapPage::initTestCase()
{
    QVERIFY(m_flow.start());
    // The later tests need the devices connected, both for the rows of the device tree and for the
    // alarm from the simulator.
    QVERIFY(m_flow.waitConnected());
    // The alarms the client takes from its devices.
    AppSettings::setMotionDetectAlarm(true);
    AppSettings::setVideoLossAlarm(true);
    // The sources differ in format and size so that a copy can be recognised. The two dots in this
    // name show later that only the last suffix is carried over, giving Hall.png.
    QVERIFY(FloorPlan(1200, 800, QColor(236, 232, 220)).save(picture("plan.new.png")));
    QVERIFY(FloorPlan(900, 600, QColor(222, 232, 238)).save(picture("other.png")));
    QVERIFY(FloorPlan(1000, 700, QColor(230, 236, 222)).save(picture("hall.jpg")));
    QVERIFY(FloorPlan(600, 400, QColor(238, 228, 228)).save(picture("store.bmp")));
    QVERIFY(FloorPlan(64, 48, QColor(200, 200, 200)).save(picture("tiny.xpm")));
}

void TestEMapPage::cleanupTestCase()
{
    // One of the installed choosers captures this object, so it is taken out before the object
    // goes.
    CDesktopSeams::setFileChooser({});
    // The manager still holds the page made in the last test. It goes before the flow stops, so
    // that no page is left standing over a stopped shell.
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestEMapPage::init()
{
    // The text of an earlier message would otherwise satisfy a check in the next test.
    ClearToast();
    m_page = new CEMapWidget;
    // A fixed size keeps the viewport the same from test to test, which matters for the clicks at
    // given points and for the saved pictures.
    m_page->resize(1100, 700);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestEMapPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

void TestEMapPage::firstOpenWritesTheSkeleton()
{
    // init() has already built the page, and building it wrote this file; the test just reads the
    // result. The bytes are compared exactly, indentation and final newline included, with 1 as
    // the first id to give out.
    QCOMPARE(FileText(mapFile()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MapInfo>\n    <Maps/>\n"
                                             "    <NextMap id=\"1\"/>\n</MapInfo>\n"));
    QVERIFY(QFileInfo(maps()).isDir());
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(m_page->tabs()->tabText(0), QStringLiteral("Maps"));
    QCOMPARE(m_page->tabs()->tabText(1), QStringLiteral("All Channels"));
    QCOMPARE(m_page->tabs()->width(), 240);
    // Cancelling the picture chooser opens no dialog.
    CDesktopSeams::setFileChooser([](const QString&, const QString&, const QString&) { return QString(); });
    // If a dialog did open, it would still be the active modal widget after this call.
    m_page->addMapAction()->trigger();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(list()->rowCount(), 0);
}

void TestEMapPage::addingMapsCopiesTheirPictures()
{
    addMapByHand(picture("plan.new.png"), QStringLiteral("Hall"));
    QTRY_COMPARE(list()->rowCount(), 1);
    // The copy is called after the map's name plus the source's suffix, not after the source file.
    const QString target = maps() + QStringLiteral("/Hall.png");
    QCOMPARE(FileText(target), FileText(picture("plan.new.png")));
    const QByteArray xml = FileText(mapFile());
    // The attributes are compared in written order. A top-level map has no place on another map
    // and gets 0:0, and the image is the path of the copy, not of the picture that was chosen.
    QVERIFY2(xml.contains("<Map id=\"1\" pos=\"0:0\" name=\"Hall\" image=\"" + target.toLocal8Bit() + "\"/>"),
             xml.constData());
    QVERIFY(xml.contains("<NextMap id=\"2\"/>"));
    QCOMPARE(list()->item(0)->text(), QStringLiteral("Hall"));
    // A map just added is shown at once and becomes the current entry in the list, without a
    // click.
    QCOMPARE(m_page->view()->currentMapId(), QStringLiteral("1"));
    QCOMPARE(m_page->currentMapEntry(), QPersistentModelIndex(list()->item(0)->index()));

    // A second Hall from another PNG: the picture exists, nothing is recorded.
    m_page->onMapAdded(picture("other.png"), QStringLiteral("Hall"));
    // The clash is between file names in the maps folder, not between map names. Both sources are
    // PNG, so both would end up as Hall.png.
    QCOMPARE(Toast(), QStringLiteral("FileName Error or File is Exist!"));
    QCOMPARE(FileText(target), FileText(picture("plan.new.png")));
    QCOMPARE(FileText(mapFile()), xml);
    QCOMPARE(list()->rowCount(), 1);
    // Hall from a JPEG is another file.
    m_page->onMapAdded(picture("hall.jpg"), QStringLiteral("Hall"));
    QCOMPARE(list()->rowCount(), 2);
    QVERIFY(QFile::exists(maps() + QStringLiteral("/Hall.jpg")));
    QVERIFY(FileText(mapFile()).contains("<NextMap id=\"3\"/>"));
    QCOMPARE(m_page->view()->currentMapId(), QStringLiteral("2"));
    // Removing map 2 does not give its id again.
    m_page->onViewItemLClicked(list()->item(1)->index());
    // The action removes the current entry, which is why the entry is clicked first. The copied
    // picture goes with the map.
    m_page->removeAction()->trigger();
    QCOMPARE(list()->rowCount(), 1);
    QVERIFY(!QFile::exists(maps() + QStringLiteral("/Hall.jpg")));
    // Map 2 moved the counter to 3 and its removal did not lower it, so this map gets 3. The
    // counter then stands at 4, the id that the Store sub-map is given in a later test.
    m_page->onMapAdded(picture("tiny.xpm"), QStringLiteral("Tiny"));
    QCOMPARE(list()->item(1)->data(CEMapWidget::EntryIdRole).toString(), QStringLiteral("3"));
    // Tiny is removed again so that later tests start with Hall alone.
    m_page->onViewItemLClicked(list()->item(1)->index());
    m_page->removeAction()->trigger();
    QCOMPARE(list()->rowCount(), 1);
    // The dialog refuses empty fields, path first.
    CEditMapSources dialog;
    QSignalSpy added(&dialog, &CEditMapSources::addMap);
    // Both fields are empty here, yet one message appears: the path is checked before the name.
    dialog.okButton()->click();
    QCOMPARE(Toast(), QStringLiteral("The path of picture is empty!"));
    dialog.setPicturePath(picture("other.png"));
    dialog.okButton()->click();
    QCOMPARE(Toast(), QStringLiteral("The name of picture is empty!"));
    // Seventeen characters are typed and sixteen stay, so the last letter is lost.
    QTest::keyClicks(dialog.nameField(), QStringLiteral("A name of 17 char"));
    QCOMPARE(dialog.nameField()->text(), QStringLiteral("A name of 17 cha"));
    // Neither of the two refused clicks on OK emitted the signal, so a listening page would have
    // recorded nothing.
    QCOMPARE(added.count(), 0);
    // Cancelling Browse empties the path.
    CDesktopSeams::setFileChooser([](const QString&, const QString&, const QString&) { return QString(); });
    dialog.browseButton()->click();
    QCOMPARE(dialog.pathField()->text(), QString());
}

void TestEMapPage::namesThatLeaveTheMapsFolderAreRefused()
{
    const QByteArray before = FileText(mapFile());
    // A step to the parent folder, a leading dot, both kinds of slash and an embedded zero
    // character. Joined to the maps folder, the first would put the picture beside that folder, at
    // the path checked below.
    const QStringList bad{"../Escape", ".Hidden", "a/b", "..", "x\\y", QString("nul") + QChar(0)};
    for (const QString& name : bad) {
        // Cleared for each name, so that each one has to raise the message itself.
        ClearToast();
        m_page->onMapAdded(picture("other.png"), name);
        QCOMPARE(Toast(), QStringLiteral("FileName Error or File is Exist!"));
    }
    QCOMPARE(FileText(mapFile()), before);
    QVERIFY(!QFile::exists(userFolder() + QStringLiteral("/Escape.png")));
    // Hidden files are listed too, since a copy named .Hidden.png would not show up otherwise.
    QCOMPARE(QDir(maps()).entryList(QDir::Files | QDir::Hidden), QStringList({"Hall.png"}));
    // The extension runs from the path's last dot, which may lie in a folder's name: a
    // link in the maps folder then must not lead the copy out of it.
    QVERIFY(QDir().mkpath(picture("x.d")));
    QVERIFY(QFile::copy(picture("other.png"), picture("x.d/pic")));
    // The last dot of x.d/pic lies in the folder name, so the suffix is .d/pic. With the name Out
    // the target becomes Out.d/pic in the maps folder, and this link would carry it into the
    // source folder.
    QVERIFY(QFile::link(picture("x.d"), maps() + QStringLiteral("/Out.d")));
    ClearToast();
    m_page->onMapAdded(picture("x.d/pic"), QStringLiteral("Out"));
    QCOMPARE(Toast(), QStringLiteral("FileName Error or File is Exist!"));
    QCOMPARE(QDir(picture("x.d")).entryList(QDir::Files), QStringList({"pic"}));
    QCOMPARE(FileText(mapFile()), before);
    // Takes away the link itself and leaves the folder it points to.
    QVERIFY(QFile::remove(maps() + QStringLiteral("/Out.d")));
}

void TestEMapPage::placingChannelsFromTheDeviceTree()
{
    m_page->onViewItemLClicked(top("1")->index());
    QCOMPARE(m_page->view()->currentMapId(), QStringLiteral("1"));
    QStandardItem* camera = deviceRow(m_flow.camera());
    QStandardItem* recorder = deviceRow(m_flow.recorder());
    QVERIFY(camera && recorder);
    // A recorder's own row and a group carry nothing; its channels do.
    QVERIFY(!m_page->channelDragData(recorder->index()));
    // A recorder without a parent row gives an invalid index, which must yield no drag data
    // either.
    QVERIFY(!m_page->channelDragData(recorder->parent() ? recorder->parent()->index() : QModelIndex()));

    // The drop is delivered but refused, so the true result says little here. The message and the
    // empty entry are what count.
    QVERIFY(dropChannel(camera->index(), QPoint(100, 50)));
    QCOMPARE(Toast(), QStringLiteral("Not edit mode are not allowed to drag and drop the device"));
    QCOMPARE(top("1")->rowCount(), 0);

    m_page->view()->editButton()->click();
    QVERIFY(m_page->view()->isEdit());
    QVERIFY(dropChannel(camera->index(), QPoint(100, 50)));
    const QString id = cameraId(m_flow.camera(), 0);
    // The camera's own device row stands for its channel 0. The new element is already in the file
    // before edit mode is left, so a drop saves at once.
    QVERIFY2(FileText(mapFile()).contains("<Camera id=\"" + id.toLatin1() + "\" type=\"1\" direction=\"0\" pos=\"100:50\"/>"),
             FileText(mapFile()).constData());
    QCOMPARE(childTexts(top("1")), QStringList({"Yard camera:1"}));
    QCOMPARE(top("1")->child(0)->data(CEMapWidget::EntryXRole).toInt(), 100);
    CMapLabelItem* marker = m_page->view()->scene("1")->findItem(id);
    QVERIFY(marker);
    QCOMPARE(marker->label(), QStringLiteral("Yard camera:Channel1"));
    // Without this the refusal from before edit mode could be taken for the new one.
    ClearToast();
    QVERIFY(dropChannel(camera->index(), QPoint(300, 300)));
    QCOMPARE(Toast(), QStringLiteral("Channel has been placed!"));
    // Three of the recorder's channels, the third one blinking in the pictures later.
    for (int c = 0; c < 3; ++c)
        QVERIFY(dropChannel(recorder->child(c)->index(), QPoint(250 + 230 * c, 200 + 60 * c)));
    // Entries stand in the order of placing. The recorder's channels now lie at 250:200, 480:260
    // and 710:320, and later tests rely on these places.
    QCOMPARE(childTexts(top("1")),
             QStringList({"Yard camera:1", "Gate recorder:1", "Gate recorder:2", "Gate recorder:3"}));
    QCOMPARE(m_page->view()->scene("1")->findItem(cameraId(m_flow.recorder(), 2))->label(),
             QStringLiteral("Gate recorder:Channel3"));
    m_page->view()->editButton()->click();
    QVERIFY(!m_page->view()->isEdit());
}

void TestEMapPage::subMapFromTheViewsMenu()
{
    m_page->onViewItemLClicked(top("1")->index());
    CEMapView* view = m_page->view();
    CDesktopSeams::setFileChooser([this](const QString&, const QString&, const QString&) {
        return picture("store.bmp");
    });
    // Menu and dialog handlers are both armed before the click, because the click starts the whole
    // chain from menu to chooser to dialog.
    WhenMenuShows([](QMenu* menu) { menu->actions().value(0)->trigger(); });
    WhenModalShows<CEditMapSources>([](CEditMapSources* d) {
        d->nameField()->setText(QStringLiteral("Store"));
        d->okButton()->click();
    });
    // The point of the right click becomes the sub-map's place on its parent, written as 880:520.
    const QPoint release = view->mapFromScene(QPointF(880, 520));
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, release);
    QTRY_COMPARE(view->currentMapId(), QStringLiteral("4"));
    QVERIFY(view->currentScene()->m_isSubMap);
    const QByteArray xml = FileText(mapFile());
    // The closing tag of the parent follows directly, which shows that the new map is nested in
    // map 1 as its last child.
    QVERIFY2(xml.contains("<Map id=\"4\" pos=\"880:520\" name=\"Store\" image=\"" + maps().toLocal8Bit()
                          + "/Store.bmp\"/>\n        </Map>"),
             xml.constData());
    QVERIFY(xml.contains("<NextMap id=\"5\"/>"));
    QCOMPARE(childTexts(top("1")).last(), QStringLiteral("Store"));
    QCOMPARE(view->scene("1")->findItem("4")->label(), QStringLiteral("Map:Store"));
    // A map placed on a map gets none of its own.
    bool menuSeen = false;
    QTimer* watch = WhenMenuShows([&](QMenu*) { menuSeen = true; });
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, QPoint(100, 100));
    QVERIFY(!menuSeen);
    // No menu came, so the handler is still waiting. It would answer a menu in a later test if it
    // were left alive.
    delete watch;
}

void TestEMapPage::alarmsFromTheDeviceBlinkAndBringTheMapForward()
{
    CEMapView* view = m_page->view();
    // Child 4 is Store, after one camera and three recorder channels. With the sub-map in front,
    // the alarm has to change the map to be seen.
    m_page->onViewItemLClicked(top("1")->child(4)->index());
    QCOMPARE(view->currentMapId(), QStringLiteral("4"));
    const QString id = cameraId(m_flow.camera(), 0);
    CMapLabelItem* marker = view->scene("1")->findItem(id);
    QCOMPARE(m_flow.sim().Control("ALARM dev1 0 4 0").value(0), QStringLiteral("OK"));
    // The alarm travels from the simulator through the client to the page, so the test polls for
    // up to ten seconds instead of checking at once.
    QTRY_VERIFY_WITH_TIMEOUT(marker->blinking(), 10000);
    QCOMPARE(view->currentMapId(), QStringLiteral("1"));
    // Bringing the map forward also centres it on the alarming marker, which was dropped at
    // 100:50.
    QCOMPARE(view->center(), QPoint(100, 50));
    QCOMPARE(view->scene("1")->m_alarmCount, 1);
    // The same command with a different last figure ends the alarm.
    QCOMPARE(m_flow.sim().Control("ALARM dev1 0 4 1").value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!marker->blinking(), 10000);
    QCOMPARE(view->scene("1")->m_alarmCount, 0);
    QCOMPARE(marker->textColor(), int(Qt::white));
}

void TestEMapPage::doubleClickOnAMapMarkerShowsThatMap()
{
    CEMapView* view = m_page->view();
    m_page->onViewItemLClicked(top("1")->index());
    CMapLabelItem* storeMarker = view->scene("1")->findItem("4");
    // The offset from the marker's position puts the pointer on its body. It is in viewport pixels
    // and so does not depend on the magnification.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(storeMarker->pos()) + QPoint(20, -8));
    QTRY_COMPARE(view->currentMapId(), QStringLiteral("4"));
    QCOMPARE(m_page->mapList()->currentIndex(), top("1")->child(4)->index());
    // A camera's double click selects its entry, which centres its map on it.
    m_page->onViewItemDoubleClicked(cameraId(m_flow.recorder(), 1));
    QCOMPARE(view->currentMapId(), QStringLiteral("1"));
    // The second recorder channel was dropped at 250 + 230 by 200 + 60.
    QCOMPARE(view->center(), QPoint(480, 260));
}

void TestEMapPage::renamedAndRemovedDevices()
{
    Kalvo_DeviceInfo camera{};
    QCOMPARE(m_flow.logic()->getDeviceInfo(m_flow.camera(), &camera), 1);
    Kalvo_DeviceInfo renamed = camera;
    qstrncpy(renamed.Name, "Hall", sizeof renamed.Name);
    // The changed record goes to the page alone and is not stored in the library. That is why list
    // and marker disagree afterwards.
    m_page->onUpdateDeviceInfo(renamed);
    QCOMPARE(childTexts(top("1")).first(), QStringLiteral("Hall:1"));
    // The marker reads the name from the library, which still has the old one.
    QCOMPARE(m_page->view()->scene("1")->findItem(cameraId(m_flow.camera(), 0))->label(),
             QStringLiteral("Yard camera:Channel1"));
    // A removed device that is not logged in and counts no channels: channels 0 to 63 go.
    Kalvo_DeviceInfo gone{};
    gone.ID = m_flow.recorder();
    m_page->onDeviceRemoved(gone);
    // The camera reads Yard camera again after the removal, the name that the library still holds.
    QCOMPARE(childTexts(top("1")), QStringList({"Yard camera:1", "Store"}));
    QVERIFY(!FileText(mapFile()).contains(cameraId(m_flow.recorder(), 0).toLatin1() + "\""));
    QVERIFY(!m_page->view()->scene("1")->findItem(cameraId(m_flow.recorder(), 2)));
    // Back for the pictures.
    m_page->onViewItemLClicked(top("1")->index());
    m_page->view()->onEdit(true);
    QStandardItem* recorder = deviceRow(m_flow.recorder());
    // Placed again, the three channels now come after Store. The reload test expects this order.
    for (int c = 0; c < 3; ++c)
        QVERIFY(dropChannel(recorder->child(c)->index(), QPoint(250 + 230 * c, 200 + 60 * c)));
    m_page->view()->onEdit(false);
}

void TestEMapPage::reloadBringsEverythingBack()
{
    // The page under test was built by init() from the file that the earlier tests left, so these
    // checks are the reload itself.
    QCOMPARE(list()->rowCount(), 1);
    QCOMPARE(childTexts(top("1")),
             QStringList({"Yard camera:1", "Store", "Gate recorder:1", "Gate recorder:2", "Gate recorder:3"}));
    QCOMPARE(m_page->view()->sceneIds(), QStringList({"1", "4"}));
    // Four channels and the marker of the sub-map.
    QCOMPARE(m_page->view()->scene("1")->itemMap().size(), 5);
    QVERIFY(m_page->view()->scene("4")->m_isSubMap);
    QCOMPARE(m_page->view()->scene("1")->findItem(cameraId(m_flow.camera(), 0))->pos(), QPointF(100, 50));
}

void TestEMapPage::removingKeepsPicturesOutsideTheMapsFolder()
{
    // A map file from elsewhere may name any picture; removing its map leaves that file.
    const QString outside = picture("other.png");
    const QByteArray before = FileText(outside);
    tinyxml2::XMLDocument* doc = m_page->document();
    tinyxml2::XMLElement* foreign = doc->NewElement("Map");
    foreign->SetAttribute("id", "40");
    foreign->SetAttribute("pos", "0:0");
    foreign->SetAttribute("name", "Foreign");
    foreign->SetAttribute("image", outside.toLocal8Bit().constData());
    doc->FirstChildElement("MapInfo")->FirstChildElement("Maps")->InsertEndChild(foreign);
    // The document belongs to the page, so the new element must be saved before the page is
    // deleted. The next page then meets the map as it would in any file it opens.
    QVERIFY(mapfile::Save(*doc, mapFile()));
    delete m_page;
    m_page = new CEMapWidget;
    QVERIFY(top("40"));
    m_page->onViewItemLClicked(top("40")->index());
    // The picture lies outside the maps folder, so removal takes the entry but must not delete the
    // file.
    m_page->removeAction()->trigger();
    QVERIFY(!top("40"));
    QCOMPARE(FileText(outside), before);
    // A camera entry removed from the list leaves the file and the map.
    m_page->onViewItemLClicked(top("1")->child(0)->index());
    m_page->removeAction()->trigger();
    QVERIFY(!FileText(mapFile()).contains(cameraId(m_flow.camera(), 0).toLatin1() + "\""));
    QVERIFY(!m_page->view()->scene("1")->findItem(cameraId(m_flow.camera(), 0)));
    QCOMPARE(childTexts(top("1")).first(), QStringLiteral("Store"));
    // Put back for the pictures.
    m_page->onViewItemLClicked(top("1")->index());
    m_page->view()->onEdit(true);
    // The camera goes to the end of the list this time. The restore test therefore finds Store
    // first and the camera last.
    QVERIFY(dropChannel(deviceRow(m_flow.camera())->index(), QPoint(100, 50)));
    m_page->view()->onEdit(false);
}

void TestEMapPage::subMapClosedOnItsMarkerIsGone()
{
    // A second sub-map to close, so that Store stays for the pictures.
    m_page->onViewItemLClicked(top("1")->index());
    // This overload takes the parent map's id and a place on it. The id is 5 although a map 40 was
    // there: the foreign map was written straight into the document and left the counter alone.
    m_page->onMapAdded(QStringLiteral("1"), picture("tiny.xpm"), QStringLiteral("Shed"), QPoint(600, 600));
    QCOMPARE(m_page->view()->currentMapId(), QStringLiteral("5"));
    QVERIFY(QFile::exists(maps() + QStringLiteral("/Shed.xpm")));
    // Adding the map brought it to the front. Its marker lies on map 1, which has to be shown
    // before it can be clicked.
    m_page->onViewItemLClicked(top("1")->index());
    CEMapView* view = m_page->view();
    view->onEdit(true);
    CMapLabelItem* shed = view->scene("1")->findItem("5");
    QVERIFY(shed);
    // The close rectangle is relative to the marker, so its centre is added to the marker's place
    // in the viewport. This fits at the unscaled view used here.
    const QRect close = shed->closeRect();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->mapFromScene(shed->pos()) + close.center());
    // The marker is removed along with its map, so from here on things are looked up by id and the
    // old pointer is left alone.
    QTRY_VERIFY(!view->scene("5"));
    QVERIFY(!view->scene("1")->findItem("5"));
    QVERIFY(!QFile::exists(maps() + QStringLiteral("/Shed.xpm")));
    QVERIFY(!FileText(mapFile()).contains("Shed"));
    QVERIFY(!childTexts(top("1")).contains(QStringLiteral("Shed")));
    view->onEdit(false);
    QCOMPARE(view->sceneIds(), QStringList({"1", "4"}));
}

void TestEMapPage::pagePictures()
{
    m_page->onViewItemLClicked(top("1")->index());
    // Three notches out: the whole plan with its sub-map in view.
    m_page->view()->panel().slider->setValue(47);
    // Three steps below 50 give a scale of about 0.70, so the 1200 x 800 plan takes roughly 843 x
    // 562 pixels.
    QCOMPARE(m_page->view()->zoomValue(), 47);
    m_page->view()->centreOn(600, 400);
    m_page->view()->scene("1")->findItem(cameraId(m_flow.recorder(), 2))->start();
    m_page->view()->thumbnail()->toggle()->click();
    // A marker stays white until its first blink, so the picture waits for green to show an alarm.
    QTRY_COMPARE(m_page->view()->scene("1")->findItem(cameraId(m_flow.recorder(), 2))->textColor(),
                 int(Qt::green));
    QVERIFY(Save(PagePicture(m_page), QStringLiteral("emap-page")));
    m_page->view()->onEdit(true);
    // The pointer over a marker shows its close button.
    CEMapView* view = m_page->view();
    CMapLabelItem* hovered = view->scene("1")->findItem(cameraId(m_flow.recorder(), 1));
    QTest::mouseMove(view->viewport(), view->mapFromScene(hovered->pos()) + QPoint(40, -8));
    QVERIFY(Save(PagePicture(m_page), QStringLiteral("emap-page-edit")));
    m_page->view()->onEdit(false);
    m_page->tabs()->setCurrentIndex(1);
    QVERIFY(Save(PagePicture(m_page), QStringLiteral("emap-page-channels")));
    CEditMapSources dialog;
    // The dialog is filled in for its picture but OK is not pressed, so no map is added.
    dialog.setPicturePath(picture("plan.new.png"));
    dialog.nameField()->setText(QStringLiteral("Hall"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Save(Picture(&dialog), QStringLiteral("emap-addmap-dialog")));
}

void TestEMapPage::restoredBackupBringsTheMapsBack()
{
    delete m_page;
    m_page = nullptr;
    // A backup as the backup page leaves it: the data files and the map pictures.
    QTemporaryDir backup;
    QVERIFY(QFile::copy(mapFile(), backup.filePath("map.xml")));
    QVERIFY(QDir().mkpath(backup.filePath("maps")));
    for (const QString& name : QDir(maps()).entryList(QDir::Files))
        QVERIFY(QFile::copy(maps() + "/" + name, backup.filePath("maps/" + name)));
    const QByteArray saved = FileText(mapFile());
    // With file and pictures gone, the next page writes a fresh skeleton. The restore then has to
    // replace an existing map file and not merely fill a gap.
    QVERIFY(QFile::remove(mapFile()));
    QVERIFY(QDir(maps()).removeRecursively());
    m_page = new CEMapWidget;
    QCOMPARE(list()->rowCount(), 0);
    delete m_page;
    m_page = nullptr;
    CRecoveryCopy copy(backup.path(), userFolder(), QFileInfo(userFolder()).absolutePath() + "/..");
    QVERIFY(copy.isUsable());
    copy.copyDataFiles();
    // The pictures are a step of their own after the data files. Both are finished before a page
    // is built, since the page reads the file when it is made.
    copy.replaceMapPictures();
    QVERIFY(copy.failures().isEmpty());
    m_page = new CEMapWidget;
    QCOMPARE(FileText(mapFile()), saved);
    QCOMPARE(childTexts(top("1")),
             QStringList({"Store", "Gate recorder:1", "Gate recorder:2", "Gate recorder:3", "Yard camera:1"}));
    m_page->onViewItemLClicked(top("1")->child(0)->index());
    QVERIFY(m_page->view()->switchMapScene(QStringLiteral("4"), QPointF()));
    // This is the size of store.bmp, so the restored picture was loaded and not just named in the
    // file.
    QCOMPARE(m_page->view()->currentScene()->picture()->size(), QSize(600, 400));
}

void TestEMapPage::damagedFileIsNeverWrittenOver()
{
    delete m_page;
    m_page = nullptr;
    // The first 200 bytes leave elements open, so the text is no longer well-formed XML.
    const QByteArray broken = FileText(mapFile()).left(200);
    QVERIFY(WriteFile(mapFile(), broken));
    // The message comes from building the page, so the old text must be cleared before that and
    // not after.
    ClearToast();
    m_page = new CEMapWidget;
    QVERIFY(m_page->mapFileUnreadable());
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(FileText(mapFile() + QStringLiteral(".bak")), broken);
    QVERIFY(Toast().contains(QDir::toNativeSeparators(mapFile() + QStringLiteral(".bak"))));
    ClearToast();
    // The request is refused before the picture is copied, as the last check of the test confirms.
    m_page->onMapAdded(picture("other.png"), QStringLiteral("Other"));
    QVERIFY(Toast().startsWith(QStringLiteral("The map file cannot be read")));
    // A change notice and a round through edit mode must both leave the damaged file as it was.
    m_page->onMapChanged();
    m_page->view()->onEdit(true);
    m_page->view()->onEdit(false);
    QCOMPARE(FileText(mapFile()), broken);
    QVERIFY(!QFile::exists(maps() + QStringLiteral("/Other.png")));
}

void TestEMapPage::theLastMapIdIsGivenOnce()
{
    delete m_page;
    m_page = nullptr;
    // The backup of the previous test would otherwise stand in for the one expected at the end.
    QFile::remove(mapFile() + QStringLiteral(".bak"));
    // This is one below the largest signed 64-bit number. The map added next takes it, and the
    // counter moves to the largest number itself.
    QVERIFY(WriteFile(mapFile(), "<MapInfo><Maps/><NextMap id=\"9223372036854775806\"/></MapInfo>"));
    m_page = new CEMapWidget;
    QVERIFY(!m_page->mapFileUnreadable());
    m_page->onMapAdded(picture("other.png"), QStringLiteral("Last"));
    QCOMPARE(list()->rowCount(), 1);
    QCOMPARE(list()->item(0)->data(CEMapWidget::EntryIdRole).toString(), QStringLiteral("9223372036854775806"));
    const QByteArray saved = FileText(mapFile());
    QVERIFY(saved.contains("<NextMap id=\"9223372036854775807\"/>"));
    // No id after the largest: nothing is copied, recorded or shown.
    ClearToast();
    m_page->onMapAdded(picture("hall.jpg"), QStringLiteral("Beyond"));
    QCOMPARE(Toast(), QStringLiteral("The map file has no id left for another map."));
    QCOMPARE(list()->rowCount(), 1);
    QCOMPARE(FileText(mapFile()), saved);
    QVERIFY(!QFile::exists(maps() + QStringLiteral("/Beyond.jpg")));
    // Opened again, such a file is damaged: told and kept.
    delete m_page;
    ClearToast();
    m_page = new CEMapWidget;
    // A counter at the largest number was accepted while the page was open, but on loading it
    // makes the file count as unreadable.
    QVERIFY(m_page->mapFileUnreadable());
    QVERIFY(Toast().contains(QDir::toNativeSeparators(mapFile() + QStringLiteral(".bak"))));
    QCOMPARE(FileText(mapFile() + QStringLiteral(".bak")), saved);
    QCOMPARE(FileText(mapFile()), saved);
}

void TestEMapPage::thePageManagerMakesTheMapPage()
{
    // The page classes must be registered first, or the manager could not make one for the map
    // function.
    RegisterMapWallPages();
    QWidget* page = CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::Map);
    QVERIFY(qobject_cast<CEMapWidget*>(page));
    // The second request returns the same widget, so the manager keeps it. It is not deleted here
    // but by destroy() in cleanupTestCase().
    QCOMPARE(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::Map), page);
}

// Makes a main() with an application object, which widgets need. The .moc include has to follow
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestEMapPage)
#include "tst_emappage.moc"
