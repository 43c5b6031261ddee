/*
 * Tests the map view by itself, fed from a small document parsed in memory, without the page
 * around it. Each test gets a newly parsed document and a new view that shows no map yet, so it
 * chooses its map with switchMapScene and does not depend on the other tests. Mouse, wheel and
 * drop events or direct calls drive the view, and the checks read its zoom, centre, scenes and
 * markers. The view edits the elements of that same document in place, so changes are also read
 * from there, and the document has to outlive the view.
 */
#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>

#include "cemapview.h"
#include "cmapscene.h"
#include "cthumbnail.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "mouse.h"
#include "shellflow.h"

namespace {

// Compact printing leaves out line breaks and indentation, so an element can be compared with a
// one-line string. The text belongs to the printer and is copied before the printer goes.
QString Printed(const tinyxml2::XMLElement* e)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    e->Accept(&printer);
    return QString::fromUtf8(printer.CStr());
}

}  // namespace

// The map view, its scenes, markers and thumbnail over a map document in memory:
// map 1 (2000 x 1500) with camera 5_0 and map 3 placed on it, map 2 (800 x 600)
// with camera 7_2.
class TestEMapView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void wheelAndButtonsZoomInSteps();
    void zoomWithoutMapMovesOnlyTheSlider();
    void panningAndCentring();
    void thumbnailFollowsTheView();
    void dropsPlaceEachChannelOnce();
    void movingAMarkerRewritesItsPosition();
    void alarmsBlinkAndCountOncePerMarker();
    void blinkColours();
    void menuOnlyOnTopLevelMaps();

private:
    // An unknown map and an unknown marker both give null.
    CMapLabelItem* marker(const QString& map, const QString& id) const
    {
        CMapScene* s = m_view->scene(map);
        return s ? s->findItem(id) : nullptr;
    }
    // Gives a viewport point on the marker's body under the current scroll and zoom. Work it out
    // again after either changes or after the marker has moved.
    QPoint onMarker(CMapLabelItem* m) const
    {
        return m_view->mapFromScene(m->pos()) + QPoint(20, -8);
    }
    // The data stays with the caller, who can drop the same payload several times.
    void drop(QMimeData* data, const QPoint& scenePos)
    {
        DropOn(m_view->viewport(), m_view->mapFromScene(scenePos), data);
    }

    QTemporaryDir m_dir;
    // Markers point to elements in here, so the document is cleared after the view is deleted.
    tinyxml2::XMLDocument m_doc;
    CEMapView* m_view = nullptr;
};

void TestEMapView::initTestCase()
{
    // The message box is made once up front; the drop test reads the refusals from its text.
    FancyMessageBox::instance();
    QImage big(2000, 1500, QImage::Format_RGB32);
    big.fill(QColor(200, 220, 200));
    QVERIFY(big.save(m_dir.filePath("big.png")));
    QImage small(800, 600, QImage::Format_RGB32);
    small.fill(QColor(220, 200, 200));
    QVERIFY(small.save(m_dir.filePath("small.bmp")));
}

void TestEMapView::init()
{
    const QByteArray big = m_dir.filePath("big.png").toLocal8Bit();
    const QByteArray small = m_dir.filePath("small.bmp").toLocal8Bit();
    // Map 3 is nested in map 1, and camera 7_2 has a negative x on purpose: a later test checks
    // how it is read.
    const QByteArray xml = "<MapInfo><Maps>"
                           "<Map id=\"1\" pos=\"0:0\" name=\"Hall\" image=\"" + big + "\">"
                           "<Camera id=\"5_0\" type=\"1\" direction=\"0\" pos=\"300:200\"/>"
                           "<Map id=\"3\" pos=\"900:700\" name=\"Store\" image=\"" + small + "\"/>"
                           "</Map>"
                           "<Map id=\"2\" pos=\"0:0\" name=\"Yard\" image=\"" + small + "\">"
                           "<Camera id=\"7_2\" type=\"1\" direction=\"0\" pos=\"-12:40\"/>"
                           "</Map></Maps><NextMap id=\"4\"/></MapInfo>";
    QCOMPARE(m_doc.Parse(xml.constData()), tinyxml2::XML_SUCCESS);
    m_view = new CEMapView(false);
    // The view's shape matters as well as its size, because the height of the thumbnail follows
    // from it.
    m_view->resize(1024, 768);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    m_view->loadMaps(m_doc.FirstChildElement("MapInfo")->FirstChildElement("Maps"));
    // Nested maps get scenes of their own. The ids come sorted, since document order would be 1,
    // 3, 2.
    QCOMPARE(m_view->sceneIds(), QStringList({"1", "2", "3"}));
    QVERIFY(m_view->scene("3")->m_isSubMap);
    // Loading alone shows no map, a state that one of the tests depends on.
    QVERIFY(!m_view->currentScene());
}

