/*
 * Answers search and address-change requests for a set of simulated devices over one UDP socket on
 * a loopback address. Nothing arrives until Bind has succeeded; after that the socket's readyRead
 * signal drives OnReadyRead. A datagram is first checked as one whole message, then offered to the
 * devices in turn, so a single search can bring several answers and a request that suits no device
 * gets silence. A finished answer passes through the device's malform mode just before it is sent.
 * Devices are held as plain pointers and must stay valid while the service can receive.
 */
#include "csimsearchservice.h"

#include "cmakerwire.h"
#include "csimdevice.h"
#include "csimmakerlink.h"
#include "cwiremessage.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

CSimSearchService::CSimSearchService(const QList<CSimDevice*>& devices, QObject* parent)
    : QObject(parent), m_devices(devices), m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &CSimSearchService::OnReadyRead);
}

QString CSimSearchService::Bind(const QString& address, int port)
{
    QHostAddress host;
    if (!host.setAddress(address) || host.protocol() != QAbstractSocket::IPv4Protocol || !host.isLoopback())
        return QStringLiteral("search address %1 is not a loopback address").arg(address);
    if (!m_socket->bind(host, static_cast<quint16>(port)))
        return QStringLiteral("cannot bind the search service to %1:%2: %3")
            .arg(address).arg(port).arg(m_socket->errorString());
    return QString();
}

// After a bind to port 0 this is the port the system picked; it is 0 while the socket is unbound.
quint16 CSimSearchService::Port() const
{
    return m_socket->localPort();
}

void CSimSearchService::OnReadyRead()
{
    // Takes all waiting datagrams, because Qt does not signal readyRead again while one is left
    // unread.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(65536);
        QByteArray bytes = datagram.data();
        CWireMessage request;
        // Take removes the message it parsed from bytes, so leftover bytes mean the datagram held
        // more than one message and it is dropped.
        if (CWireMessage::Take(bytes, request) != CWireMessage::Parse::Done || !bytes.isEmpty())
            continue;
        WireFields in;
        if (!CWireMessage::DecodeFields(request.payload, in))
            continue;

        for (CSimDevice* device : m_devices) {
            if (device->Refusing())
                continue;  // switched off
            const SSimDeviceConfig& c = device->Config();
            // Each maker's search reaches only its own devices.
            const uint16_t maker = makerwire::MakerOf(request.type);
            if (maker != makerwire::MakerOfVendor(c.vendor))
                continue;
            CWireMessage answer;
            answer.type = request.type | CWireMessage::AnswerBit;
            answer.sequence = request.sequence;
            int repeat = 1;
            // Maker 0 is the simulator's own message format; other makers get answers to their
            // search operation only.
            if (maker != 0) {
                if (makerwire::OpOf(request.type) != makerwire::Search)
                    continue;
                answer.payload = CSimMakerLink::SearchAnswer(device);
                if (answer.payload.isEmpty())
                    continue;
                // More answers than any search has room for.
                if (device->MalformMode() == CSimDevice::Malform::OverCount)
                    repeat = 40;
            } else if (request.type == CWireMessage::Search) {
                WireFields f;
                f.insert("host", c.name.toUtf8());
                f.insert("name", c.name.toUtf8());
                f.insert("model", c.model.toUtf8());
                f.insert("version", c.version.toUtf8());
                f.insert("address", device->Address().toUtf8());
                f.insert("mask", "255.0.0.0");
                f.insert("gateway", "127.0.0.1");
                f.insert("port", QByteArray::number(device->Port()));
                f.insert("mac", c.mac.toUtf8());
                f.insert("serial", c.serial.toUtf8());
                if (!c.ipv6Address.isEmpty()) {
                    f.insert("ipv6Address", c.ipv6Address.toUtf8());
                    f.insert("ipv6Prefix", c.ipv6Prefix.toUtf8());
                    f.insert("ipv6Gateway", c.ipv6Gateway.toUtf8());
                }
                answer.payload = CWireMessage::EncodeFields(f);
            } else if (request.type == CWireMessage::Modify) {
                // The MAC address picks the device to change. The empty check matters: without it
                // a request with no mac field would match a device that has no MAC configured.
                if (QString::fromUtf8(in.value("mac")).compare(c.mac, Qt::CaseInsensitive) != 0 || c.mac.isEmpty())
                    continue;
                // Recorded before the credentials are checked, so refused attempts show up too;
                // the password itself is masked.
                device->Record(QStringLiteral("Modify address=%1 port=%2 user=%3 password=***")
                                   .arg(QString::fromUtf8(in.value("address")),
                                        QString::fromUtf8(in.value("port")), QString::fromUtf8(in.value("user"))));
                if (!device->CredentialsMatch(QString::fromUtf8(in.value("user")),
                                              QString::fromUtf8(in.value("password"))))
                    answer.status = -11404;
                else
                    answer.status = device->ChangeAddress(QString::fromUtf8(in.value("address")),
                                                          CWireMessage::IntField(in, "port", 0));
            } else {
                continue;
            }
            QByteArray out = answer.Encode();
            switch (device->MalformMode()) {
            case CSimDevice::Malform::BadMagic: out[0] = 'X'; break;
            // Cuts off half the payload, but at least one byte: a 300-byte payload loses 150, and
            // an answer with no payload still ends up short.
            case CSimDevice::Malform::Truncated: out.chop(qMax<qsizetype>(1, answer.payload.size() / 2)); break;
            case CSimDevice::Malform::Oversized: out[16] = out[17] = out[18] = out[19] = '\xff'; break;
            case CSimDevice::Malform::Garbage: out.fill('\x5a'); break;
            case CSimDevice::Malform::BadFields: {
                // Other makers' records come cut short instead (their own way).
                if (maker == 0)
                    answer.payload = "no fields here";
                // out was encoded before the payload was replaced, so it has to be built again.
                out = answer.Encode();
                break;
            }
            default: break;
            }
            // Answers go back to the address and port the request came from. repeat is 1 except
            // for a maker search in OverCount mode, which sends the same bytes 40 times.
            for (int i = 0; i < repeat; ++i)
                m_socket->writeDatagram(out, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        }
    }
}
