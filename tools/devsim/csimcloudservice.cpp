/*
 * Serves the cloud account protocol over TCP, one request per connection. OnConnection hooks up
 * each socket, OnReadable gathers bytes until TakeFrame finds a whole frame, and Answer checks the
 * account and builds the reply. Answer edits the device lists inside m_accounts, so a later
 * connection sees what an earlier one changed.
 */
#include "csimcloudservice.h"

#include "cordelcloudwire.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using W = COrdelCloudWire;

// Fields each operation needs, the account's user and password included.
int FieldsOf(int32_t operation)
{
    switch (operation) {
    case W::kList: return 2;
    case W::kAdd: return 8;
    case W::kChange: return 6;
    case W::kDelete: return 3;
    // No list has size -1, so an unknown operation fails the field count check in Answer and is
    // answered as malformed.
    default: return -1;
    }
}

}  // namespace

CSimCloudService::CSimCloudService(const QMap<QByteArray, SSimCloudAccount>& accounts, QObject* parent)
    : QObject(parent), m_accounts(accounts), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CSimCloudService::OnConnection);
}

QString CSimCloudService::Listen(const QString& address, int port)
{
    const QHostAddress host(address);
    // Text that does not parse as an IP address gives a null address, which is not loopback, so a
    // host name such as "localhost" is refused too.
    if (!host.isLoopback())
        return QStringLiteral("cloud service: %1 is not a loopback address").arg(address);
    if (!m_server->listen(host, quint16(port)))
        return QStringLiteral("cloud service: %1").arg(m_server->errorString());
    return QString();
}

quint16 CSimCloudService::Port() const
{
    return m_server->serverPort();
}

void CSimCloudService::OnConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CSimCloudService::OnReadable(QTcpSocket* socket)
{
    // Bytes of an unfinished frame wait in the socket's "pending" property, so a request split
    // over several reads is put together again here.
    QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
    int32_t operation = 0;
    QList<QByteArray> fields;
    const int taken = W::TakeFrame(buffer, &operation, &fields);
    if (taken == 0) {
        socket->setProperty("pending", buffer);
        return;
    }
    if (taken > 0)
        socket->write(Answer(operation, fields));
    // Reached after an answer and also for a negative result, which closes without a reply. Qt
    // sends what is still queued before it closes the connection.
    socket->disconnectFromHost();
}

QByteArray CSimCloudService::Answer(int32_t operation, const QList<QByteArray>& fields)
{
    if (fields.size() != FieldsOf(operation))
        return W::BuildFrame(W::kMalformed, {});
    // The size check above must come first: it guarantees that fields 0 and 1, and the later ones
    // each operation reads, exist.
    auto account = m_accounts.find(fields[0]);
    if (account == m_accounts.end())
        return W::BuildFrame(W::kUnknownUser, {});
    if (account->password != fields[1])
        return W::BuildFrame(W::kWrongPassword, {});
    QList<SSimCloudDevice>& devices = account->devices;
    auto find = [&devices](const QByteArray& serial) {
        return std::find_if(devices.begin(), devices.end(),
                            [&serial](const SSimCloudDevice& d) { return d.serial == serial; });
    };
    switch (operation) {
    case W::kList: {
        QList<QByteArray> out;
        for (const SSimCloudDevice& d : devices)
            out << d.serial << d.name << d.userName << d.password;
        const QByteArray frame = W::BuildFrame(int32_t(devices.size()), out);
        return frame.isEmpty() ? W::BuildFrame(W::kMalformed, {}) : frame;
    }
    case W::kAdd:
        if (fields[2].isEmpty() || find(fields[2]) != devices.end())
            return W::BuildFrame(W::kDeviceExists, {});
        // The request has address and port in fields 4 and 5 before user and password in 6 and 7,
        // while the struct wants user and password first.
        devices.append({fields[2], fields[3], fields[6], fields[7], fields[4], fields[5]});
        return W::BuildFrame(W::kOk, {});
    case W::kChange: {
        auto d = find(fields[2]);
        if (d == devices.end())
            return W::BuildFrame(W::kNoSuchDevice, {});
        d->name = fields[3];
        d->userName = fields[4];
        d->password = fields[5];
        return W::BuildFrame(W::kOk, {});
    }
    // Only kDelete gets here, since FieldsOf has already turned away other operations.
    default: {
        auto d = find(fields[2]);
        if (d == devices.end())
            return W::BuildFrame(W::kNoSuchDevice, {});
        devices.erase(d);
        return W::BuildFrame(W::kOk, {});
    }
    }
}
