/*
 * Sends account and update questions to a service over TCP and turns the answers into C structs
 * and result codes. OrdelCloudClient_Init() only stores the address, which each question copies
 * through Current(). A question uses a connection of its own: ConnectAndSend() opens it,
 * ReadAnswer() collects bytes until a parser accepts or rejects them, then the socket is dropped.
 * Device calls go through Ask(), the update question through COrdelUpdateWire. The calls block
 * while they wait, and g_server is the state they share.
 */
#include "ordelcloud.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>

#include "cordelcloudwire.h"
#include "cordelupdatewire.h"

namespace {

struct SServer {
    QString host;
    quint16 port = 0;
    int timeoutMs = 5000;
};

QMutex g_lock;
SServer g_server;

// Returns a copy so that the lock is not held while a call waits on the network, and a new address
// does not disturb a call under way.
SServer Current()
{
    QMutexLocker lock(&g_lock);
    return g_server;
}

QByteArray Field(const char* text, size_t width)
{
    return text ? QByteArray(text, qsizetype(strnlen(text, width))) : QByteArray();
}

QByteArray Text(const char* text)
{
    return Field(text, 256);
}

// Clears the whole field, then copies at most width - 1 bytes, so the text always ends in a zero:
// 40 bytes put into a field of 32 leave 31. The width must be at least 1.
void PutField(char* field, size_t width, const QByteArray& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.constData(), std::min(size_t(text.size()), width - 1));
}

bool ConnectAndSend(QTcpSocket& socket, const SServer& server, const QByteArray& bytes, int32_t* error)
{
    if (server.host.isEmpty() || server.port == 0) {
        *error = COrdelCloudWire::kNoConnection;
        return false;
    }
    socket.connectToHost(server.host, server.port);
    if (!socket.waitForConnected(server.timeoutMs)) {
        *error = socket.error() == QAbstractSocket::SocketTimeoutError ? COrdelCloudWire::kTimeout
                                                                       : COrdelCloudWire::kNoConnection;
        return false;
    }
    socket.write(bytes);
    return true;
}

// Reads until wanted says the bytes are complete (1), broken (-1) or the time runs out.
template <typename F>
int32_t ReadAnswer(QTcpSocket& socket, int timeoutMs, F&& wanted)
{
    // The answer gets its own timeoutMs on top of the one for connecting, so with 5000 a call can
    // last about 10 seconds.
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray bytes;
    for (;;) {
        const int state = wanted(bytes);
        if (state != 0)
            return state > 0 ? COrdelCloudWire::kOk : COrdelCloudWire::kMalformed;
        if (deadline.hasExpired())
            return COrdelCloudWire::kTimeout;
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            // A closed connection ends the wait only once its buffered bytes are used up. The
            // answer is then incomplete and counts as malformed, or as a timeout if the time is
            // over too.
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                return deadline.hasExpired() ? COrdelCloudWire::kTimeout : COrdelCloudWire::kMalformed;
            continue;
        }
        // The cap is 65540 bytes, the largest payload plus its 4 length bytes; at that size
        // TakeFrame() no longer asks for more.
        bytes.append(socket.read(COrdelCloudWire::kMaxPayload + 4 - bytes.size()));
    }
}

// Passes the service's own head through, so a result below 0 is either a local failure or a
// refusal by the service. answerFields is filled in the second case too.
int32_t Ask(int32_t operation, const QList<QByteArray>& fields, QList<QByteArray>* answerFields)
{
    const QByteArray frame = COrdelCloudWire::BuildFrame(operation, fields);
    if (frame.isEmpty())
        return COrdelCloudWire::kBadArguments;
    const SServer server = Current();
    QTcpSocket socket;
    int32_t result = COrdelCloudWire::kNoConnection;
    if (!ConnectAndSend(socket, server, frame, &result))
        return result;
    int32_t head = 0;
    QList<QByteArray> got;
    result = ReadAnswer(socket, server.timeoutMs,
                        [&](QByteArray& bytes) { return COrdelCloudWire::TakeFrame(bytes, &head, &got); });
    socket.abort();
    if (result != COrdelCloudWire::kOk)
        return result;
    if (answerFields)
        *answerFields = got;
    // Only a device count may be 0; any other 0 would read as a failure code.
    return head == 0 && operation != COrdelCloudWire::kList ? COrdelCloudWire::kMalformed : head;
}

}  // namespace

int32_t OrdelCloudClient_Init(const char* server, int32_t port, int32_t timeoutMs)
{
    if (!server || !*server || port <= 0 || port > 65535 || timeoutMs <= 0)
        return COrdelCloudWire::kBadArguments;
    QMutexLocker lock(&g_lock);
    g_server.host = QString::fromLatin1(Text(server));
    g_server.port = quint16(port);
    g_server.timeoutMs = timeoutMs;
    return COrdelCloudWire::kOk;
}

