/*
 * Command-line front end of the simulator: it loads the fleet, starts the devices and, on request,
 * the cloud and update services, prints the ports in use and then serves until stopped. One error
 * string runs through the start-up steps, and each later step is skipped once it is set, so the
 * first failure is the one printed. A missing --fleet ends with code 2, a failed start with 1.
 */
#include "cdevsim.h"
#include "csimcloudconfig.h"
#include "csimhost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("torvik-devsim");
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated recorders and cameras on loopback addresses.");
    parser.addHelpOption();
    const QCommandLineOption fleetOption("fleet", "Fleet file (INI).", "file");
    const QCommandLineOption controlOption("control-port", "Control channel port (0: any free port).", "port");
    const QCommandLineOption searchOption("search-port", "LAN search port, instead of the fleet file's.", "port");
    parser.addOption(fleetOption);
    parser.addOption(controlOption);
    parser.addOption(searchOption);
    const QCommandLineOption cloudOption("cloud", "Cloud accounts and update service (INI).", "file");
    parser.addOption(cloudOption);
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    if (!parser.isSet(fleetOption)) {
        err << "torvik-devsim: --fleet is required\n";
        return 2;
    }
    CSimFleet fleet;
    QString error = fleet.Load(parser.value(fleetOption));
    bool ok = true;
    if (error.isEmpty() && parser.isSet(searchOption)) {
        // toInt gives 0 for text that is no number, and 0 is a valid port here, so only ok tells
        // the two apart.
        fleet.searchPort = parser.value(searchOption).toInt(&ok);
        if (!ok || fleet.searchPort < 0 || fleet.searchPort > 65535)
            error = "bad --search-port";
    }
    // -1 lies outside the accepted 0 to 65535, so an absent option stays distinct from an explicit
    // 0.
    int controlPort = -1;
    if (error.isEmpty() && parser.isSet(controlOption)) {
        controlPort = parser.value(controlOption).toInt(&ok);
        if (!ok || controlPort < 0 || controlPort > 65535)
            error = "bad --control-port";
    }
    CDevSim sim;
    if (error.isEmpty())
        error = sim.Start(fleet, controlPort);
    CSimCloudConfig cloud;
    if (error.isEmpty() && parser.isSet(cloudOption)) {
        error = cloud.Load(parser.value(cloudOption));
        // The host's sockets live on its own thread.
        if (error.isEmpty())
            sim.OnHostThread([&] { error = sim.Host()->StartCloud(cloud); });
    }
    if (!error.isEmpty()) {
        err << "torvik-devsim: " << error << "\n";
        return 1;
    }
    for (int i = 0; i < sim.DeviceCount(); ++i)
        out << "device " << i << " " << sim.DeviceAddress(i) << ":" << sim.DevicePort(i) << "\n";
    out << "search " << sim.SearchPort() << "\ncontrol " << sim.ControlPort() << "\n";
    if (parser.isSet(cloudOption)) {
        quint16 cloudPort = 0;
        quint16 updatePort = 0;
        sim.OnHostThread([&] {
            cloudPort = sim.Host()->CloudPort();
            updatePort = sim.Host()->UpdatePort();
        });
        out << "cloud " << cloudPort << "\nupdate " << updatePort << "\n";
    }
    // exec() returns only at the end, so a parent reading these ports through a pipe would wait
    // without this flush.
    out.flush();
    return app.exec();
}
