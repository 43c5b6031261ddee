/*
 * Lets a simulated decoder device play streams from other simulated devices, as a real network
 * client of theirs. Apply reads the selected source of each output from the channel record and
 * calls Start, which connects to the peer; the login answer triggers the stream open, and arriving
 * frames are counted, not decoded. How far an output has come is kept as a text in its state,
 * which Report prints and StateRecord translates into the words of a status record. Handlers refer
 * to an output by index, because Apply resets the entries in place.
 */
#include "csimdecoder.h"

#include "csimconfigchannels.h"
#include "csimdevice.h"
#include "csimrecordbytes.h"

#include "cwiremessage.h"

#include <QTcpSocket>

#include <cstring>

using namespace SimConfigChannels;
using SimRecordBytes::BytesAt;
using SimRecordBytes::Get32;

namespace {

// Used both to size m_outputs and to fill a fresh record, so the two agree on the number of
// outputs.
int Outputs(const SSimDeviceConfig& c)
{
    return std::min(kMaxChannels, c.digital);
}

QByteArray Message(uint16_t type, uint32_t sequence, const WireFields& fields)
{
    CWireMessage m;
    m.type = type;
    m.sequence = sequence;
    m.payload = CWireMessage::EncodeFields(fields);
    return m.Encode();
}

}  // namespace

CSimDecoder::CSimDecoder(CSimDevice* device) : QObject(device), m_device(device)
{
    m_outputs.resize(Outputs(device->Config()));
}

