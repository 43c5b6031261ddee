/*
 * Each call packs its arguments into a ClientMessage and posts it, so a return value speaks only
 * of the posting; results arrive later in OnNotify, which picks the user callback by message code.
 * Caller buffers go out as bare addresses, and the answer's buffer address is handed on to the
 * callback. The only lasting state is the upgrade batch: StartBatchUpgrade fills the queue and
 * starts its first device, and each UpgradeNext takes one more until the queue is empty and the
 * end is reported.
 */
#include "cconfigurehandle.h"

#include "ccallbackcenter.h"
#include "deviceconfigtypes.h"
#include "messagenames.h"
#include "postrequest.h"

#include <cstring>

CConfigureHandle* CConfigureHandle::GetInstance()
{
    // A function-local static is initialised once even when several threads come first together;
    // it is never deleted, so late notifications at exit still find it.
    static CConfigureHandle* handle = new CConfigureHandle;
    return handle;
}

bool CConfigureHandle::StartUpgrade(int32_t deviceId, const QByteArray& file, int32_t option, int32_t mode)
{
    ClientMessage m;
    m.w[msgword::kCode] = msgcode::kUpgrade;
    m.w[msgword::kKind] = kKindRequest;
    m.w[upgrade::kOption] = option;
    m.w[upgrade::kMode] = mode;
    m.w[msgword::kDevice] = deviceId;
    // A firmware path cut short would name another file.
    if (!m.SetText(upgrade::kFile, file.constData()))
        return false;
    PostRequest(m);
    return true;
}

// Returns 1 when the first upgrade was posted, 0 when there is no device (null list or count below
// 1) and -1 when the path does not fit. With devices 7, 8, 9 the request for 7 goes out here, and
// 8 and 9 wait in m_batch.
int CConfigureHandle::StartBatchUpgrade(const QByteArray& file, int32_t option, const int32_t* devices, int32_t count)
{
    int32_t first = 0;
    {
        QMutexLocker lock(&m_batchMutex);
        m_batch.clear();
        for (int32_t i = 0; devices && i < count; ++i)
            m_batch.append(devices[i]);
        m_batchFile = file;
        m_batchOption = option;
        if (m_batch.isEmpty())
            return 0;
        // The first device leaves the queue under the lock, but its request is posted after the
        // lock is released, so UpgradeNext on another thread never waits for a posting.
        first = m_batch.takeFirst();
    }
    return StartUpgrade(first, file, option, kBatchMode) ? 1 : -1;
}

// With 8 and 9 still queued, the first call starts 8, the second starts 9, and the third finds
// nothing and reports the end with device -1. The answer is 1 in all three cases.
int CConfigureHandle::UpgradeNext()
{
    int32_t next = 0;
    QByteArray file;
    int32_t option = 0;
    bool more = false;
    {
        QMutexLocker lock(&m_batchMutex);
        more = !m_batch.isEmpty();
        if (more) {
            // Device, file and option are taken together under the lock, because StartBatchUpgrade
            // may replace all three at any moment; a device must not be started with another
            // batch's file.
            next = m_batch.takeFirst();
            file = m_batchFile;
            option = m_batchOption;
        }
    }
    if (more)
        StartUpgrade(next, file, option, kBatchMode);
    else
        CCallbackCenter::GetInstance()->FireCallback(cb::kUpgradeProgress, -1, kBatchMode, 0, 0, 0, -1);
    return 1;
}

namespace {

ClientMessage Request(int32_t code, int32_t deviceId, int32_t channel)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindRequest;
    m.w[msgword::kDevice] = deviceId;
    m.w[msgword::kChannel] = channel;
    return m;
}

int Post(ClientMessage& m)
{
    PostRequest(m);
    return 1;
}

// A bit-rate query reads the caller's encoder record and inputs on the library's thread,
// while the caller goes on editing them: it computes from copies taken here, which the
// configuration module frees when it has answered.
int PostWithCopy(ClientMessage& m, const void* record)
{
    char* copy = nullptr;
    // Without a record the copy stays null, and the request says so with a null address.
    if (record) {
        // This many bytes are read from the caller's record, so it must be a full encoder record.
        copy = new char[size_t(DeviceConfig::RecordSize(DeviceConfig::kEncode))];
        std::memcpy(copy, record, size_t(DeviceConfig::RecordSize(DeviceConfig::kEncode)));
    }
    m.SetPointer(config::kRecordCopy, copy);
    // A nonzero answer means the message was not taken, so the copy still belongs to this
    // function; after 0 it belongs to the configuration module and must not be touched here.
    if (PostRequest(m) != 0)
        delete[] copy;
    return 1;
}

}  // namespace

int CConfigureHandle::GetConfig(int32_t deviceId, int32_t channel, int32_t type, void* buffer, int32_t size,
                                int32_t extra)
{
    ClientMessage m = Request(msgcode::kReadConfig, deviceId, channel);
    m.w[config::kType] = type;
    m.w[config::kSize] = size;
    m.w[config::kExtra] = extra;
    m.SetPointer(config::kBuffer, buffer);
    return Post(m);
}

