/*
 * Runs Qt Test cases that feed widgets hand-made input and read back what they report. Drag cases
 * build mime data and either put the question to CDropWidget directly or send it drag events;
 * painter cases inspect the style option made from a QToolButton; command button cases send mouse
 * events and record the clicked signal in a spy. A slot ending in _data fills a table, and Qt Test
 * runs the slot of the same name once for each row, QFETCH reading the columns by name. Slots
 * build their own widgets, so they do not depend on each other's results.
 */
#include <QAction>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "ccommandbutton.h"
#include "cdropwidget.h"
#include "citemoperationwidget.h"
#include "ctoolbuttonpainter.h"

// Small shared widgets: the drop target's test, the row button cell, the tool
// button painter's option and the command button's press and release pairs.
class TestSmallWidgets : public QObject
{
    Q_OBJECT
private slots:
    void dropTargetTakesTabDragsOnly_data();
    void dropTargetTakesTabDragsOnly();
    void dropOfATabEndsWithTheMoveAction();
    void itemOperationCellLinesButtonsUp();
    void toolButtonOption_data();
    void toolButtonOption();
    void painterPaintsToolButtonsOnly();
    void commandButtonPressAndRelease_data();
    void commandButtonPressAndRelease();
    void disabledCommandButtonIsSilent();
};

void TestSmallWidgets::dropTargetTakesTabDragsOnly_data()
{
    // The source is given as a word because the widgets it stands for exist only while the test
    // function runs, which turns the word into a pointer.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("id");          // "-" leaves it out
    QTest::addColumn<bool>("itemModel");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a tab of the bar") << "other" << "-" << false << true;
    QTest::newRow("no source widget") << "none" << "-" << false << true;
    QTest::newRow("from this very page") << "self" << "-" << false << false;
    QTest::newRow("from another page") << "page" << "-" << false << true;
    // It is the value of the id that counts, not its presence: "17" refuses the drag, while the
    // empty id in the next row is present too and still passes.
    QTest::newRow("an id record") << "other" << "17" << false << false;
    QTest::newRow("an empty id") << "other" << "" << false << true;
    // The item model format outweighs the rest: source and Type are those of the first row, yet
    // the drag is refused.
    QTest::newRow("a device tree item") << "other" << "-" << true << false;
}

void TestSmallWidgets::dropTargetTakesTabDragsOnly()
{
    QFETCH(QString, source);
    QFETCH(QString, id);
    QFETCH(bool, itemModel);
    QFETCH(bool, taken);
    CDropWidget page, otherPage;
    QWidget tab;
    QVERIFY(page.acceptDrops());
    // The casts give all branches one common type. The word "none" matches no branch and ends as a
    // null pointer, which is what Qt reports as the source when a drag comes from another program.
    const QObject* from = source == "self" ? static_cast<QObject*>(&page)
                        : source == "page" ? static_cast<QObject*>(&otherPage)
                        : source == "other" ? static_cast<QObject*>(&tab) : nullptr;
    QMimeData data;
    data.setData("Type", "123456");
    if (id != "-")
        data.setData("id", id.toUtf8());
    if (itemModel)
        data.setData("application/x-qabstractitemmodeldatalist", QByteArray(4, '\0'));
    QCOMPARE(page.takesDrag(from, &data), taken);
}

