/*
 * Builds the shell's widgets and dialogs with fixed sample content, waits until they are on screen
 * and hands a picture of them to Save under a fixed name. The look is left to whoever views the
 * pictures; the checks here mostly make sure that a window appeared, an overlay was up or the
 * saving worked. The skin is applied once at the start and later tests load their icons from its
 * path. Animations are stopped or waited for before a picture is taken, so that it does not catch
 * a fade halfway. The last test paints the skin's own image files onto one sheet.
 */
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "caboutdialog.h"
#include "cappversioninfo.h"
#include "cdevicetreedelegate.h"
#include "cdevicetreeview.h"
#include "cdialogtitle.h"
#include "cdrawerbox.h"
#include "cdrawerboxitem.h"
#include "cframelessdialog.h"
#include "cframelesswidget.h"
#include "cglobaldata.h"
#include "cloadingtableview.h"
#include "cloadingwidget.h"
#include "csystemstate.h"
#include "fancymessagebox.h"
#include "filterwidget.h"
#include "gallery.h"
#include "hintlineedit.h"
#include "iconbutton.h"
#include "isystemstatereader.h"
#include "modalbox.h"
#include "shelltesthome.h"

namespace {

// A region that paints itself as a privacy mask, as the derived pages do.
class MaskRegion : public CFramelessWidget
{
public:
    using CFramelessWidget::CFramelessWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(20, 24, 30, 190));
        p.setPen(QPen(QColor("#4AA3FF"), 1));
        // A one pixel outline is drawn along the far edge of the rectangle, one pixel outside it.
        // For a region 140 wide the shrunken rectangle puts the right line at x = 139, the last
        // visible column.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Feeds the system state widget with made-up readings that grow by the same step per call, so the
// picture does not depend on the machine. Between two calls the tick grows by 1000 and the
// process's user time by 720 * 10000 = 7,200,000, while the system's idle time grows by 6,000,000
// and its kernel and user times by 10,000,000 each.
class SteadyReader : public ISystemStateReader
{
public:
    uint32_t tickCount() override { return m_tick += 1000; }
    int processorCount() override { return 4; }
    bool processTimes(uint64_t& k, uint64_t& u) override { k = 0; u = (m_cpu += 720) * 10000; return true; }
    bool systemTimes(uint64_t& i, uint64_t& k, uint64_t& u) override
    {
        // Grown once per call, so the three values below belong to the same moment.
        m_sys += 1000;
        i = m_sys * 6000;
        k = m_sys * 10000;
        u = m_sys * 10000;
        return true;
    }
    // 153 << 20 is 160,432,128 bytes, which systemState() expects to read back as 153MB.
    bool workingSet(uint64_t& b) override { b = 153ull << 20; return true; }

private:
    uint32_t m_tick = 0;
    uint64_t m_cpu = 0;
    uint64_t m_sys = 0;
};

}  // namespace

// Every widget and dialog of the shell as an operator sees it, saved as pictures.
class TestShellGallery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void chromeVariants_data();
    void chromeVariants();
    void messageBoxOverAWindow();
    void toast();
    void aboutDialog();
    void drawerBox();
    void loadingOverlays();
    void movableRegions();
    void titleBars();
    void filterEdit();
    void deviceTree();
    void systemState();
    void skinPicturesTogether();

private:
    std::unique_ptr<ShellTestHome> m_home;
};

