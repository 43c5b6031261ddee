/*
 * Sends synthetic mouse and key events to the shell's item views and compares the signals they
 * emit with what the model then holds. FillTree builds a small tree of groups, devices and
 * channels; a test puts that, or a short flat list, under a fresh view on its own stack and reads
 * spies and check states. Spy counts are running totals within one test, so the order of its steps
 * matters. The last two tests drive the filter edit without a model. The skinned home made at the
 * start stays in place for the tests after it.
 */
#include <QApplication>
#include <QHeaderView>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "cdevicetreedelegate.h"
#include "cdevicetreeview.h"
#include "cmyfilterproxymodel.h"
#include "cmyfiltertreeview.h"
#include "cmylistview.h"
#include "filterwidget.h"
#include "hintlineedit.h"
#include "iconbutton.h"
#include "mouse.h"
#include "shelltesthome.h"

namespace {

// Groups with devices and channels, like the device tree; checkable when asked.
void FillTree(QStandardItemModel& model, bool checkable)
{
    // Device numbers run on across the groups as g * 2 + d, so Yard (g = 1) holds Recorder 2 and
    // Recorder 3, while Channel1 to Channel3 repeat under each device. The model ends up owning
    // the whole tree.
    for (int g = 0; g < 2; ++g) {
        auto* group = new QStandardItem(g == 0 ? "Default Group" : "Yard");
        for (int d = 0; d < 2; ++d) {
            auto* device = new QStandardItem(QString("Recorder %1").arg(g * 2 + d));
            for (int c = 0; c < 3; ++c) {
                auto* channel = new QStandardItem(QString("Channel%1").arg(c + 1));
                // Switching the flag on also gives an item without a check state the state
                // Unchecked; left off, the item has no CheckStateRole data.
                channel->setCheckable(checkable);
                device->appendRow(channel);
            }
            device->setCheckable(checkable);
            group->appendRow(device);
        }
        group->setCheckable(checkable);
        model.appendRow(group);
    }
}

}  // namespace

// The item views' mouse rules over real models: clicks, the check zone, the right
// release on empty space, the drag start, row height, filtering and the filter edit.
class TestItemViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsAreTwentyPixelsInATenPointFont();
    void releaseInTheCheckZoneToggles_data();
    void releaseInTheCheckZoneToggles();
    void pressesReportItemsButNotEmptySpaceOrArrows();
    void rightReleaseOnEmptySpaceAsksForTheBackgroundMenu();
    void dragStartsAtTheStartDragDistance();
    void selectIndexReportsALeftClick();
    void spaceTogglesTheBoxAsAClickInIt();
    void filterPatterns_data();
    void filterPatterns();
    void searchExpandsTopLevelRowsOnly();
    void filterViewTogglesChecksLikeTheDeviceTree();
    void listViewReportsTheCurrentItemOnRightPress();
    void filterEditFadesItsClearButton();
    void filterEditOfTypeZeroKeepsToTheRight();

private:
    std::unique_ptr<ShellTestHome> m_home;
};

void TestItemViews::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestItemViews::rowsAreTwentyPixelsInATenPointFont()
{
    QStandardItemModel model;
    FillTree(model, false);
    CDeviceTreeView view;
    view.setItemDelegate(new CDeviceTreeDelegate(&view, &view));
    view.setModel(&model);
    // A row under a collapsed parent has an empty visualRect, so the tree is expanded before
    // device and channel heights are read.
    view.expandAll();
    view.resize(260, 400);
    view.show();
    QCOMPARE(view.font().pointSize(), 10);
    for (const QModelIndex& i : {model.index(0, 0), model.index(0, 0, model.index(0, 0)), model.index(2, 0, model.index(1, 0, model.index(1, 0)))})
        QCOMPARE(view.visualRect(i).height(), 20);
}

void TestItemViews::releaseInTheCheckZoneToggles_data()
{
    QTest::addColumn<int>("offset");     // from the item's left edge
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // True means checkChanged once and no clicked; false means no checkChanged and one clicked.
    QTest::addColumn<bool>("reported");
    QTest::newRow("unchecked at the edge") << 0 << int(Qt::Unchecked) << int(Qt::Checked) << true;
    QTest::newRow("unchecked at 25 px") << 25 << int(Qt::Unchecked) << int(Qt::Checked) << true;
    QTest::newRow("checked at 10 px") << 10 << int(Qt::Checked) << int(Qt::Unchecked) << true;
    QTest::newRow("partly checked") << 10 << int(Qt::PartiallyChecked) << int(Qt::Unchecked) << true;
    // Same start as the 25 px row but past the zone, so the zone ends after 25 px and no later
    // than 30.
    QTest::newRow("at 30 px the view leaves it") << 30 << int(Qt::Unchecked) << int(Qt::Unchecked) << false;
}