void TestEMapView::cleanup()
{
    // The view goes first because its markers still refer to elements of the document.
    delete m_view;
    m_view = nullptr;
    m_doc.Clear();
}

void TestEMapView::wheelAndButtonsZoomInSteps()
{
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    QSignalSpy zoom(m_view, &CEMapView::zoomChanged);
    auto wheel = [this](int delta) {
        const QPointF at(100, 100);
        // An angle of 120 is one wheel notch. The event goes straight to the viewport, so the test
        // does not need a real pointer there.
        QWheelEvent e(at, m_view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view->viewport(), &e);
    };
    // A notch away from the operator makes the map smaller.
    wheel(120);
    QCOMPARE(m_view->panel().slider->value(), 49);
    QCOMPARE(m_view->zoomValue(), 49);
    // The scale is 1.125 to the power of the slider value less 50, so 49 gives 1 / 1.125 and 50
    // gives 1.
    QVERIFY(std::abs(m_view->transform().m11() - 1 / 1.125) < 1e-9);
    // Two notches in one event move from 49 to 51 in one go, which is why the signal count ends at
    // two and not three.
    wheel(-240);
    QCOMPARE(m_view->zoomValue(), 51);
    QVERIFY(std::abs(m_view->transform().m22() - 1.125) < 1e-9);
    QCOMPARE(zoom.count(), 2);
    // Another map keeps the magnification.
    QVERIFY(m_view->switchMapScene(QStringLiteral("2"), QPointF()));
    QVERIFY(std::abs(m_view->transform().m11() - 1.125) < 1e-9);
    m_view->panel().slider->setValue(100);
    // The slider is already at its upper end, so the button has no effect. The same is checked
    // below at the lower end, 1.
    m_view->panel().larger->click();
    QCOMPARE(m_view->zoomValue(), 100);
    m_view->panel().slider->setValue(1);
    m_view->panel().smaller->click();
    QCOMPARE(m_view->zoomValue(), 1);
    QVERIFY(std::abs(m_view->transform().m11() - std::pow(1.125, -49)) < 1e-9);
}

void TestEMapView::zoomWithoutMapMovesOnlyTheSlider()
{
    QSignalSpy zoom(m_view, &CEMapView::zoomChanged);
    m_view->panel().larger->click();
    // With no map shown, the slider moves on while the view's own zoom value stays at 50 and no
    // signal is sent.
    QCOMPARE(m_view->panel().slider->value(), 51);
    QCOMPARE(m_view->zoomValue(), 50);
    QVERIFY(m_view->transform().isIdentity());
    QCOMPARE(zoom.count(), 0);
}

