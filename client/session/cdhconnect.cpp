/*
 * Turns the adapter interface's calls into calls of the DhNet library and its answers back into
 * the program's own structures. A login yields the handle that live streams, searches, playback
 * and downloads start from. A record search packs each recording's place on the device into a file
 * name and keeps its byte count; a later download reads that name back into a library record and
 * takes the size from the kept counts. Requests the adapter does not serve answer
 * kResultNotSupported or false. The kept sizes and running downloads share one lock, the callbacks
 * set by the caller another, since the library reports disconnects by itself.
 */
#include "cdhconnect.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "adapterhelpers.h"
#include "dhnet.h"
#include "fixedtext.h"
#include "tracelog.h"

namespace {

constexpr int kMinAddressText = 6;  // "1.1.1.1" is the shortest address
// Recordings whose exact sizes are kept: sixteen full answers of a search, a megabyte
// or two.
constexpr int kKeptRecordSizes = 8192;

DhNet_Time DahuaTime(const QDateTime& t)
{
    return DhNet_Time{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                      t.time().second()};
}

// The count is taken as UTC and shown in this machine's local time: on a machine at UTC+2, 0
// becomes 1970-01-01 02:00:00.
DhNet_Time DahuaTime(int32_t secondsSince1970)
{
    return DahuaTime(QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::LocalTime));
}

RecordFileInfo::Time RecordTime(const DhNet_Time& t)
{
    RecordFileInfo::Time out{};
    out.Year = t.year;
    out.Month = t.month;
    out.Day = t.day;
    out.Hour = t.hour;
    out.Minute = t.minute;
    out.Second = t.second;
    return out;
}

// One format both writes and reads the name, so a change here alters both ways at once; for sscanf
// the digits are field widths. The bracketed numbers are hexadecimal: channel 2 on 2024-03-05 from
// 08:00:00 to 08:30:00, drive 1, cluster 0x1a2b, type 0, importance 0, partition 3 gives
// /idea0/2024-03-05/002/08.00.00-08.30.00[1 1a2b][0 0][3].h264.
const char kNameFormat[] = "/idea0/%04d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d[%x %x][%x %x][%x].h264";

}  // namespace

// Each cache entry is inserted at the default cost of 1, so the cache's limit counts recordings,
// not bytes.
CDHConnect::CDHConnect() : m_recordBytes(kKeptRecordSizes)
{
    // The library hands this pointer back with each disconnect, which is how the static function
    // finds its object.
    DhNet_Init(&CDHConnect::OnLibraryDisconnect, this);
    DhNet_SetAutoReconnect(nullptr, nullptr);
}

CDHConnect::~CDHConnect()
{
    // Runs before the members are destroyed, while the callback lock that a late disconnect would
    // take still exists. After ShutDown it is a second cleanup.
    DhNet_Cleanup();
}

void CDHConnect::ShutDown()
{
    // Closes every link, which wakes each call that waits for an answer.
    DhNet_Cleanup();
}

// The buffer is as wide as the record's name field, so the text is cut here to what that field can
// hold, its ending zero included.
QByteArray CDHConnect::RecordName(const DhNet_RecordFile& f)
{
    char name[sizeof RecordFileInfo::Name];
    std::snprintf(name, sizeof name, kNameFormat, f.start.year, f.start.month, f.start.day, f.channel, f.start.hour,
                  f.start.minute, f.start.second, f.end.hour, f.end.minute, f.end.second,
                  static_cast<unsigned>(f.driveNumber), static_cast<unsigned>(f.startCluster), f.fileType,
                  f.importance, f.partition);
    return QByteArray(name);
}

