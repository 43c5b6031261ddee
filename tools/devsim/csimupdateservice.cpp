/*
 * Serves one prepared update answer over TCP on a loopback address. The answer is built once in
 * the constructor, and Listen must succeed before clients can connect. A connection carries a
 * single exchange: OnReadable gathers a question of fixed size, replies if it parses, and closes.
 */
#include "csimupdateservice.h"

#include "cordelupdatewire.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

CSimUpdateService::CSimUpdateService(int32_t result, const QByteArray& version, const QByteArray& updater,
                                     const QByteArray& description, QObject* parent)
    : QObject(parent),
      m_answer(COrdelUpdateWire::BuildAnswer(result, version, updater, description)),
      m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &CSimUpdateService::OnConnection);
}

QString CSimUpdateService::Listen(const QString& address, int port)
{
    const QHostAddress host(address);
    if (!host.isLoopback())
        return QStringLiteral("update service: %1 is not a loopback address").arg(address);
    if (!m_server->listen(host, quint16(port)))
        return QStringLiteral("update service: %1").arg(m_server->errorString());
    return QString();
}

quint16 CSimUpdateService::Port() const
{
    return m_server->serverPort();
}

void CSimUpdateService::OnConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void CSimUpdateService::OnReadable(QTcpSocket* socket)
{
    // A question has a fixed size; anything longer is not one.
    QByteArray bytes = socket->property("pending").toByteArray();
    // Reads only what the question still lacks. TCP may deliver it in pieces, so the part received
    // so far is kept as a property on its own socket and clients cannot mix.
    bytes += socket->read(COrdelUpdateWire::kQuestionSize - bytes.size());
    if (bytes.size() < COrdelUpdateWire::kQuestionSize) {
        socket->setProperty("pending", bytes);
        return;
    }
    if (COrdelUpdateWire::ParseQuestion(bytes, &m_lastAsked))
        socket->write(m_answer);
    // Qt sends the data already written before it closes. A question that does not parse is closed
    // without an answer.
    socket->disconnectFromHost();
}
