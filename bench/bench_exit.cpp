// The library's end with every device silent (a control room's switch failed): 16 and
// then 64 devices of a separate torvik-devsim process play one live pane each, stop
// answering, and Kalvo_Client_UnInit is timed. Then the same where the switch fails
// otherwise: the links drop, the addresses answer no handshake, and the end comes while
// the relogin thread's connects wait for one. Each case runs in a process of its own
// (this program again), on an application folder of its own.
//   BENCH_EXIT_COUNTS=16,64   the device counts, in turn
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "benchprocess.h"
#include "cclientcontext.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "../tools/devsim/testnetwork.h"

namespace {

// Each data row passes through endWithSilentDevices twice. The parent process starts this same
// program again for that one row and relays only its timing line; the child, told apart by
// BENCH_EXIT_CHILD, does the work. The child writes a home folder and a fleet file, starts the
// simulator, logs in, adds the devices and opens one pane on each. Only when the links are up and
// the panes have reported does it use the control socket to cut the devices off and then time the
// library's end. OnEvent and the test share just the g_opened counter.
const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "exit-pass";

// Atomic, so that OnEvent may count on whatever thread the library calls it from while the test
// polls the value.
std::atomic<int> g_opened{0};

int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 3 && code == 0)
        ++g_opened;
    return 0;
}

// Entries that are not positive numbers are dropped, as toInt gives 0 for unreadable text:
// "16,x,64" yields 16 and 64.
QList<int> Counts()
{
    QList<int> out;
    for (const QString& n : qEnvironmentVariable("BENCH_EXIT_COUNTS", QStringLiteral("16,64")).split(','))
        if (n.toInt() > 0)
            out << n.toInt();
    return out;
}

}  // namespace

class BenchExit : public QObject
{
    Q_OBJECT
private slots:
    void endWithSilentDevices_data();
    void endWithSilentDevices();

private:
    bool Control(QTcpSocket& control, const QByteArray& line);
};

// Sends one command and reads one reply line, so replies stay paired with commands. No event loop
// runs here; waitForReadyRead also pushes out the buffered write. The 10 seconds bound each wait
// for more bytes, not the whole exchange.
bool BenchExit::Control(QTcpSocket& control, const QByteArray& line)
{
    control.write(line + '\n');
    while (!control.canReadLine())
        if (!control.waitForReadyRead(10000))
            return false;
    return control.readLine().startsWith("OK");
}

void BenchExit::endWithSilentDevices_data()
{
    QTest::addColumn<int>("devices");
    QTest::addColumn<bool>("unreachable");
    // The defaults give the rows "16", "64", "16 unreachable" and "64 unreachable". The parent
    // rebuilds these names to address a row in the child, so both spellings must stay the same.
    for (bool unreachable : {false, true})
        for (int n : Counts())
            QTest::newRow(qPrintable(QString::number(n) + (unreachable ? " unreachable" : ""))) << n << unreachable;
}