bool CDHConnect::ParseRecordName(const char* name, size_t width, DhNet_RecordFile& file)
{
    QByteArray text;
    if (!name || !fixedtext::Read(name, width, text))
        return false;
    // end must start at 0: sscanf leaves it alone when it stops before the end of the format.
    int year, month, day, channel, h1, m1, s1, h2, m2, s2, end = 0;
    unsigned drive, cluster, type, importance, partition;
    // %n stores how many characters were read and is not counted among the 15 converted fields.
    const QByteArray format = QByteArray(kNameFormat) + "%n";
    // Fifteen fields alone do not prove a match: if the closing "].h264" differs, sscanf still
    // returns 15 but end stays 0, and with text after the name end falls short of the size. The
    // last three numbers must fit a byte, or the casts below would cut 1ff to ff.
    if (std::sscanf(text.constData(), format.constData(), &year, &month, &day, &channel, &h1, &m1, &s1, &h2, &m2, &s2,
                    &drive, &cluster, &type, &importance, &partition, &end)
            != 15
        || end != text.size() || type > 0xff || importance > 0xff || partition > 0xff)
        return false;
    DhNet_RecordFile out{};
    out.channel = channel;
    out.start = DhNet_Time{year, month, day, h1, m1, s1};
    out.end = DhNet_Time{year, month, day, h2, m2, s2};
    // Drive and cluster were written as unsigned, so a value of -1 appears as ffffffff and turns
    // back into -1 here.
    out.driveNumber = static_cast<int32_t>(drive);
    out.startCluster = static_cast<int32_t>(cluster);
    out.fileType = static_cast<uint8_t>(type);
    out.importance = static_cast<uint8_t>(importance);
    out.partition = static_cast<uint8_t>(partition);
    file = out;
    return true;
}

// Returns a handle above 1 on success, otherwise 0 or a negative code. The result structure is
// filled only once a login was tried; an unsupported login type or an address that does not
// resolve leaves it as it was.
int32_t CDHConnect::ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result)
{
    DhNet_SetConnectTime(5000, 2);
    DhNet_NetParam param{};
    param.answerWaitMs = 8000;
    param.searchWaitMs = 3000;
    param.keepAliveMisses = 3;
    param.streamPauseMs = 100;
    DhNet_SetNetworkParam(&param);
    if (device.LoginType == 2)
        return kResultNotSupported;
    QByteArray address = fixedtext::Bytes(device.Address);
    // Only text that is not already a dotted address goes through name resolution.
    if (!adapters::IsDottedIPv4(address.constData())) {
        address = adapters::ResolveIPv4(QString::fromLocal8Bit(address));
        if (address.isEmpty())
            return 0;
    }
    DhNet_DeviceInfo info{};
    int32_t error = 0;
    // Named copies keep the text alive while the library reads it through the pointers.
    const QByteArray user = fixedtext::Bytes(device.UserName);
    const QByteArray password = fixedtext::Bytes(device.Password);
    // The clamp keeps a port out of range from wrapping in the cast: 70000 becomes 65535, where
    // the bare cast would give 4464.
    const int32_t handle = DhNet_Login(address.constData(), static_cast<uint16_t>(std::clamp(device.Port, 0, 65535)),
                                       user.constData(), password.constData(), &info, &error);
    if (handle <= 1) {
        // A session handed out as handle 1 counts as failed, but the device keeps it
        // open until it is logged out.
        if (handle == 1)
            DhNet_Logout(handle);
        // A failure the library gave no error for must not read as connected.
        int32_t code = TranslateDeviceError(static_cast<int32_t>(DhNet_GetLastError()), kVendorDahua);
        // The caller reads a positive return as a handle, so a translated code of 7 is returned as
        // 0; zero and negative codes pass unchanged.
        if (code > 0)
            code = 0;
        if (result)
            result->LoginResult = code;
        return code;
    }
    if (result) {
        result->LoginResult = 1;
        result->AnalogChan = info.channels;
        result->DigitalChan = 0;
        result->DeviceType = info.channels == 1 ? 2 : 0;
        result->AlarmChan = info.alarmOutputs;
    }
    // Each login sets the device's clock to this machine's local time. The outcome is not looked
    // at, so a device that refuses stays connected.
    const DhNet_Time now = DahuaTime(QDateTime::currentDateTime());
    DhNet_SetDeviceTime(handle, &now);
    return handle;
}

bool CDHConnect::DisconnectDevice(int32_t loginHandle)
{
    return DhNet_Logout(loginHandle);
}

int32_t CDHConnect::ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void*,
                                  DataCallback callback, intptr_t user)
{
    QMutexLocker lock(&m_realPlayLock);
    const int32_t playType = streamType == 0 ? DHNET_PLAY_MAIN : streamType == 1 ? DHNET_PLAY_SUB : 0;
    const int32_t handle = DhNet_RealPlay(loginHandle, channel, nullptr, playType);
    if (handle == 0) {
        qCDebug(lcKalvoTrace, "NTDC !IsRealPlay() failed \n");
        return 0;
    }
    // The library calls the caller's function itself; the map keeps the entry for the stop.
    if (DhNet_SetRealDataCallBack(handle, callback, user))
        m_streamHandles.Register(handle, callback, user);
    return handle;
}

