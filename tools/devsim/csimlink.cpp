/*
 * Carries wire messages between a client's socket and the link class built on it. Arriving bytes
 * collect in a buffer, are cut into messages and handed to Handle one by one; answers and stream
 * messages go out through Write, broken first where the device's malform mode asks for it. The
 * m_closed flag ties it together: once Close has run, nothing more is read or written and the
 * object waits for its deletion.
 */
#include "csimlink.h"

#include "cwiremessage.h"

#include <QRandomGenerator>
#include <QTcpSocket>

namespace {

// Frames mode: after this many broken frames the link gets an oversized header.
constexpr int kBrokenFramesBeforeOversize = 12;

// All four bytes get the same value, so the length reads the same in either byte order: 0xff gives
// 0xffffffff, 0x7f gives 0x7f7f7f7f.
void SetOversized(QByteArray& bytes, char value)
{
    bytes[16] = bytes[17] = bytes[18] = bytes[19] = value;
}

}  // namespace

CSimLink::CSimLink(QTcpSocket* socket, CSimDevice* device)
    : QObject(device), m_socket(socket), m_device(device)
{
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &CSimLink::OnReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &CSimLink::Close);
}

CSimLink::~CSimLink() = default;

void CSimLink::Close()
{
    // Aborting the socket below can signal disconnected, which is connected to Close again; the
    // flag makes that second call return.
    if (m_closed)
        return;
    m_closed = true;
    OnClose();
    // What the kernel takes now still goes out; abort discards the rest.
    m_socket->flush();
    m_socket->abort();
    // Not deleted at once, because Close may be called from inside Handle and OnReadyRead still
    // reads m_closed after it.
    deleteLater();
}

qint64 CSimLink::Backlog() const
{
    return m_socket->bytesToWrite();
}

void CSimLink::Write(const QByteArray& bytes)
{
    // A frozen device keeps its links open and sends nothing at all.
    if (!m_closed && !m_device->Frozen())
        m_socket->write(bytes);
}

CWireMessage CSimLink::AnswerTo(const CWireMessage& request, int32_t status, const QByteArray& payload)
{
    CWireMessage answer;
    // The client pairs an answer with its request by the echoed sequence number and the answer bit
    // on the type.
    answer.type = request.type | CWireMessage::AnswerBit;
    answer.sequence = request.sequence;
    answer.status = status;
    answer.payload = payload;
    return answer;
}

void CSimLink::RecordRequest(const char* name, const WireFields& fields)
{
    QString line = QString::fromLatin1(name);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const bool secret = it.key() == "password";
        line += QStringLiteral(" %1=%2").arg(QString::fromUtf8(it.key()),
                                             secret ? QStringLiteral("***") : QString::fromUtf8(it.value()));
    }
    m_device->Record(line);
}

void CSimLink::OnReadyRead()
{
    // One read may bring half a message or several, so the rest stays in the buffer for the next
    // read.
    m_buffer.append(m_socket->readAll());
    for (;;) {
        CWireMessage message;
        const CWireMessage::Parse result = CWireMessage::Take(m_buffer, message);
        if (result == CWireMessage::Parse::NeedMore)
            return;
        if (result == CWireMessage::Parse::Bad) {
            m_device->Record(QStringLiteral("BadMessage"));
            Close();
            return;
        }
        Handle(message);
        // Handle may have closed the link; messages still in the buffer are then dropped.
        if (m_closed)
            return;
    }
}

void CSimLink::WriteAnswer(const CWireMessage& answer, CSimDevice::Malform mode)
{
    QByteArray bytes = answer.Encode();
    switch (mode) {
    case CSimDevice::Malform::BadMagic:
        bytes[0] = 'X';
        break;
    case CSimDevice::Malform::Truncated: {
        // The header promises more than ever comes, then the link ends.
        CWireMessage lying = answer;
        lying.payload = answer.payload + QByteArray(100, 'x');
        // With a payload of 4 bytes the header announces 104 and only the 4 follow. Unlike Close,
        // disconnectFromHost sends what is queued before it ends the link.
        Write(lying.Encode().left(CWireMessage::kHeaderSize + answer.payload.size()));
        m_socket->disconnectFromHost();
        return;
    }
    case CSimDevice::Malform::Oversized:
        SetOversized(bytes, '\xff');
        break;
    case CSimDevice::Malform::Garbage:
        bytes = QByteArray(64, '\0');
        for (char& c : bytes)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
        break;
    default:  // the modes that break frames, records or payloads, not the answer's frame
        break;
    }
    Write(bytes);
}

void CSimLink::WriteStreamMessage(CWireMessage& message, int& ticks, int headSize, bool garbageFrames)
{
    if (m_device->MalformMode() == CSimDevice::Malform::Frames) {
        ++ticks;
        // Ticks 1 to 12 run three times through the cases below, beginning with case 1; from tick
        // 13 on each message is only an oversized header.
        if (ticks > kBrokenFramesBeforeOversize) {
            QByteArray bytes = message.Encode();
            SetOversized(bytes, '\x7f');
            Write(bytes.left(CWireMessage::kHeaderSize));
            return;
        }
        QByteArray& payload = message.payload;
        switch (ticks % 4) {
        case 0:
            payload.truncate(3);  // shorter than the stream words
            break;
        case 1:
            // Flipping bits of the id's first byte turns stream 1 into 0x5b.
            payload[0] = static_cast<char>(payload[0] ^ 0x5a);  // a stream nobody opened
            break;
        case 2:
            payload.truncate(headSize + 10);  // the frame's header promises more
            break;
        default:
            // Garbage where the frame should be, of the same length.
            for (qsizetype i = headSize; garbageFrames && i < payload.size(); ++i)
                payload[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
            break;
        }
    }
    Write(message.Encode());
}

QTimer* CSimLink::StartTicks(int intervalMs, std::function<void()> tick)
{
    // The timer is a child of the link and the link is the connection's context, so a tick that
    // captures the link cannot run after it is gone.
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, std::move(tick));
    timer->start();
    return timer;
}
