#pragma once

#include "csimmakerconfig.h"

#include <QList>
#include <QString>
#include <QStringList>

// One simulated device as the fleet file describes it.
struct SSimDeviceConfig {
    QString id;            // the fleet file's group name
    QString name;
    int vendor = 0;
    QString address = QStringLiteral("127.0.0.1");
    int port = 0;          // 0: any free port
    QList<QPair<QString, QString>> users;  // first is the administrator
    int analog = 1;
    int digital = 0;
    int alarmIn = 0;
    int alarmOut = 0;
    QString serial;
    QString mac;
    int deviceType = 2;
    // A decoder (type 3) starts with its outputs bound to nothing; with this, its digital
    // channels start bound to the fleet's other devices as a recorder's do.
    bool peerSources = false;
    QString model = QStringLiteral("SIM");
    QString version = QStringLiteral("1.0.0");
    // What the second LAN search reports; the device itself still listens on `address`.
    QString ipv6Address, ipv6Prefix, ipv6Gateway;
    int lockAfter = 5;     // wrong passwords in a row before the user is locked
    int lockSeconds = 300;
    int fps = 25;
    int mainWidth = 352, mainHeight = 288;
    int subWidth = 176, subHeight = 144;
    bool h265 = false;     // codec of the live streams: h264 or h265
    // The recording catalogue: for each of the recordDays days before today and each
    // channel, recordFiles recordings of recordSeconds, spread evenly from midnight,
    // named with the marks of recordMarks in turn ("RA" gives "[R][A]", "-" none).
    int recordDays = 3;
    // Today's recordings too, those that have ended by the time they are asked for.
    bool recordToday = false;
    int recordFiles = 24;
    int recordSeconds = 60;
    QStringList recordMarks = {QStringLiteral("R"), QStringLiteral("M"), QStringLiteral("A"), QStringLiteral("H")};
    // How long each answer to a record search takes (0: at once); searches of several
    // channels at a time then answer their pages in turn, as a busy recorder does.
    int searchAnswerMs = 0;
    SSimMakerConfig maker; // vendors 1 to 3
    QStringList channelNames;  // the device's own names of its channels, first to last
};

// The fleet file: [General] searchAddress, searchPort, controlPort; every other
// group one device (keys as in SSimDeviceConfig, sizes as "352x288", extra users as
// "users=name:password,name:password", the streams' codec as "codec=h264" (default)
// or "codec=h265", the recording catalogue as recordDays, recordToday, recordFiles,
// recordSeconds and recordMarks=R,M,A,H, the search answer's delay as searchAnswerMs,
// the channels' names as
// "channelNames=Gate,Lobby", the addresses of the IPv6 search as ipv6Address,
// ipv6Prefix and ipv6Gateway).
class CSimFleet
{
public:
    // Empty on success, else what is wrong.
    QString Load(const QString& fileName);

    QString searchAddress = QStringLiteral("127.0.0.1");
    int searchPort = 34569;
    int controlPort = 0;  // 0: no control channel unless asked for
    QList<SSimDeviceConfig> devices;
};