void BenchExit::endWithSilentDevices()
{
    QFETCH(int, devices);
    QFETCH(bool, unreachable);
    if (!qEnvironmentVariableIsSet("BENCH_EXIT_CHILD")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this mark the child would take the parent's branch and start yet another
        // process.
        env.insert(QStringLiteral("BENCH_EXIT_CHILD"), QStringLiteral("1"));
        // The child's table is built from this single count, so it holds the row asked for.
        env.insert(QStringLiteral("BENCH_EXIT_COUNTS"), QString::number(devices));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString row = QString::number(devices) + (unreachable ? " unreachable" : "");
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("endWithSilentDevices:") + row});
        // Without a bound: before the end was bounded it took minutes.
        QVERIFY(child.waitForFinished(-1));
        const QByteArray out = child.readAllStandardOutput();
        // The prefix must match the timing lines printed at the end of this method, or the result
        // is silently lost.
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("Kalvo_Client_UnInit"))
                std::printf("%s\n", line.constData());
        std::fflush(stdout);
        QVERIFY2(child.exitCode() == 0, out.constData());
        return;
    }
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    {
        // The block closes the file, so the password is on disk before the library starts.
        QFile ini(home.filePath("config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n");
    }
    QFile fleet(home.filePath("fleet.ini"));
    QVERIFY(fleet.open(QIODevice::WriteOnly));
    fleet.write("[General]\nsearchAddress=127.0.0.1\nsearchPort=0\ncontrolPort=0\n");
    for (int i = 0; i < devices; ++i)
        fleet.write(QStringLiteral("\n[q%1]\nname=q%1\nvendor=0\naddress=127.0.9.%2\nport=0\nuser=admin\n"
                                   "password=%3\nanalog=1\nserial=EXIT%1\n")
                        .arg(i)
                        .arg(1 + i)
                        .arg(QString::fromLatin1(kDevicePassword))
                        .toLatin1());
    fleet.close();
    QProcess sim;
    const QByteArray said = bench::StartDevsim(sim, fleet.fileName());
    QVERIFY2(!said.isEmpty(), sim.readAllStandardError().constData());
    QList<QPair<QByteArray, int>> targets;
    int controlPort = 0;
    // The fleet file gives port 0 throughout, so the ports to use are read from the simulator's
    // "device" and "control" lines.
    for (const QByteArray& line : said.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "device") {
            const QList<QByteArray> target = parts[2].split(':');
            targets.append({target.value(0), target.value(1).toInt()});
        }
        if (parts.size() == 2 && parts[0] == "control")
            controlPort = parts[1].toInt();
    }
    QVERIFY2(targets.size() == devices, said.constData());
    QTcpSocket control;
    control.connectToHost(QStringLiteral("127.0.0.1"), quint16(controlPort));
    QVERIFY(control.waitForConnected(5000));

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    std::vector<int> ids;
    for (int i = 0; i < devices; ++i) {
        const QByteArray name = "q" + QByteArray::number(i);
        ids.push_back(Kalvo_Client_AddDeviceByIP(targets[i].first.constData(), targets[i].second, "admin",
                                                 kDevicePassword, 0, name.constData(), 0));
        QVERIFY(ids.back() > 0);
    }
    for (int id : ids)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 60000);
    std::vector<std::unique_ptr<CRenderWidget>> panes;
    // Counted from here, so events from before the panes opened cannot satisfy the wait below.
    const int opened = g_opened.load();
    for (int window = 0; window < devices; ++window) {
        panes.push_back(std::make_unique<CRenderWidget>());
        panes.back()->resize(120, 90);
        panes.back()->show();
        QCOMPARE(Kalvo_Client_CreatePlayWindow(window, panes.back()->WindowHandle(), 0), 0);
        QCOMPARE(Kalvo_Client_StartPreview(ids[size_t(window)], window, 0, 1, 0), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(g_opened.load() >= opened + devices, 60000);
    for (int i = 0; i < devices; ++i)
        QVERIFY(Control(control, (unreachable ? "UNREACHABLE q" : "SILENT q") + QByteArray::number(i) + " on"));
    if (unreachable) {
        // As many relogins wait in their connects as run at once (16), or every device's.
        const int loginsAtOnce = std::min(devices, 16);
        // The macro evaluates the lambda anew on each try. With 64 devices it waits for 16 pending
        // handshakes, with 8 for 8.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int waiting = 0;
                for (const auto& [address, port] : targets)
                    waiting += HandshakesWaiting(address, quint16(port));
                return waiting >= loginsAtOnce;
            }(),
            60000);
    }

    QElapsedTimer end;
    end.start();
    Kalvo_Client_UnInit();
    const qint64 took = end.elapsed();
    if (unreachable)
        std::printf("Kalvo_Client_UnInit with %d devices that answer no handshake, their relogins under way: %lld ms\n",
                    devices, took);
    else
        std::printf("Kalvo_Client_UnInit with %d silent devices playing live: %lld ms\n", devices, took);
    std::fflush(stdout);
    // The panes and the simulator go only after the timed call: the library holds the panes'
    // window handles, and a simulator ending earlier would close the connections whose silence is
    // being measured.
    panes.clear();
    sim.terminate();
    sim.waitForFinished(5000);
}

// The macro supplies the QApplication the panes need and parses the "method:row" argument the
// parent passes.
QTEST_MAIN(BenchExit)
#include "bench_exit.moc"
