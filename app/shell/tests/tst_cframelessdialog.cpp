/*
 * Shows a frameless dialog in its chrome variants, renders it into an image and compares pixels,
 * mask and position with expected values. Form builds a new dialog for every data row, so no row
 * sees the size, title or position another one left. The colour, title and corner checks read
 * Form::picture(), while the drag rows send mouse events and compare positions alone. initTestCase
 * applies the skin first, and the login row then takes its colours from SkinColorTable.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "cframelessdialog.h"
#include "mouse.h"
#include "shelltesthome.h"

// The chrome as it is drawn: band gradient, separator and title of each variant,
// the rounded corners, and dragging by the background only.
class TestCFramelessDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bandAndSeparatorColours_data();
    void bandAndSeparatorColours();
    void titleIsPaintedOnlyWhenSet();
    void cornersAreOutsideTheWindowAfterResize();
    void dragsByTheBackgroundNotByChildren_data();
    void dragsByTheBackgroundNotByChildren();

private:
    // A dialog with two children and free background around them. The dialog owns the label and
    // the edit, so the plain pointers are valid as long as the Form is and must not be deleted.
    struct Form
    {
        CFramelessDialog dialog;
        QLabel* label;
        QLineEdit* edit;
        explicit Form(FramelessChrome chrome, const QString& title = "Device")
            : dialog(nullptr, chrome)
        {
            auto* layout = new QVBoxLayout(&dialog);
            // The top margin keeps the children clear of the rows the colour test samples. It
            // reads the background 10 rows below the separator, at 36 + 10 = 46 for the grey
            // variants and 56 + 10 = 66 for login, above margins of 50 and 75.
            layout->setContentsMargins(20, chrome == FramelessChrome::Login ? 75 : 50, 20, 20);
            label = new QLabel("Name:", &dialog);
            edit = new QLineEdit(&dialog);
            layout->addWidget(label);
            layout->addWidget(edit);
            layout->addStretch();
            dialog.setWindowTitle(title);
            dialog.setGeometry(120, 90, 320, 220);
            dialog.show();
        }
        // What the window shows: masked pixels stay transparent.
        QImage picture()
        {
            // The format needs an alpha channel, because the corner checks read alpha 0 where
            // nothing was painted.
            QImage image(dialog.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            dialog.render(&image);
            return image;
        }
    };
    // Compares channel by channel, limits included, and ignores alpha. With the default tolerance
    // 0xE9 matches 0xEC but not 0xED.
    static bool near(QColor a, QColor b, int tolerance = 3)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
            && qAbs(a.blue() - b.blue()) <= tolerance;
    }
    std::unique_ptr<ShellTestHome> m_home;
};

void TestCFramelessDialog::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestCFramelessDialog::bandAndSeparatorColours_data()
{
    // The enum travels as int and is cast back in the test, so it needs no metatype of its own.
    QTest::addColumn<int>("chrome");
    QTest::addColumn<QColor>("top");
    QTest::addColumn<QColor>("end");      // the gradient's colour at y = 65
    QTest::addColumn<int>("bandBottom");
    QTest::addColumn<int>("lineY");
    QTest::addColumn<QColor>("line");
    QTest::addColumn<double>("lineOpacity");
    QTest::addColumn<int>("inset");
    const QColor gray(0xA0, 0xA0, 0xA4);
    QTest::newRow("grey A") << int(FramelessChrome::GreyA) << QColor(0xE9, 0xE9, 0xE9) << QColor(0x9E, 0x9E, 0x9E) << 34 << 36 << gray << 0.6 << 1;
    QTest::newRow("grey B") << int(FramelessChrome::GreyB) << QColor(0xE9, 0xE9, 0xE9) << QColor(0x97, 0x97, 0x97) << 34 << 36 << gray << 0.6 << 1;
    // QtTest builds these rows after initTestCase, so the skin is already applied when the colour
    // table is read.
    QTest::newRow("login") << int(FramelessChrome::Login) << SkinColorTable::color(LoginTitleBackBegin)
                           << SkinColorTable::color(LoginTitleBackEnd) << 54 << 56
                           << SkinColorTable::color(LoginTitlePartBack) << 1.0 << 0;
}

void TestCFramelessDialog::bandAndSeparatorColours()
{
    QFETCH(int, chrome);
    QFETCH(QColor, top);
    QFETCH(QColor, end);
    QFETCH(int, bandBottom);
    QFETCH(int, lineY);
    QFETCH(QColor, line);
    QFETCH(double, lineOpacity);
    QFETCH(int, inset);
    Form f{FramelessChrome(chrome), QString()};
    const QImage image = f.picture();
    const int x = 40;  // left of any title, right of the rounded corner
    // Linear from top at y = 0 to end at y = 65, although the band stops earlier. For grey A at y
    // = 33, t is 0.508 and 233 - 75 * 0.508 gives 194, well away from the end value 158.
    auto gradientAt = [&](int y) {
        const double t = y / 65.0;
        return QColor(int(top.red() + (end.red() - top.red()) * t), int(top.green() + (end.green() - top.green()) * t),
                      int(top.blue() + (end.blue() - top.blue()) * t));
    };
    QVERIFY(near(image.pixelColor(x, inset + 1), gradientAt(inset + 1)));
    QVERIFY(near(image.pixelColor(x, bandBottom - 1), gradientAt(bandBottom - 1)));
    // The band shows the upper part of the gradient only: never its end colour.
    QVERIFY(!near(image.pixelColor(x, bandBottom - 1), end, 2));
    // The separator over the dialog's own background, at its opacity.
    const QColor back = image.pixelColor(x, lineY + 10);
    // The background is sampled from the image, so no colour for it has to be written down here. A
    // line value of 160 at opacity 0.6 over a background of 240 gives 96 + 96 = 192; at 1.0 the
    // background drops out.
    const QColor expected(int(line.red() * lineOpacity + back.red() * (1 - lineOpacity)),
                          int(line.green() * lineOpacity + back.green() * (1 - lineOpacity)),
                          int(line.blue() * lineOpacity + back.blue() * (1 - lineOpacity)));
    QVERIFY2(near(image.pixelColor(x, lineY), expected), qPrintable(image.pixelColor(x, lineY).name()));
    QVERIFY(near(image.pixelColor(x, lineY + 2), back));
    if (inset == 1) {
        // The grey bands leave a one-pixel edge of the dialog's background.
        QVERIFY(near(image.pixelColor(0, 20), back));
        QVERIFY(near(image.pixelColor(f.dialog.width() - 1, 20), back));
    }
}

void TestCFramelessDialog::titleIsPaintedOnlyWhenSet()
{
    for (const QString& title : {QString("Device"), QString()}) {
        Form f(FramelessChrome::GreyB, title);
        const QImage image = f.picture();
        // Counts nearly black pixels in the band. The gradient gets no darker than 0x97 = 151, far
        // above 60, so it adds none itself, and the threshold of 10 keeps a few stray pixels from
        // passing as a title.
        int dark = 0;
        for (int y = 2; y < 34; ++y)
            for (int x = 20; x < f.dialog.width() - 20; ++x)
                dark += qGray(image.pixel(x, y)) < 60 ? 1 : 0;
        QCOMPARE(dark > 10, !title.isEmpty());
    }
}

void TestCFramelessDialog::cornersAreOutsideTheWindowAfterResize()
{
    Form f(FramelessChrome::GreyA);
    // The second size is set on the same dialog, so a mask left over from 320 x 220 fails: it
    // would not contain the edge point (400, 78).
    for (const QSize s : {QSize(320, 220), QSize(401, 157)}) {
        f.dialog.resize(s);
        QCOMPARE(f.dialog.size(), s);
        const QImage image = f.picture();
        const int w = s.width(), h = s.height();
        // The points (3, 3) and (6, 6) pin the shape of the curve. For a quarter circle of radius
        // 15 around (15, 15) they lie 17.0 and 12.7 away, so the first is cut off and the second
        // kept.
        for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1), QPoint(3, 3)}) {
            QVERIFY(!f.dialog.mask().contains(corner));
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        }
        // The curve runs 15 pixels in from each corner; edges beyond it are solid.
        for (const QPoint inside : {QPoint(15, 0), QPoint(0, 15), QPoint(w / 2, h - 1), QPoint(w - 1, h / 2), QPoint(6, 6)})
            QVERIFY(f.dialog.mask().contains(inside));
        QCOMPARE(qAlpha(image.pixel(w / 2, h - 1)), 255);
    }
}

void TestCFramelessDialog::dragsByTheBackgroundNotByChildren_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("moves");
    QTest::newRow("title band") << "band" << true;
    QTest::newRow("empty background") << "background" << true;
    QTest::newRow("label") << "label" << false;
    QTest::newRow("line edit") << "edit" << false;
}

void TestCFramelessDialog::dragsByTheBackgroundNotByChildren()
{
    QFETCH(QString, where);
    QFETCH(bool, moves);
    Form f(FramelessChrome::GreyA);
    QWidget* target = &f.dialog;
    // The point is in the coordinates of target, so both change together for the children. Row 15
    // is in the title band; row 200 is in the bottom margin, since the layout of the 220-pixel
    // dialog ends at row 199.
    QPoint at(160, 15);
    if (where == "background")
        at = QPoint(160, 200);
    else if (where == "label")
        target = f.label, at = QPoint(5, 5);
    else if (where == "edit")
        target = f.edit, at = QPoint(5, 5);
    // Read back rather than taken as (120, 90), because a window manager may place a shown window
    // elsewhere.
    const QPoint start = f.dialog.pos();
    Gesture g(target);
    g.press(at);
    // A label ignores the press, which reaches the dialog; the dialog must not take it.
    for (int step = 1; step <= 3; ++step) {
        // For a child the moves go straight to the dialog with the left button reported as down: a
        // dialog that had taken the press for itself would follow them. The point passes through
        // global coordinates because it belongs to the child.
        if (target == &f.dialog)
            g.move(at + QPoint(10 * step, 5 * step));
        else
            SendMouse(&f.dialog, QEvent::MouseMove, f.dialog.mapFromGlobal(target->mapToGlobal(at) + QPoint(10 * step, 5 * step)),
                      Qt::NoButton, Qt::LeftButton, target->mapToGlobal(at) + QPoint(10 * step, 5 * step));
    }
    g.release(at + QPoint(30, 15));
    // The last of the three steps is (10 * 3, 5 * 3) = (30, 15) from the press point, the same
    // point as the release.
    QCOMPARE(f.dialog.pos(), moves ? start + QPoint(30, 15) : start);
}

// QTEST_MAIN creates the QApplication the widgets need. The class is declared in a source file, so
// its moc output has to be included after it.
QTEST_MAIN(TestCFramelessDialog)
#include "tst_cframelessdialog.moc"