// A configuration read with its type and size fixed. The caller passes no size, so the buffer has
// to hold the 4484 bytes the request announces.
int CConfigureHandle::SearchWifi(int32_t deviceId, int32_t channel, void* buffer)
{
    constexpr int32_t kWifiType = 20;
    constexpr int32_t kWifiSize = 4484;
    ClientMessage m = Request(msgcode::kReadConfig, deviceId, channel);
    m.w[config::kType] = kWifiType;
    m.w[config::kSize] = kWifiSize;
    m.SetPointer(config::kBuffer, buffer);
    return Post(m);
}

// No copy is taken here as PostWithCopy does, so the buffer has to stay valid and unchanged while
// the request is on its way.
int CConfigureHandle::SetConfig(int32_t deviceId, int32_t channel, int32_t type, const void* buffer, int32_t size)
{
    ClientMessage m = Request(msgcode::kSaveConfig, deviceId, channel);
    m.w[config::kType] = type;
    m.w[config::kSize] = size;
    m.SetPointer(config::kBuffer, buffer);
    return Post(m);
}

// The options travel inside the message and the encoder record as a copy; kBuffer still carries
// the caller's own address beside that copy.
int CConfigureHandle::GetEncodeBitRate(int32_t deviceId, int32_t channel, const void* record, int32_t stream,
                                       const int32_t* options)
{
    ClientMessage m = Request(msgcode::kReadBitRates, deviceId, channel);
    m.w[config::kType] = 50;
    m.w[config::kStream] = stream;
    m.SetPointer(config::kBuffer, record);
    if (options)
        m.SetPayload(config::kList, options, DeviceConfig::kBitRateListBytes);
    // Tells a list that was given from one that was not, since the list area is left unfilled when
    // options is null.
    m.w[config::kInput] = options ? 1 : 0;
    return PostWithCopy(m, record);
}

// Works like GetEncodeBitRate, but the payload is kVideoFormatSize bytes long, so frameValues must
// point to at least that much.
int CConfigureHandle::GetEncodeBitRateByFrame(int32_t deviceId, int32_t channel, const void* record, int32_t stream,
                                              const int32_t* frameValues)
{
    ClientMessage m = Request(msgcode::kReadBitRatesByFrame, deviceId, channel);
    m.w[config::kType] = 51;
    m.w[config::kStream] = stream;
    m.SetPointer(config::kBuffer, record);
    if (frameValues)
        m.SetPayload(config::kList, frameValues, DeviceConfig::kVideoFormatSize);
    m.w[config::kInput] = frameValues ? 1 : 0;
    return PostWithCopy(m, record);
}

// The request carries no buffer size, so the buffer must already have room for the names.
int CConfigureHandle::GetChannelName(int32_t deviceId, char* buffer)
{
    ClientMessage m = Request(msgcode::kReadChannelNames, deviceId, 0);
    m.SetPointer(config::kBuffer, buffer);
    return Post(m);
}

int CConfigureHandle::SetFishEyeMode(int32_t deviceId, int32_t channel, int32_t mode)
{
    ClientMessage m = Request(msgcode::kSetFishEye, deviceId, channel);
    m.w[config::kType] = mode;
    return Post(m);
}

int CConfigureHandle::DropConfigSession(int32_t deviceId)
{
    ClientMessage m = Request(msgcode::kDropConfigSession, deviceId, 0);
    return Post(m);
}

// Reuses the words of a configuration request: first goes in the channel word, second in the type
// word and operation in the size word.
int CConfigureHandle::QueryDeviceLog(int32_t deviceId, int32_t first, int32_t second, int32_t operation,
                                     int32_t start, int32_t end)
{
    ClientMessage m = Request(msgcode::kDeviceLog, deviceId, first);
    m.w[config::kType] = second;
    m.w[config::kSize] = operation;
    m.w[config::kStart] = start;
    m.w[config::kEnd] = end;
    return Post(m);
}

void CConfigureHandle::OnNotify(const ClientMessage& m)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    const int32_t* w = m.w;
    const int32_t device = w[msgword::kDevice];
    const int32_t channel = w[msgword::kChannel];
    // Points into the message itself, so a callback that wants to keep the values has to copy them
    // before m is gone.
    const intptr_t list = reinterpret_cast<intptr_t>(m.Text(config::kList));
    switch (m.Code()) {
    case msgcode::kConfigRead:
        hub->FireCallback(cb::kConfigRead, device, channel, w[config::kType], m.Pointer(config::kBuffer),
                          w[config::kSize], w[config::kReadResult]);
        break;
    case msgcode::kConfigSaved:
        hub->FireCallback(cb::kConfigSaved, device, channel, w[config::kType], w[config::kSaveResult]);
        break;
    case msgcode::kBitRateValues:
        hub->FireCallback(cb::kBitRateValues, device, channel, w[config::kType], list, 0, w[config::kStream]);
        break;
    case msgcode::kChannelNamesRead:
        hub->FireCallback(cb::kChannelNamesRead, device, 0, w[config::kNamesResult], m.Pointer(config::kBuffer));
        break;
    case msgcode::kFishEyeMode:
        // Unlike the other cases, word 6 takes the place of the channel here and the channel moves
        // one argument further.
        hub->FireCallback(cb::kFishEyeMode, device, w[6], channel, 0, 0, w[5]);
        break;
    case msgcode::kEncoderBitRates:
        hub->FireCallback(cb::kEncoderBitRates, device, channel, w[config::kListStream], list, 0,
                          w[config::kListResult]);
        break;
    default:
        break;
    }
}