void TestItemViews::releaseInTheCheckZoneToggles()
{
    QFETCH(int, offset);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, reported);
    QStandardItemModel model;
    FillTree(model, true);
    CDeviceTreeView view;
    view.setItemDelegate(new CDeviceTreeDelegate(&view, &view));
    view.setModel(&model);
    view.expandAll();
    view.resize(300, 400);
    view.show();
    const QModelIndex device = model.index(1, 0, model.index(0, 0));
    // Set before the spies exist, so this change cannot be counted as a toggle.
    model.itemFromIndex(device)->setCheckState(Qt::CheckState(before));
    QSignalSpy changed(&view, &CDeviceTreeView::checkChanged);
    QSignalSpy clicked(&view, &QAbstractItemView::clicked);
    const QRect r = view.visualRect(device);
    // visualRect of a first-column item starts right of its indentation, so offset 0 is the edge
    // of the item itself and not the expand arrow.
    const QPoint at(r.left() + offset, r.center().y());
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(device.data(Qt::CheckStateRole).toInt(), after);
    QCOMPARE(changed.count(), reported ? 1 : 0);
    if (reported)
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), device);
    // The base handler runs only outside the zone.
    QCOMPARE(clicked.count(), reported ? 0 : 1);
}

void TestItemViews::pressesReportItemsButNotEmptySpaceOrArrows()
{
    QStandardItemModel model;
    FillTree(model, false);
    CDeviceTreeView view;
    view.setItemDelegate(new CDeviceTreeDelegate(&view, &view));
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    QSignalSpy left(&view, &CDeviceTreeView::leftClicked);
    QSignalSpy right(&view, &CDeviceTreeView::rightClicked);

    const QModelIndex yard = model.index(1, 0);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, view.visualRect(yard).center());
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.at(0).at(0).value<QModelIndex>(), yard);
    QCOMPARE(left.count(), 0);

    // Two collapsed rows end far above y = 350, so no index lies under this point and the total
    // stays at 1.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(150, 350));
    QCOMPARE(right.count(), 1);

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(yard).center());
    QCOMPARE(left.count(), 1);

    // The expand arrow of the first group: no click reported, the group opens.
    const QModelIndex first = model.index(0, 0);
    const QRect r = view.visualRect(first);
    // The arrow of a top-level row lies in the indentation left of the item; half an indentation
    // back from r.left() is its middle.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(r.left() - view.indentation() / 2, r.center().y()));
    QCOMPARE(left.count(), 1);
    QVERIFY(view.isExpanded(first));
}

void TestItemViews::rightReleaseOnEmptySpaceAsksForTheBackgroundMenu()
{
    QStandardItemModel model;
    FillTree(model, false);
    CDeviceTreeView view;
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    QSignalSpy back(&view, &CDeviceTreeView::triggerBackContext);
    // These two clicks meet half of the condition each: right button but on an item, empty space
    // but with the left button. Neither may ask for the menu.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, view.visualRect(model.index(0, 0)).center());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(100, 300));
    QCOMPARE(back.count(), 0);
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(100, 300));
    QCOMPARE(back.count(), 1);
}

void TestItemViews::dragStartsAtTheStartDragDistance()
{
    // Fixes the application-wide threshold that the offsets below are chosen for; it stays at 4
    // for tests run later in this process.
    QApplication::setStartDragDistance(4);
    QStandardItemModel model;
    FillTree(model, false);
    CDeviceTreeView view;
    view.setModel(&model);
    view.expandAll();
    view.resize(300, 400);
    view.show();
    QSignalSpy drag(&view, &CDeviceTreeView::dragStart);
    const QPoint p = view.visualRect(model.index(0, 0, model.index(0, 0))).center();
    Gesture g(view.viewport());
    g.press(p);
    // The distance is the sum of both axes: 2 + 1 = 3 stays under 4, and the next move, 3 + 1 = 4,
    // reaches it although the straight line is about 3.2 px.
    g.move(p + QPoint(2, 1));
    QCOMPARE(drag.count(), 0);
    g.move(p + QPoint(3, 1));
    QCOMPARE(drag.count(), 1);
    // The signal repeats: another move past the distance, here 8 + 1 = 9, reports again within the
    // same press, so a receiver must cope with several dragStart signals per gesture.
    g.move(p + QPoint(8, 1));
    QCOMPARE(drag.count(), 2);
    g.release(p + QPoint(8, 1));
    g.move(p + QPoint(20, 20));
    QCOMPARE(drag.count(), 2);
    // Only the left button drags.
    Gesture r(view.viewport());
    r.press(p, Qt::RightButton);
    r.move(p + QPoint(20, 0));
    r.release(p + QPoint(20, 0), Qt::RightButton);
    QCOMPARE(drag.count(), 2);
}

