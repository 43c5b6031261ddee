#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <thread>

#include "ctoastentry.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "shelltesthome.h"
#include "windowmanager.h"

// The toast: made on the GUI thread only, texts from other threads only queued,
// its size, the fade timeline and a new message restarting it.
class TestFancyMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void messageBeforeTheToastExistsNeverMakesItOffTheGuiThread();
    void toastIsAFramelessToolWindowOfFiftyPixels();
    void widthFollowsTheText_data();
    void widthFollowsTheText();
    void fadesInHoldsAndFadesOutOverThreeSeconds();
    void aSecondMessageRestartsTheFade();
    void postsFromAnotherThreadArriveQueued();
    void entryOfTheCoreReachesTheToast();
    void textStandsOutFromItsBand();
    void showsOverTheActiveWindow_data();
    void showsOverTheActiveWindow();
    void seenOverTheMaximisedWindowItSpeaksFor();

private:
    static int expectedWidth(const QString& text)
    {
        QFont f = QApplication::font();
        f.setWeight(QFont::Bold);
        f.setPointSize(10);
        return QFontMetrics(f).horizontalAdvance(text) + 20;
    }
};

// Runs first: no toast exists yet.
void TestFancyMessageBox::messageBeforeTheToastExistsNeverMakesItOffTheGuiThread()
{
    FancyMessageBox* seenByWorker = reinterpret_cast<FancyMessageBox*>(1);
    std::thread worker([&seenByWorker] {
        FancyMessageBox::showMessage("Capture Failed!");
        FancyMessageBox::postMessage("Capture Failed!");
        seenByWorker = FancyMessageBox::instance();
    });
    worker.join();
    QCOMPARE(seenByWorker, nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<FancyMessageBox*>(w));
    // The texts reach the GUI thread and wait there for the toast.
    QTRY_COMPARE(CToastEntry::keptMessages().size(), 2);
    FancyMessageBox* toast = FancyMessageBox::instance();
    QVERIFY(toast);
    QCOMPARE(toast->thread(), qApp->thread());
    QCOMPARE(toast->text(), QString("Capture Failed!"));
    QVERIFY(toast->isVisible());
    QVERIFY(CToastEntry::keptMessages().isEmpty());
    QCOMPARE(FancyMessageBox::instance(), toast);
}

void TestFancyMessageBox::toastIsAFramelessToolWindowOfFiftyPixels()
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    const Qt::WindowFlags f = toast->windowFlags();
    QVERIFY(f.testFlag(Qt::Tool) && f.testFlag(Qt::FramelessWindowHint) && f.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(toast->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(toast->minimumHeight(), 50);
    QCOMPARE(toast->maximumHeight(), 50);
    QVERIFY(qobject_cast<QGraphicsOpacityEffect*>(toast->graphicsEffect()));
}

void TestFancyMessageBox::widthFollowsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << "Saved";
    QTest::newRow("empty") << "";
    QTest::newRow("long") << QString("Device:127.0.0.1 Upgrade Failed ").repeated(12);
}

void TestFancyMessageBox::widthFollowsTheText()
{
    QFETCH(QString, text);
    FancyMessageBox::showMessage(text);
    FancyMessageBox* toast = FancyMessageBox::instance();
    QCOMPARE(toast->text(), text);
    QCOMPARE(toast->size(), QSize(expectedWidth(text), 50));
    if (text.isEmpty())
        QCOMPARE(toast->width(), 20);
}

void TestFancyMessageBox::fadesInHoldsAndFadesOutOverThreeSeconds()
{
    FancyMessageBox::showMessage("No Power!");
    FancyMessageBox* toast = FancyMessageBox::instance();
    QPropertyAnimation* fade = toast->fadeAnimation();
    QCOMPARE(fade->state(), QAbstractAnimation::Running);
    QCOMPARE(fade->duration(), 3000);
    const struct { int ms; double opacity; } timeline[] = {{0, 0.0}, {600, 0.5}, {1200, 1.0}, {2000, 1.0}, {2700, 1.0}, {2850, 0.5}};
    for (const auto& at : timeline) {
        fade->setCurrentTime(at.ms);
        QVERIFY2(qAbs(toast->opacity() - at.opacity) < 0.01, qPrintable(QString::number(at.ms)));
    }
    QVERIFY(toast->isVisible());
    fade->setCurrentTime(3000);
    QCOMPARE(fade->state(), QAbstractAnimation::Stopped);
    QVERIFY(toast->isHidden());
}

