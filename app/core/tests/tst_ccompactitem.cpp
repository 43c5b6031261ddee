/*
 * Runs the same steps on a plain and on a compact item and compares the outcome, so a new case
 * needs only its steps and no expected values. The steps travel through the data table as
 * functions; RunPlainAndCompact runs them twice, and Run gathers what each model shows into a
 * Seen. Two further tests cover what this comparison does not reach: streaming and cloning, and
 * icons that are copied, replaced and dropped across hundreds of items.
 */
#include <QDataStream>
#include <QIcon>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ccompactitem.h"
#include "cmodelmanager.h"

// The compact item must read, write, signal and stream like a plain QStandardItem:
// each case runs the same steps on a plain item in a plain model and on a compact one
// in the compact model, and compares what a view or a caller would see.
class TestCCompactItem : public QObject
{
    Q_OBJECT
private slots:
    void behavesLikeAPlainItem_data();
    void behavesLikeAPlainItem();
    void streamsAndClonesWithEveryRole();
    void iconsStayWithTheirItems();
};

using Steps = std::function<void(QStandardItem*)>;
// Lets the step functions travel in a column of the test table. It stands outside the unnamed
// namespace because the macro specialises a Qt template that lives in the global one.
Q_DECLARE_METATYPE(Steps)

namespace {

// Qt::UserRole - 1 is where QStandardItem keeps its flags, so a difference in stored flags shows
// up as data too.
const QList<int> kRoles{Qt::DisplayRole,        Qt::EditRole,             Qt::DecorationRole,
                        Qt::ToolTipRole,
                        Qt::TextAlignmentRole,  Qt::CheckStateRole,       Qt::UserRole - 1,
                        CModelManager::RoleId,  CModelManager::RoleName,  CModelManager::RoleItemKind,
                        CModelManager::RoleSingle, CModelManager::RoleOnline, CModelManager::RoleVendor,
                        CModelManager::RoleProcessed, CModelManager::RoleStatus, CModelManager::RoleStream,
                        CModelManager::RoleFishEyeValue, CModelManager::RoleGroupId,
                        CModelManager::RolePort,   CModelManager::RoleTreeDeviceType};

// What one run leaves to be compared. changes has one list of roles for each dataChanged signal,
// so a missing signal, an extra one or one naming other roles all make the runs differ.
struct Seen
{
    QMap<int, QVariant> data;
    QMap<int, QVariant> itemData;
    QList<QList<int>> changes;
    int itemChanged = 0;
    Qt::ItemFlags flags;
    Qt::CheckState check = Qt::Unchecked;
};

// Pictures have no equality of their own: compared by what they were made from.
QVariant Comparable(const QVariant& value)
{
    // Copies of a picture share its cache key, while a picture made anew gets another, even with
    // the same pixels. Both runs must therefore be given the very same picture.
    if (value.metaType() == QMetaType::fromType<QIcon>())
        return QStringLiteral("icon %1").arg(value.value<QIcon>().cacheKey());
    if (value.metaType() == QMetaType::fromType<QPixmap>())
        return QStringLiteral("pixmap %1").arg(value.value<QPixmap>().cacheKey());
    return value;
}

QMap<int, QVariant> Comparable(QMap<int, QVariant> values)
{
    for (QVariant& value : values)
        value = Comparable(value);
    return values;
}

// Walks the decoration role through an icon, the same icon again, a pixmap under the same role,
// the icon once more and removal.
void IconSteps(QStandardItem* i)
{
    // Made once: both runs must see the same picture.
    static const QPixmap red = [] {
        // Made on the first call and not at program start, because a QPixmap needs the application
        // object to exist.
        QPixmap p(4, 4);
        p.fill(Qt::red);
        return p;
    }();
    static const QIcon icon(red);
    i->setIcon(icon);
    i->setIcon(icon);
    i->setData(red, Qt::DecorationRole);
    i->setIcon(icon);
    i->setData(QVariant(), Qt::DecorationRole);
}

// Makes an icon whose single pixel carries a number as its colour, so that SwatchOf can read the
// number back. For example 5299 is 0x0014B3: red 0, green 0x14, blue 0xB3. The number has to fit
// in 24 bits.
QIcon Swatch(int rgb)
{
    QPixmap p(1, 1);
    p.fill(QColor::fromRgb(QRgb(rgb)));
    return QIcon(p);
}

int SwatchOf(const QStandardItem* item)
{
    // The mask removes the alpha byte that an opaque pixel has on top: 0xFF0014B3 becomes
    // 0x0014B3.
    return int(item->icon().pixmap(1, 1).toImage().pixel(0, 0) & 0xFFFFFF);
}

Seen Run(QStandardItemModel& model, QStandardItem* item, const Steps& steps)
{
    // The model takes the item over. It is added before the spies exist, so only signals caused by
    // the steps are counted.
    model.appendRow(item);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy itemChanged(&model, &QStandardItemModel::itemChanged);
    steps(item);
    Seen seen;
    const QModelIndex index = item->index();
    for (int role : kRoles)
        seen.data.insert(role, Comparable(index.data(role)));
    // What a delegate reads in one go.
    QModelRoleData roles[] = {QModelRoleData(Qt::DisplayRole),       QModelRoleData(Qt::CheckStateRole),
                              QModelRoleData(Qt::TextAlignmentRole), QModelRoleData(CModelManager::RolePlaying),
                              QModelRoleData(Qt::DecorationRole),    QModelRoleData(Qt::ToolTipRole),
                              QModelRoleData(CModelManager::RoleName), QModelRoleData(CModelManager::RoleFishEyeValue)};
    // multiData is a way of its own into the model, and an item can answer it differently from
    // data(), so both are read.
    model.multiData(index, roles);
    // Stored under role + 1000, so these values stand beside the ones read singly:
    // Qt::DisplayRole, which is 0, lands at 1000.
    for (const QModelRoleData& r : roles)
        seen.data.insert(1000 + r.role(), Comparable(r.data()));
    seen.itemData = Comparable(model.itemData(index));
    // The third argument of dataChanged is the list of roles that changed.
    for (const QList<QVariant>& args : changed)
        seen.changes << args.at(2).value<QList<int>>();
    seen.itemChanged = int(itemChanged.size());
    seen.flags = model.flags(index);
    seen.check = item->checkState();
    return seen;
}

// The same steps over a plain item and a compact one, each in a model of its kind.
std::pair<Seen, Seen> RunPlainAndCompact(const Steps& steps)
{
    QStandardItemModel plainModel;
    CCompactItemModel compactModel;
    // Each model deletes its item when this function returns; the results hold only values, so
    // they outlive both.
    Seen plain = Run(plainModel, new QStandardItem, steps);
    return {plain, Run(compactModel, new CCompactItem, steps)};
}

}  // namespace

