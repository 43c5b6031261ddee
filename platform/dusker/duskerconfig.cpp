// The library's configuration, device-search and device-log calls: one binary request
// each, and the answer copied into the caller's buffer within its size.
#include "dusker.h"

#include "cwirebinary.h"
#include "duskercall.h"

#include <cstring>

using namespace duskercall;

namespace {

// Copies what came, within the buffer; the rest of the buffer is zero, so a record
// that the device sent short never carries old bytes.
uint32_t CopyAnswer(const QByteArray& answer, char* buffer, uint32_t size)
{
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(answer.size()));
    memcpy(buffer, answer.constData(), n);
    memset(buffer + n, 0, size - n);
    return n;
}

// One request and its answer; the status, or a local error, with the last error set.
int32_t Exchange(Dusker_Handle login, uint16_t type, const QByteArray& payload, QByteArray* answer, int32_t waitMs)
{
    std::shared_ptr<CDuskerSession> session = OnlineSession(login);
    if (!session)
        return CDuskerLibrary::LastError();
    const int32_t status = session->RequestBinary(type, payload, answer, waitMs > 0 ? waitMs : 3000);
    CDuskerLibrary::SetLastError(status < 0 ? status : DUSKER_NOERROR);
    return status;
}

bool SizeFits(uint32_t size, uint32_t head = 0)
{
    return size > 0 && size <= CWireMessage::kMaxPayload - head;
}

}  // namespace

extern "C" {

int32_t Dusker_GetDevConfig(Dusker_Handle loginId, uint32_t command, int32_t channel, char* buffer,
                            uint32_t bufferSize, uint32_t* returnedSize, int32_t waitMs)
{
    if (returnedSize != nullptr)
        *returnedSize = 0;
    if (buffer == nullptr || !SizeFits(bufferSize))
        return Fail(DUSKER_ERR_PARAM, static_cast<int32_t>(DUSKER_ERR_PARAM));
    QByteArray answer;
    const int32_t status = Exchange(loginId, CWireMessage::ConfigGet,
                                    WireBinary::PutConfigHead({command, channel, bufferSize}), &answer, waitMs);
    if (status < 0)
        return status;
    // A short answer is no record: the caller's keeps what it held. Bytes past the
    // record (fields of newer firmware) are left out; the size says they came.
    if (static_cast<uint32_t>(answer.size()) < bufferSize)
        return Fail(DUSKER_ERR_PROTOCOL, static_cast<int32_t>(DUSKER_ERR_PROTOCOL));
    memcpy(buffer, answer.constData(), bufferSize);
    if (returnedSize != nullptr)
        *returnedSize = static_cast<uint32_t>(answer.size());
    return 1;
}

int32_t Dusker_SetDevConfig(Dusker_Handle loginId, uint32_t command, int32_t channel, const char* buffer,
                            uint32_t bufferSize, int32_t waitMs)
{
    if (buffer == nullptr || !SizeFits(bufferSize, WireBinary::kConfigHeadSize))
        return Fail(DUSKER_ERR_PARAM, static_cast<int32_t>(DUSKER_ERR_PARAM));
    QByteArray payload = WireBinary::PutConfigHead({command, channel, bufferSize});
    payload.append(buffer, static_cast<qsizetype>(bufferSize));
    const int32_t status = Exchange(loginId, CWireMessage::ConfigSet, payload, nullptr, waitMs);
    return status < 0 ? status : 1;
}

bool Dusker_SearchDeviceEX(Dusker_Handle loginId, char* buffer, int32_t kind, int32_t waitMs)
{
    if (buffer == nullptr || (kind != 1 && kind != 2 && kind != 7))
        return Fail(DUSKER_ERR_PARAM, false);
    QByteArray payload;
    WireBinary::PutLe32(payload, static_cast<uint32_t>(kind));
    QByteArray answer;
    if (Exchange(loginId, CWireMessage::DeviceSearchEx, payload, &answer, waitMs) < 0)
        return false;
    CopyAnswer(answer, buffer, DUSKER_DEVICE_LIST_SIZE);
    return true;
}

bool Dusker_FindDVRLog(Dusker_Handle loginId, Dusker_LogQuery* condition, Dusker_LogList* buffer,
                       int32_t bufferSize, int32_t waitMs)
{
    if (condition == nullptr || buffer == nullptr || bufferSize < static_cast<int32_t>(sizeof(Dusker_LogList)))
        return Fail(DUSKER_ERR_PARAM, false);
    const QByteArray payload(reinterpret_cast<const char*>(condition), sizeof *condition);
    QByteArray answer;
    if (Exchange(loginId, CWireMessage::LogFind, payload, &answer, waitMs) < 0)
        return false;
    CopyAnswer(answer, reinterpret_cast<char*>(buffer), sizeof *buffer);
    return true;
}

}  // extern "C"
