// The recording calls: search, playback and download by name and by time, playback
// control and the stops.
#include "dusker.h"

#include "cwirerecord.h"
#include "duskercall.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace duskercall;

namespace {

// Used for every request here that starts or controls a transfer, and by the file search when the
// caller passes a wait of zero or less.
constexpr int kAnswerWaitMs = 5000;
constexpr int kStopWaitMs = 2000;
// Counts the terminating zero: the checks refuse a length of 4096 or more, so the longest path
// accepted has 4095 characters.
constexpr size_t kMaxPath = 4096;

// The prefix keeps two times apart in one set of fields: "b" gives byear, bmonth and so on for the
// begin, "e" gives eyear, emonth for the end.
void PutTime(WireFields& f, const char* prefix, const Dusker_SimpleTime& t)
{
    const QByteArray p(prefix);
    f.insert(p + "year", QByteArray::number(t.year));
    f.insert(p + "month", QByteArray::number(t.month));
    f.insert(p + "day", QByteArray::number(t.day));
    f.insert(p + "hour", QByteArray::number(t.hour));
    f.insert(p + "minute", QByteArray::number(t.minute));
    f.insert(p + "second", QByteArray::number(t.second));
}

Dusker_SimpleTime Simple(const Dusker_Time& t)
{
    return Dusker_SimpleTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// The array runs year, month, day, hour, minute, second. Weekday and isDst are not in it and are
// worked out here from the calendar and the time zone of this machine.
Dusker_Time FullTime(const int32_t (&v)[6])
{
    Dusker_Time t{v[0], v[1], v[2], 0, v[3], v[4], v[5], 0};
    const QDateTime local(QDate(v[0], v[1], v[2]), QTime(v[3], v[4], v[5]));
    // A date or time that does not exist, such as month 13, keeps its numbers as they came, with
    // weekday and isDst left at 0.
    if (local.isValid()) {
        // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and leaves
        // Monday to Saturday as 1 to 6.
        t.weekday = local.date().dayOfWeek() % 7;
        t.isDst = local.isDaylightTime() ? 1 : 0;
    }
    return t;
}

// A name the device chose for a file in the caller's folder: one plain file name.
bool SafeFileName(const QByteArray& name, size_t room)
{
    // The room includes the terminating zero, so a name as long as the field is refused. Two dots
    // in a row are refused anywhere, even in "a..b".
    if (name.isEmpty() || size_t(name.size()) >= room || name.contains("..") || name.contains('/')
        || name.contains('\\'))
        return false;
    // The cast matters where char is signed: without it the bytes of a UTF-8 name from 0x80 up
    // would be negative and count as control characters. A zero byte is refused too, as it would
    // end the path early.
    return std::none_of(name.cbegin(), name.cend(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7f; });
}

// "<name>_<n>" before the extension: the n-th name for a file that must not overwrite.
QByteArray Numbered(const QByteArray& name, int n)
{
    if (n <= 1)
        return name;
    // Only the last dot starts the extension: "a.b.dav" with 2 becomes "a.b_2.dav". A name without
    // a dot, or with its only dot in front, gets the number at its end, so ".dav" becomes
    // ".dav_2".
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray suffix = "_" + QByteArray::number(n);
    return dot > 0 ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
}

// An existing path, even a symbolic link, makes this fail with EEXIST and is never truncated. The
// result is then negative and errno still holds the reason, which the caller may read.
int CreateExclusive(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Registers the transfer, asks the device and, when it refuses, forgets it again.
Dusker_Handle Open(const std::shared_ptr<CDuskerSession>& session, uint16_t type, WireFields fields,
                   const CDuskerTransfers::STransfer& transfer, WireFields* answer = nullptr)
{
    // The number is drawn before the request because the device is told to use it as the stream,
    // and the transfer is stored under it first so that it is known before the device can send
    // anything.
    const Dusker_Handle handle = Lib().NextHandle();
    session->Transfers().Add(handle, transfer);
    fields.insert("stream", QByteArray::number(handle));
    const int32_t status = session->Request(type, fields, answer, kAnswerWaitMs);
    if (status < 0) {
        session->RemoveTransfer(handle);
        return Fail(status, Dusker_Handle(0));
    }
    // The handle is not yet known to the library's own stream table; the caller must pass it to
    // Register once nothing more can fail.
    return handle;
}

// Control and stop calls receive only the stream handle, with no login, and find the session
// through this entry.
void Register(Dusker_Handle handle, const std::shared_ptr<CDuskerSession>& session)
{
    Lib().AddStream(handle, session);
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
}

WireFields FileFields(const Dusker_FileData& file)
{
    WireFields fields;
    fields.insert("channel", QByteArray::number(file.channel));
    // A name may fill the whole field without a terminating zero, as the search can leave it, so
    // the length is bounded by the field.
    fields.insert("name", QByteArray(file.fileName, int(strnlen(file.fileName, sizeof file.fileName))));
    PutTime(fields, "b", Simple(file.begin));
    PutTime(fields, "e", Simple(file.end));
    return fields;
}

WireFields SpanFields(const Dusker_FindInfo& condition)
{
    WireFields fields;
    fields.insert("channel", QByteArray::number(condition.channel));
    fields.insert("type", QByteArray::number(condition.fileType));
    PutTime(fields, "b", condition.begin);
    PutTime(fields, "e", condition.end);
    return fields;
}

// The kind must match the handle: a download handle given to the playback stop is refused with
// DUSKER_ERR_BAD_HANDLE and its transfer goes on.
bool Stop(Dusker_Handle handle, CDuskerTransfers::Kind kind, uint16_t type)
{
    std::shared_ptr<CDuskerSession> session = Lib().StreamSession(handle);
    if (!session || !session->Transfers().Has(handle, kind))
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    Lib().TakeStream(handle);
    // Gone locally first: no callback of the transfer after this returns.
    session->RemoveTransfer(handle);
    // With the link down there is nobody to tell, and the stop still succeeds. The device's answer
    // is ignored as well, since the transfer is already gone on this side.
    if (session->Online()) {
        WireFields fields;
        fields.insert("stream", QByteArray::number(handle));
        session->Request(type, fields, nullptr, kStopWaitMs);
    }
    return Succeed();
}

}  // namespace

extern "C" {

int32_t Dusker_FindFile(Dusker_Handle loginId, Dusker_FindInfo* condition, Dusker_FileData* buffer,
                        int32_t bufferSize, int32_t* found, int32_t waitMs)
{
    if (condition == nullptr || buffer == nullptr || found == nullptr
        || bufferSize < static_cast<int32_t>(sizeof(Dusker_FileData)))
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    // Whole records only: a buffer of two and a half records gives 2. The check above makes this
    // at least 1.
    const int capacity = bufferSize / static_cast<int>(sizeof(Dusker_FileData));
    WireFields fields = SpanFields(*condition);
    fields.insert("max", QByteArray::number(capacity));
    QByteArray payload;
    const int32_t status = session->RequestRaw(CWireMessage::FindFile, fields, &payload,
                                               waitMs > 0 ? waitMs : kAnswerWaitMs);
    if (status < 0)
        return Fail(status, 0);
    // This count, not the number of records written, goes to the caller. With 500 claimed and room
    // for 100, at most 100 entries are filled and found becomes 500, so the caller must bound its
    // loop by its own buffer.
    uint32_t claimed = 0;
    QList<CWireRecord> records;
    if (!CWireRecord::Decode(payload, claimed, records))
        return Fail(DUSKER_ERR_PROTOCOL, 0);
    // The device was told the maximum, but its answer is still held to the buffer's capacity.
    const int written = std::min(capacity, static_cast<int>(records.size()));
    for (int i = 0; i < written; ++i) {
        const CWireRecord& r = records[i];
        Dusker_FileData& out = buffer[i];
        // Clears the rest of the name field, so a name shorter than the field ends in a zero.
        memset(&out, 0, sizeof out);
        out.channel = r.channel;
        out.size = r.sizeKb;
        // The field is the device's: a name of 108 bytes or more fills it without an end.
        memcpy(out.fileName, r.name.constData(), std::min(sizeof out.fileName, size_t(r.name.size())));
        out.begin = FullTime(r.begin);
        out.end = FullTime(r.end);
        out.hint = r.hint;
        out.streamType = r.streamType;
    }
    *found = static_cast<int32_t>(std::min<uint32_t>(claimed, INT32_MAX));
    Succeed();
    return 1;
}

Dusker_Handle Dusker_PlayBackByName(Dusker_Handle loginId, Dusker_FileData* file,
                                    Dusker_DownloadPosCallBack onPosition, Dusker_RealDataCallBack onData,
                                    void* user)
{
    if (file == nullptr)
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    // The one user pointer is handed to both callbacks; the call by time takes one for each.
    const CDuskerTransfers::STransfer t{CDuskerTransfers::Kind::Playback, onData, user, onPosition, user};
    const Dusker_Handle handle = Open(session, CWireMessage::PlayByName, FileFields(*file), t);
    // On a refusal the handle is 0 and Open has already set the last error, which Register would
    // overwrite with success.
    if (handle > 0)
        Register(handle, session);
    return handle;
}

Dusker_Handle Dusker_PlayBackByTimeEx(Dusker_Handle loginId, Dusker_FindInfo* condition,
                                      Dusker_RealDataCallBack onData, void* dataUser,
                                      Dusker_DownloadPosCallBack onPosition, void* positionUser)
{
    if (condition == nullptr)
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    const CDuskerTransfers::STransfer t{CDuskerTransfers::Kind::Playback, onData, dataUser, onPosition, positionUser};
    const Dusker_Handle handle = Open(session, CWireMessage::PlayByTime, SpanFields(*condition), t);
    if (handle > 0)
        Register(handle, session);
    return handle;
}

Dusker_Handle Dusker_GetFileByName(Dusker_Handle loginId, Dusker_FileData* file, char* savePath,
                                   Dusker_DownloadPosCallBack onPosition, void* user,
                                   Dusker_RealDataCallBack onData)
{
    if (file == nullptr || savePath == nullptr || savePath[0] == '\0' || strnlen(savePath, kMaxPath) >= kMaxPath)
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    const std::string path(savePath);
    // The file is made before the device is asked, so an unusable path costs no request and the
    // descriptor is in the transfer before the first byte can come.
    const int fd = CreateExclusive(path);
    if (fd < 0)
        return Fail(DUSKER_ERR_PARAM, 0);  // exists already, or the folder is missing
    CDuskerTransfers::STransfer t{CDuskerTransfers::Kind::Download, onData, user, onPosition, user};
    t.fd = fd;
    const Dusker_Handle handle = Open(session, CWireMessage::GetFile, FileFields(*file), t);
    // The file is certainly the one created above, since an existing one would have failed the
    // exclusive create; removing it cannot hit older data.
    if (handle <= 0) {
        ::unlink(path.c_str());
        return 0;
    }
    Register(handle, session);
    return handle;
}

Dusker_Handle Dusker_GetFileByTime(Dusker_Handle loginId, Dusker_FindInfo* condition, char* saveFolder,
                                   bool oneFile, Dusker_DownloadPosCallBack onPosition, void* user,
                                   Dusker_RealDataCallBack onData)
{
    (void)oneFile;  // a span always becomes one file here
    if (condition == nullptr || saveFolder == nullptr || saveFolder[0] == '\0'
        || strnlen(saveFolder, kMaxPath) >= kMaxPath)
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(loginId);
    if (!session)
        return 0;
    // No descriptor yet: the file's name comes only with the device's answer, so the file is
    // attached later through SetFile.
    const CDuskerTransfers::STransfer t{CDuskerTransfers::Kind::Download, onData, user, onPosition, user};
    WireFields answer;
    const Dusker_Handle handle = Open(session, CWireMessage::GetFileByTime, SpanFields(*condition), t, &answer);
    if (handle <= 0)
        return 0;
    // From here on the device has accepted the download, so giving up means stopping it there as
    // well as dropping it here. The error is set after the stop request so that the given code is
    // the one left for the caller.
    auto refuse = [&](int32_t code) {
        session->RemoveTransfer(handle);
        WireFields fields;
        fields.insert("stream", QByteArray::number(handle));
        session->Request(CWireMessage::StopGetFile, fields, nullptr, kStopWaitMs);
        return Fail(code, Dusker_Handle(0));
    };
    // The device names the file; it must stay one plain name inside the caller's folder.
    const QByteArray name = answer.value("name");
    // The limit is the size of the caller's fileName field, because the chosen name is copied back
    // into it.
    if (!SafeFileName(name, sizeof condition->fileName))
        return refuse(DUSKER_ERR_PROTOCOL);
    const std::string folder = std::string(saveFolder) + (saveFolder[strlen(saveFolder) - 1] == '/' ? "" : "/");
    int fd = -1;
    QByteArray chosen;
    // Tries the plain name, then "_2" up to "_99", and ends at the first file it could create.
    for (int n = 1; n < 100 && fd < 0; ++n) {
        chosen = Numbered(name, n);
        // Checked again in each round, as the number makes the name longer than the one that
        // passed above.
        if (size_t(chosen.size()) >= sizeof condition->fileName || folder.size() + size_t(chosen.size()) >= kMaxPath)
            break;
        fd = CreateExclusive(folder + chosen.toStdString());
        // Only a taken name is worth another number; a missing folder or a lack of rights would
        // fail for each of them.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return refuse(DUSKER_ERR_PARAM);
    // Must come before the continue request below, which lets the bytes flow.
    session->Transfers().SetFile(handle, fd);
    memset(condition->fileName, 0, sizeof condition->fileName);
    memcpy(condition->fileName, chosen.constData(), size_t(chosen.size()));
    // The device holds a download by time until the file is ready for its bytes.
    WireFields go;
    go.insert("stream", QByteArray::number(handle));
    go.insert("action", QByteArray::number(DUSKER_PLAY_CONTINUE));
    go.insert("value", "0");
    const int32_t status = session->Request(CWireMessage::PlayControl, go, nullptr, kAnswerWaitMs);
    if (status < 0) {
        // The transfer is dropped before the file is deleted, and the handle returned is 0 with
        // the device's status as the last error.
        const Dusker_Handle failed = refuse(status);
        ::unlink((folder + chosen.toStdString()).c_str());
        return failed;
    }
    Register(handle, session);
    return handle;
}

bool Dusker_PlayBackControl(Dusker_Handle playHandle, int32_t action, int32_t value)
{
    // A range check: it relies on DUSKER_PLAY_PAUSE being the lowest action and DUSKER_PLAY_SLOW
    // the highest.
    if (action < DUSKER_PLAY_PAUSE || action > DUSKER_PLAY_SLOW)
        return Fail(DUSKER_ERR_PARAM, false);
    std::shared_ptr<CDuskerSession> session = Lib().StreamSession(playHandle);
    // Downloads can be controlled like playbacks, so either kind will do; other streams are
    // refused.
    if (!session || !(session->Transfers().Has(playHandle, CDuskerTransfers::Kind::Playback)
                      || session->Transfers().Has(playHandle, CDuskerTransfers::Kind::Download)))
        return Fail(DUSKER_ERR_BAD_HANDLE, false);
    WireFields fields;
    fields.insert("stream", QByteArray::number(playHandle));
    fields.insert("action", QByteArray::number(action));
    fields.insert("value", QByteArray::number(value));
    const int32_t status = session->Request(CWireMessage::PlayControl, fields, nullptr, kAnswerWaitMs);
    if (status < 0)
        return Fail(status, false);
    return Succeed();
}

bool Dusker_StopPlayBack(Dusker_Handle playHandle)
{
    return Stop(playHandle, CDuskerTransfers::Kind::Playback, CWireMessage::StopPlayback);
}

bool Dusker_StopGetFile(Dusker_Handle downloadHandle)
{
    return Stop(downloadHandle, CDuskerTransfers::Kind::Download, CWireMessage::StopGetFile);
}

}  // extern "C"