void TestShellGallery::initTestCase()
{
    QCoreApplication::setApplicationName("torvik");
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestShellGallery::chromeVariants_data()
{
    // The enum travels as an int, which QFETCH can handle without registering a metatype;
    // chromeVariants casts it back.
    QTest::addColumn<int>("chrome");
    QTest::addColumn<QString>("name");
    QTest::newRow("grey A") << int(FramelessChrome::GreyA) << "chrome_grey_a";
    QTest::newRow("grey B") << int(FramelessChrome::GreyB) << "chrome_grey_b";
    QTest::newRow("login") << int(FramelessChrome::Login) << "chrome_login";
}

void TestShellGallery::chromeVariants()
{
    QFETCH(int, chrome);
    QFETCH(QString, name);
    const bool login = chrome == int(FramelessChrome::Login);
    CFramelessDialog dialog(nullptr, FramelessChrome(chrome));
    dialog.setWindowTitle(login ? QString() : "Add User");
    auto* grid = new QGridLayout(&dialog);
    // The larger top margin of the login variant leaves room for the logo, which is placed by hand
    // outside this grid.
    grid->setContentsMargins(24, login ? 75 : 52, 24, 22);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->addWidget(new QLabel("UserName:"), 0, 0);
    auto* user = new QLineEdit("operator");
    user->setMinimumHeight(28);
    grid->addWidget(user, 0, 1);
    grid->addWidget(new QLabel("Password:"), 1, 0);
    auto* password = new QLineEdit("secret");
    password->setEchoMode(QLineEdit::Password);
    password->setMinimumHeight(28);
    grid->addWidget(password, 1, 1);
    auto* remember = new QCheckBox("Remember Password");
    remember->setObjectName("CommonCheckButton");
    grid->addWidget(remember, 2, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (const char* text : {"OK", "Cancel"}) {
        auto* b = new QToolButton;
        b->setObjectName("CommonToolButton");
        b->setText(QLatin1String(text));
        b->setMinimumSize(85, 33);
        row->addWidget(b);
    }
    grid->addLayout(row, 4, 0, 1, 2);
    // Row 3 holds nothing and takes the spare height, which pushes the button row to the bottom
    // edge.
    grid->setRowStretch(3, 1);
    if (login) {
        // As the login dialog places its logo: top left, masked by the picture.
        const QPixmap logo(getSkinPath() + "/logos/logo_top_login.png");
        auto* frame = new QFrame(&dialog);
        frame->setGeometry(QRect(QPoint(0, 0), logo.size()));
        QPalette palette = frame->palette();
        palette.setBrush(QPalette::Window, logo);
        frame->setPalette(palette);
        // A child widget does not paint its palette's Window brush by itself; without this the
        // logo would not appear.
        frame->setAutoFillBackground(true);
        // Cuts the frame to the opaque part of the logo, so the dialog shows around it instead of
        // a rectangle.
        frame->setMask(logo.mask());
    }
    dialog.resize(login ? 500 : 380, login ? 300 : 250);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Save(Picture(&dialog), name));
}

void TestShellGallery::messageBoxOverAWindow()
{
    QWidget window;
    window.setObjectName("HomeWidget");
    window.setGeometry(60, 60, 720, 460);
    auto* layout = new QVBoxLayout(&window);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton;
        b->setObjectName("CommonToolButton");
        b->setText(QString("Function %1").arg(i + 1));
        layout->addWidget(b);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage composed;
    // Has to be set up before question(), which does not return until the box is answered. The
    // callback runs during that wait: it takes the picture first, while the box is still up, and
    // then clicks a button to end the wait. It writes to composed by reference, which is fine
    // because composed outlives the call.
    WhenBoxShows([&](CMessageBox* box) {
        // The curtain draws the window dimmed, and the panel lies inside it.
        composed = Picture(box);
        box->customButtons().first()->click();
    });
    CMessageBox::question(&window, "Prompt", "Do you want to restart this application immediately?", "Yes", "No");
    // Still null if the callback did not run, so this also proves that the box appeared.
    QVERIFY(!composed.isNull());
    QVERIFY(Save(composed, "message_box"));
}

void TestShellGallery::toast()
{
    FancyMessageBox::showMessage("Capture Failed!");
    FancyMessageBox* toast = FancyMessageBox::instance();
    // Stopping the fade first keeps it from overwriting the opacity set on the next line.
    toast->fadeAnimation()->stop();
    toast->setOpacity(1.0);
    // Leaves 20 px on either side of the toast, which is drawn at (20, 20). The fill that follows
    // is needed because a new QImage holds undefined pixels.
    QImage backdrop(toast->width() + 40, 90, QImage::Format_ARGB32);
    backdrop.fill(QColor("#EEF0F3"));
    QPainter p(&backdrop);
    p.drawImage(20, 20, Picture(toast));
    p.end();
    QVERIFY(Save(backdrop, "toast"));
}

void TestShellGallery::aboutDialog()
{
    AppVersionRecord version;
    version.appName = "Torvik";
    version.versionText = "V1.1.0.0.1";
    // An empty QTime next to a valid date is taken as midnight.
    version.releaseDate = QDateTime(QDate(2026, 12, 16), QTime());
    version.email = "support@example.org";
    version.homePage = "http://www.example.org";
    CAboutDialog dialog(version);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Save(Picture(&dialog), "about_dialog"));
}