void TestCCompactItem::behavesLikeAPlainItem_data()
{
    QTest::addColumn<Steps>("steps");
    using M = CModelManager;
    QTest::newRow("number roles") << Steps([](QStandardItem* i) {
        i->setData(7, M::RoleId);
        i->setData(2, M::RoleItemKind);
        i->setData(-1, M::RoleStatus);
    });
    QTest::newRow("the same value again: no signal") << Steps([](QStandardItem* i) {
        i->setData(3, M::RoleOnline);
        i->setData(3, M::RoleOnline);
    });
    QTest::newRow("changed value") << Steps([](QStandardItem* i) {
        i->setData(0, M::RoleStream);
        i->setData(2, M::RoleStream);
    });
    // An invalid QVariant takes the role away; it does not store an empty value.
    QTest::newRow("removed by an empty value") << Steps([](QStandardItem* i) {
        i->setData(5, M::RoleVendor);
        i->setData(QVariant(), M::RoleVendor);
    });
    QTest::newRow("an empty value for a role never set") << Steps([](QStandardItem* i) {
        i->setData(QVariant(), M::RoleSingle);
    });
    // The value under RoleId goes from text to number and back to text, so what an item keeps for
    // numbers must not shadow a text set later, nor the other way round.
    QTest::newRow("another type under a number role") << Steps([](QStandardItem* i) {
        i->setData(true, M::RoleProcessed);
        i->setData(QStringLiteral("x"), M::RoleId);
        i->setData(4, M::RoleId);
        i->setData(QStringLiteral("y"), M::RoleId);
    });
    // Kept as a whole number, 4.5 would come back as 4.
    QTest::newRow("a number, then another type") << Steps([](QStandardItem* i) {
        i->setData(4, M::RoleFishEyeValue);
        i->setData(4.5, M::RoleFishEyeValue);
    });
    QTest::newRow("flags, alignment and checks") << Steps([](QStandardItem* i) {
        i->setEditable(false);
        i->setCheckable(true);
        i->setTextAlignment(Qt::AlignCenter);
        i->setCheckState(Qt::Checked);
        i->setSelectable(false);
    });
    // Goes through the model and not the item, as a view does when the user clicks the box.
    QTest::newRow("a view ticks the box") << Steps([](QStandardItem* i) {
        i->setCheckable(true);
        i->model()->setData(i->index(), Qt::PartiallyChecked, Qt::CheckStateRole);
    });
    QTest::newRow("texts and icons stay plain") << Steps([](QStandardItem* i) {
        i->setText(QStringLiteral("Channel1"));
        i->setToolTip(QStringLiteral("Channel1"));
        i->setData(QStringLiteral("Gate"), M::RoleName);
    });
    // A tip that merely followed the text would read "Yard" at the end; it has to stay "Gate". The
    // repeated calls set a value that is already there and must behave as they do on the plain
    // item.
    QTest::newRow("a tip like the text keeps it when the text changes") << Steps([](QStandardItem* i) {
        i->setText(QStringLiteral("Gate"));
        i->setToolTip(QStringLiteral("Gate"));
        i->setToolTip(QStringLiteral("Gate"));
        i->setText(QStringLiteral("Yard"));
        i->setText(QStringLiteral("Yard"));
    });
    // The text arrives after the tip and becomes equal to it, then changes through the edit role,
    // which a QStandardItem treats as the display role.
    QTest::newRow("a tip before its text") << Steps([](QStandardItem* i) {
        i->setToolTip(QStringLiteral("Gate"));
        i->setText(QStringLiteral("Gate"));
        i->setData(QStringLiteral("Door"), Qt::EditRole);
    });
    QTest::newRow("a tip like the text, then another, then none") << Steps([](QStandardItem* i) {
        i->setText(QStringLiteral("Gate"));
        i->setToolTip(QStringLiteral("Gate"));
        i->setToolTip(QStringLiteral("Front gate"));
        i->setToolTip(QStringLiteral("Gate"));
        i->setData(QVariant(), Qt::ToolTipRole);
    });
    QTest::newRow("an empty tip without a text") << Steps([](QStandardItem* i) { i->setToolTip(QString()); });
    // Once removed, the tip must stay away, also when the text is then set to an empty string.
    QTest::newRow("a tip like the text, removed") << Steps([](QStandardItem* i) {
        i->setText(QStringLiteral("Gate"));
        i->setToolTip(QStringLiteral("Gate"));
        i->setData(QVariant(), Qt::ToolTipRole);
        i->setText(QString());
    });
    QTest::newRow("icons: set, again, another type, removed") << Steps(IconSteps);
    // Both roles share one value: setText with the "Gate" already set through the edit role
    // changes nothing, and removing the edit role at the end removes the text. The empty string in
    // between is still a value, unlike the invalid QVariant.
    QTest::newRow("texts: edit role, another type, removed") << Steps([](QStandardItem* i) {
        i->setData(QStringLiteral("Gate"), Qt::EditRole);
        i->setText(QStringLiteral("Gate"));
        i->setData(QString(), Qt::DisplayRole);
        i->setData(7, Qt::DisplayRole);
        i->setText(QStringLiteral("Yard"));
        i->setData(QVariant(), Qt::EditRole);
    });
    // The name starts equal to text and tip, is left behind when the text becomes "Yard", joins it
    // again and leaves it once more.
    QTest::newRow("a name like the text keeps it when the text changes") << Steps([](QStandardItem* i) {
        i->setText(QStringLiteral("Gate"));
        i->setToolTip(QStringLiteral("Gate"));
        i->setData(QStringLiteral("Gate"), M::RoleName);
        i->setText(QStringLiteral("Yard"));
        i->setData(QStringLiteral("Yard"), M::RoleName);
        i->setData(QStringLiteral("Gate"), M::RoleName);
    });
    // When the text goes at the end, the name that equalled it must remain.
    QTest::newRow("a name like the text, removed, then the text goes") << Steps([](QStandardItem* i) {
        i->setText(QStringLiteral("Gate"));
        i->setData(QStringLiteral("Gate"), M::RoleName);
        i->setData(QVariant(), M::RoleName);
        i->setData(QStringLiteral("Gate"), M::RoleName);
        i->setData(QVariant(), Qt::DisplayRole);
    });
    QTest::newRow("more number roles than the item has room for") << Steps([](QStandardItem* i) {
        const int roles[] = {M::RoleId,     M::RoleItemKind, M::RoleSingle,   M::RoleOnline,
                             M::RoleTreeDeviceType, M::RoleModelKind, M::RolePort, M::RoleVendor,
                             M::RoleDeviceType, M::RoleStatus, M::RoleUnused49, M::RoleGroupId,
                             M::RolePlaying, M::RoleStream, M::RoleFishEye, M::RoleFishEyeValue};
        i->setCheckable(true);
        i->setTextAlignment(Qt::AlignCenter);
        // Each value is used once, so one that ends up under the wrong role is noticed. The 16
        // roles get 1 to 16; after RoleItemKind is removed, the other 15 get 17 to 31,
        // RoleItemKind comes back as 32, and RoleFishEyeValue is removed and returns as 33.
        int value = 1;
        for (int role : roles)
            i->setData(value++, role);
        // A hole in the middle of the room, every value changed, then filled again.
        i->setData(QVariant(), M::RoleItemKind);
        for (int role : roles)
            if (role != M::RoleItemKind)
                i->setData(value++, role);
        i->setData(value++, M::RoleItemKind);
        i->setData(QVariant(), M::RoleFishEyeValue);
        i->setData(value++, M::RoleFishEyeValue);
    });
    QTest::newRow("numbers wider than 16 bits") << Steps([](QStandardItem* i) {
        // 37777 is already too large for a signed 16-bit number, while -32768 and 32767 just fit.
        // Further down -32769 and INT_MAX push those two roles over the edge, and removing
        // RolePort drops a wide value.
        i->setData(37777, M::RolePort);
        i->setData(-32768, M::RoleId);
        i->setData(32767, M::RoleGroupId);
        i->setData(INT_MIN, M::RoleStatus);
        i->setData(5, M::RoleVendor);
        // Narrow to wide, the same wide value again, and back to narrow.
        i->setData(70000, M::RoleVendor);
        i->setData(70000, M::RoleVendor);
        i->setData(6, M::RoleVendor);
        i->setData(-32769, M::RoleId);
        i->setData(INT_MAX, M::RoleGroupId);
        i->setData(QVariant(), M::RolePort);
    });
    QTest::newRow("item data set and cleared through the model") << Steps([](QStandardItem* i) {
        i->setData(9, M::RoleId);
        // Sets three roles in one call, one of them already present, one new and one a text;
        // clearItemData then has to remove them all, together with the role set in between.
        i->model()->setItemData(i->index(), {{M::RoleId, 10}, {M::RoleVendor, 1}, {Qt::DisplayRole, "a"}});
        i->setData(1, M::RoleSingle);
        i->model()->clearItemData(i->index());
    });
}

