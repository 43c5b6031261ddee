#pragma once

#include <QByteArray>
#include <QObject>

class QTcpServer;
class QTcpSocket;

// The update service in the cloud client's update format: answers every question
// with the one offer it was given.
class CSimUpdateService : public QObject
{
    Q_OBJECT
public:
    CSimUpdateService(int32_t result, const QByteArray& version, const QByteArray& updater,
                      const QByteArray& description, QObject* parent = nullptr);

    // Empty on success; loopback addresses only.
    QString Listen(const QString& address, int port);
    quint16 Port() const;
    // The installed version of the last whole question.
    QByteArray LastAskedVersion() const { return m_lastAsked; }

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);

    QByteArray m_answer;
    QByteArray m_lastAsked;
    QTcpServer* m_server = nullptr;
};
