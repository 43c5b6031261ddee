// The live view's panels and dialogs offscreen: PTZ pad and panel, cruise dialog,
// add-view names and the capture dialog, with the real facade (no device).
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "caddviewprojectdlg.h"
#include "ccolorcontrolwidget.h"
#include "ccapturedialog.h"
#include "ccommandbutton.h"
#include "cpointtourdialog.h"
#include "cptzctrlpanel.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "shellflow.h"

namespace {

// Makes a plain image in which only the size matters to the tests. The one-argument
// ::Picture(widget) calls further down reach a different function.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    return image;
}

}  // namespace

// One ShellFlow serves the whole run, while each test builds its own dialogs on the stack. The
// FancyMessageBox instance outlives a test, so tests that read the toast empty it before they
// click.
class TestLiveDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_flow.start(QByteArray(), false)); }
    void cleanupTestCase() { m_flow.stop(); }

    void padHits_data();
    void padHits();
    void panelControls();
    void cruiseDialog_data();
    void cruiseDialog();
    void viewNames_data();
    void viewNames();
    void captureInfo_data();
    void captureInfo();
    void captureFit();
    void gallery();

private:
    ShellFlow m_flow;
};

// Points are in the pad's own coordinates, around a centre at (46, 46). The straight directions
// lie 38 to 40 pixels out, and the diagonals 26 on both axes, about 37 in all. The two silent
// outer points are over 60 pixels away. Codes 0 to 3 are the straight directions and 4 to 7 the
// diagonals.
void TestLiveDialogs::padHits_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("code");  // -1: nothing
    QTest::newRow("up") << QPoint(46, 8) << 0;
    QTest::newRow("down") << QPoint(46, 84) << 1;
    QTest::newRow("left") << QPoint(8, 46) << 2;
    QTest::newRow("right") << QPoint(86, 46) << 3;
    QTest::newRow("up-left") << QPoint(20, 20) << 4;
    QTest::newRow("down-left") << QPoint(20, 72) << 5;
    QTest::newRow("up-right") << QPoint(72, 20) << 6;
    QTest::newRow("down-right") << QPoint(72, 72) << 7;
    QTest::newRow("disabled centre") << QPoint(46, 46) << -1;
    QTest::newRow("corner outside the ring") << QPoint(2, 2) << -1;
    QTest::newRow("between ring and box") << QPoint(90, 88) << -1;
}

void TestLiveDialogs::padHits()
{
    QFETCH(QPoint, at);
    QFETCH(int, code);
    CPTZButtons pad;
    pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pad));
    QSignalSpy clicked(&pad, &CPTZButtons::clicked);
    QWidget* target = pad.childAt(at);
    // childAt() returns null where no child lies. No event is sent then, and the row must expect
    // -1.
    if (target) {
        const QPoint local = target->mapFrom(&pad, at);
        QTest::mousePress(target, Qt::LeftButton, {}, local);
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
    }
    if (code < 0) {
        QCOMPARE(clicked.size(), 0);
        return;
    }
    // One hit gives two signals: the code with 1 on press, then the same code with 0 on release.
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked.at(0), (QList<QVariant>{code, 1}));
    QCOMPARE(clicked.at(1), (QList<QVariant>{code, 0}));
}

void TestLiveDialogs::panelControls()
{
    CPtzCtrlPanel panel;
    QSignalSpy ptz(&panel, &CPtzCtrlPanel::ptzContral);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Building and showing the panel must not send a command by itself.
    QCOMPARE(ptz.size(), 0);

    // A slider signals only when its value changes, so a count of 3 also shows that it did not
    // start at 6. Each step sends code 24 with the new value.
    for (int v = 6; v <= 8; ++v)
        panel.speedSlider()->setValue(v);
    QCOMPARE(ptz.size(), 3);
    QCOMPARE(ptz.at(0), (QList<QVariant>{24, 6}));
    QCOMPARE(ptz.at(2), (QList<QVariant>{24, 8}));
    QCOMPARE(panel.speedLabel()->text(), QStringLiteral("8"));
    ptz.clear();

    CCommandButton* zoomIn = panel.lensButton(0);
    QTest::mousePress(zoomIn, Qt::LeftButton);
    QTest::mouseRelease(zoomIn, Qt::LeftButton);
    QCOMPARE(ptz.at(0), (QList<QVariant>{9, 1}));
    QCOMPARE(ptz.at(1), (QList<QVariant>{9, 0}));
    ptz.clear();

    // The box index counts from 0 and the preset from 1, so index 63 is sent as 64. The first
    // three buttons carry that preset; the last two carry 1 although preset 64 is selected.
    panel.presetBox()->setCurrentIndex(63);
    panel.actionButton(0)->click();
    panel.actionButton(1)->click();
    panel.actionButton(2)->click();
    panel.actionButton(3)->click();
    panel.actionButton(4)->click();
    QCOMPARE(ptz.size(), 5);
    QCOMPARE(ptz.at(0), (QList<QVariant>{14, 64}));
    QCOMPARE(ptz.at(1), (QList<QVariant>{15, 64}));
    QCOMPARE(ptz.at(2), (QList<QVariant>{16, 64}));
    QCOMPARE(ptz.at(3), (QList<QVariant>{17, 1}));
    QCOMPARE(ptz.at(4), (QList<QVariant>{18, 1}));

    // The cruise dialog's edits pass through the panel.
    QSignalSpy cruise(&panel, &CPtzCtrlPanel::cruiseControl);
    panel.cruiseDialog()->clearButton()->click();
    QCOMPARE(cruise.size(), 1);

    // A panel larger than the screen opens at the area's top-left corner.
    CColorControlWidget colour;
    colour.resize(5000, 5000);
    colour.show();
    // The position may settle only after show() returns, so the comparison is repeated while
    // events run.
    QTRY_COMPARE(colour.pos(), QGuiApplication::primaryScreen()->availableGeometry().topLeft());
}

