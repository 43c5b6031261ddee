// The own maker's adapter: record search, playback and download over the device library.
#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cmythread.h"
#include "cordelconnect.h"
#include "dusker.h"
#include "fixedtext.h"
#include "pathhelpers.h"

namespace {

// The device answers at most this many records per request.
constexpr int32_t kDevicePage = 64;
constexpr int32_t kFindWaitMs = 5000;

Dusker_SimpleTime SimpleLocal(int64_t seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

Dusker_Time FullLocal(int64_t seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds);
    // Qt counts Monday as 1 and Sunday as 7; the remainder by 7 makes Sunday 0 and leaves Monday
    // to Saturday at 1 to 6.
    return {t.date().year(), t.date().month(),   t.date().day(),    t.date().dayOfWeek() % 7,
            t.time().hour(), t.time().minute(), t.time().second(), t.isDaylightTime() ? 1 : 0};
}

QDateTime FromSimple(const Dusker_SimpleTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// The tags are tested in a fixed order and the first hit decides, so a name with both "[M]" and
// "[A]" gives 2. A name with none of the four tags gets 3, the same as "[R]".
int32_t TypeFromName(const char* name)
{
    if (std::strstr(name, "[R]"))
        return 3;
    if (std::strstr(name, "[M]"))
        return 2;
    if (std::strstr(name, "[H]"))
        return 4;
    if (std::strstr(name, "[A]"))
        return 1;
    return 3;
}

void CopyTime(RecordFileInfo::Time& to, const Dusker_Time& from)
{
    to = {from.year, from.month, from.day, from.weekday, from.hour, from.minute, from.second, from.isDst};
}

// A name the device filled to the last byte would be cut: such a record is left out.
bool ToRecordFile(const Dusker_FileData& in, RecordFileInfo& out)
{
    out = RecordFileInfo();
    if (!fixedtext::Put(out.Name, sizeof out.Name, in.fileName, sizeof in.fileName))
        return false;
    out.Channel = in.channel;
    out.Size = in.size;
    CopyTime(out.Start, in.begin);
    CopyTime(out.End, in.end);
    out.DeviceValue = in.hint;
    // Read from the copied name, so this must stay after the Put: strstr needs a terminated text.
    out.RecordType = TypeFromName(out.Name);
    return true;
}

bool ToFileData(const LocalRecordFileInfo& in, Dusker_FileData& out)
{
    // Callers hand in an uninitialised record, so fields not set below, such as hint, would
    // otherwise reach the library as stray bytes.
    std::memset(&out, 0, sizeof out);
    out.channel = in.Channel;
    out.size = in.FileSize;
    if (!fixedtext::Put(out.fileName, sizeof out.fileName, in.FilePath, sizeof in.FilePath))
        return false;
    out.begin = FullLocal(in.StartTime);
    out.end = FullLocal(in.EndTime);
    return true;
}

// Both times are epoch seconds. The members not set here stay zero: RunSearch fills in fileType
// afterwards, and DownLoadByTime reads fileName after its library call.
Dusker_FindInfo FindSpan(int32_t channel, int32_t start, int32_t end)
{
    Dusker_FindInfo find{};
    find.channel = channel;
    find.begin = SimpleLocal(start);
    find.end = SimpleLocal(end);
    return find;
}

}  // namespace

// Holds a copy of the request, because the caller's arguments may be gone when a worker runs it.
// The adapter is a plain pointer that the job does not keep alive, so StopSearchWorkers has to run
// before the adapter is destroyed.
struct COrdelConnect::SearchJob
{
    COrdelConnect* adapter;
    RecordQuery query;
    RecordSearchCallback callback;
    intptr_t user;
};

void COrdelConnect::StopSearchWorkers()
{
    // Set before the shutdown so that a running search leaves at its next page and new requests
    // are refused; a page request already at the device still has to return first.
    m_closing = true;
    // A search still queued tells nothing: no one listens once the adapter goes.
    m_searches.Shutdown();
}

int32_t COrdelConnect::SearchRecordFile(RecordQuery query, RecordSearchCallback callback, intptr_t user)
{
    if (!callback)
        return -1;
    if (m_closing) {
        RecordFileInfo none;
        none.Channel = query.Channel;
        callback(query.LoginHandle, &none, -1, user);
        return -1;
    }
    auto job = std::make_shared<const SearchJob>(SearchJob{this, query, callback, user});
    // One strand per login and channel: the channels of a device searched together page
    // side by side, as the device serves them.
    const int64_t strand = (int64_t(query.LoginHandle) << 32) | uint32_t(query.Channel);
    // Login 2 and channel 3 give 2 * 2^32 + 3 = 8589934595; the cast to uint32_t keeps a negative
    // channel from spreading its sign bits over the login half. The lambda shares ownership of the
    // job.
    m_searches.Post(strand, [job] { RunSearch(*job); });
    return 0;
}

// Asks page after page, moving the start of the span to the end of the last record found: 64
// records can lead to another request, 36 end the search. The callback runs on this worker with a
// positive count for records, 0 for a page without usable ones and -1 for a failure; a closing
// adapter ends the loop silently.
void COrdelConnect::RunSearch(const SearchJob& job)
{
    const RecordQuery& q = job.query;
    Dusker_FindInfo find = FindSpan(q.Channel, q.StartTime, q.EndTime);
    find.fileType = q.RecordType;
    // Also the size of the buffer: 0 becomes 1 and 512 stays 512. page[kDevicePage - 1] below is
    // read just when found is 64, which needs a buffer of at least 64 records.
    const int32_t perRequest = std::clamp<int32_t>(q.PerRequest, 1, 4096);
    std::vector<Dusker_FileData> page(static_cast<size_t>(perRequest));
    for (;;) {
        if (job.adapter->m_closing)
            break;
        std::memset(page.data(), 0, page.size() * sizeof(Dusker_FileData));
        int32_t found = 0;
        const int32_t answered = Dusker_FindFile(q.LoginHandle, &find, page.data(),
                                                 int32_t(page.size() * sizeof(Dusker_FileData)), &found, kFindWaitMs);
        if (answered <= 0) {
            RecordFileInfo none;
            none.Channel = q.Channel;
            job.callback(q.LoginHandle, &none, -1, job.user);
            break;
        }
        // A device may claim more than the buffer holds, or than it sent: the page was
        // zeroed, and a record the library wrote has a date.
        const int32_t claimed = std::clamp(found, 0, perRequest);
        // Counts afresh up to the first record without a year: with 5 claimed and the third one
        // still zeroed, found becomes 2.
        found = 0;
        while (found < claimed && page[size_t(found)].begin.year != 0)
            ++found;
        bool more = found == kDevicePage;
        if (more) {
            const Dusker_Time& last = page[size_t(kDevicePage - 1)].end;
            const Dusker_SimpleTime next{last.year, last.month, last.day, last.hour, last.minute, last.second};
            // A page whose last record does not move the start on would repeat forever.
            more = FromSimple(next) > FromSimple(find.begin);
            find.begin = next;
        }
        // Built anew for each page. The callback gets a pointer into this vector, so a receiver
        // must copy what it wants to keep before it returns.
        std::vector<RecordFileInfo> files;
        files.reserve(size_t(found));
        for (int32_t i = 0; i < found; ++i) {
            RecordFileInfo f;
            if (ToRecordFile(page[size_t(i)], f))
                files.push_back(f);
        }
        if (!files.empty()) {
            job.callback(q.LoginHandle, files.data(), int32_t(files.size()), job.user);
        } else {
            RecordFileInfo none;
            none.Channel = q.Channel;
            job.callback(q.LoginHandle, &none, 0, job.user);
        }
        if (!more)
            break;
    }
}

void COrdelConnect::OnPlaybackData(int32_t handle, int32_t dataKind, unsigned char* data, int32_t length, void* user)
{
    if (auto* sink = static_cast<PlaybackSink*>(user); sink && sink->callback)
        sink->callback(handle, dataKind, data, length, sink->user);
}

void COrdelConnect::OnPlaybackPosition(int32_t handle, int32_t total, int32_t done, void* user)
{
    if (auto* sink = static_cast<PlaybackSink*>(user); sink && sink->position)
        sink->position(handle, total, done, reinterpret_cast<void*>(sink->user));
}

int32_t COrdelConnect::PlayBackByRecordFile(int32_t loginHandle, int32_t, const LocalRecordFileInfo* file,
                                            PositionCallback position, DataCallback data, intptr_t user, int32_t)
{
    Dusker_FileData record;
    if (!file || !ToFileData(*file, record))
        return 0;
    // Made before the open because the library gets its address there and could deliver frames
    // before the call returns. Moving the unique_ptr into the map later does not move the sink
    // itself, so the address stays good.
    auto sink = std::make_unique<PlaybackSink>(PlaybackSink{data, user, position});
    // Not under the lock: the open waits on its device, and other devices' opens and stops
    // go on meanwhile. The library's handles are never reused, so no stop of an earlier
    // playback takes this sink.
    const Dusker_Handle handle = Dusker_PlayBackByName(loginHandle, &record, &COrdelConnect::OnPlaybackPosition,
                                                       &COrdelConnect::OnPlaybackData, sink.get());
    if (handle <= 0)
        return 0;
    QMutexLocker lock(&m_playbackLock);
    m_playbackSinks[handle] = std::move(sink);
    return handle;
}

int32_t COrdelConnect::PlayBackByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end,
                                      PositionCallback position, DataCallback data, intptr_t user, int32_t)
{
    Dusker_FindInfo find = FindSpan(channel, start, end);
    auto sink = std::make_unique<PlaybackSink>(PlaybackSink{data, user, position});
    // The position callback and user go to the library directly here, without OnPlaybackPosition
    // in between; the sink serves the data alone.
    const Dusker_Handle handle = Dusker_PlayBackByTimeEx(loginHandle, &find, &COrdelConnect::OnPlaybackData,
                                                         sink.get(), position, reinterpret_cast<void*>(user));
    if (handle <= 0)
        return 0;
    QMutexLocker lock(&m_playbackLock);
    m_playbackSinks[handle] = std::move(sink);
    return handle;
}