// Gives a device its decoder, made at the first call and found again among the device's children
// afterwards, so it lives as long as the device. Null for devices of a type other than 3.
CSimDecoder* CSimDecoder::Of(CSimDevice* device)
{
    if (!device || device->Config().deviceType != 3)
        return nullptr;
    if (auto* existing = device->findChild<CSimDecoder*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new CSimDecoder(device);
}

// Works on its own copy and returns it. Outputs are enabled but have no source selected, so Apply
// leaves them unconnected. A record too short for the next whole channel block ends the loop.
QByteArray CSimDecoder::FreshRecord(QByteArray record, const SSimDeviceConfig& config)
{
    for (int i = 0; i < Outputs(config); ++i) {
        const int block = kChannels + kChannelSize * i;
        if (block + kChannelSize > record.size())
            break;
        record[block + kChannelEnable] = 1;
        memset(record.data() + block + kChannelMode, 0, 4);
        memset(record.data() + block + kChannelSelected, 0, 4);
        memset(record.data() + block + kEntries, 0, size_t(kEntrySize) * kMaxEntries);
    }
    return record;
}

// Returns true when the command is its own, even if the device is no decoder; the error then
// stands in out.
bool CSimDecoder::Control(CSimDevice* device, const QString& command, QStringList& out)
{
    if (command != QLatin1String("DECODER"))
        return false;
    CSimDecoder* decoder = Of(device);
    out = decoder ? decoder->Report() : QStringList();
    out << (decoder ? QStringLiteral("OK") : QStringLiteral("ERR not a decoder"));
    return true;
}

// Every output is stopped and reset first, even one whose settings are unchanged, so each call
// breaks running links and starts the frame counts over.
void CSimDecoder::Apply(const QByteArray& record)
{
    for (int i = 0; i < m_outputs.size(); ++i) {
        SOutput& o = m_outputs[i];
        Stop(o);
        o = SOutput();
        const int block = kChannels + kChannelSize * i;
        if (block + kChannelSize > record.size() || record[block + kChannelEnable] == 0)
            continue;
        const uint32_t selected = uint32_t(Get32(record, block + kChannelSelected));
        // The selection counts from 1 and 0 means none. A negative number, read as unsigned,
        // becomes very large and fails the upper limit.
        if (Get32(record, block + kChannelMode) != 0 || selected < 1 || selected > kMaxEntries)
            continue;
        // Selection 1 is the first entry, at kEntries itself; selection 3 lies two entry sizes
        // further on.
        const int source = block + kEntries + kEntrySize * int(selected - 1);
        o.user = BytesAt(record, source + kEntryUser, 64);
        o.password = BytesAt(record, source + kEntryPassword, 64);
        o.address = QString::fromLatin1(BytesAt(record, source + kEntryAddress, 131));
        o.port = Get32(record, source + kEntryPort);
        o.channel = Get32(record, source + kEntryChannel);
        o.stream = Get32(record, source + kEntryStream) == 0 ? 0 : 1;
        Start(i);
    }
}

void CSimDecoder::Start(int output)
{
    SOutput& o = m_outputs[output];
    CSimDevice* peer = nullptr;
    // The address and the port must both match a simulated peer; otherwise no connection is
    // attempted and the state says so.
    for (CSimDevice* d : m_device->Peers())
        if (d->Address() == o.address && d->Port() == o.port)
            peer = d;
    if (!peer) {
        o.state = QStringLiteral("unknown address");
        return;
    }
    o.source = peer->Config().id;
    o.state = QStringLiteral("connecting");
    auto* socket = new QTcpSocket(this);
    o.socket = socket;
    connect(socket, &QTcpSocket::connected, this, [this, output, socket] {
        SOutput& s = m_outputs[output];
        // A signal from a socket that has since been replaced must not touch the output's new
        // state.
        if (s.socket != socket)
            return;
        s.state = QStringLiteral("logging in");
        socket->write(Message(CWireMessage::Login, 1, {{"user", s.user}, {"password", s.password}, {"kind", "0"}}));
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, output] { OnReadyRead(output); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, output, socket] {
        SOutput& s = m_outputs[output];
        // A peer that closes the link also raises an error. The states for a refused login are
        // kept, since "link lost" would hide the real reason.
        if (s.socket == socket && s.state != QLatin1String("wrong password") && !s.state.startsWith("refused"))
            s.state = QStringLiteral("link lost");
    });
    socket->connectToHost(o.address, quint16(o.port));
}

void CSimDecoder::OnReadyRead(int output)
{
    SOutput& o = m_outputs[output];
    if (!o.socket)
        return;
    // Data arrives in pieces of any size. Whole messages are taken off the front of the buffer,
    // and an unfinished one waits there for the next read.
    o.buffer += o.socket->readAll();
    CWireMessage m;
    while (CWireMessage::Take(o.buffer, m) == CWireMessage::Parse::Done) {
        if (m.type == (CWireMessage::Login | CWireMessage::AnswerBit)) {
            if (m.status != 0) {
                o.state = m.status == -11301 ? QStringLiteral("wrong password")
                                             : QStringLiteral("refused %1").arg(m.status);
                o.socket->disconnectFromHost();
                return;
            }
            o.state = QStringLiteral("opening");
            // Sent after a successful login, as the peer refuses opens before it. Stream ids start
            // at 1, so output 0 uses stream 1, because the peer rejects id 0.
            o.socket->write(Message(CWireMessage::RealPlay, 2,
                                    {{"stream", QByteArray::number(output + 1)},
                                     {"channel", QByteArray::number(o.channel)},
                                     {"type", QByteArray::number(o.stream)}}));
        } else if (m.type == (CWireMessage::RealPlay | CWireMessage::AnswerBit)) {
            o.state = m.status == 0 ? QStringLiteral("playing") : QStringLiteral("no channel %1").arg(m.status);
        } else if (m.type == CWireMessage::Frame) {
            ++o.frames;
        }
    }
}

void CSimDecoder::Stop(SOutput& o)
{
    if (o.socket) {
        // Disconnected before the abort, so that closing the socket doesn't run the handlers
        // above. Deletion is deferred, which is the way to remove a socket that may still have
        // events pending.
        o.socket->disconnect(this);
        o.socket->abort();
        o.socket->deleteLater();
    }
    o.socket = nullptr;
}

// Writes a state word for each output into a copy of the record, stopping where a whole entry no
// longer fits. States with no word of their own, such as "link lost" or "unknown address", keep
// "NoConnect".
QByteArray CSimDecoder::StateRecord(QByteArray record) const
{
    constexpr int kEntry = 214, kState = 164, kStateWidth = 50;
    for (int i = 0; i < m_outputs.size() && (i + 1) * kEntry <= record.size(); ++i) {
        const QString& state = m_outputs[i].state;
        const char* word = "NoConnect";
        if (state == QLatin1String("none"))
            word = "NoConfig";
        else if (state == QLatin1String("playing"))
            word = "Connected";
        else if (state == QLatin1String("connecting") || state == QLatin1String("logging in")
                 || state == QLatin1String("opening"))
            word = "NoLogin";
        else if (state == QLatin1String("wrong password") || state.startsWith(QLatin1String("refused")))
            word = "LoginFailed";
        // The field fills the end of the entry, as 164 + 50 = 214; for output 1 it starts at 214 +
        // 164 = 378. It is cleared first, so nothing of a longer earlier word remains.
        char* field = record.data() + i * kEntry + kState;
        memset(field, 0, kStateWidth);
        memcpy(field, word, strlen(word));
    }
    return record;
}

QStringList CSimDecoder::Report() const
{
    QStringList out;
    for (int i = 0; i < m_outputs.size(); ++i) {
        const SOutput& o = m_outputs[i];
        // Spaces in the state become underscores, "link lost" for example "link_lost", so that a
        // reader can split the line at spaces. The device shows as "-" until a peer has been
        // found.
        out << QStringLiteral("OUTPUT %1 device=%2 channel=%3 frames=%4 state=%5")
                   .arg(i)
                   .arg(o.source.isEmpty() ? QStringLiteral("-") : o.source)
                   .arg(o.channel)
                   .arg(o.frames)
                   .arg(QString(o.state).replace(' ', '_'));
    }
    return out;
}