void TestEMapView::panningAndCentring()
{
    // The null centre is the picture's centre, not the scene's origin.
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    QCOMPARE(m_view->center(), QPoint(1000, 750));
    // The buttons push the picture, not the view: up moves the map up by 50, so the centre lands
    // 50 lower on it. Left raises x in the same way.
    m_view->panel().up->click();
    QCOMPARE(m_view->center(), QPoint(1000, 800));
    m_view->panel().left->click();
    QCOMPARE(m_view->center(), QPoint(1050, 800));
    m_view->panel().right->click();
    m_view->panel().down->click();
    QCOMPARE(m_view->center(), QPoint(1000, 750));
    // Fractions are cut toward zero, not rounded: 12.9 becomes 12 and -3.7 becomes -3.
    m_view->centreOn(12.9, -3.7);
    QCOMPARE(m_view->center(), QPoint(12, -3));
    m_view->centreOn(440, 330);
    // The remembered centre is exact, but the visible one is subject to whole pixels, so a
    // difference of two is allowed.
    QPoint seen = m_view->mapToScene(m_view->viewport()->rect().center()).toPoint();
    QVERIFY2((seen - QPoint(440, 330)).manhattanLength() <= 2, qPrintable(QString("%1 %2").arg(seen.x()).arg(seen.y())));
    // A hand drag moves the remembered centre by the pointer's way.
    m_view->centreOn(1000, 750);
    // The pointer goes 50 left and 20 up, dragging the picture along, so the centre moves by the
    // opposite, from 1000:750 to 1050:770.
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, QPoint(500, 400));
    QTest::mouseMove(m_view->viewport(), QPoint(450, 380));
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, QPoint(450, 380));
    QCOMPARE(m_view->center(), QPoint(1050, 770));
}

void TestEMapView::thumbnailFollowsTheView()
{
    CThumbnail* t = m_view->thumbnail();
    // Folded up, the thumbnail is a 15 pixel square that sits in the bottom right corner of the
    // viewport.
    QCOMPARE(t->size(), QSize(15, 15));
    QCOMPARE(t->geometry().bottomRight(), m_view->viewport()->geometry().bottomRight());
    // The drawing is 200 wide and takes its height from the view: 200 * 768 / 1024 is 150.
    QCOMPARE(t->drawingHeight(), 150);
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    t->toggle()->click();
    // One pixel more than the 200 x 150 drawing each way. At a tenth of the picture's size, the
    // marker at 900:700 becomes the dot at 90:70.
    QCOMPARE(t->size(), QSize(201, 151));
    // In id order: map 3, then camera 5_0.
    QCOMPARE(t->dots(), QList<QPoint>({QPoint(90, 70), QPoint(30, 20)}));
    // 2000 x 1500 drawn as 200 x 150: a click at (100, 75) centres on (1000, 750).
    m_view->centreOn(0, 0);
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(100, 75));
    QCOMPARE(m_view->center(), QPoint(1000, 750));
    // At scale 2 half of the map is visible each way, so the frame is 100 x 75. Around the drawn
    // centre 100:75 its corner is at 50 and 37.5, which is rounded up to 38.
    t->scaled(2.0);
    t->translate(1000, 750);
    QCOMPARE(t->frameSize(), QSize(100, 75));
    QCOMPARE(t->offset(), QPoint(50, 38));
    // At scale 0.5 the frame would be 400 x 300. It is held to the drawing's 200 x 150 and its
    // corner stays at the origin.
    t->scaled(0.5);
    t->translate(1500, 1000);
    QCOMPARE(t->frameSize(), QSize(200, 150));
    QCOMPARE(t->offset(), QPoint());
    t->toggle()->click();
    QCOMPARE(t->size(), QSize(15, 15));
    m_view->resize(800, 800);
    // A square view makes the drawing square too, 200 x 200.
    QCOMPARE(t->drawingHeight(), 200);
    t->toggle()->click();
    QCOMPARE(t->size(), QSize(201, 201));
    QVERIFY(Save(Picture(m_view), QStringLiteral("mapview-thumbnail")));
}