void TestCCompactItem::behavesLikeAPlainItem()
{
    QFETCH(Steps, steps);
    const auto [plain, compact] = RunPlainAndCompact(steps);
    QCOMPARE(compact.data, plain.data);
    QCOMPARE(compact.itemData, plain.itemData);
    QCOMPARE(compact.changes, plain.changes);
    QCOMPARE(compact.itemChanged, plain.itemChanged);
    QCOMPARE(compact.flags, plain.flags);
    QCOMPARE(compact.check, plain.check);
}

void TestCCompactItem::streamsAndClonesWithEveryRole()
{
    QPixmap blue(4, 4);
    blue.fill(Qt::blue);
    CCompactItem item(QIcon(blue), QStringLiteral("Gate"));
    // Tip and name equal the text on purpose: in the stream each must still be a value of its own,
    // or the plain item reading it would miss them.
    item.setToolTip(QStringLiteral("Gate"));
    item.setData(12, CModelManager::RoleId);
    item.setData(QStringLiteral("Gate"), CModelManager::RoleName);
    item.setTextAlignment(Qt::AlignCenter);
    item.setEditable(false);
    item.setCheckable(true);
    item.setCheckState(Qt::Checked);

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << item;
    }
    // A plain item reads what the compact one wrote, and the other way round.
    QStandardItem plain;
    {
        QDataStream in(bytes);
        in >> plain;
    }
    // Read over an item that held other values: as a plain item, it keeps none of them.
    CCompactItem back(QStringLiteral("Old"));
    back.setData(5, CModelManager::RoleStream);
    back.setToolTip(QStringLiteral("Old"));
    {
        QDataStream in(bytes);
        in >> back;
    }
    // clone() hands over a new item that belongs to no model, so it has to be deleted here.
    std::unique_ptr<QStandardItem> copy(item.clone());
    for (int role : kRoles) {
        const QVariant value = item.data(role);
        // Streamed pictures come back as new ones: what is compared is that they are there.
        if (role == Qt::DecorationRole) {
            QVERIFY(value.canConvert<QIcon>());
            // Only the sizes can be compared, because a picture read from a stream has a new cache
            // key. The clone shares the original's picture, so its key must match.
            QCOMPARE(plain.data(role).value<QIcon>().availableSizes(), value.value<QIcon>().availableSizes());
            QCOMPARE(back.data(role).value<QIcon>().availableSizes(), value.value<QIcon>().availableSizes());
            QCOMPARE(Comparable(copy->data(role)), Comparable(value));
            continue;
        }
        QCOMPARE(plain.data(role), value);
        QCOMPARE(back.data(role), value);
        QCOMPARE(copy->data(role), value);
    }
    // clone() returns a QStandardItem pointer, so only the cast shows that the copy is a compact
    // item and not a plain one.
    QVERIFY(dynamic_cast<CCompactItem*>(copy.get()));
    QCOMPARE(back.flags(), item.flags());
}

