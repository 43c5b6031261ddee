// The program's end when every device has gone silent at once (a control room's switch
// failed): sixteen panes play, two record by hand, and the operator closes the program
// with the close button or the tray's Quit. The run ends within its bound, the
// recordings are whole, and a copy started while it was ending waits for it and shows
// the login dialog, not a box. Both copies are this test program: "--program" runs the
// first, "--second-start" the second, and each says what it saw.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "appfolder.h"
#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "cmodelmanager.h"
#include "clogindlg.h"
#include "corekit.h"
#include "cprogramstart.h"
#include "cdisplaywidget.h"
#include "crealplaywidget.h"
#include "ctorvikmainwidget.h"
#include "functionids.h"
#include "gallery.h"
#include "kalvo_client.h"
#include "livepanes.h"
#include "toplevel.h"

namespace {

constexpr int kDevices = 16;
constexpr int kRecordingWindows = 2;
// The library's stops and logouts run side by side within about two seconds.
constexpr qint64 kEndBoundMs = 3000;

// A copy of this program started as "--second-start" once the running copy says that
// it is ending; what it printed is read after it ended.
class SecondStart
{
public:
    explicit SecondStart(const QString& picture) : m_picture(picture.toLocal8Bit()) {}
    ~SecondStart() { finish(); }

    // Starts a thread that waits for the running copy's closing mark and then the copy.
    void armOnClosingMark()
    {
        const QString mark = QDir(QDir::tempPath()).filePath(QStringLiteral("SystemObject.closing"));
        m_watcher = std::thread([this, mark] {
            while (!m_cancel.load() && !QFile::exists(mark))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!m_cancel.load())
                spawn();
        });
    }

    // What the copy printed; empty when it did not end within the time given.
    QString finish(int timeoutMs = 60000)
    {
        m_cancel = true;
        if (m_watcher.joinable())
            m_watcher.join();
        if (m_pid <= 0)
            return m_output;
        QElapsedTimer t;
        t.start();
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (t.elapsed() > timeoutMs) {
                ::kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = 0;
        QByteArray out;
        char buffer[4096];
        for (ssize_t n = 1; n > 0;) {
            n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, n);
        }
        ::close(m_fd);
        m_output = QString::fromLocal8Bit(out).trimmed();
        return m_output;
    }

private:
    // Not through QProcess: its notifier lives on the GUI thread, busy ending the run.
    void spawn()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        const char* argv[] = {program.constData(), "--second-start", m_picture.constData(), nullptr};
        if (posix_spawn(&m_pid, program.constData(), &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
    }

    QByteArray m_picture;
    std::thread m_watcher;
    std::atomic<bool> m_cancel{false};
    pid_t m_pid = 0;
    int m_fd = -1;
    QString m_output;
};

}  // namespace

// The first copy: the program's run with the fleet of a simulator of its own, ended by
// the close button or the tray's Quit once every device is silent. It prints how long
// its end took, or the step that failed, and what the second copy showed.
class ProgramRun
{
public:
    explicit ProgramRun(bool trayQuit) : m_trayQuit(trayQuit) {}
    int run(QApplication& app);

private:
    // In the main window's loop: the fleet plays and records, then falls silent.
    // Empty, or the step that failed.
    QString playAndRecord(CTorvikMainWidget* window);

    bool m_trayQuit;
    CDevSim m_sim;
    QString m_records = QDir(qEnvironmentVariable("TORVIK_HOME")).filePath(QStringLiteral("byhand"));
};

QString ProgramRun::playAndRecord(CTorvikMainWidget* window)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    std::vector<int> devices;
    for (int i = 0; i < kDevices; ++i)
        devices.push_back(corekit::AddSimDevice(logic, m_sim, i, QStringLiteral("quiet%1").arg(i)));
    for (int device : devices) {
        const auto online = [device] {
            QStandardItem* item = CModelManager::instance()->findDeviceItem(0, device);
            return item && item->data(CModelManager::RoleOnline).toInt() == 1;
        };
        if (device <= 0 || !QTest::qWaitFor(online, 30000))
            return QStringLiteral("device %1 online").arg(device);
    }
    window->onSelectedFuction(FunctionId::LiveView1);
    auto* page = qobject_cast<CRealPlayWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::LiveView1));
    if (!page)
        return QStringLiteral("live page");
    page->setWindowMode(kDevices);
    CVideoWnd* grid = page->displayArea()->grid();
    for (int i = 0; i < kDevices; ++i) {
        grid->SetActiveWnd(grid->wndHandle(i), true);
        page->onRealPlay(devices[size_t(i)], 0, 1, 1);
    }
    for (int i = 0; i < kDevices; ++i)
        if (!livepanes::ShowsVideo(grid, i, 30000))
            return QStringLiteral("pane %1 video").arg(i);

    QDir().mkpath(m_records);
    for (int w = 0; w < kRecordingWindows; ++w)
        if (Kalvo_Client_StartManualRecord(w, 0, m_records.toUtf8().constData()) != 1)
            return QStringLiteral("record %1").arg(w);
    if (!QTest::qWaitFor([this] { return liveflow::FilesBelow(m_records, "*.avi").size() == kRecordingWindows; }, 15000))
        return QStringLiteral("recordings");
    for (const QString& file : liveflow::FilesBelow(m_records, "*.avi"))
        if (!QTest::qWaitFor([file] { return QFileInfo(file).size() > 64 * 1024; }, 15000))
            return QStringLiteral("recording grows");
    for (int i = 0; i < kDevices; ++i)
        if (m_sim.Control(QStringLiteral("SILENT dev%1 on").arg(i)).value(0) != QStringLiteral("OK"))
            return QStringLiteral("silent");
    return QString();
}