void TestFancyMessageBox::aSecondMessageRestartsTheFade()
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    FancyMessageBox::showMessage("Save failed");
    toast->fadeAnimation()->setCurrentTime(2500);
    FancyMessageBox::showMessage("Save succeeded");
    QCOMPARE(toast->text(), QString("Save succeeded"));
    QCOMPARE(toast->fadeAnimation()->state(), QAbstractAnimation::Running);
    QVERIFY(toast->fadeAnimation()->currentTime() < 100);
    QVERIFY(toast->opacity() < 0.05);
    QCOMPARE(toast->width(), expectedWidth("Save succeeded"));
    // The whole second run is three seconds long again: still shown at 2.9 s of it.
    toast->fadeAnimation()->setCurrentTime(2900);
    QVERIFY(toast->isVisible());
}

void TestFancyMessageBox::postsFromAnotherThreadArriveQueued()
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    FancyMessageBox::showMessage("before");
    FancyMessageBox* seen = nullptr;
    std::thread worker([&seen] {
        seen = FancyMessageBox::instance();
        FancyMessageBox::postMessage("Capture Failed!");
    });
    worker.join();
    QCOMPARE(seen, toast);
    // Nothing was done to the toast on the worker.
    QCOMPARE(toast->text(), QString("before"));
    QTRY_COMPARE(toast->text(), QString("Capture Failed!"));

    std::thread shower([] { FancyMessageBox::showMessage("Offline"); });
    shower.join();
    QCOMPARE(toast->text(), QString("Capture Failed!"));
    QTRY_COMPARE(toast->text(), QString("Offline"));

    // On the GUI thread postMessage shows at once.
    FancyMessageBox::postMessage("now");
    QCOMPARE(toast->text(), QString("now"));
}

void TestFancyMessageBox::entryOfTheCoreReachesTheToast()
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    std::thread worker([] { CToastEntry::postMessage("load picture failed"); });
    worker.join();
    QTRY_COMPARE(toast->text(), QString("load picture failed"));
    QVERIFY(CToastEntry::keptMessages().isEmpty());
}