void TestItemViews::selectIndexReportsALeftClick()
{
    QStandardItemModel model;
    FillTree(model, false);
    CDeviceTreeView view;
    view.setModel(&model);
    QSignalSpy left(&view, &CDeviceTreeView::leftClicked);
    view.selectIndex(model.index(1, 0));
    QCOMPARE(view.currentIndex(), model.index(1, 0));
    // An invalid index is reported too, so a slot on leftClicked has to test the index before
    // using it.
    view.selectIndex(QModelIndex());
    QCOMPARE(left.count(), 2);
    QVERIFY(!left.at(1).at(0).value<QModelIndex>().isValid());
}

// The box of the highlighted item toggled by Space is reported as a click in the box
// is; the highlight stays, so no item click is reported.
void TestItemViews::spaceTogglesTheBoxAsAClickInIt()
{
    QStandardItemModel model;
    FillTree(model, true);
    CDeviceTreeView view;
    view.setModel(&model);
    view.expandAll();
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QModelIndex channel = model.index(1, 0, model.index(0, 0, model.index(0, 0)));
    view.selectIndex(channel);
    // The spies come after selectIndex, which emits leftClicked itself; made earlier, they would
    // count that report against the Space key.
    QSignalSpy changed(&view, &CDeviceTreeView::checkChanged);
    QSignalSpy left(&view, &CDeviceTreeView::leftClicked);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(channel.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), channel);
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(channel.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(left.size(), 0);
}

void TestItemViews::filterPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("shown");
    // As a bare regular expression the dot would let 1x2 through as well; here it has to be taken
    // literally.
    QTest::newRow("a dot matches only a dot") << "1.2" << QStringList{"10.1.2.3", "Group 1.2"};
    // The plus still means one or more, which Alarm and banana satisfy; read literally, a+ would
    // match no row.
    QTest::newRow("other characters keep their meaning") << "a+" << QStringList{"Alarm", "banana"};
    QTest::newRow("case-insensitive") << "ALARM" << QStringList{"Alarm"};
    QTest::newRow("empty keeps all") << "" << QStringList{"10.1.2.3", "10.2.3.4", "1x2", "Alarm", "banana", "xyz", "Group 1.2"};
    // The child "camera a" matches but its parent "Group 1.2" does not, and a rejected parent
    // takes its children with it.
    QTest::newRow("a parent that fails hides matching children") << "camera" << QStringList{};
}

void TestItemViews::filterPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, shown);
    QStandardItemModel model;
    for (const char* t : {"10.1.2.3", "10.2.3.4", "1x2", "Alarm", "banana", "xyz"})
        model.appendRow(new QStandardItem(QLatin1String(t)));
    auto* group = new QStandardItem("Group 1.2");
    group->appendRow(new QStandardItem("camera a"));
    model.appendRow(group);

    CMyFilterTreeView view;
    view.setModel(&model);
    // setModel puts the view's own proxy in between, so indexes for this view come from
    // view.model() and not from the source model.
    QCOMPARE(view.model(), view.proxy());
    QCOMPARE(view.proxy()->sourceModel(), &model);
    // Called by name through the meta-object. View and test share a thread, so the slot has run
    // when the call returns. Renaming the slot would still compile and show up as a failure at run
    // time.
    QMetaObject::invokeMethod(&view, "patternChanged", Q_ARG(QString, pattern));
    QStringList visible;
    for (int r = 0; r < view.model()->rowCount(); ++r)
        visible << view.model()->index(r, 0).data().toString();
    QCOMPARE(visible, shown);
}

void TestItemViews::searchExpandsTopLevelRowsOnly()
{
    QStandardItemModel model;
    FillTree(model, false);
    CMyFilterTreeView view;
    QCOMPARE(view.objectName(), QString("FileterTreeView"));
    QVERIFY(view.header()->isHidden());
    QCOMPARE(view.sizeHint().width(), 200);
    view.setModel(&model);
    view.show();
    QMetaObject::invokeMethod(&view, "searchActived", Q_ARG(QString, "a"));
    for (int g = 0; g < view.model()->rowCount(); ++g) {
        const QModelIndex group = view.model()->index(g, 0);
        QVERIFY(view.isExpanded(group));
        // The devices have channels below them, so a view that expanded everything would fail
        // here.
        for (int d = 0; d < view.model()->rowCount(group); ++d)
            QVERIFY(!view.isExpanded(view.model()->index(d, 0, group)));
    }
}