void TestShellGallery::drawerBox()
{
    QWidget holder;
    holder.setObjectName("HomeWidget");
    auto* layout = new QVBoxLayout(&holder);
    auto* box = new CDrawerBox;
    for (const char* header : {"Motion Detection", "Video Loss", "Alarm Input"}) {
        auto* page = new QWidget;
        auto* form = new QFormLayout(page);
        form->addRow("Enable", new QCheckBox);
        form->addRow("Sensitivity", new QLineEdit("3"));
        box->addItem(QLatin1String(header), page);
    }
    box->setCurrentItem(1);
    layout->addWidget(box);
    holder.resize(260, 260);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QVERIFY(Save(Picture(&holder), "drawer_box"));
}

void TestShellGallery::loadingOverlays()
{
    // A configuration page waiting for its record, and one showing an upgrade.
    for (const bool upgrading : {false, true}) {
        // A fresh page per round, so the disabled state of the first does not carry over into the
        // upgrade picture.
        CLoadingWidget page;
        auto* form = new QFormLayout(&page);
        form->addRow("Device Name", new QLineEdit("Recorder 1"));
        form->addRow("Device No.", new QLineEdit("0"));
        page.resize(460, 320);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (upgrading) {
            // Progress 60 in state 4, the one that shows as sending data.
            page.onUpdateDeviceUpgradeProgress(1, 0, 0, 60, 4, 0);
            QVERIFY(page.upgradeLabel()->isVisible());
        } else {
            page.setEnabled(false);
            QVERIFY(page.overlay()->isVisible());
        }
        QVERIFY(Save(Picture(&page), upgrading ? "loading_upgrade" : "loading_widget"));
    }
    QStandardItemModel model(6, 4);
    model.setHorizontalHeaderLabels({"Name", "Address", "Port", "State"});
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c)
            model.setData(model.index(r, c), QString("item %1.%2").arg(r).arg(c));
    CLoadingTableView table;
    table.setModel(&model);
    // Disabled before it is shown, so the overlay must come up together with the table.
    table.setEnabled(false);
    table.resize(460, 260);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(table.overlay()->isVisible());
    QVERIFY(Save(Picture(&table), "loading_table"));
}

void TestShellGallery::movableRegions()
{
    QLabel video;
    // scaled() ignores the aspect ratio by default, so the picture fills the label's 480 by 300
    // exactly.
    video.setPixmap(QPixmap(getSkinPath() + "/icons/wnd_backgroud.png").scaled(480, 300));
    video.resize(480, 300);
    auto* a = new MaskRegion(QRect(0, 0, 480, 300), &video, true);
    a->setGeometry(40, 40, 140, 90);
    auto* b = new MaskRegion(QRect(0, 0, 480, 300), &video, true);
    b->setGeometry(260, 150, 160, 110);
    // Shown after both regions exist: children added to a parent that is already visible stay
    // hidden until shown themselves. The label owns them.
    video.show();
    QVERIFY(QTest::qWaitForWindowExposed(&video));
    QVERIFY(Save(Picture(&video), "movable_regions"));
}