// The emitted list holds the command, the cruise number, the preset and the stay time. The button
// decides the command: 19 adds, 20 removes and 21 clears. An empty list means that the click is
// refused and only the toast appears.
void TestLiveDialogs::cruiseDialog_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("stay");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QList<QVariant>>("emitted");  // empty: nothing
    QTest::addColumn<QString>("toast");
    QTest::newRow("add with the first values") << "add" << "5" << 1 << QList<QVariant>{19, 1, 1, 5}
                                               << "Add preset succeed";
    // Stay 4 is refused while 5 above is accepted, so 5 is the smallest stay that goes out. An
    // empty field is refused in the same way.
    QTest::newRow("add with stay 4") << "add" << "4" << 1 << QList<QVariant>{}
                                     << "Stay time must be more than 5 seconds";
    QTest::newRow("add with no stay") << "add" << "" << 1 << QList<QVariant>{}
                                      << "Stay time must be more than 5 seconds";
    QTest::newRow("add with stay 99") << "add" << "99" << 64 << QList<QVariant>{19, 1, 64, 99}
                                      << "Add preset succeed";
    // Removing needs no stay time, so an empty field is sent as 0 instead of being refused.
    QTest::newRow("remove with no stay") << "remove" << "" << 7 << QList<QVariant>{20, 1, 7, 0}
                                         << "Delete preset succeed";
    // Preset 9 and stay 42 are filled in, yet both go out as 0.
    QTest::newRow("clear ignores the fields") << "clear" << "42" << 9 << QList<QVariant>{21, 1, 0, 0}
                                              << "Clear preset succeed";
}

void TestLiveDialogs::cruiseDialog()
{
    QFETCH(QString, button);
    QFETCH(QString, stay);
    QFETCH(int, preset);
    QFETCH(QList<QVariant>, emitted);
    QFETCH(QString, toast);
    CPointTourDialog dialog;
    QSignalSpy cruise(&dialog, &CPointTourDialog::cruiseControl);
    dialog.stayEdit()->setText(stay);
    dialog.presetBox()->setCurrentIndex(preset - 1);
    QPushButton* b = button == "add" ? dialog.addButton() : button == "remove" ? dialog.removeButton()
                                                                               : dialog.clearButton();
    // Several rows expect the same text, so a toast left from the row before could pass for this
    // one.
    FancyMessageBox::instance()->setText(QString());
    b->click();
    QCOMPARE(cruise.size(), emitted.isEmpty() ? 0 : 1);
    // The guard keeps at(0) away from an empty spy when the row expects no signal.
    if (!emitted.isEmpty())
        QCOMPARE(cruise.at(0), emitted);
    QCOMPARE(Toast(), toast);
    QVERIFY(dialog.cruiseEdit()->text() == "1" && !dialog.cruiseEdit()->isEnabled());

    // The validator: two digits at most, no leading zero, no letters.
    dialog.stayEdit()->clear();
    // Keys have to be typed because setText() bypasses a validator. Of "0a100", the first 0 and
    // the a are dropped, 1 and 0 are taken, and the last 0 would be a third digit.
    QTest::keyClicks(dialog.stayEdit(), "0a100");
    QCOMPARE(dialog.stayEdit()->text(), QStringLiteral("10"));
}

// The limit counts encoded bytes, not characters, and a name must stay below 64. QChar(0xE9) takes
// two bytes in UTF-8, so 31 of them and an x make 63 and pass, while 32 make 64 and fail. Spaces
// are kept and count as a name.
void TestLiveDialogs::viewNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("toast");
    const QString limit = "View name Maximum character limit is 64";
    QTest::newRow("empty") << QString() << false << "Input view name!";
    QTest::newRow("spaces only") << QString("   ") << true << QString();
    QTest::newRow("63 bytes") << QString(63, 'a') << true << QString();
    QTest::newRow("64 bytes") << QString(64, 'a') << false << limit;
    QTest::newRow("31 two-byte characters and one more") << QString(31, QChar(0xE9)) + "x" << true << QString();
    QTest::newRow("32 two-byte characters") << QString(32, QChar(0xE9)) << false << limit;
    QTest::newRow("single quote") << QString("gate's") << false
                                  << "Group name can't contains American single quotes!";
    // Breaks both rules at once, which fixes the order of the checks: length comes before the
    // quote.
    QTest::newRow("too long with a quote") << QString(70, '\'') << false << limit;
    QTest::newRow("double quote") << QString("the \"yard\"") << true << QString();
}