namespace {

double Luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(QColor a, QColor b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// As the operator sees it: the text's colour against the band behind each of its
// lines, on the picture of the toast in every skin that ships (4.5:1 is what a
// short notice needs to be read at a glance).
void TestFancyMessageBox::textStandsOutFromItsBand()
{
    ShellTestHome home;
    const QString installed = ShellTestHome::builtAppFolder() + "/skin/";
    const QStringList skins = QDir(installed).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(!skins.isEmpty());
    FancyMessageBox* toast = FancyMessageBox::instance();
    for (const QString& skin : skins) {
        QVERIFY(ApplySkin(installed + skin));
        FancyMessageBox::showMessage("IP address error");
        toast->fadeAnimation()->pause();
        toast->fadeAnimation()->setCurrentTime(2000);
        const QImage picture = Picture(toast);
        QVERIFY(Save(picture, "toast_" + skin));
        toast->fadeAnimation()->stop();
        toast->hide();
        // The band is what lies just inside the frame; the text is drawn in one colour,
        // seen whole at the glyphs' cores: the pixel that stands out most.
        const int x0 = 2, x1 = picture.width() - 3, y0 = 2, y1 = picture.height() - 3;
        QColor text;
        double most = 1.0;
        int firstRow = -1, lastRow = -1;
        for (int y = y0; y <= y1; ++y) {
            const QColor band = picture.pixelColor(x0, y);
            for (int x = x0; x <= x1; ++x) {
                const double c = Contrast(picture.pixelColor(x, y), band);
                if (c > 1.3) {
                    lastRow = y;
                    if (firstRow < 0)
                        firstRow = y;
                }
                if (c > most) {
                    most = c;
                    text = picture.pixelColor(x, y);
                }
            }
        }
        QVERIFY2(firstRow >= 0, qPrintable(skin + ": no text seen"));
        for (int y = firstRow; y <= lastRow; ++y) {
            const QColor band = picture.pixelColor(x0, y);
            QVERIFY2(Contrast(text, band) >= 4.5, qPrintable(QString("%1: text %2 on %3 at row %4: %5:1")
                                                                 .arg(skin, text.name(), band.name())
                                                                 .arg(y)
                                                                 .arg(Contrast(text, band), 0, 'f', 2)));
        }
    }
}

void TestFancyMessageBox::showsOverTheActiveWindow_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("maximised");
    QTest::newRow("left window") << 0 << false;
    QTest::newRow("right window") << 1 << false;
    // Offscreen windows do not maximise.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTest::newRow("maximised window") << 1 << true;
}

// Not at the screen's corner: centred on the window the operator works in.
void TestFancyMessageBox::showsOverTheActiveWindow()
{
    QFETCH(int, active);
    QFETCH(bool, maximised);
    QWidget windows[2];
    windows[0].setGeometry(60, 80, 420, 300);
    windows[1].setGeometry(760, 420, 500, 360);
    for (QWidget& w : windows)
        w.show();
    QWidget& target = windows[active];
    if (maximised)
        target.showMaximized();
    target.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&target));
    if (maximised)
        QTRY_VERIFY(target.width() > 1000);
    // The toast centres on the frame as the manager has told it: wait until it has.
    if (UnderWindowManager())
        QTRY_VERIFY_WITH_TIMEOUT(target.frameGeometry().top() < target.geometry().top(), 30000);

    FancyMessageBox::showMessage("Sync time success");
    FancyMessageBox* toast = FancyMessageBox::instance();
    QTRY_VERIFY(toast->isVisible());
    // Read anew at each try: the manager tells the places it gave in its own time.
    const auto centred = [&] {
        const QPoint off = toast->frameGeometry().center() - target.frameGeometry().center();
        return qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(centred(),
                 qPrintable(QString("toast %1,%2 window %3,%4")
                                .arg(toast->frameGeometry().center().x())
                                .arg(toast->frameGeometry().center().y())
                                .arg(target.frameGeometry().center().x())
                                .arg(target.frameGeometry().center().y())), 30000);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QTRY_VERIFY(toast->opacity() > 0.9);
        const QString name = QString("toast_over_%1").arg(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(Save(target.screen()->grabWindow(0).toImage(), name));
    }
    toast->hide();
}

// Control rooms keep the main window maximised, and a window manager keeps such a
// window raised: the toast after an Apply is above it, and on the screen.
void TestFancyMessageBox::seenOverTheMaximisedWindowItSpeaksFor()
{
    if (!UnderWindowManager())
        QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
    QWidget window;
    auto* apply = new QPushButton("Apply", &window);
    connect(apply, &QPushButton::clicked, [] { FancyMessageBox::showMessage("Save Config Success"); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(MaximiseAndWait(&window));
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(apply, Qt::LeftButton);
    FancyMessageBox* toast = FancyMessageBox::instance();
    QVERIFY(toast->isVisible());
    // Held at full strength, whatever time the checks below take.
    toast->fadeAnimation()->pause();
    toast->fadeAnimation()->setCurrentTime(2000);
    QTRY_VERIFY_WITH_TIMEOUT(StackedAbove(toast, &window), 30000);
    const QList<QPoint> points{{3, 3}, {toast->width() / 2, toast->height() / 2}, {toast->width() - 4, toast->height() - 4}};
    QTRY_VERIFY_WITH_TIMEOUT(ShownOnScreen(toast, points), 30000);
    QVERIFY(Save(window.screen()->grabWindow(0).toImage(), "toast_over_maximised_window"));
    toast->fadeAnimation()->stop();
    toast->hide();
}

QTEST_MAIN(TestFancyMessageBox)
#include "tst_fancymessagebox.moc"