bool CDHConnect::DisconnectChanel(int32_t streamHandle, int32_t, int32_t)
{
    // The library stops first, then the entry goes, even when the stop reports failure.
    const bool stopped = DhNet_StopRealPlay(streamHandle);
    m_streamHandles.Unregister(streamHandle);
    return stopped;
}

int32_t CDHConnect::GetDeviceConfig(int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t*, bool)
{
    return kResultNotSupported;
}

int32_t CDHConnect::SetDeviceConfig(int32_t, int32_t, int32_t, int32_t, const void*, int32_t, bool)
{
    return kResultNotSupported;
}

bool CDHConnect::MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType)
{
    return DhNet_MakeKeyFrame(loginHandle, channel, streamType);
}

// The library's PTZ call takes the movements and lens commands only; presets and tours
// have no command there.
bool CDHConnect::OffersPtzCommand(int32_t command) const
{
    // PTZControl applies this same test, so the commands offered and those accepted cannot drift
    // apart.
    return command >= 0 && command <= 13;
}

bool CDHConnect::PTZControl(int32_t loginHandle, int32_t command, int32_t channel, const PTZParams* params, int32_t,
                            int32_t, int32_t)
{
    if (!OffersPtzCommand(command) || !params)
        return false;
    return DhNet_PTZControl(loginHandle, channel, command, params->Value1, params->Stop != 0);
}

int32_t CDHConnect::StartTalk(int32_t, int32_t, TalkAudioCallback, intptr_t)
{
    return kResultNotSupported;
}

bool CDHConnect::StopTalk(int32_t, int32_t)
{
    return false;
}

bool CDHConnect::SendTalkData(int32_t, const char*, int32_t)
{
    return false;
}

// Returns 1 in every case; the outcome reaches the caller through the callback's count: -1 when
// the query failed, 0 when nothing was found, else the number of records. The array passed lives
// only until the callback returns, so a caller that needs it longer must copy it.
int32_t CDHConnect::SearchRecordFile(RecordQuery query, RecordSearchCallback callback, intptr_t user)
{
    const DhNet_Time start = DahuaTime(query.StartTime);
    const DhNet_Time end = DahuaTime(query.EndTime);
    // A negative request size becomes 0; cast to size_t as it is, it would ask for an enormous
    // buffer.
    const int32_t capacity = std::max(0, query.PerRequest);
    // The vector zeroes its records, and the count below relies on that: year 0 marks one the
    // library did not write.
    std::vector<DhNet_RecordFile> found(static_cast<size_t>(capacity));
    int32_t count = 0;
    const int32_t answered = DhNet_QueryRecordFile(
        query.LoginHandle, query.Channel, query.RecordType, &start, &end, nullptr, found.data(),
        capacity * static_cast<int32_t>(sizeof(DhNet_RecordFile)), &count, 5000, 0);
    if (answered != 1) {
        if (callback)
            callback(query.LoginHandle, nullptr, -1, user);
        return 1;
    }
    // The device's count may run past the records the buffer holds, or past those it wrote: an
    // unwritten record has no date.
    int32_t n = 0;
    // With room for 500 records and a reported count of 800, cap is 500; if only 300 were written,
    // found[300] has year 0 and n ends at 300.
    for (const int32_t cap = std::clamp(count, 0, capacity); n < cap && found[size_t(n)].start.year != 0;)
        ++n;
    if (n == 0) {
        if (callback)
            callback(query.LoginHandle, nullptr, 0, user);
        return 1;
    }
    std::vector<RecordFileInfo> files(static_cast<size_t>(n));
    {
        // Released before the callback runs: a callback that starts a download takes this lock
        // again, and a QMutex does not let its own thread in twice.
        QMutexLocker lock(&m_sizeLock);
        for (int32_t i = 0; i < n; ++i) {
            const DhNet_RecordFile& in = found[size_t(i)];
            RecordFileInfo& out = files[size_t(i)];
            out.Channel = in.channel;
            out.Size = RecordKilobytes(in.size);  // the library counts bytes
            fixedtext::PutCut(out.Name, RecordName(in));
            out.Start = RecordTime(in.start);
            out.End = RecordTime(in.end);
            // The key is built from out.Name, after any cut, because that is the text a download
            // brings back. The cache owns the new count and deletes it when it is pushed out or
            // replaced by a later search.
            m_recordBytes.insert(RecordKey(query.DeviceId, out.Name, sizeof out.Name), new uint32_t(in.size));
        }
    }
    if (callback)
        callback(query.LoginHandle, files.data(), n, user);
    return 1;
}