void TestLiveDialogs::viewNames()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);
    QFETCH(QString, toast);
    CAddViewProjectDlg dialog;
    dialog.show();
    QSignalSpy views(&dialog, &CAddViewProjectDlg::viewSaved);
    bool visibleWhenEmitted = false;
    // The flag is taken inside the signal, because the dialog must still be open when viewSaved is
    // emitted and closed only afterwards.
    connect(&dialog, &CAddViewProjectDlg::viewSaved, this, [&] { visibleWhenEmitted = dialog.isVisible(); });
    FancyMessageBox::instance()->setText(QString());
    dialog.nameEdit()->setText(name);
    // Return in the name field must not save; the count stays 0 until the button is clicked.
    QTest::keyClick(dialog.nameEdit(), Qt::Key_Return);
    QCOMPARE(views.size(), 0);
    dialog.saveButton()->click();
    QCOMPARE(views.size(), saved ? 1 : 0);
    if (saved) {
        QCOMPARE(views.at(0).at(0).toString(), name);
        QVERIFY(visibleWhenEmitted);
        QVERIFY(!dialog.isVisible());
    } else {
        // A refused name leaves the dialog open with the text untouched, so the user can correct
        // it.
        QCOMPARE(Toast(), toast);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.nameEdit()->text(), name);
    }
}

// The format comes from the file's extension in upper case. The "bmp/a.png" row makes sure that a
// folder name does not decide it.
void TestLiveDialogs::captureInfo_data()
{
    QTest::addColumn<QString>("file");  // below the test's folder
    QTest::addColumn<QString>("format");
    QTest::newRow("jpg") << "snap/a.jpg" << "JPG";
    QTest::newRow("png") << "snap/a.png" << "PNG";
    QTest::newRow("bmp folder, png file") << "bmp/a.png" << "PNG";
    QTest::newRow("upper-case extension") << "snap/A.JPG" << "JPG";
    QTest::newRow("bmp") << "snap/shot.bmp" << "BMP";
}

void TestLiveDialogs::captureInfo()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    const QString path = m_flow.filePath(file);
    // QImage::save() does not create folders, so the path must exist first. A null format lets Qt
    // choose one from the suffix.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(Picture(64, 48).save(path, QFileInfo(file).suffix().toUpper() == "JPG" ? "JPG" : nullptr));
    CCaptureDialog dialog;
    // Success returns 0. The device text stays empty for this id, and channel 0 is shown as "1"
    // because the display counts from 1.
    QCOMPARE(dialog.setCaptureInfo(31337, 0, 0, path), 0);
    QCOMPARE(dialog.deviceText(), QString());
    QCOMPARE(dialog.channelText(), QStringLiteral("1"));
    QCOMPARE(dialog.formatText(), format);
    QCOMPARE(dialog.sizeText(), QStringLiteral("64*48"));
    QCOMPARE(dialog.pictureBox()->title(), QFileInfo(file).fileName());
    QCOMPARE(dialog.folderText(), QFileInfo(path).absolutePath());

    // A failed load keeps the last picture's details.
    QCOMPARE(dialog.setCaptureInfo(31337, 3, 0, m_flow.filePath("missing.bmp")), -1);
    QCOMPARE(dialog.sizeText(), QStringLiteral("64*48"));
    QCOMPARE(dialog.channelText(), QStringLiteral("4"));
}

void TestLiveDialogs::captureFit()
{
    const QString path = m_flow.filePath("wide.png");
    QVERIFY(Picture(1920, 1080).save(path));
    CCaptureDialog dialog;
    QCOMPARE(dialog.setCaptureInfo(0, 0, 0, path), 0);
    // exec() blocks in its own event loop, so the checks are queued beforehand and run once the
    // dialog is up. A picture of 1920 by 1080 fitted to a width of 471 would be 264.9 high, which
    // is cut to 264.
    QTimer::singleShot(0, &dialog, [&] {
        QCOMPARE(dialog.pictureLabel()->size(), QSize(471, 264));
        QVERIFY(Save(::Picture(&dialog), QStringLiteral("capture-dialog")));
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(dialog.saveButton(), Qt::Key_Return); });
    // The later click ends the loop with Accepted whether or not the Return key has already done
    // so.
    QTimer::singleShot(50, &dialog, [&] { dialog.saveButton()->click(); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

// Saves one image of each widget in its opening state. Each is exposed before it is grabbed, and
// the test passes when each Save() returns true.
void TestLiveDialogs::gallery()
{
    CPtzCtrlPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(Save(::Picture(&panel), QStringLiteral("ptz-panel")));
    CPointTourDialog cruise;
    cruise.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cruise));
    QVERIFY(Save(::Picture(&cruise), QStringLiteral("cruise-dialog")));
    CAddViewProjectDlg view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(Save(::Picture(&view), QStringLiteral("add-view-dialog")));
}

QTEST_MAIN(TestLiveDialogs)
#include "tst_livedialogs.moc"
