// PTZ and talk of a live pane against a separate torvik-devsim process, beside
// bench_request's round trip run in the same invocation:
//   - PTZ round trip: Kalvo_Client_SendPTZCommand until the simulator's head counted
//     the command, by the head's own steady-clock stamp (read over the control channel
//     once the count shows it), median and p99; beside it, until the poll saw the count;
//   - talk: a microphone block handed to the talk session until the simulator counted
//     its packet, median and p99;
//   - CPU of the client process over one talk of BENCH_TALK_SECONDS (60) beside the
//     same time logged in without talk.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "benchprocess.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdevcontrolmdl.h"
#include "clogicmdl.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "csimptz.h"
#include "ctalksession.h"
#include "kalvo_client.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "bench-Secret-1";

std::atomic<int> g_talkStarted{0};

int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 1 && code == 5)
        ++g_talkStarted;
    return 0;
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The machine's one-minute load, printed beside the figures.
QByteArray LoadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0) : QByteArray("?");
}

struct Figures
{
    double median = 0, p99 = 0;
};

Figures Percentiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// bench_request's round trip, run beside this one.
Figures ReferenceRoundTrip()
{
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + "/bench_request",
            {"--benchmark_format=json", "--benchmark_min_time=2"});
    if (!p.waitForFinished(120000))
        return {};
    const QJsonArray runs = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("benchmarks").toArray();
    if (runs.isEmpty())
        return {};
    const QJsonObject run = runs.at(0).toObject();
    return {run.value("median_us").toDouble(), run.value("p99_us").toDouble()};
}

