/*
 * Checks an accordion of header buttons where opening one header hides the page of the one before.
 * Each test builds its own Drawer with three headers and pages, presses headers or sets an index,
 * and then compares the signals, the check marks and the visible pages. No state passes from one
 * test to the next.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "cdrawerbox.h"
#include "cdrawerboxitem.h"

// The accordion: one header open at a time, the order of its signals, headers
// without pages, closing by a negative index, removal.
class TestCDrawerBox : public QObject
{
    Q_OBJECT
private slots:
    void headersAreSetUpForTheDrawer();
    void openingAnotherHeaderClosesTheFirstInOrder();
    void headerWithoutPageOpensAndShowsNothing();
    void indexesBeyondTheHeadersAndNegativeIndexes();
    void pressWithOtherButtonsIsIgnored();
    void removedHeadersLeaveTheOthersWorking();

private:
    // Built on the stack in each test. The items and pages are plain pointers kept for the checks;
    // their numbers match the header indexes until a header is removed.
    struct Drawer
    {
        CDrawerBox box;
        QLabel* pages[3];
        CDrawerBoxItem* items[3];
        Drawer()
        {
            for (int i = 0; i < 3; ++i) {
                pages[i] = new QLabel(QString("page %1").arg(i));
                items[i] = box.addItem(QString("Header %1").arg(i), pages[i]);
            }
            box.resize(240, 400);
            // The box has to be shown, because isVisible() on a page is true only if its ancestors
            // are visible too.
            box.show();
        }
    };
};

void TestCDrawerBox::headersAreSetUpForTheDrawer()
{
    Drawer d;
    QCOMPARE(d.box.sizeHint(), QSize(200, 200));
    for (int i = 0; i < 3; ++i) {
        CDrawerBoxItem* item = d.items[i];
        QCOMPARE(item->objectName(), QString("DrawerBoxItem"));
        QCOMPARE(item->height(), 25);
        QVERIFY(item->isCheckable() && !item->isChecked());
        QCOMPARE(item->buddy(), d.pages[i]);
        // isHidden() looks at the page's own state, so it does not turn true merely because a
        // parent is invisible.
        QVERIFY(d.pages[i]->isHidden());
        QCOMPARE(d.pages[i]->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(d.box.indexOf(item), i);
    }
    // Each page sits right below its header.
    QTest::mouseClick(d.items[1], Qt::LeftButton);
    // QRect::bottom() is top + height - 1, hence the + 1. A header 25 pixels high with its top at
    // 25 has its bottom at 49, and the page starts at 50.
    QCOMPARE(d.pages[1]->geometry().top(), d.items[1]->geometry().bottom() + 1);
}

void TestCDrawerBox::openingAnotherHeaderClosesTheFirstInOrder()
{
    Drawer d;
    QStringList events;
    // Each signal exists with an item and with an index, so qOverload picks one. The changing
    // signal carries null when no header was open, which is logged as "none".
    connect(&d.box, qOverload<CDrawerBoxItem*>(&CDrawerBox::currentItemChanging), this,
            [&](CDrawerBoxItem* i) { events << QString("changing %1").arg(i ? i->text() : "none"); });
    connect(&d.box, qOverload<int>(&CDrawerBox::currentItemChanging), this, [&](int i) { events << QString("changing %1").arg(i); });
    connect(&d.box, qOverload<CDrawerBoxItem*>(&CDrawerBox::currentItemChanged), this,
            [&](CDrawerBoxItem* i) { events << QString("changed %1").arg(i->text()); });
    connect(&d.box, qOverload<int>(&CDrawerBox::currentItemChanged), this, [&](int i) { events << QString("changed %1").arg(i); });
    connect(d.items[0], &QAbstractButton::toggled, this, [&](bool on) { events << QString("Header 0 %1").arg(on ? "checked" : "unchecked"); });
    connect(d.items[2], &QAbstractButton::toggled, this, [&](bool on) { events << QString("Header 2 %1").arg(on ? "checked" : "unchecked"); });

    QTest::mousePress(d.items[0], Qt::LeftButton);
    // The changing pair names the header being left, none and -1 at first, and the changed pair
    // names the new one. The check mark flips between the two pairs.
    QCOMPARE(events, (QStringList{"changing none", "changing -1", "Header 0 checked", "changed Header 0", "changed 0"}));
    QVERIFY(d.pages[0]->isVisible());
    events.clear();

    QTest::mousePress(d.items[2], Qt::LeftButton);
    // The old header is unchecked before the new one is checked, so at no moment are two headers
    // checked.
    QCOMPARE(events, (QStringList{"changing Header 0", "changing 0", "Header 0 unchecked", "Header 2 checked",
                                  "changed Header 2", "changed 2"}));
    QVERIFY(d.pages[0]->isHidden());
    QVERIFY(d.pages[2]->isVisible());
    QVERIFY(!d.items[0]->isChecked() && d.items[2]->isChecked());
    QCOMPARE(d.box.currentItem(), d.items[2]);
    QCOMPARE(d.box.currentPage(), d.pages[2]);
    events.clear();

    // The open header pressed again stays open and reports again.
    QTest::mousePress(d.items[2], Qt::LeftButton);
    // Pressing the open header runs the full sequence with the same header as old and new: it is
    // unchecked, then checked again.
    QCOMPARE(events, (QStringList{"changing Header 2", "changing 2", "Header 2 unchecked", "Header 2 checked",
                                  "changed Header 2", "changed 2"}));
    QVERIFY(d.pages[2]->isVisible());
}

void TestCDrawerBox::headerWithoutPageOpensAndShowsNothing()
{
    Drawer d;
    CDrawerBoxItem* bare = d.box.addItem("Plain", nullptr);
    QTest::mousePress(d.items[1], Qt::LeftButton);
    QTest::mousePress(bare, Qt::LeftButton);
    QVERIFY(bare->isChecked());
    // The bare header is current, but it has no page to return, and the page of the header before
    // it is hidden all the same.
    QCOMPARE(d.box.currentPage(), nullptr);
    QVERIFY(d.pages[1]->isHidden());
    QTest::mousePress(d.items[0], Qt::LeftButton);
    QVERIFY(!bare->isChecked());
}

void TestCDrawerBox::indexesBeyondTheHeadersAndNegativeIndexes()
{
    Drawer d;
    d.box.setCurrentItem(1);
    QVERIFY(d.pages[1]->isVisible());
    QSignalSpy changed(&d.box, qOverload<int>(&CDrawerBox::currentItemChanged));
    // Valid indexes are 0 to 2, so 3 is the first one beyond the end. Both calls have to leave
    // header 1 open and send nothing.
    d.box.setCurrentItem(3);
    d.box.setCurrentItem(99);
    QCOMPARE(changed.count(), 0);
    QVERIFY(d.items[1]->isChecked());
    // A negative index closes the open header without a changed signal, and the box still names
    // that header as its current item.
    d.box.setCurrentItem(-1);
    QCOMPARE(changed.count(), 0);
    QVERIFY(!d.items[1]->isChecked());
    QVERIFY(d.pages[1]->isHidden());
    QCOMPARE(d.box.currentItem(), d.items[1]);  // still recorded
}

void TestCDrawerBox::pressWithOtherButtonsIsIgnored()
{
    Drawer d;
    QSignalSpy pressed(d.items[0], &CDrawerBoxItem::pressed);
    QSignalSpy clicked(d.items[0], &QAbstractButton::clicked);
    QTest::mouseClick(d.items[0], Qt::RightButton);
    QTest::mouseClick(d.items[0], Qt::MiddleButton);
    QCOMPARE(pressed.count(), 0);
    // Sends a press and a release. The item reports pressed once, on the left button only, and
    // clicked from QAbstractButton does not follow.
    QTest::mouseClick(d.items[0], Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(clicked.count(), 0);  // the button never goes down by the mouse
}

void TestCDrawerBox::removedHeadersLeaveTheOthersWorking()
{
    Drawer d;
    QTest::mousePress(d.items[1], Qt::LeftButton);
    // Turns null when the item is destroyed, which shows below that removeItem() deletes the
    // header at once and not later from the event loop.
    QPointer<CDrawerBoxItem> removed(d.items[1]);
    d.box.removeItem(d.items[1]);
    d.box.removeItem(nullptr);
    QVERIFY(!removed);
    QCOMPARE(d.box.currentItem(), nullptr);
    QCOMPARE(d.box.items().size(), 2);
    QVERIFY(d.pages[1]);  // the page stays
    QTest::mousePress(d.items[2], Qt::LeftButton);
    QVERIFY(d.pages[2]->isVisible());
    // Header 2 moves up to index 1 once the header before it is gone.
    QCOMPARE(d.box.indexOf(d.items[2]), 1);
    QTest::mousePress(d.items[0], Qt::LeftButton);
    QVERIFY(d.pages[0]->isVisible());
    QVERIFY(d.pages[2]->isHidden());
    // removeItem() deleted the header but left its page, so the test deletes the page itself.
    delete d.pages[1];
}

QTEST_MAIN(TestCDrawerBox)
#include "tst_cdrawerbox.moc"