void TestItemViews::filterViewTogglesChecksLikeTheDeviceTree()
{
    QStandardItemModel model;
    FillTree(model, true);
    CMyFilterTreeView view;
    view.setModel(&model);
    view.resize(300, 300);
    view.show();
    QSignalSpy changed(&view, &CMyFilterTreeView::checkChanged);
    QSignalSpy left(&view, &CMyFilterTreeView::leftClicked);
    const QModelIndex group = view.model()->index(1, 0);
    const QRect r = view.visualRect(group);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
    QCOMPARE(left.count(), 1);
    QCOMPARE(model.item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.center().y()));
    // The click is made on a proxy index but the state is read from the source item, so the toggle
    // has to pass through the proxy. The signal carries the proxy index.
    QCOMPARE(model.item(1)->checkState(), Qt::Checked);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), group);
}

void TestItemViews::listViewReportsTheCurrentItemOnRightPress()
{
    QStandardItemModel model;
    for (const char* t : {"Lobby", "Gate", "Yard"})
        model.appendRow(new QStandardItem(QLatin1String(t)));
    CMyListView view;
    view.setModel(&model);
    view.resize(200, 200);
    view.show();
    QSignalSpy right(&view, &CMyListView::rightClicked);
    // This point is below the three rows and no item is current yet, so there is nothing to
    // report.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, QPoint(100, 190));
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, QPoint(100, 190));
    QCOMPARE(right.count(), 0);

    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, view.visualRect(model.index(1, 0)).center());
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.at(0).at(0).value<QModelIndex>(), model.index(1, 0));
    QCOMPARE(view.currentIndex(), model.index(1, 0));

    // Below the rows again, but now Gate is current: the signal carries the current index, not the
    // item under the pointer, so this press reports Gate.
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, QPoint(100, 190));
    QCOMPARE(right.count(), 2);
    QCOMPARE(right.at(1).at(0).value<QModelIndex>(), model.index(1, 0));

    // Both buttons held: not a right press.
    SendMouse(view.viewport(), QEvent::MouseButtonPress, view.visualRect(model.index(2, 0)).center(), Qt::RightButton,
              Qt::LeftButton | Qt::RightButton);
    QCOMPARE(right.count(), 2);
}

void TestItemViews::filterEditFadesItsClearButton()
{
    FilterWidget filter(nullptr, 1);
    filter.resize(220, 24);
    filter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&filter));
    HintLineEdit* edit = filter.lineEdit();
    IconButton* button = filter.clearButton();
    QCOMPARE(filter.objectName(), QString("FileterWidget"));
    QCOMPARE(edit->placeholderText(), QString("Filter"));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->fader(), 0.0f);
    // Counts the running animations among the button's children, so the test can tell one fade
    // from two without reaching the animation itself.
    auto running = [button] {
        int n = 0;
        for (auto* a : button->findChildren<QPropertyAnimation*>())
            n += a->state() == QAbstractAnimation::Running ? 1 : 0;
        return n;
    };
    QSignalSpy changed(&filter, &FilterWidget::filterChanged);

    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(running(), 1);
    QTest::keyClick(edit, Qt::Key_B);
    QCOMPARE(running(), 1);  // more characters start no second fade
    QTRY_COMPARE(button->fader(), 1.0f);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toString(), QString("ab"));
    // The button sits in the edit's right margin.
    QCOMPARE(button->geometry().right(), edit->rect().right());
    // With the right edge at width - 1 this makes the button margin + 4 pixels wide. In a 200 px
    // edit with a right margin of 20 it would span 176 to 199, which is 24 px.
    QCOMPARE(button->geometry().left(), edit->width() - edit->textMargins().right() - 4);

    // Clearing two characters by the button is one change for the listener: the total goes from 2
    // to 3, with an empty text.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(edit->text(), QString());
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().at(0).toString(), QString());
    QTRY_COMPARE(button->fader(), 0.0f);

    // Text set by code fades the button but is no operator's filter.
    edit->setText("gate");
    QTRY_COMPARE(button->fader(), 1.0f);
    edit->clear();
    QTRY_COMPARE(button->fader(), 0.0f);
    QCOMPARE(changed.count(), 3);
    filter.reset();  // nothing to clear: nothing emitted
    QCOMPARE(changed.count(), 3);
}

void TestItemViews::filterEditOfTypeZeroKeepsToTheRight()
{
    FilterWidget filter(nullptr, 0);
    filter.setFixedHeight(20);
    filter.resize(500, 20);
    filter.show();
    QCOMPARE(filter.lineEdit()->height(), 20);
    // QRect::right() is left + width - 1, so an edit flush with the 500 px widget ends at 499. The
    // check on x below shows that it does not fill the width.
    QCOMPARE(filter.lineEdit()->geometry().right(), filter.width() - 1);
    QVERIFY(filter.lineEdit()->x() > 100);
}

// QTEST_MAIN supplies main() with the application object. The moc output is included after it
// because a Q_OBJECT class declared in a .cpp needs its meta-object code compiled in the same
// file.
QTEST_MAIN(TestItemViews)
#include "tst_itemviews.moc"
