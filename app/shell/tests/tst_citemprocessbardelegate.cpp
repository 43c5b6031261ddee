/*
 * Paints single table cells through the progress bar delegate into an image and reads the bar's
 * extent, its colour and the text back from the pixels. The model cell carries the text in the
 * display role and the progress, in thousandths, in the user role. PaintCell turns such a cell
 * into an image without a view, and HasInk looks for text by its colour. Exact pixel positions are
 * compared, so a changed margin in the delegate shows up here.
 */
#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTest>

#include "citemprocessbardelegate.h"

namespace {

constexpr QColor kBackground(255, 255, 255);
constexpr int kWidth = 400;   // inner bar width 395
constexpr int kHeight = 30;

// The cell painted alone into an image, so each pixel says what the delegate drew.
QImage PaintCell(const QModelIndex& index, bool selected, const QColor& highlight = Qt::blue)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(kBackground);
    // Set up by hand because no view is there to fill it in. The highlight goes in without a
    // colour group, which sets it for all groups, so it does not matter which one the delegate
    // reads.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, kWidth, kHeight);
    option.font = QApplication::font();
    option.palette.setColor(QPalette::Highlight, highlight);
    option.state = QStyle::State_Enabled;
    if (selected)
        option.state |= QStyle::State_Selected;
    CItemProcessbarDelegate delegate;
    QPainter painter(&image);
    delegate.paint(&painter, option, index);
    return image;
}

// Searches rows y0 up to but not including y1. The match is exact, so blended pixels at the edges
// of letters do not count.
bool HasInk(const QImage& image, const QColor& ink, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == ink)
                return true;
    return false;
}

}  // namespace

// The bar and its text as an operator sees them, for the progress values the tables write.
class TestCItemProcessbarDelegate : public QObject
{
    Q_OBJECT
private slots:
    void paintsBarAndText_data();
    void paintsBarAndText();
    void absentProgressIsZero();
    void selectionStaysBehindTheBar();
    void sizeHintIsTheCell();
};

void TestCItemProcessbarDelegate::paintsBarAndText_data()
{
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    // The column holds QColor, and a bare Qt::green would be streamed as another type and
    // rejected. The text literals need no such step, since QtTest turns them into QString.
    const QColor green(Qt::green), red(Qt::red);
    QTest::newRow("0: text alone") << 0 << 0 << green << "5 Min";
    // The width is 395 * progress / 1000, cut off: 10 gives 3.95, so 3, and 11 gives 4.345, so 4.
    // The percentage is progress / 10, also cut off, and appears only above 10.
    QTest::newRow("10: a hundredth, no percentage") << 10 << 3 << green << "5 Min";
    QTest::newRow("11: percentage 1") << 11 << 4 << green << "5 Min(1%)";
    QTest::newRow("455: truncated to 45") << 455 << 179 << green << "5 Min(45%)";
    QTest::newRow("1000: full") << 1000 << 395 << green << "5 Min(100%)";
    // Values above 1000 are held at the full bar and 100%.
    QTest::newRow("1500: kept to the cell") << 1500 << 395 << green << "5 Min(100%)";
    // Of the two negative values, -1000 fills the bar in red, while -5 paints no bar; neither adds
    // a percentage.
    QTest::newRow("-1000: failed, full red") << -1000 << 395 << red << "5 Min";
    QTest::newRow("-5: nothing") << -5 << 0 << green << "5 Min";
}

void TestCItemProcessbarDelegate::paintsBarAndText()
{
    QFETCH(int, progress);
    QFETCH(int, barWidth);
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QStandardItemModel model(1, 6);
    model.setData(model.index(0, 5), "5 Min", Qt::DisplayRole);
    model.setData(model.index(0, 5), progress, Qt::UserRole);
    const QImage image = PaintCell(model.index(0, 5), false);

    QCOMPARE(CItemProcessbarDelegate::barText("5 Min", progress), text);
    // Row 3 lies above the text: only the bar colours it.
    if (barWidth > 0) {
        // The bar starts at column 2 and row 3 and ends at row 26. At 455 it covers columns 2 to
        // 180, so 181 must be background again; at full width the last column is 396.
        QCOMPARE(image.pixelColor(2, 3), colour);
        QCOMPARE(image.pixelColor(2 + barWidth - 1, 3), colour);
        QCOMPARE(image.pixelColor(2, kHeight - 4), colour);
    }
    QCOMPARE(image.pixelColor(2 + barWidth, 3), kBackground);
    QCOMPARE(image.pixelColor(2, kHeight - 3), kBackground);
    QCOMPARE(image.pixelColor(1, 3), kBackground);
    // The middle rows, 11 to 18, must hold text in pure black, with or without a bar behind it.
    QVERIFY(HasInk(image, QColor(Qt::black), kHeight / 2 - 4, kHeight / 2 + 4));
}

void TestCItemProcessbarDelegate::absentProgressIsZero()
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "2.5 MB", Qt::DisplayRole);
    // Nothing was stored in the user role, so the model hands out an invalid QVariant; the cell
    // must then look as it does for 0.
    const QImage image = PaintCell(model.index(0, 0), false);
    QCOMPARE(image.pixelColor(2, 3), kBackground);
    QVERIFY(!HasInk(image, QColor(Qt::green), 0, kHeight));
    QVERIFY(HasInk(image, QColor(Qt::black), 0, kHeight));
}

void TestCItemProcessbarDelegate::selectionStaysBehindTheBar()
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "Downloading", Qt::DisplayRole);
    model.setData(model.index(0, 0), 500, Qt::UserRole);
    // Differs from the bar, the text and the plain background, so each pixel can be told apart.
    const QColor highlight(30, 60, 200);
    const QImage image = PaintCell(model.index(0, 0), true, highlight);
    // Opposite corners lie outside the bar and show the selection; inside the bar green wins, and
    // the text stays black.
    QCOMPARE(image.pixelColor(0, 0), highlight);
    QCOMPARE(image.pixelColor(kWidth - 1, kHeight - 1), highlight);
    QCOMPARE(image.pixelColor(2, 3), QColor(Qt::green));
    QVERIFY(HasInk(image, QColor(Qt::black), 0, kHeight));
}

void TestCItemProcessbarDelegate::sizeHintIsTheCell()
{
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 137, 23);
    CItemProcessbarDelegate delegate;
    // The hint comes from the option's rectangle alone: an invalid index is enough, and the offset
    // (10, 20) has no effect.
    QCOMPARE(delegate.sizeHint(option, QModelIndex()), QSize(137, 23));
}

QTEST_MAIN(TestCItemProcessbarDelegate)
#include "tst_citemprocessbardelegate.moc"