void TestSmallWidgets::dropOfATabEndsWithTheMoveAction()
{
    CDropWidget page;
    page.resize(200, 200);
    QMimeData tab;
    tab.setData("Type", "123456");
    // Copy, move and link are all offered, so the move action checked after the drop cannot come
    // from being the sole choice. The events only point to the mime data, which must therefore
    // outlive them.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &tab, Qt::LeftButton, Qt::NoModifier);
    // Starting from not accepted, the check below passes only if handling the event accepted it.
    enter.setAccepted(false);
    QApplication::sendEvent(&page, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &tab, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&page, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(drop.dropAction(), Qt::MoveAction);

    QMimeData item;
    item.setData("application/x-qabstractitemmodeldatalist", QByteArray(4, '\0'));
    // No enter event for this item comes first, so the refusal has to hold in the drop itself.
    QDropEvent refused(QPointF(50, 50), Qt::MoveAction, &item, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(&page, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestSmallWidgets::itemOperationCellLinesButtonsUp()
{
    CItemOperationWidget cell;
    QCOMPARE(cell.objectName(), QString("ItemOperationWidget"));
    QToolButton* buttons[3];
    for (int i = 0; i < 3; ++i) {
        // Created without a parent; once the cell has become the parent, as checked below, Qt
        // deletes the button together with it.
        buttons[i] = new QToolButton;
        buttons[i]->setFixedSize(24, 20);
        cell.addOperationWidget(buttons[i], 7);
        QCOMPARE(buttons[i]->parentWidget(), &cell);
    }
    // A null widget is ignored along with its row: the row stays 7 instead of becoming 9, and the
    // layout still counts 3 entries at the end.
    cell.addOperationWidget(nullptr, 9);
    QCOMPARE(cell.row(), 7);
    // Three buttons of 24 by 20 fill 72 by 20 exactly, so x positions of 0, 24 and 48 hold only
    // without margins or spacing.
    cell.resize(72, 20);
    cell.show();
    QCOMPARE(buttons[0]->pos(), QPoint(0, 0));
    QCOMPARE(buttons[1]->pos(), QPoint(24, 0));
    QCOMPARE(buttons[2]->pos(), QPoint(48, 0));
    QCOMPARE(cell.layout()->count(), 3);
}

void TestSmallWidgets::toolButtonOption_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("down");
    // Two masks are compared rather than a whole state, because other flags, such as those for
    // focus or the pointer, may vary with the desktop the test runs on.
    QTest::addColumn<int>("mustHave");
    QTest::addColumn<int>("mustLack");
    using S = QStyle::StateFlag;
    // A released button is told from a pressed one by Raised and AutoRaise, not by Sunken, which
    // both rows require.
    QTest::newRow("released, unchecked") << false << false << false << int(S::State_Raised | S::State_Sunken)
                                         << int(S::State_On | S::State_Selected | S::State_AutoRaise);
    QTest::newRow("pressed") << false << false << true << int(S::State_Sunken | S::State_AutoRaise)
                             << int(S::State_Raised | S::State_On);
    QTest::newRow("checked") << true << true << false << int(S::State_On | S::State_Selected | S::State_Sunken)
                             << int(S::State_Raised);
}

void TestSmallWidgets::toolButtonOption()
{
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, down);
    QFETCH(int, mustHave);
    QFETCH(int, mustLack);
    QToolButton button;
    button.setIcon(QIcon(QPixmap(16, 16)));
    // Must come before setChecked(), which Qt ignores on a button that is not checkable.
    button.setCheckable(checkable);
    button.setChecked(checked);
    button.setDown(down);
    const QStyleOptionToolButton o = CToolButtonPainter::buildOption(&button);
    // Masking with mustHave must give the same mask back, so each of its bits is set; masking with
    // mustLack must leave zero, so none of its bits is.
    QCOMPARE(int(o.state) & mustHave, mustHave);
    QCOMPARE(int(o.state) & mustLack, 0);
    QCOMPARE(o.subControls, QStyle::SC_ToolButton);
    QCOMPARE(o.activeSubControls, down ? QStyle::SC_None : QStyle::SC_ToolButton);
}

void TestSmallWidgets::painterPaintsToolButtonsOnly()
{
    QToolButton textOnly;
    textOnly.setText("Record");
    textOnly.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The style asked for gives way to what the button has to show: without an icon, text beside
    // icon becomes text only.
    QCOMPARE(CToolButtonPainter::buildOption(&textOnly).toolButtonStyle, Qt::ToolButtonTextOnly);
    QToolButton empty;
    empty.setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // With neither text nor icon, the option falls back to icon only.
    QCOMPARE(CToolButtonPainter::buildOption(&empty).toolButtonStyle, Qt::ToolButtonIconOnly);
    QToolButton lowAction;
    QAction action(QIcon(QPixmap(16, 16)), "Low");
    action.setPriority(QAction::LowPriority);
    lowAction.setDefaultAction(&action);
    lowAction.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The action supplies both icon and text, but its low priority drops the text from the
    // beside-icon style.
    QCOMPARE(CToolButtonPainter::buildOption(&lowAction).toolButtonStyle, Qt::ToolButtonIconOnly);
    QToolButton menu;
    menu.setIcon(QIcon(QPixmap(16, 16)));
    menu.setPopupMode(QToolButton::MenuButtonPopup);
    menu.setArrowType(Qt::DownArrow);
    const QStyleOptionToolButton o = CToolButtonPainter::buildOption(&menu);
    // No menu is attached, so the popup mode alone must bring in the menu part.
    QVERIFY(o.subControls & QStyle::SC_ToolButtonMenu);
    QVERIFY(o.features & QStyleOptionToolButton::MenuButtonPopup);
    QVERIFY(o.features & QStyleOptionToolButton::Arrow);

    CToolButtonPainter* painter = CToolButtonPainter::instance();
    QCOMPARE(CToolButtonPainter::instance(), painter);
    QWidget plain;
    QPaintEvent paint(QRect(0, 0, 10, 10));
    // Returning true from an event filter stops the event there. A paint event of a tool button is
    // thus taken over by the painter, while other widgets and other events must get false to go on
    // as usual.
    QVERIFY(!painter->eventFilter(&plain, &paint));
    QVERIFY(painter->eventFilter(&textOnly, &paint));
    QEvent other(QEvent::Enter);
    QVERIFY(!painter->eventFilter(&textOnly, &other));
    // Installed on a shown button, it paints without trouble.
    textOnly.installEventFilter(painter);
    textOnly.resize(80, 24);
    // grab() renders the widget by having it paint into a pixmap, so the filter runs here without
    // waiting for the event loop.
    QVERIFY(!textOnly.grab().isNull());
}

void TestSmallWidgets::commandButtonPressAndRelease_data()
{
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<int>("mouse");
    QTest::addColumn<QList<int>>("states");  // of the two clicks' four edges
    QTest::newRow("left, plain") << false << int(Qt::LeftButton) << QList<int>{1, 0, 1, 0};
    QTest::newRow("right, plain") << false << int(Qt::RightButton) << QList<int>{1, 0, 1, 0};
    // The order is press, release, press, release. The first left click checks the button, so its
    // release reports 1; the second unchecks it and reports 0. The right button does not toggle
    // and gives 1, 0 as on a plain button.
    QTest::newRow("left, checkable") << true << int(Qt::LeftButton) << QList<int>{1, 1, 1, 0};
    QTest::newRow("right, checkable") << true << int(Qt::RightButton) << QList<int>{1, 0, 1, 0};
}

void TestSmallWidgets::commandButtonPressAndRelease()
{
    QFETCH(bool, checkable);
    QFETCH(int, mouse);
    QFETCH(QList<int>, states);
    CCommandButton button;
    button.setCode(9);
    button.setCheckable(checkable);
    button.resize(26, 24);
    button.show();
    // The overload has to be named, since QAbstractButton already has a clicked(bool) signal.
    QSignalSpy spy(&button, qOverload<int, int>(&CCommandButton::clicked));
    // In a button of 26 by 24 the point (12, 12) lies inside and (40, 40) outside.
    for (int click = 0; click < 2; ++click) {
        QTest::mousePress(&button, Qt::MouseButton(mouse), {}, QPoint(10, 10));
        // A plain button's movement ends wherever the pointer is let go; a checkable
        // one toggles only when released on it.
        QTest::mouseRelease(&button, Qt::MouseButton(mouse), {}, checkable ? QPoint(12, 12) : QPoint(40, 40));
    }
    QCOMPARE(spy.count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(spy.at(i).at(0).toInt(), 9);
        QCOMPARE(spy.at(i).at(1).toInt(), states[i]);
    }
    // A release of another button than the one that pressed ends nothing.
    spy.clear();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(10, 10));
    QCOMPARE(spy.count(), 1);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(button.styleSheet(), QString("border-radius:0px;"));
}

void TestSmallWidgets::disabledCommandButtonIsSilent()
{
    CCommandButton button;
    button.setCode(0);
    button.setEnabled(false);
    button.resize(26, 24);
    button.show();
    QSignalSpy spy(&button, qOverload<int, int>(&CCommandButton::clicked));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(10, 10));
    // Enabled, the button would report two edges for each click, four in all; Qt keeps mouse
    // events from a disabled widget, so none may arrive.
    QCOMPARE(spy.count(), 0);
}

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