void TestCCompactItem::iconsStayWithTheirItems()
{
    // More distinct icons than compact items share at once; items copy, change, clear
    // and drop theirs, and new ones take the places that came free.
    const int kMany = 300;
    // Items carry the colours 0 to 299, changed ones 1001 to 1297 and fresh ones 5000 to 5299. The
    // ranges do not overlap, so an icon that slips to another item reads as a wrong number.
    std::vector<std::unique_ptr<QStandardItem>> items;
    for (int i = 0; i < kMany; ++i)
        items.push_back(std::make_unique<CCompactItem>(Swatch(i), QString()));
    std::vector<std::unique_ptr<QStandardItem>> clones;
    for (int i = 0; i < kMany; i += 2)
        clones.emplace_back(items[size_t(i)]->clone());
    // The clones of the even items are now the only ones left using those icons; an icon given up
    // together with its original would be lost to them.
    for (int i = 0; i < kMany; i += 2)
        items[size_t(i)].reset();

    // With every place taken, an icon is kept the plain way, and behaves as one.
    const auto [plain, compact] = RunPlainAndCompact(IconSteps);
    QCOMPARE(compact.data, plain.data);
    QCOMPARE(compact.changes, plain.changes);

    // The odd items are split in two: 1, 5, ... 297 get another icon, and 3, 7, ... 299 lose
    // theirs.
    for (int i = 1; i < kMany; i += 4)
        items[size_t(i)]->setIcon(Swatch(1000 + i));
    for (int i = 3; i < kMany; i += 4)
        items[size_t(i)]->setData(QVariant(), Qt::DecorationRole);
    std::vector<std::unique_ptr<QStandardItem>> fresh;
    for (int i = 0; i < kMany; ++i)
        fresh.push_back(std::make_unique<CCompactItem>(Swatch(5000 + i), QString()));

    // Checked only after all the changes, so damage done by a later step to an earlier item is
    // seen too. Clone k was made from item 2 * k, which had that number as its colour.
    for (int k = 0; k < int(clones.size()); ++k)
        QCOMPARE(SwatchOf(clones[size_t(k)].get()), 2 * k);
    for (int i = 1; i < kMany; i += 4)
        QCOMPARE(SwatchOf(items[size_t(i)].get()), 1000 + i);
    for (int i = 3; i < kMany; i += 4)
        QVERIFY(!items[size_t(i)]->data(Qt::DecorationRole).isValid());
    for (int i = 0; i < kMany; ++i)
        QCOMPARE(SwatchOf(fresh[size_t(i)].get()), 5000 + i);
}

// The full application and not the guiless one, because QPixmap and QIcon need it.
QTEST_MAIN(TestCCompactItem)
#include "tst_ccompactitem.moc"