int32_t COrdelConnect::DownLoadByRecordFile(int32_t loginHandle, int32_t, const LocalRecordFileInfo* file,
                                            const char* savePath, PositionCallback position, intptr_t user)
{
    Dusker_FileData record;
    if (!file || !savePath || !ToFileData(*file, record))
        return 0;
    const Dusker_Handle handle = Dusker_GetFileByName(loginHandle, &record, const_cast<char*>(savePath), position,
                                                      reinterpret_cast<void*>(user), nullptr);
    return handle > 0 ? handle : 0;
}

int32_t COrdelConnect::DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end, char* name,
                                      const char* folder, PositionCallback position, int32_t, intptr_t user)
{
    if (!folder)
        return 0;
    Dusker_FindInfo find = FindSpan(channel, start, end);
    const Dusker_Handle handle = Dusker_GetFileByTime(loginHandle, &find, const_cast<char*>(folder), true, position,
                                                      reinterpret_cast<void*>(user), nullptr);
    if (handle <= 0)
        return 0;
    // The name comes from the device: it must end within its field and stay one file of the folder.
    QByteArray chosen;
    if (!fixedtext::Read(find.fileName, sizeof find.fileName, chosen) || !IsPlainFileName(chosen)) {
        // The download is already running by now, and a return of 0 leaves the caller without a
        // handle to stop it, so it is stopped here.
        Dusker_StopGetFile(handle);
        return 0;
    }
    // The extra byte is the terminator. The caller's buffer must be as large as find.fileName to
    // take the longest name that passes the check.
    if (name)
        std::memcpy(name, chosen.constData(), size_t(chosen.size()) + 1);
    return handle;
}