// The area must hold kOrdelCloudDeviceArea bytes. It is written only after a good answer, and the
// return value is the number of entries filled, not the number the service named.
int32_t OrdelCloudClient_GetDeviceByUserName(char* area, const char* userName, const char* password)
{
    if (!area || !userName || !password)
        return COrdelCloudWire::kBadArguments;
    QList<QByteArray> fields;
    const int32_t result = Ask(COrdelCloudWire::kList, {Text(userName), Text(password)}, &fields);
    if (result < 0)
        return result;
    // Four fields make a device: 12 fields give 3 entries, while 10 leave 2 over and the whole
    // answer is rejected. Devices beyond kOrdelCloudMaxDevices are dropped.
    if (fields.size() % COrdelCloudWire::kDeviceFields != 0)
        return COrdelCloudWire::kMalformed;
    const int count = std::min<int>(int(fields.size()) / COrdelCloudWire::kDeviceFields, kOrdelCloudMaxDevices);
    std::memset(area, 0, kOrdelCloudDeviceArea);
    auto* entries = reinterpret_cast<OrdelCloud_DeviceEntry*>(area);
    for (int i = 0; i < count; ++i) {
        const QByteArray* f = fields.constData() + i * COrdelCloudWire::kDeviceFields;
        PutField(entries[i].Serial, sizeof entries[i].Serial, f[0]);
        PutField(entries[i].Name, sizeof entries[i].Name, f[1]);
        PutField(entries[i].UserName, sizeof entries[i].UserName, f[2]);
        PutField(entries[i].Password, sizeof entries[i].Password, f[3]);
    }
    return count;
}

int32_t OrdelCloudClient_AddDevice(OrdelCloud_AddDeviceRequest r, const char* userName, const char* password)
{
    if (!userName || !password)
        return COrdelCloudWire::kBadArguments;
    return Ask(COrdelCloudWire::kAdd,
               {Text(userName), Text(password), Field(r.CloudID, sizeof r.CloudID), Field(r.Name, sizeof r.Name),
                Field(r.Address, sizeof r.Address), Field(r.Port, sizeof r.Port),
                Field(r.UserName, sizeof r.UserName), Field(r.Password, sizeof r.Password)},
               nullptr);
}

int32_t OrdelCloudClient_ChangeDevInfo(const OrdelCloud_DeviceEntry* r, const char* userName, const char* password)
{
    if (!r || !userName || !password)
        return COrdelCloudWire::kBadArguments;
    return Ask(COrdelCloudWire::kChange,
               {Text(userName), Text(password), Field(r->Serial, sizeof r->Serial), Field(r->Name, sizeof r->Name),
                Field(r->UserName, sizeof r->UserName), Field(r->Password, sizeof r->Password)},
               nullptr);
}

int32_t OrdelCloudClient_DeleteDevice(const char* cloudId, const char* userName, const char* password)
{
    if (!cloudId || !userName || !password)
        return COrdelCloudWire::kBadArguments;
    return Ask(COrdelCloudWire::kDelete, {Text(userName), Text(password), Text(cloudId)}, nullptr);
}

// The answer struct works both ways: Version carries the installed version in and the offered one
// out. Success is 0 here, not kOk, and State tells whether an update is offered.
int32_t OrdelCloudClient_TestUpdate(OrdelCloud_UpdateAnswer* answer, const char* request, int32_t)
{
    if (!answer || !request)
        return COrdelCloudWire::kBadArguments;
    const QByteArray question = COrdelUpdateWire::BuildQuestion(Field(answer->Version, sizeof answer->Version - 1));

    const SServer server = Current();
    QTcpSocket socket;
    int32_t result = COrdelCloudWire::kNoConnection;
    if (!ConnectAndSend(socket, server, question, &result))
        return result;
    int32_t state = 0;
    QByteArray version, updater, description;
    result = ReadAnswer(socket, server.timeoutMs, [&](QByteArray& bytes) {
        if (bytes.size() < COrdelUpdateWire::kAnswerSize)
            return 0;
        return COrdelUpdateWire::ParseAnswer(bytes.left(COrdelUpdateWire::kAnswerSize), &state, &version, &updater,
                                             &description)
                   ? 1
                   : -1;
    });
    socket.abort();
    if (result != COrdelCloudWire::kOk)
        return result;
    // The struct is filled from the locals only now, so a failed call leaves it as it was.
    answer->State = state;
    PutField(answer->Version, sizeof answer->Version, version);
    PutField(answer->Updater, sizeof answer->Updater, updater);
    PutField(answer->Description, sizeof answer->Description, description);
    return 0;
}