void TestShellGallery::titleBars()
{
    for (const bool maximised : {false, true}) {
        QFrame panel;
        panel.setObjectName("ColorControlWidget");
        panel.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new CDialogTitle(&panel);
        bar->setTitleColor(Qt::black);
        bar->changeSkin(getSkinPath());
        bar->setTitle("VideoColor");
        bar->setFixedHeight(22);
        layout->addWidget(bar);
        auto* body = new QLabel("Brightness  Contrast  Saturation  Hue");
        body->setContentsMargins(10, 10, 10, 10);
        layout->addWidget(body);
        layout->addStretch();
        panel.resize(300, 120);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The geometry is set after onMaxNormal, so the panel is 300 by 120 in this picture as in
        // the other one, whatever the call did to the window.
        if (maximised) {
            bar->onMaxNormal(true);
            panel.setGeometry(100, 100, 300, 120);  // only the picture of the button is wanted here
        }
        QVERIFY(Save(Picture(&panel), maximised ? "title_bar_maximised" : "title_bar"));
    }
}

void TestShellGallery::filterEdit()
{
    QWidget holder;
    holder.setObjectName("DeviceTreeWidget");
    auto* layout = new QVBoxLayout(&holder);
    // One edit stays empty and one gets text, so a single picture shows the filter with and
    // without its clear button.
    auto* empty = new FilterWidget(nullptr, 1);
    empty->setFixedHeight(22);
    auto* typed = new FilterWidget(nullptr, 1);
    typed->setFixedHeight(22);
    layout->addWidget(empty);
    layout->addWidget(typed);
    holder.resize(240, 80);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QTest::keyClicks(typed->lineEdit(), "192.168");
    // Waits for the end of the fade; a picture taken right after typing would show the button half
    // faded.
    QTRY_COMPARE(typed->clearButton()->fader(), 1.0f);
    QVERIFY(Save(Picture(&holder), "filter_edit"));
}

void TestShellGallery::deviceTree()
{
    for (const bool checkable : {false, true}) {
        const QString icons = getSkinPath() + "/icons/";
        // Declared before the frame that holds the view, so on leaving the loop body the view is
        // destroyed first and does not outlive its model.
        QStandardItemModel model;
        auto* group = new QStandardItem(QIcon(icons + "Group.png"), "Default Group");
        auto* recorder = new QStandardItem(QIcon(icons + "DVR_Connected.png"), "Recorder 1");
        for (int c = 0; c < 4; ++c) {
            // Just Channel2 (c = 1) gets the connected icon, so both icons appear under one
            // recorder.
            auto* channel = new QStandardItem(QIcon(icons + (c == 1 ? "Channel_Connected.png" : "Channel_Disconnected.png")),
                                              QString("Channel%1").arg(c + 1));
            if (checkable) {
                channel->setCheckable(true);
                channel->setCheckState(c < 2 ? Qt::Checked : Qt::Unchecked);
            }
            recorder->appendRow(channel);
        }
        if (checkable) {
            recorder->setCheckable(true);
            // Channels 1 and 2 are checked and 3 and 4 are not. QStandardItemModel does not work
            // out a parent's state from its children, so the partial state is set by hand.
            recorder->setCheckState(Qt::PartiallyChecked);
        }
        group->appendRow(recorder);
        group->appendRow(new QStandardItem(QIcon(icons + "DVR_Disconnected.png"), "Recorder 2"));
        group->appendRow(new QStandardItem(QIcon(icons + "IPC_Connected.png"), "Gate camera"));
        group->appendRow(new QStandardItem(QIcon(icons + "IPC_RealPlayed.png"), "Lobby camera"));
        model.appendRow(group);
        auto* yard = new QStandardItem(QIcon(icons + "Group.png"), "Yard");
        yard->appendRow(new QStandardItem(QIcon(icons + "IPC_Disconnected.png"), "Yard camera"));
        model.appendRow(yard);

        QFrame frame;
        frame.setObjectName("DeviceTreeWidget");
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* title = new QToolButton;
        title->setObjectName("DeviceTreeTitleButton");
        title->setText("Devices");
        title->setFixedHeight(25);
        title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(title);
        auto* inner = new QFrame;
        inner->setObjectName("DeviceTreeFrame");
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(2, 5, 3, 3);
        auto* view = new CDeviceTreeView;
        view->setItemDelegate(new CDeviceTreeDelegate(view, inner));
        view->setIndentation(15);
        view->setHeaderHidden(true);
        view->setModel(&model);
        view->expandAll();
        // Highlights Channel2 of Recorder 1. recorder->index() is valid here because its group was
        // appended to the model above; before that it would be an invalid index, and row 1 below
        // it would mean the top-level Yard.
        view->setCurrentIndex(model.index(1, 0, recorder->index()));
        innerLayout->addWidget(view);
        layout->addWidget(inner);
        auto* viewTitle = new QToolButton;
        viewTitle->setObjectName("DeviceTreeTitleButton");
        viewTitle->setText("View");
        viewTitle->setFixedHeight(25);
        viewTitle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(viewTitle);
        frame.resize(230, 330);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(Save(Picture(&frame), checkable ? "device_tree_checks" : "device_tree"));
    }
}