int32_t CDHConnect::PlayBackByRecordFile(int32_t loginHandle, int32_t channel, const LocalRecordFileInfo* file,
                                         PositionCallback position, DataCallback data, intptr_t user, int32_t)
{
    if (!file)
        return 0;
    // By the recording's times: the name is the adapter's own.
    const DhNet_Time start = DahuaTime(file->StartTime);
    const DhNet_Time end = DahuaTime(file->EndTime);
    // The user value goes in twice, as a pointer for the position callback and as an integer for
    // the data callback.
    return DhNet_PlayBackByTime(loginHandle, channel, &start, &end, nullptr, position,
                                reinterpret_cast<void*>(user), data, user);
}

// Returns 0 without asking the library when there is no file or its path is not a name RecordName
// could have written, since the device's record is rebuilt from that name alone.
int32_t CDHConnect::DownLoadByRecordFile(int32_t loginHandle, int32_t, const LocalRecordFileInfo* file,
                                         const char* savePath, PositionCallback position, intptr_t user)
{
    if (!file)
        return 0;
    DhNet_RecordFile record{};
    if (!ParseRecordName(file->FilePath, sizeof file->FilePath, record))
        return 0;
    // The name carries no size, so it is added from the kept counts.
    record.size = RecordBytesOf(*file);
    const int32_t handle =
        DhNet_DownloadByRecordFile(loginHandle, &record, savePath, position, reinterpret_cast<void*>(user));
    DhNet_GetLastError();
    if (handle > 0) {
        QMutexLocker lock(&m_sizeLock);
        m_downloads.insert(handle, record.size);
    }
    return handle;
}

// False for a handle that was never registered or was already stopped. When the library gives no
// count, done keeps the caller's value while total is still set.
bool CDHConnect::DownloadBytes(int32_t handle, int64_t& total, int64_t& done)
{
    {
        QMutexLocker lock(&m_sizeLock);
        const auto it = m_downloads.constFind(handle);
        if (it == m_downloads.cend())
            return false;
        total = *it;
    }
    // Past 2 GiB the library's report stands still, its own count of the bytes that came
    // goes on. Never the file's size: a library may give the file its whole size first.
    int64_t received = 0;
    if (DhNet_GetDownloadBytes(handle, &received))
        done = received;
    return true;
}

QByteArray CDHConnect::RecordKey(int32_t deviceId, const char* name, size_t width)
{
    // The colon ends the device number, so device 1 with name "2x" and device 12 with name "x" get
    // different keys.
    return QByteArray::number(deviceId) + ':' + fixedtext::Bytes(name, width);
}

uint32_t CDHConnect::RecordBytesOf(const LocalRecordFileInfo& file)
{
    {
        QMutexLocker lock(&m_sizeLock);
        // The pointer belongs to the cache, and another search may push the entry out, so the
        // value is read before the lock is released.
        const uint32_t* found = m_recordBytes.object(RecordKey(file.DevID, file.FilePath, sizeof file.FilePath));
        // A record whose size was changed since is not the recording found.
        if (found && RecordKilobytes(*found) == file.FileSize)
            return *found;
    }
    // Compared in 64 bits and held at the largest 32-bit value: 4294967296 bytes becomes
    // 4294967295 instead of wrapping to 0.
    return static_cast<uint32_t>(std::min<int64_t>(RecordBytes(file.FileSize), UINT32_MAX));
}

int32_t CDHConnect::PlayBackByTime(int32_t, int32_t, int32_t, int32_t, PositionCallback, DataCallback, intptr_t,
                                   int32_t)
{
    return kResultNotSupported;
}

bool CDHConnect::PausePlayBack(int32_t handle, int32_t, int32_t, bool pause)
{
    return DhNet_PausePlayBack(handle, pause);
}

bool CDHConnect::StopPlayBack(int32_t handle, int32_t, int32_t)
{
    // Handle 0 is what a playback that did not start returns, so it is not passed to the library.
    return handle != 0 && DhNet_StopPlayBack(handle);
}