int ProgramRun::run(QApplication& app)
{
    QList<SSimDeviceConfig> fleet;
    for (int i = 0; i < kDevices; ++i)
        fleet << corekit::SimDevice(i, 1);
    if (!corekit::StartSimulator(m_sim, fleet)) {
        std::printf("failed: simulator\n");
        return 0;
    }
    toplevel::WhenShown<CLoginDlg>([](CLoginDlg* dialog) {
        dialog->findChild<QLineEdit*>("UserName")->setText("admin");
        dialog->findChild<QLineEdit*>("Password")->setText(corekit::AdminPassword());
        QTest::keyClick(dialog->findChild<QLineEdit*>("Password"), Qt::Key_Return);
    });
    const QString how = m_trayQuit ? QStringLiteral("tray") : QStringLiteral("close");
    SecondStart second(GalleryFolder() + QStringLiteral("/exit-second-start-%1.png").arg(how));
    QElapsedTimer end;
    QString failed = QStringLiteral("no main window");
    toplevel::WhenShown<CTorvikMainWidget>([&](CTorvikMainWidget* window) {
        failed = playAndRecord(window);
        if (!failed.isEmpty()) {
            QCoreApplication::exit(0);
            return;
        }
        Save(Picture(window), QStringLiteral("exit-silent-%1").arg(how));
        second.armOnClosingMark();
        end.start();
        if (m_trayQuit)
            CFuncWidgetManager::instance()->trayMenu()->actions().last()->trigger();
        else
            QTest::mouseClick(window->findChild<QToolButton*>("SysClose"), Qt::LeftButton);
    });
    CProgramStart::run(app);
    if (failed.isEmpty())
        std::printf("took %lld\n", end.elapsed());
    else
        std::printf("failed: %s\n", qPrintable(failed));
    std::printf("second: %s\n", qPrintable(second.finish()));
    std::fflush(stdout);
    m_sim.Stop();
    return 0;
}

class TestExitFlow : public QObject
{
    Q_OBJECT
private slots:
    void endWithEveryDeviceSilent_data();
    void endWithEveryDeviceSilent();
};

void TestExitFlow::endWithEveryDeviceSilent_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QStringLiteral("close");
    QTest::newRow("tray Quit") << QStringLiteral("tray");
}

// Each end in a process of its own: the run-time state of a run outlives it, as it
// outlives the program's.
void TestExitFlow::endWithEveryDeviceSilent()
{
    QFETCH(QString, how);
    QTemporaryDir home;
    QVERIFY(corekit::UseHome(home, "[GUI]\nshowwizard=false\nhasframe=false\nwidth=1280\nheight=800\n"));
    // The single-instance lock lies in the temporary folder: one of this run's own.
    QVERIFY(QDir().mkpath(home.filePath("tmp")));
    qputenv("TMPDIR", home.filePath("tmp").toLocal8Bit());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program"), how});
    QVERIFY(program.waitForFinished(200000));
    const QStringList said = QString::fromLocal8Bit(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString took = said.filter(QRegularExpression("^(took|failed)")).value(0);
    QVERIFY2(took.startsWith(QStringLiteral("took ")), qPrintable(said.join(" | ")));
    const qint64 ms = took.mid(5).toLongLong();
    qInfo("the program's end took %lld ms with %d silent devices", ms, kDevices);
    QVERIFY2(ms < kEndBoundMs, qPrintable(took));
    // The copy started while the first one ended waited for it and shows the login dialog.
    QCOMPARE(said.filter(QRegularExpression("^second:")).value(0), QStringLiteral("second: login"));

    const QStringList avis = liveflow::FilesBelow(home.filePath("byhand"), "*.avi");
    QCOMPARE(avis.size(), kRecordingWindows);
    for (const QString& file : avis) {
        const liveflow::Probe probe = liveflow::ProbeFile(file);
        QVERIFY2(probe.codec == QStringLiteral("h264") && probe.frames > 0 && probe.duration > 0, qPrintable(file));
    }
}

// The second copy: a whole start of the program, which says what it showed first, and
// leaves a picture of a box.
static int SecondStartMain(int argc, char* argv[])
{
    QApplication app(argc, argv);
    torvik::SetProgramFolder(corekit::BuiltAppFolder());
    const QString picture = QString::fromLocal8Bit(argv[2]);
    toplevel::WhenShown<CLoginDlg>([](CLoginDlg* dialog) {
        std::printf("login\n");
        std::fflush(stdout);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    toplevel::WhenShown<QMessageBox>([picture](QMessageBox* box) {
        Picture(box).save(picture);
        std::printf("box: %s\n", box->text().toLocal8Bit().constData());
        std::fflush(stdout);
        box->done(0);
    });
    CProgramStart::run(app);
    return 0;
}

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--second-start") == 0)
        return SecondStartMain(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--program") == 0) {
        QApplication app(argc, argv);
        torvik::SetProgramFolder(corekit::BuiltAppFolder());
        return ProgramRun(qstrcmp(argv[2], "tray") == 0).run(app);
    }
    QApplication app(argc, argv);
    TestExitFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exitflow.moc"