void TestShellGallery::systemState()
{
    QWidget holder;
    holder.setObjectName("VToolBtnPanel");
    auto* layout = new QVBoxLayout(&holder);
    // The widget takes over the reader through the unique_ptr, so the test keeps no handle to it.
    auto* state = new CSystemState(std::make_unique<SteadyReader>(), "Torvik");
    layout->addWidget(state);
    // Called by hand before the window is shown, so the texts do not depend on when the widget
    // would next update itself.
    state->refresh();
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QCOMPARE(state->memoryText(), QString("   153MB"));
    QVERIFY(Save(Picture(&holder), "system_state"));
}

// The skin's pictures on the backgrounds they are shown on: the main bar with the
// logo, tab icons and window buttons; home-page tiles; the tool and tree icons;
// the pane pictures over an idle pane.
void TestShellGallery::skinPicturesTogether()
{
    const QString skin = getSkinPath();
    QImage sheet(900, 520, QImage::Format_ARGB32);
    sheet.fill(QColor("#EEF0F3"));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient bar(0, 0, 0, 70);
    bar.setColorAt(0, SkinColorTable::color(MainTitleBackBegin));
    bar.setColorAt(1, SkinColorTable::color(MainTitleBackEnd));
    p.fillRect(0, 0, 900, 70, bar);
    // A file that cannot be loaded gives a null pixmap, and drawing one does nothing, so a missing
    // picture shows as a gap in the sheet and does not stop the test.
    p.drawPixmap(0, 5, QPixmap(skin + "/logos/logo_top_main.png"));
    const QStringList functions{"Home", "Monitor", "DeviceManager", "PlayBack", "RecordSettings", "Log", "AlarmInfo",
                                "DeviceConfig", "AlarmConfig", "TourConfig", "UserManager", "SystemConfig", "Map",
                                "decoder", "Backup", "BatchUpgrade"};
    // The first six functions stand in for the tabs, squeezed to 40 by 38, with left edges at 190,
    // 250 and so on up to 490.
    for (int i = 0; i < 6; ++i)
        p.drawPixmap(QRect(190 + i * 60, 10, 40, 38), QPixmap(skin + "/buttons/" + functions[i] + ".png"));
    // x is advanced inside the draw calls, before its value is used: the first icon lands at 646,
    // the next at 672, skin.png at 702 and the window buttons from 728 to 806. Adding an icon
    // shifts those after it.
    int x = 620;
    for (const char* b : {"arrowdown", "update"})
        p.drawPixmap(x += 26, 24, QPixmap(skin + "/buttons/" + b + ".png"));
    p.drawPixmap(x += 30, 25, QPixmap(skin + "/buttons/skin.png"));
    for (const char* b : {"sys_min", "sys_max", "sys_normal", "sys_cls"})
        p.drawPixmap(QRect(x += 26, 26, 18, 18), QPixmap(skin + "/buttons/" + b + ".png"));
    // Sixteen tiles in two rows of eight. UserManager, i = 10, falls in column 10 % 8 = 2 and row
    // 10 / 8 = 1, at x = 20 + 216 = 236 and y = 190. The second row ends at 282, just above the
    // split icons at 300; a third row would run into them.
    for (int i = 0; i < functions.size(); ++i) {
        const QRect cell(20 + (i % 8) * 108, 90 + (i / 8) * 100, 100, 92);
        p.fillRect(cell, Qt::white);
        p.drawPixmap(cell.x() + 20, cell.y() + 6, QPixmap(skin + "/buttons/" + functions[i] + ".png"));
        p.setPen(SkinColorTable::color(StaticText));
        p.drawText(QRect(cell.x(), cell.y() + 68, cell.width(), 20), Qt::AlignCenter, functions[i]);
    }
    x = 20;
    for (int n : {1, 4, 6, 8, 9, 16, 25, 36, 64})
        p.drawPixmap(x += 34, 300, QPixmap(skin + QString("/buttons/split%1.png").arg(n)));
    // x runs on from the nine split icons, which end at 20 + 9 * 34 = 326, so these four start at
    // 362.
    for (const char* b : {"MaximazeWindow", "SaveView", "StartTour", "StopTour"})
        p.drawPixmap(x += 36, 298, QPixmap(skin + "/buttons/" + b + ".png"));
    x = 20;
    // These names carry their folder because the row mixes pictures from buttons and icons.
    for (const char* b : {"buttons/preset_jump", "buttons/plus", "buttons/reduce", "buttons/ptz_start", "buttons/ptz_stop",
                          "buttons/config", "icons/image_narrow", "icons/image_enlarg", "icons/iris_narrow",
                          "icons/iris_enlarg", "icons/focus_narrow", "icons/focus_enlarg"})
        p.drawPixmap(x += 26, 350, QPixmap(skin + "/" + b + ".png"));
    x = 20;
    for (const char* b : {"Group", "DVR_Connected", "DVR_Disconnected", "IPC_Connected", "IPC_Disconnected",
                          "IPC_RealPlayed", "Channel_Connected", "Channel_Disconnected", "View"})
        p.drawPixmap(x += 26, 390, QPixmap(skin + "/icons/" + b + ".png"));
    // Painted before the pane icons and the tool strip, which lie on top of it; drawn later it
    // would cover them.
    p.drawPixmap(QRect(480, 330, 320, 170), QPixmap(skin + "/icons/wnd_backgroud.png"));
    // Twelve steps of 24 end at 768, inside the pane's right edge at 800. These pictures come from
    // the compiled-in resources and not from the skin's folder.
    x = 480;
    for (const char* b : {"close", "record", "unrecord", "snapshot", "snapshot2", "audio", "unaudio", "ptz", "ptz2", "color", "color2", "stop"})
        p.drawPixmap(x += 24, 338, QPixmap(QString(":/resources/images/%1.png").arg(QLatin1String(b))));
    QLinearGradient tools(0, 0, 0, 25);
    tools.setColorAt(0, QColor(249, 249, 249));
    tools.setColorAt(1, QColor(221, 218, 217));
    p.fillRect(QRect(480, 460, 320, 25), tools);
    // Button 2 is shown pressed and the other five normal, 44 px apart from 480 to 700.
    for (int i = 1; i <= 6; ++i)
        p.drawPixmap(480 + (i - 1) * 44, 460, QPixmap(QString(":/resources/images/button%1 %2.png").arg(i).arg(i == 2 ? "press" : "normal")));
    // Takes a strip 9 wide and 90 high, starting 40 px down, out of each panel picture.
    p.drawPixmap(20, 420, QPixmap(skin + "/icons/PanelLeftArrow.png").copy(0, 40, 9, 90));
    p.drawPixmap(40, 420, QPixmap(skin + "/icons/PanelRightArrow.png").copy(0, 40, 9, 90));
    p.drawPixmap(80, 410, QPixmap(skin + "/icons/torvik.png"));
    // One read() gives the first frame of the animation, which is enough for a still sheet.
    QImageReader loading(skin + "/image/loading_124_124.gif");
    p.drawImage(180, 390, loading.read());
    QImageReader bell(skin + "/image/alarmtip.gif");
    p.drawImage(320, 420, bell.read());
    p.drawPixmap(380, 420, QPixmap(":/Resources/images/cleartext.png"));
    // Ends the painting before the sheet is handed to Save.
    p.end();
    QVERIFY(Save(sheet, "skin_pictures"));
}

QTEST_MAIN(TestShellGallery)
#include "tst_shellgallery.moc"
