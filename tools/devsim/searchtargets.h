#pragma once

// The config.ini lines that send the LAN searches of every maker's library (own maker,
// ONVIF, Dahua) to one search service only, so a test's search reaches its own
// simulator and no other one on the machine; port 0 sends them nowhere.
#include <QByteArray>

inline QByteArray SearchTargetsIni(quint16 port)
{
    const QByteArray line = "SearchTargets=" + (port ? "127.0.0.1:" + QByteArray::number(port) : QByteArray()) + "\n";
    return "[Dusker]\n" + line + "[DhNet]\n" + line + "[Onvif]\n" + line;
}