void TestEMapView::dropsPlaceEachChannelOnce()
{
    QVERIFY(m_view->switchMapScene(QStringLiteral("2"), QPointF()));
    QSignalSpy added(m_view, &CEMapView::addItem);
    QSignalSpy changed(m_view, &CEMapView::mapChanged);
    // Builds what a drag from the device tree carries: the channel id under the format name id.
    // The caller owns the result.
    auto payload = [](const QByteArray& id) {
        auto* d = new MyMimeData;
        d->setData(QStringLiteral("id"), id);
        return d;
    };
    std::unique_ptr<QMimeData> a(payload("12_0"));
    // Emptied first so that the text read below must come from this drop.
    FancyMessageBox::instance()->setText(QString());
    drop(a.get(), QPoint(100, 50));
    QCOMPARE(FancyMessageBox::instance()->text(),
             QStringLiteral("Not edit mode are not allowed to drag and drop the device"));
    QCOMPARE(added.count(), 0);
    m_view->editButton()->click();
    QVERIFY(m_view->isEdit());
    QCOMPARE(m_view->editButton()->text(), QStringLiteral("Cancel the editor"));
    drop(a.get(), QPoint(100, 50));
    QCOMPARE(added.count(), 1);
    // The signal carries the map id, the channel id and the place in scene coordinates.
    QCOMPARE(added[0], QVariantList({"2", "12_0", QPoint(100, 50)}));
    QCOMPARE(changed.count(), 1);
    // Map 2 is the last top-level map, and a new camera is appended behind the ones it already
    // has. The element reached here is therefore the one just dropped.
    const tinyxml2::XMLElement* last = m_doc.FirstChildElement("MapInfo")
                                           ->FirstChildElement("Maps")
                                           ->LastChildElement("Map")
                                           ->LastChildElement();
    QCOMPARE(Printed(last), QStringLiteral("<Camera id=\"12_0\" type=\"1\" direction=\"0\" pos=\"100:50\"/>"));
    QVERIFY(marker("2", "12_0"));
    // Once over all maps: on this map and on another.
    std::unique_ptr<QMimeData> again(payload("5_0"));
    drop(a.get(), QPoint(300, 300));
    QCOMPARE(FancyMessageBox::instance()->text(), QStringLiteral("Channel has been placed!"));
    // Camera 5_0 stands on map 1 while map 2 is shown, so the check has to look beyond the current
    // scene.
    drop(again.get(), QPoint(300, 300));
    QCOMPARE(added.count(), 1);
    // A payload that carries no id is not taken.
    QMimeData plain;
    plain.setText(QStringLiteral("12_1"));
    // The text looks like a channel id, but the id format is missing, so the drop is ignored even
    // in edit mode.
    drop(&plain, QPoint(10, 10));
    QCOMPARE(added.count(), 1);
}

void TestEMapView::movingAMarkerRewritesItsPosition()
{
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    CMapLabelItem* m = marker("1", "5_0");
    QVERIFY(m);
    QSignalSpy changed(m_view, &CEMapView::mapChanged);
    // Outside edit mode a press and release changes nothing.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, onMarker(m));
    QCOMPARE(changed.count(), 0);
    m_view->onEdit(true);
    const QPoint at = onMarker(m);
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, at);
    // At the unscaled view a viewport pixel is a scene unit: 300:200 moved by 30 and 40 gives
    // 330:240.
    QTest::mouseMove(m_view->viewport(), at + QPoint(30, 40));
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, at + QPoint(30, 40));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QByteArray(m->element()->Attribute("pos")), QByteArray("330:240"));
    // A press and release without moving writes the same place and asks for a save.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, onMarker(m));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(QByteArray(m->element()->Attribute("pos")), QByteArray("330:240"));
    // The negative x of the file reads as 0.
    QCOMPARE(marker("2", "7_2")->pos(), QPointF(0, 40));
    // The part before the colon is the device name, which is empty here. Channel 2 of the id is
    // shown as 3.
    QCOMPARE(marker("2", "7_2")->label(), QStringLiteral(":Channel3"));
    QCOMPARE(marker("1", "3")->label(), QStringLiteral("Map:Store"));
}