bool COrdelConnect::PausePlayBack(int32_t handle, int32_t, int32_t, bool pause)
{
    return Dusker_PlayBackControl(handle, pause ? DUSKER_PLAY_PAUSE : DUSKER_PLAY_CONTINUE, 0);
}

bool COrdelConnect::StopPlayBack(int32_t handle, int32_t, int32_t)
{
    if (handle == 0)
        return false;
    // Called without the lock so that a slow stop does not hold up other playbacks. The sink must
    // still exist here, since frames may arrive until the call returns.
    const bool stopped = Dusker_StopPlayBack(handle);
    // No frame arrives once the stop has returned: the sink can go.
    QMutexLocker lock(&m_playbackLock);
    m_playbackSinks.erase(handle);
    return stopped;
}

// Handle 0 is what a failed start returned, so it is refused without asking the library.
bool COrdelConnect::StopDownLoad(int32_t handle, int32_t, int32_t)
{
    return handle != 0 && Dusker_StopGetFile(handle);
}

bool COrdelConnect::SeekPlayBack(int32_t handle, int32_t position, int32_t, int32_t, int32_t)
{
    return Dusker_PlayBackControl(handle, DUSKER_PLAY_SEEK, position);
}

bool COrdelConnect::FastPlayBack(int32_t handle, int32_t, int32_t level)
{
    return Dusker_PlayBackControl(handle, DUSKER_PLAY_FAST, level);
}

bool COrdelConnect::SlowPlayBack(int32_t handle, int32_t, int32_t level)
{
    return Dusker_PlayBackControl(handle, DUSKER_PLAY_SLOW, level);
}
