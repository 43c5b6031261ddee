/*
 * Runs a line-based text control channel on a loopback port, through which the simulated devices
 * are inspected and made to misbehave. OnNewConnection wires up each client socket, OnReadyRead
 * cuts its input into lines, and Execute runs a line and returns the answer lines to write back.
 * Commands act on the device objects directly and in order of arrival. Execute finds the device
 * named by the second word, then tries its own commands and the handlers of the recordings, the
 * configuration store and the decoder; a command that reaches the end of Execute is answered "OK".
 */
#include "csimcontrol.h"
#include "csimdecoder.h"

#include "csimconfigstore.h"
#include "csimdevice.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

constexpr int kMaxLine = 1024;
constexpr int kMaxAlarmBatch = 10000;
constexpr int kMaxSaveDelayMs = 600000;

// Takes on, off, 1 or 0 in any letter case. For other text it returns false and leaves the
// caller's value untouched.
bool ParseSwitch(const QString& text, bool& on)
{
    if (text.compare("on", Qt::CaseInsensitive) == 0 || text == "1") {
        on = true;
        return true;
    }
    if (text.compare("off", Qt::CaseInsensitive) == 0 || text == "0") {
        on = false;
        return true;
    }
    return false;
}

}  // namespace

CSimControl::CSimControl(const QList<CSimDevice*>& devices, QObject* parent)
    : QObject(parent), m_devices(devices), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CSimControl::OnNewConnection);
}

QString CSimControl::Listen(const QString& address, int port)
{
    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol || !host.isLoopback())
        return QStringLiteral("control address %1 is not a loopback address").arg(address);
    if (!m_server->listen(host, static_cast<quint16>(port)))
        return QStringLiteral("cannot listen for control on %1:%2: %3")
            .arg(address).arg(port).arg(m_server->errorString());
    return QString();
}

quint16 CSimControl::Port() const
{
    return m_server->serverPort();
}

void CSimControl::OnNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // A pending socket belongs to the server at first; it is moved to this object and deletes
        // itself once disconnected.
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CSimControl::OnReadyRead(QTcpSocket* socket)
{
    while (socket->canReadLine()) {
        // One byte more than the limit leaves room for the newline. A line of 1024 characters
        // comes back whole with its newline; a longer one comes back cut, without it, and ends the
        // connection.
        const QByteArray line = socket->readLine(kMaxLine + 1);
        if (!line.endsWith('\n')) {
            socket->write("ERR line too long\n");
            socket->disconnectFromHost();
            return;
        }
        // Trimming removes the newline and a carriage return before it, so clients that end lines
        // with either form work.
        for (const QString& answer : Execute(QString::fromUtf8(line).trimmed()))
            socket->write(answer.toUtf8() + '\n');
    }
    // Catches a line that has outgrown the limit while its newline hasn't arrived, so a client
    // can't make the buffer grow by never ending a line.
    if (socket->bytesAvailable() > kMaxLine) {
        socket->write("ERR line too long\n");
        socket->disconnectFromHost();
    }
}

// The id is tried before the index, so a device whose id is "2" is found by that word ahead of the
// one at index 2. Returns null if neither fits.
CSimDevice* CSimControl::FindDevice(const QString& ref) const
{
    for (CSimDevice* d : m_devices) {
        if (d->Config().id.compare(ref, Qt::CaseInsensitive) == 0)
            return d;
    }
    bool ok = false;
    const int index = ref.toInt(&ok);
    return ok && index >= 0 && index < m_devices.size() ? m_devices[index] : nullptr;
}