bool CDHConnect::StopDownLoad(int32_t handle, int32_t, int32_t)
{
    const bool stopped = handle != 0 && DhNet_StopDownload(handle);
    QMutexLocker lock(&m_sizeLock);
    // The entry goes even when the stop failed; from then on DownloadBytes answers false for this
    // handle.
    m_downloads.remove(handle);
    return stopped;
}

bool CDHConnect::SeekPlayBack(int32_t handle, int32_t position, int32_t position2, int32_t, int32_t)
{
    return DhNet_SeekPlayBack(handle, static_cast<uint32_t>(position), static_cast<uint32_t>(position2));
}

// count works both ways: on entry it limits how many devices are wanted, on success it holds how
// many were written. On failure it is left unchanged.
bool CDHConnect::SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs)
{
    if (!devices || !count || capacity <= 0)
        return false;
    constexpr auto kRecord = static_cast<int32_t>(sizeof(DhNet_SearchRecord));
    std::vector<DhNet_SearchRecord> buffer(static_cast<size_t>(capacity));
    int32_t length = 0;
    if (!DhNet_SearchDevices(reinterpret_cast<char*>(buffer.data()), capacity * kRecord, &length, timeoutMs, nullptr)
        || length <= 0)
        return false;
    // The library counts every answer; the buffer holds no more than its capacity.
    const int32_t n = std::min({length / kRecord, capacity, std::max(*count, 0)});
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const DhNet_SearchRecord& r = buffer[size_t(i)];
        // strnlen stays inside the field even when no zero ends it. Skipped answers leave no gap,
        // since written moves on only for those kept.
        if (strnlen(r.address, sizeof r.address) < kMinAddressText)
            continue;
        Kalvo_LanDeviceInfo& out = devices[written++];
        out.Kind = kVendorDahua;
        out.Reserved248 = 0;
        fixedtext::PutCut(out.IP, sizeof out.IP, r.address, sizeof r.address);
        fixedtext::PutCut(out.Mask, sizeof out.Mask, r.mask, sizeof r.mask);
        fixedtext::PutCut(out.Gateway, sizeof out.Gateway, r.gateway, sizeof r.gateway);
        // The MAC address where the answer's key and the merge look for it, the port
        // where the device list takes it from.
        fixedtext::PutCut(out.Mac, sizeof out.Mac, r.mac, sizeof r.mac);
        out.TcpPort = r.port;
    }
    *count = written;
    return true;
}

bool CDHConnect::SyncDeviceTime(int32_t loginHandle)
{
    const DhNet_Time now = DahuaTime(QDateTime::currentDateTime());
    return DhNet_SetDeviceTime(loginHandle, &now);
}

int32_t CDHConnect::ModifyDeviceIP(void*)
{
    return kResultNotSupported;
}

bool CDHConnect::SetAlarmListen(int32_t loginHandle, bool on)
{
    return on ? DhNet_StartListen(loginHandle) : DhNet_StopListen(loginHandle);
}

int32_t CDHConnect::SearchDeviceLog(int32_t, const void*, void*, int32_t, int32_t)
{
    return kResultNotSupported;
}

bool CDHConnect::RebootDevice(int32_t loginHandle)
{
    return DhNet_RebootDevice(loginHandle);
}

// Kind 0 sets the message callback and kind 1 the disconnect callback; other kinds change nothing.
// The function passed must really have the type its kind is cast to. A disconnect callback must
// not call this: its thread already holds the lock shared, and the exclusive lock would wait for
// it.
void CDHConnect::SetCallBack(int32_t kind, AnyCallback callback, intptr_t user)
{
    std::unique_lock lock(m_callbackLock);
    if (kind == 0) {
        m_messageCallback = reinterpret_cast<MessageCallback>(callback);
        m_messageUser = user;
    } else if (kind == 1) {
        m_disconnectCallback = reinterpret_cast<DisconnectCallback>(callback);
        m_disconnectUser = user;
    }
}

void CDHConnect::OnLibraryDisconnect(int32_t loginHandle, char*, int32_t, void* user)
{
    auto* self = static_cast<CDHConnect*>(user);
    if (!self)
        return;
    // Held through the call, so the function and its user value stay a matching pair; being
    // shared, it lets several disconnects be reported at once.
    std::shared_lock lock(self->m_callbackLock);
    if (self->m_disconnectCallback)
        self->m_disconnectCallback(0, loginHandle, self->m_disconnectUser);
}