class CControl
{
public:
    bool Connect(quint16 port)
    {
        m_socket.connectToHost("127.0.0.1", port);
        if (!m_socket.waitForConnected(5000))
            return false;
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    QStringList Run(const QByteArray& line)
    {
        m_socket.write(line + '\n');
        QStringList out;
        while (true) {
            while (!m_socket.canReadLine())
                if (!m_socket.waitForReadyRead(5000))
                    return out;
            const QString reply = QString::fromLatin1(m_socket.readLine()).trimmed();
            out << reply;
            if (reply == "OK" || reply.startsWith("ERR"))
                return out;
        }
    }
    qint64 Field(const QByteArray& command, const QString& field)
    {
        auto pattern = m_patterns.find(field);
        if (pattern == m_patterns.end())
            pattern = m_patterns.insert(field, QRegularExpression(QStringLiteral("\\b%1=(-?[0-9]+)").arg(field)));
        const QRegularExpression& re = *pattern;
        for (const QString& line : Run(command)) {
            const QRegularExpressionMatch m = re.match(line);
            if (m.hasMatch())
                return m.captured(1).toLongLong();
        }
        return -1;
    }

private:
    QTcpSocket m_socket;
    QHash<QString, QRegularExpression> m_patterns;
};

struct SSimulator
{
    QProcess process;
    QString address;
    quint16 port = 0;
    quint16 control = 0;
};

bool StartSimulator(SSimulator& sim, const QTemporaryDir& dir)
{
    QFile fleet(dir.filePath("fleet.ini"));
    if (!fleet.open(QIODevice::WriteOnly))
        return false;
    fleet.write(QStringLiteral("[General]\nsearchAddress=127.0.0.1\nsearchPort=0\ncontrolPort=0\n\n[dome]\nname=dome\n"
                               "address=127.0.8.1\nport=0\nuser=admin\npassword=%1\nanalog=1\nserial=BENCH1\n")
                    .arg(kDevicePassword)
                    .toLatin1());
    fleet.close();
    const QByteArray out = bench::StartDevsim(sim.process, fleet.fileName());
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "device") {
            sim.address = QString::fromLatin1(parts[2]).section(':', 0, 0);
            sim.port = quint16(QString::fromLatin1(parts[2]).section(':', 1).toUInt());
        } else if (parts.size() == 2 && parts[0] == "control") {
            sim.control = quint16(parts[1].toUInt());
        }
    }
    return sim.port && sim.control;
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    QFile ini(home.filePath("config.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n");
    ini.close();

    const QByteArray loadBefore = LoadAverage();
    const Figures reference = ReferenceRoundTrip();
    SSimulator sim;
    CControl control;
    if (!StartSimulator(sim, home) || !control.Connect(sim.control)) {
        fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1) {
        fprintf(stderr, "the library login failed\n");
        return 1;
    }
    CClientContext::GetInstance()->WaitForLoader(10000);
    const QByteArray address = sim.address.toLatin1();
    const int device = Kalvo_Client_AddDeviceByIP(address.constData(), sim.port, "admin", kDevicePassword, 0, "dome", 0);
    if (device <= 0 || !WaitFor([&] { return CSessionState::GetInstance()->GetDeviceLinkState(device) == 2; }, 20000)) {
        fprintf(stderr, "the device %d did not log in (%s:%u)\n", device, address.constData(), unsigned(sim.port));
        return 1;
    }
    CRenderWidget pane;
    pane.resize(320, 240);
    pane.show();
    Kalvo_Client_CreatePlayWindow(0, pane.WindowHandle(), 0);
    Kalvo_Client_StartPreview(device, 0, 0, 1, 0);

    // PTZ: one preset set per sample, the head's command count shows it carried out.
    // The same few preset numbers over and over: the head's state, which every poll
    // reads back whole, keeps its size, so a poll costs as much at the last sample as
    // at the first (with a new preset each time it grows by a line per sample, and the
    // poll, not the command, comes to rule the figure).
    constexpr int kPresets = 4;
    std::vector<double> ptz, ptzSeen;
    const int samples = qEnvironmentVariableIntValue("BENCH_SAMPLES") > 0 ? qEnvironmentVariableIntValue("BENCH_SAMPLES")
                                                                         : 300;
    for (int i = 0; i < samples; ++i) {
        const qint64 before = control.Field("PTZ 0 0", "count");
        QElapsedTimer t;
        t.start();
        const qint64 sentNs = CSimPtz::StampNs();
        Kalvo_Client_SendPTZCommand(0, 17, 0, 1 + i % kPresets);
        while (control.Field("PTZ 0 0", "count") == before && t.elapsed() < 5000) {
        }
        ptzSeen.push_back(double(t.nsecsElapsed()) / 1000.0);
        // The head's own time of the command: what a poll adds before it sees the count
        // is the bench's, not the client's.
        const qint64 countedNs = control.Field("PTZ 0 0", "at");
        ptz.push_back(countedNs > sentNs ? double(countedNs - sentNs) / 1000.0 : ptzSeen.back());
        // One command at a time, as an operator's clicks come: the next starts once the
        // device's answer to this one is back, not while the module still waits for it.
        while (CCallbackCenter::GetInstance()->RequestCount() > 0 && t.elapsed() < 5000) {
        }
    }
    Kalvo_Client_StopPreviewByWnd(0);

    // Idle: logged in, nothing shown.
    const int seconds = qEnvironmentVariableIntValue("BENCH_TALK_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("BENCH_TALK_SECONDS")
                            : 60;
    QThread::msleep(500);
    double cpu = CpuSeconds();
    WaitFor([] { return false; }, seconds * 1000);
    const double idleCpu = CpuSeconds() - cpu;

    Kalvo_Client_StartTalk(device);
    if (!WaitFor([] { return g_talkStarted.load() > 0; }, 10000)) {
        fprintf(stderr, "the talk did not start\n");
        return 1;
    }
    CTalkSession* session = CCallbackCenter::GetInstance()->GetLogicMdl()->DevControl()->FindSession(device);
    cpu = CpuSeconds();
    WaitFor([] { return false; }, seconds * 1000);
    const double talkCpu = CpuSeconds() - cpu;
    const qint64 packets = control.Field("TALK 0", "packets");

    // A block of 641 samples: its payload alone leaves a remainder of 1 after the
    // capture's 320-byte packets.
    std::vector<double> talk;
    const QByteArray block(1282, '\x20');
    for (int i = 0; i < samples && session; ++i) {
        const qint64 before = control.Field("TALK 0", "bytes");
        QElapsedTimer t;
        t.start();
        session->OnMicrophone(block.constData(), uint32_t(block.size()));
        while ((control.Field("TALK 0", "bytes") - before) % 320 != 1 && t.elapsed() < 5000) {
        }
        talk.push_back(double(t.nsecsElapsed()) / 1000.0);
        QThread::msleep(3);
    }
    Kalvo_Client_StopTalk(device);
    const Figures p = Percentiles(ptz);
    const Figures seen = Percentiles(ptzSeen);
    const Figures k = Percentiles(talk);
    // The polls themselves: one control round trip of each, measured alone.
    auto pollFigures = [&](const QByteArray& command, const QString& field) {
        std::vector<double> poll;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            control.Field(command, field);
            poll.push_back(double(t.nsecsElapsed()) / 1000.0);
        }
        return Percentiles(poll);
    };
    const Figures c = pollFigures("TALK 0", "bytes");
    const Figures h = pollFigures("PTZ 0 0", "count");
    Kalvo_Client_UnInit();
    sim.process.kill();
    sim.process.waitForFinished();

    printf("load average %s before, %s after\n", loadBefore.constData(), LoadAverage().constData());
    printf("reference bench_request round trip: median %.1f us, p99 %.1f us\n", reference.median, reference.p99);
    printf("control channel poll: talk median %.1f us, p99 %.1f us; PTZ head median %.1f us, p99 %.1f us\n", c.median,
           c.p99, h.median, h.p99);
    printf("PTZ round trip (%d): median %.1f us (%.2f x), p99 %.1f us (%.2f x; goal p99 under 2000 us)\n", samples, p.median,
           reference.median > 0 ? p.median / reference.median : 0, p.p99, reference.p99 > 0 ? p.p99 / reference.p99 : 0);
    printf("PTZ command to the poll that saw it counted: median %.1f us, p99 %.1f us\n", seen.median, seen.p99);
    printf("talk block to packet (%zu): median %.1f us (%.2f x), p99 %.1f us (%.2f x)\n", talk.size(), k.median,
           reference.median > 0 ? k.median / reference.median : 0, k.p99, reference.p99 > 0 ? k.p99 / reference.p99 : 0);
    printf("CPU over %d s: talk %.2f s (%.1f %% of a core), idle %.2f s, talk/idle %.2f; %lld packets\n", seconds,
           talkCpu, 100.0 * talkCpu / seconds, idleCpu, idleCpu > 0 ? talkCpu / idleCpu : 0, packets);
    return 0;
}