QStringList CSimControl::Execute(const QString& line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {"ERR empty command"};
    const QString command = words[0].toUpper();
    if (command == "PING")
        return {"OK"};
    if (command == "LIST") {
        QStringList out;
        for (int i = 0; i < m_devices.size(); ++i) {
            const CSimDevice* d = m_devices[i];
            out << QStringLiteral("DEVICE %1 %2 %3 %4 vendor=%5 mac=%6 serial=%7")
                       .arg(i).arg(d->Config().id, d->Address()).arg(d->Port()).arg(d->Config().vendor)
                       .arg(d->Config().mac, d->Config().serial);
        }
        out << "OK";
        return out;
    }
    // From here on a command needs a device as its second word; PING and LIST, above, do without.
    if (words.size() < 2)
        return {"ERR missing device"};
    CSimDevice* device = FindDevice(words[1]);
    if (device == nullptr)
        return {"ERR no such device"};
    // Reads word `index` as an integer. A missing or non-numeric word gives false and also sets
    // out to 0, so optional words are read only when present, or their defaults would be lost.
    auto number = [&](int index, int& out) {
        bool ok = false;
        out = index < words.size() ? words[index].toInt(&ok) : 0;
        return ok;
    };
    bool on = false;

    if (command == "ALARM") {
        // The device and its two numbers are required: "ALARM 0 2 5" sends event 5 on channel 2
        // with status 1, once.
        int channel = 0, event = 0, status = 1, count = 1;
        if (!number(2, channel) || !number(3, event) || (words.size() > 4 && !number(4, status))
            || (words.size() > 5 && (!number(5, count) || count < 1 || count > kMaxAlarmBatch)))
            return {"ERR usage: ALARM <device> <channel> <event> [status] [count up to 10000]"};
        device->InjectAlarm(channel, event, status, count);
    } else if (command == "DROP") {
        device->Drop();
    } else if (command == "UNREACHABLE") {
        if (words.size() < 3 || !ParseSwitch(words[2], on))
            return {"ERR usage: UNREACHABLE <device> on|off"};
        // The device may turn the change down; a non-empty text is its reason and becomes the ERR
        // line. HOLDOPEN below works the same way.
        if (const QString error = device->SetUnreachable(on); !error.isEmpty())
            return {"ERR " + error};
    } else if (command == "FREEZE") {
        if (words.size() < 3 || !ParseSwitch(words[2], on))
            return {"ERR usage: FREEZE <device> on|off"};
        device->SetFrozen(on);
    } else if (command == "REFUSE" || command == "SILENT") {
        // The scope stays All when REFUSE has no fourth word, and the whole device then refuses.
        // With ptz or talk just those commands are refused; config is a scope that REFUSE doesn't
        // accept. SILENT ignores further words.
        CSimDevice::Scope scope = CSimDevice::Scope::All;
        if (words.size() < 3 || !ParseSwitch(words[2], on)
            || (command == "REFUSE" && words.size() > 3
                && (!CSimDevice::ParseScope(words[3], scope) || scope == CSimDevice::Scope::Config)))
            return {command == "REFUSE" ? QStringLiteral("ERR usage: REFUSE <device> on|off [ptz|talk]")
                                        : QStringLiteral("ERR usage: SILENT <device> on|off")};
        if (command == "SILENT")
            device->SetSilent(on);
        else if (scope == CSimDevice::Scope::All)
            device->SetRefuse(on);
        else
            device->SetRefuseCommands(scope, on);
    } else if (command == "STALL") {
        int channel = 0, type = 0;
        if (!number(2, channel) || !number(3, type) || words.size() < 5 || !ParseSwitch(words[4], on))
            return {"ERR usage: STALL <device> <channel> <stream> on|off"};
        device->SetStall(channel, type, on);
    } else if (command == "HOLDOPEN") {
        if (words.size() != 3 || !ParseSwitch(words[2], on))
            return {"ERR usage: HOLDOPEN <device> on|off"};
        if (const QString error = device->SetHoldOpens(on); !error.isEmpty())
            return {"ERR " + error};
    } else if (command == "MALFORM") {
        // Has no starting value: ParseMalform must succeed before mode is used, and the condition
        // below returns the usage text if it doesn't.
        CSimDevice::Malform mode;
        CSimDevice::Scope scope = CSimDevice::Scope::All;
        if (words.size() < 3 || !CSimDevice::ParseMalform(words[2], mode)
            || (words.size() > 3 && !CSimDevice::ParseScope(words[3], scope)))
            return {"ERR usage: MALFORM <device> off|badmagic|truncated|oversized|garbage|badfields|frames"
                    "|overcount|longnames|stuckpage|dotdot|badtotal|voice [ptz|talk|config]"};
        device->SetMalform(mode, scope);
    } else if (command == "SAVEDELAY" || command == "READDELAY") {
        int ms = 0;
        // Exactly three words, with a delay from 0 to 600000 ms, which is ten minutes.
        if (words.size() != 3 || !number(2, ms) || ms < 0 || ms > kMaxSaveDelayMs)
            return {QStringLiteral("ERR usage: %1 <device> <ms up to 600000, 0 off>").arg(command)};
        if (command == "SAVEDELAY")
            device->ConfigStore()->SetSaveDelay(ms);
        else
            device->ConfigStore()->SetReadDelay(ms);
    } else if (command == "REBOOTNEEDED") {
        if (words.size() != 3 || !ParseSwitch(words[2], on))
            return {"ERR usage: REBOOTNEEDED <device> on|off"};
        device->ConfigStore()->SetRebootNeeded(on);
    } else if (command == "RESTART") {
        device->Restart();
    } else if (command == "SENT") {
        QStringList out = device->Received();
        out << "OK";
        return out;
    } else if (command == "CLEAR") {
        device->ClearReceived();
    } else if (command == "STATE") {
        // The recordings are asked before PTZ, TALK and the handlers below. Control returning true
        // means that the command was theirs, and their answer goes back as it is, with no "OK"
        // added here.
        return {device->StateText(), "OK"};
    } else if (QStringList answer; device->Recordings().Control(command, words, answer)) {
        return answer;
    } else if (command == "PTZ") {
        int channel = 0;
        // A missing channel number and a channel for which the device returns no lines both end in
        // the usage error.
        const QStringList lines = number(2, channel) ? device->PtzState(channel) : QStringList();
        if (lines.isEmpty())
            return {"ERR usage: PTZ <device> <channel>"};
        return lines + QStringList{"OK"};
    } else if (command == "TALK") {
        return {device->TalkStats().Text(), "OK"};
    } else {
        QStringList out;
        // The last handlers fill out themselves, final line included. A command is unknown once
        // the decoder has turned it down too.
        if (device->ConfigStore()->Control(command, words, out))
            return out;
        if (CSimDecoder::Control(device, command, out))
            return out;
        return {"ERR unknown command"};
    }
    return {"OK"};
}
