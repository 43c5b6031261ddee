#pragma once

#include "csimdevice.h"
#include "cwiremessage.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

// The socket side of one client link of a simulated device, whichever maker it speaks
// for: the read loop that cuts wire messages out of the stream, the writes (none while
// the device is frozen), the close, and the ways a malformed device breaks its answers
// and stream messages. The link classes answer the messages.
class CSimLink : public QObject
{
    Q_OBJECT
public:
    CSimLink(QTcpSocket* socket, CSimDevice* device);
    ~CSimLink() override;

    // Drops the link at once and deletes the object later.
    void Close();
    QTcpSocket* Socket() const { return m_socket; }
    qint64 Backlog() const;

protected:
    // A client that reads nothing must not make the simulator hoard frames.
    static constexpr qint64 kMaxBacklog = 8 * 1024 * 1024;

    virtual void Handle(const CWireMessage& message) = 0;
    // What the link ends before its socket goes (streams, talk).
    virtual void OnClose() {}

    void Write(const QByteArray& bytes);
    static CWireMessage AnswerTo(const CWireMessage& request, int32_t status, const QByteArray& payload = {});
    // The request in the device's list of what it received, its password hidden.
    void RecordRequest(const char* name, const WireFields& fields);
    // The answer as the mode breaks it: a bad magic, a header that promises more than
    // comes before the link ends, an oversized header, or garbage. Other modes send it
    // as it is (the caller changes its payload first where a mode asks for that).
    void WriteAnswer(const CWireMessage& answer, CSimDevice::Malform mode);
    // A stream message; in the frames mode broken in turn (too short for the stream
    // words, of a stream nobody opened, cut inside the frame that follows headSize
    // bytes, then whole or with garbage for the frame), and after a dozen an oversized
    // header without a body.
    void WriteStreamMessage(CWireMessage& message, int& ticks, int headSize, bool garbageFrames);

    // A stream's precise timer, started: tick every intervalMs while the link lives.
    QTimer* StartTicks(int intervalMs, std::function<void()> tick);
    // Streams keyed by id, each with its timer: one ends (its timer deleted later, a
    // tick may be on the way), or all stop ticking when the link closes.
    template <typename Streams>
    static void EndStream(Streams& streams, uint32_t id)
    {
        auto it = streams.find(id);
        if (it == streams.end())
            return;
        it->second.timer->stop();
        it->second.timer->deleteLater();
        streams.erase(it);
    }
    template <typename Streams>
    static void StopTicks(Streams& streams)
    {
        for (auto& s : streams)
            s.second.timer->stop();
    }

    QTcpSocket* m_socket;
    CSimDevice* m_device;
    bool m_closed = false;

private:
    void OnReadyRead();

    QByteArray m_buffer;
};
