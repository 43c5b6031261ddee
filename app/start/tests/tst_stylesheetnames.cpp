#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "adminpages.h"
#include "caboutdialog.h"
#include "cremotechanneldlg.h"
#include "caddgroupdlg.h"
#include "caddviewprojectdlg.h"
#include "ccapturedialog.h"
#include "ccolorcontrolwidget.h"
#include "cdeviceeditdlg.h"
#include "cdrawerbox.h"
#include "cdownloadbytimedialog.h"
#include "cdownloadbytimefinisheddialog.h"
#include "cfuncwidgetmanager.h"
#include "clogindlg.h"
#include "cmessagebox.h"
#include "cmodifyipwidget.h"
#include "cmyfiltertreeview.h"
#include "cpointtourdialog.h"
#include "cprogramstart.h"
#include "ctorvikmainwidget.h"
#include "cwizarddlg.h"
#include "localpages.h"
#include "playbackpages.h"
#include "shellflow.h"

namespace {

// The object names the sheet styles: every "#Name" of a selector, outside the
// declaration blocks (where "#Name" is a colour of the skin's table).
QSet<QString> StyledNames(QString sheet)
{
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QString selectors;
    int depth = 0;
    for (const QChar c : sheet) {
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}'))
            depth = qMax(0, depth - 1);
        else if (depth == 0)
            selectors += c;
    }
    QSet<QString> names;
    const QRegularExpression name(QStringLiteral("#([A-Za-z_][A-Za-z0-9_-]*)"));
    for (auto it = name.globalMatch(selectors); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

QSet<QString> LiveObjectNames()
{
    QSet<QString> names;
    for (const QWidget* w : QApplication::allWidgets())
        if (!w->objectName().isEmpty())
            names.insert(w->objectName());
    return names;
}

}  // namespace

// The style sheet styles widgets by object name; a name that no widget of the program
// bears styles nothing, silently. Every page, dialog and window the program makes is
// built here, then every styled name must be found on one of them.
class TestStyleSheetNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void selectorsReadFromTheSheet();
    void everyStyledNameIsOnAWidget();

private:
    ShellFlow m_flow;
};

void TestStyleSheetNames::initTestCase()
{
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    CProgramStart::registerLivePages();
    RegisterPlaybackPages();
    RegisterAdminPages();
    RegisterLocalPages();
    // A stored tour, so the tours page shows a tile.
    TourProjectInfo tour{};
    qstrncpy(tour.Name, "Lobby", sizeof tour.Name);
    tour.StayTime = 20;
    tour.WindowMode = 4;
    QVERIFY(m_flow.logic()->appendTourProject(&tour) > 0);
}

void TestStyleSheetNames::cleanupTestCase()
{
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestStyleSheetNames::selectorsReadFromTheSheet()
{
    const QSet<QString> names = StyledNames(QStringLiteral("/* #InComment */ QToolButton#First:hover, #Second::item "
                                                           "{ color: #Accent; }\n#Third { background: #PanelBack; }"));
    QCOMPARE(names, (QSet<QString>{"First", "Second", "Third"}));
}

void TestStyleSheetNames::everyStyledNameIsOnAWidget()
{
    QFile file(QStringLiteral(TORVIK_STYLE_SHEET));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QSet<QString> styled = StyledNames(QString::fromUtf8(file.readAll()));
    QVERIFY(!styled.isEmpty());

    CTorvikMainWidget window(nullptr, CTorvikMainWidget::windowFlagsFromSettings());
    window.resize(1400, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    for (int id = FunctionId::Home; id <= FunctionId::Map; ++id)
        if (CFuncWidgetManager::hasPage(id))
            window.onSelectedFuction(id);
    manager->getFunctionWidget(FunctionId::AlarmTip);

    // What the program opens beside its main window.
    CLoginDlg login;
    CWizardDlg wizard(&window);
    CAboutDialog about;
    CMessageBox box(0, QStringLiteral("Prompt"), QStringLiteral("Text"), QDialogButtonBox::Ok);
    CDeviceEditDlg edit;
    CAddGroupDlg group;
    CModifyIPWidget address;
    CCaptureDialog capture;
    CAddViewProjectDlg view;
    CPointTourDialog tour;
    Kalvo_RecordInfo record{};
    CDownloadByTimeDialog download(&record);
    CDownloadByTimeFinishedDialog downloaded;
    CColorControlWidget colours;
    CRemoteChannelDlg remote;
    // The shell's shared widgets that only pages of later folders place.
    CDrawerBox drawer;
    drawer.addItem(QStringLiteral("Item"), new QWidget);
    CMyFilterTreeView filterTree;
    QApplication::processEvents();

    const QSet<QString> present = LiveObjectNames();
    QStringList missing;
    for (const QString& name : styled)
        if (!present.contains(name))
            missing << name;
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("styled, but no widget has the name: ") + missing.join(", ")));
}

QTEST_MAIN(TestStyleSheetNames)
#include "tst_stylesheetnames.moc"