// The last argument is 1 for a start and 0 for an end. The result is -1 for a start that was not
// shown, and 0 when the call was carried out or ignored. A map's alarm count is the number of its
// blinking markers and not of the calls made.
void TestEMapView::alarmsBlinkAndCountOncePerMarker()
{
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    CMapScene* hall = m_view->scene("1");
    CMapScene* yard = m_view->scene("2");
    // A start elsewhere while the shown map is quiet brings that map forward.
    QCOMPARE(m_view->on_emapAlarm("7_2", 1, 1), 0);
    QCOMPARE(m_view->currentScene(), yard);
    QCOMPARE(m_view->center(), QPoint(0, 40));
    QVERIFY(marker("2", "7_2")->blinking());
    QCOMPARE(yard->m_alarmCount, 1);
    // A second start of the same marker does not count again.
    QCOMPARE(m_view->on_emapAlarm("7_2", 1, 1), 0);
    QCOMPARE(yard->m_alarmCount, 1);
    QVERIFY(m_view->switchMapScene(hall, QPointF()));
    QCOMPARE(m_view->on_emapAlarm("5_0", 2, 1), 0);
    QCOMPARE(hall->m_alarmCount, 1);
    // The blinking shown map is not left for an alarm elsewhere.
    QCOMPARE(m_view->on_emapAlarm("7_2", 1, 1), -1);
    QCOMPARE(m_view->currentScene(), hall);
    // No map has this marker. A start for it fails with -1, while an end for it, further down,
    // returns 0.
    QCOMPARE(m_view->on_emapAlarm("9_9", 1, 1), -1);
    // Ends: an end with nothing blinking lowers nothing.
    QCOMPARE(m_view->on_emapAlarm("5_0", 2, 0), 0);
    QCOMPARE(hall->m_alarmCount, 0);
    QCOMPARE(m_view->on_emapAlarm("5_0", 2, 0), 0);
    QCOMPARE(hall->m_alarmCount, 0);
    // An end reaches a marker on a map that is not shown and does not bring that map forward.
    QCOMPARE(m_view->on_emapAlarm("7_2", 1, 0), 0);
    QCOMPARE(yard->m_alarmCount, 0);
    QVERIFY(!marker("2", "7_2")->blinking());
    QCOMPARE(m_view->currentScene(), hall);
    QCOMPARE(m_view->on_emapAlarm("9_9", 1, 0), 0);
    // With -1 as the second argument, a start is accepted but sets nothing blinking.
    QCOMPARE(m_view->on_emapAlarm("5_0", -1, 1), 0);
    QVERIFY(!marker("1", "5_0")->blinking());
    // While editing, alarms are ignored, starts and ends alike.
    m_view->onEdit(true);
    QCOMPARE(m_view->on_emapAlarm("5_0", 2, 1), 0);
    QVERIFY(!marker("1", "5_0")->blinking());
    QCOMPARE(hall->m_alarmCount, 0);
}

void TestEMapView::blinkColours()
{
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    CMapLabelItem* m = marker("1", "5_0");
    QCOMPARE(m->textColor(), int(Qt::white));
    // The first start reports true and a repeated one false, the way stop() does below. This is
    // what lets an alarm be counted once.
    QVERIFY(m->start());
    QVERIFY(!m->start());
    // Starting does not change the colour by itself. It turns green at the first tick and then
    // alternates with red.
    QCOMPARE(m->textColor(), int(Qt::white));
    QTRY_COMPARE(m->textColor(), int(Qt::green));
    QTRY_COMPARE(m->textColor(), int(Qt::red));
    QTRY_COMPARE(m->textColor(), int(Qt::green));
    QVERIFY(m->stop());
    // Stopping restores white at once, whichever colour was showing.
    QCOMPARE(m->textColor(), int(Qt::white));
    QVERIFY(!m->stop());
    QCOMPARE(m->textColor(), int(Qt::white));
}

void TestEMapView::menuOnlyOnTopLevelMaps()
{
    // Map 3 is placed on map 1, so it is a sub-map and must offer no menu.
    QVERIFY(m_view->switchMapScene(QStringLiteral("3"), QPointF()));
    bool menuSeen = false;
    QTimer* watch = WhenMenuShows([&](QMenu*) { menuSeen = true; });
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, QPoint(200, 200));
    QVERIFY(!menuSeen);
    // The unused handler has to go, or it could answer the menu expected next in place of the one
    // that reads the entries.
    delete watch;
    QVERIFY(m_view->switchMapScene(QStringLiteral("1"), QPointF()));
    QStringList entries;
    // The entries are collected while the menu is open, because the menu may be gone once the
    // click returns.
    WhenMenuShows([&](QMenu* menu) { entries = MenuEntries(menu); });
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, QPoint(200, 200));
    QCOMPARE(entries, QStringList({"Add Map"}));
}

QTEST_MAIN(TestEMapView)
#include "tst_emapview.moc"
