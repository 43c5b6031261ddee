// Dahua's network library over the simulator's wire format: logins with their links,
// the handles of streams, playbacks and downloads, and the LAN search.
#include "dhnet.h"
#include "dhnettest.h"

#include "cmakerlogin.h"
#include "cmakerwire.h"
#include "cwireprobe.h"
#include "earlyblocks.h"

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

// Login answers, record lists, search answers and frame headers are copied into these structs as
// raw bytes. A field added or padded differently stops the build here instead of silently shifting
// the fields behind it.
static_assert(sizeof(DhNet_NetParam) == 48);
static_assert(sizeof(DhNet_DeviceInfo) == 53 && offsetof(DhNet_DeviceInfo, alarmOutputs) == 48
              && offsetof(DhNet_DeviceInfo, channels) == 52);
static_assert(sizeof(DhNet_Time) == 24);
// The two 24-byte times leave no gap: start fills 136 to 159, end 160 to 183, and driveNumber
// follows at 184.
static_assert(sizeof(DhNet_RecordFile) == 196 && offsetof(DhNet_RecordFile, size) == 132
              && offsetof(DhNet_RecordFile, start) == 136 && offsetof(DhNet_RecordFile, end) == 160
              && offsetof(DhNet_RecordFile, driveNumber) == 184 && offsetof(DhNet_RecordFile, startCluster) == 188
              && offsetof(DhNet_RecordFile, fileType) == 192 && offsetof(DhNet_RecordFile, partition) == 194);
static_assert(sizeof(DhNet_SearchRecord) == 156 && offsetof(DhNet_SearchRecord, port) == 16
              && offsetof(DhNet_SearchRecord, mask) == 20 && offsetof(DhNet_SearchRecord, gateway) == 36
              && offsetof(DhNet_SearchRecord, mac) == 52);
static_assert(sizeof(DhNet_FrameHeader) == 20);

using namespace makerwire;

namespace {

constexpr int kDefaultAnswerWaitMs = 5000;

// One per thread, so a failure on one thread cannot replace the error another is about to read.
// The caller has to ask for it on the thread whose call failed.
thread_local uint32_t t_lastError = 0;

bool Fail(int n)
{
    t_lastError = DHNET_ERROR(n);
    return false;
}

// For functions whose failure value is not false: T follows the second argument, such as an empty
// pointer in LoginOf, -1 in Ask or a zero handle in DhNet_Login.
template <typename T>
T Fail(int n, T failure)
{
    t_lastError = DHNET_ERROR(n);
    return failure;
}

// For failed requests only: a result without a case of its own, Ok included, comes out as a
// network error. Closed becomes a bad handle, because to the caller of an existing login that
// login is gone.
int ErrorOf(CWireLink::Result r)
{
    switch (r) {
    case CWireLink::Result::Protocol: return DHNET_ERR_PROTOCOL;
    case CWireLink::Result::Param: return DHNET_ERR_PARAM;
    case CWireLink::Result::Closed: return DHNET_ERR_BAD_HANDLE;
    default: return DHNET_ERR_NETWORK;
    }
}

// The text carries no zone: 10 March 2026, 12:00:05 gives 2026-03-10T12:00:05. Callers check with
// TimeValid first, since an invalid date would give an empty text.
QByteArray TimeText(const DhNet_Time& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second))
        .toString(Qt::ISODate)
        .toUtf8();
}

// Null counts as invalid, so callers need no null check of their own. 30 February, hour 24 and
// second 60 are refused too.
bool TimeValid(const DhNet_Time* t)
{
    return t != nullptr && QDate(t->year, t->month, t->day).isValid() && QTime(t->hour, t->minute, t->second).isValid();
}

using SLogin = CMakerLogin;

// A stream, playback or download and where its data goes.
struct SItem {
    enum class EKind { Stream, Playback, Download } kind = EKind::Stream;
    // Also the id sent to the device and the key of the item's route on the link.
    int32_t handle = 0;
    // Weak, so a running item does not keep a logged-out login alive. Users must lock it and cope
    // with an empty result.
    std::weak_ptr<SLogin> login;
    std::mutex lock;  // the callback pairs
    DhNet_DataCallBack onData = nullptr;
    intptr_t dataUser = 0;
    // A stream's blocks from its start until its data callback is first set.
    bool awaitingCallback = false;
    // Whole payloads with their eight leading bytes, so each block's kind can still be read at
    // delivery. Guarded by lock, as is awaitingCallback.
    std::vector<QByteArray> early;
    DhNet_PositionCallBack onPosition = nullptr;
    void* positionUser = nullptr;
    // Playback: span in seconds since 1970 (UTC) and the last position told.
    int64_t start = 0;
    int64_t end = 0;
    // Starts at -1, which no computed position equals, so position 0 is told as well.
    int32_t told = -1;
    // Download.
    QFile file;
    int32_t total = 0;
    std::atomic<int64_t> written{0};  // asked for from any thread
    bool failed = false;
};

// Read when a download opens its file; a change leaves running downloads alone.
std::atomic<bool> g_reserveFiles{false};

struct SLibrary : CMakerLibrary<DhNet_DisconnectCallBack> {
    SLibrary() : CMakerLibrary(3000) {}
    CHandleTable<SItem> items;
    // Atomic because DhNet_SetNetworkParam may change it while other threads send requests; a
    // request already waiting keeps the time it began with.
    std::atomic<int> answerWaitMs{kDefaultAnswerWaitMs};

    int AnswerWait() const { return answerWaitMs; }
};

SLibrary& Lib()
{
    // Never destroyed: readers of logins left open at exit must still find it.
    static SLibrary* library = new SLibrary;
    return *library;
}

bool Initialised()
{
    return Lib().Initialised();
}

// The returned pointer shares ownership, so the login outlives the call even if another thread
// logs it out meanwhile. On failure the last error is already set and the caller just returns.
std::shared_ptr<SLogin> LoginOf(int32_t login)
{
    if (!Initialised())
        return Fail(DHNET_ERR_NOT_INIT, std::shared_ptr<SLogin>());
    std::shared_ptr<SLogin> l = Lib().logins.Get(login);
    if (!l)
        return Fail(DHNET_ERR_BAD_HANDLE, std::shared_ptr<SLogin>());
    return l;
}

// One request on a login: the device's status (0 done, else its error number), or -1
// with the last error set when no answer came.
int32_t Ask(SLogin& login, Op op, const WireFields& fields, QByteArray* answer = nullptr)
{
    int32_t status = 0;
    const CWireLink::Result r = login.wire.Link().Request(Type(kDahua, op), CWireMessage::EncodeFields(fields),
                                                          Lib().AnswerWait(), &status, answer);
    if (r != CWireLink::Result::Ok)
        return Fail(ErrorOf(r), -1);
    // A status that is no error number of this library comes from a device that speaks
    // another protocol.
    if (status < 0)
        return Fail(DHNET_ERR_PROTOCOL, -1);
    // A refusal is both returned and stored: status 7 gives 7 here and DHNET_ERROR(7) as the last
    // error. Callers that need only success compare with 0, which covers -1 too.
    if (status != 0)
        return Fail(status, status);
    t_lastError = 0;
    return 0;
}

bool AskDone(int32_t login, Op op, const WireFields& fields)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    return l && Ask(*l, op, fields) == 0;
}

// Called through the route StartItem lays. A Frame has eight bytes before its data, the kind in
// bytes 4 to 7; DownloadData has four. A 108-byte Frame thus yields a block of 100 bytes, and one
// with nothing after its eight bytes is ignored.
void OnItemMessage(SItem& item, const CWireMessage& message)
{
    const Op op = OpOf(message.type);
    if (op == Frame && message.payload.size() > 8) {
        const auto* data = reinterpret_cast<const uint8_t*>(message.payload.constData()) + 8;
        const auto length = static_cast<int32_t>(message.payload.size() - 8);
        const auto kind = static_cast<int32_t>(GetLe32(message.payload, 4));
        DhNet_DataCallBack onData;
        intptr_t dataUser;
        DhNet_PositionCallBack onPosition;
        void* positionUser;
        std::vector<QByteArray> early;
        {
            // The pairs are copied under the lock and called after it is released. A callback that
            // sets this stream's callback again would otherwise block on a mutex its own thread
            // holds.
            std::lock_guard<std::mutex> guard(item.lock);
            onData = item.onData;
            dataUser = item.dataUser;
            onPosition = item.onPosition;
            positionUser = item.positionUser;
            // The device streams from its answer on, and the caller can set the callback
            // only after that answer: the stream's first key frame must not be lost meanwhile.
            if (onData == nullptr && item.awaitingCallback) {
                // When the queue is full the newest block is dropped, not the oldest, so what is
                // kept still begins at the start of the stream.
                if (item.early.size() < kMaxEarlyBlocks)
                    item.early.push_back(message.payload);
                return;
            }
            // Swapping empties the queue in one step, so the kept blocks go out once only.
            if (onData != nullptr)
                early.swap(item.early);
        }
        // Kept blocks go out before the current one, which preserves the stream's order. They are
        // delivered when the next Frame arrives, not at the moment the callback is set.
        if (onData != nullptr) {
            for (const QByteArray& block : early)
                onData(item.handle, static_cast<int32_t>(GetLe32(block, 4)),
                       reinterpret_cast<const uint8_t*>(block.constData()) + 8, static_cast<int32_t>(block.size() - 8),
                       dataUser);
            onData(item.handle, kind, data, length, dataUser);
        }
        // A playback's position is the time of the frame it has reached.
        DhNet_FrameHeader head;
        if (item.kind == SItem::EKind::Playback && onPosition != nullptr
            && length >= static_cast<int32_t>(sizeof head)) {
            std::memcpy(&head, data, sizeof head);
            // Data without the frame magic has no time to read, and a frame from before the start
            // would give a negative position; neither is told.
            if (std::memcmp(head.magic, DHNET_FRAME_MAGIC, 4) == 0 && head.time >= item.start) {
                // Capped at the span: with start 1000 and end 1060, a frame at 1012 gives 12 and
                // one at 1075 gives 60.
                const auto done = static_cast<int32_t>(std::min<int64_t>(head.time - item.start, item.end - item.start));
                // Many frames share a second, and the position is told once for each change.
                // Comparing for difference rather than growth lets it go down again after a seek
                // backwards.
                if (done != item.told) {
                    item.told = done;
                    onPosition(item.handle, static_cast<int32_t>(item.end - item.start), done, positionUser);
                }
            }
        }
        return;
    }
    if (op == DownloadData && item.kind == SItem::EKind::Download && message.payload.size() > 4) {
        // After one failed write the rest of the data is discarded, so no later block lands behind
        // a gap.
        if (!item.failed) {
            const qint64 n = message.payload.size() - 4;
            const qint64 put = item.file.write(message.payload.constData() + 4, n);
            item.failed = put != n;
            // A failed write returns -1, which must not lower the count. If 600 of 1000 bytes go
            // in, the count grows by 600 and the download is marked failed.
            item.written += std::max<qint64>(put, 0);
        }
        // Read without the lock: a download's position callback is set before its route exists and
        // is not changed afterwards. The count is capped to fit the callback's 32-bit argument.
        if (item.onPosition != nullptr && !item.failed)
            item.onPosition(item.handle, item.total,
                            static_cast<int32_t>(std::min<int64_t>(item.written.load(), INT32_MAX)), item.positionUser);
        return;
    }
    // Only this value at offset 8 ends the item; a Progress message with another value is ignored.
    if (op == Progress && GetLe32(message.payload, 8) == 0xffffffffu) {
        if (item.kind == SItem::EKind::Download) {
            // The flush comes first in the expression so that it runs even after an earlier
            // failure, and its own failure still counts before the file is closed.
            item.failed = !item.file.flush() || item.failed;
            item.file.close();
        }
        DhNet_PositionCallBack onPosition;
        void* positionUser;
        {
            std::lock_guard<std::mutex> guard(item.lock);
            onPosition = item.onPosition;
            positionUser = item.positionUser;
        }
        // The unit depends on the kind: bytes for a download, seconds for a playback.
        const int32_t total = item.kind == SItem::EKind::Download ? item.total
                                                                  : static_cast<int32_t>(item.end - item.start);
        // Position -1 tells the end. It is withheld after a failed write, so an incomplete file is
        // not announced as finished.
        if (onPosition != nullptr && !item.failed)
            onPosition(item.handle, total, -1, positionUser);
    }
}

// Starts a stream, playback or download on the device: the route is laid before the
// request, so no data that follows the answer is lost.
int32_t StartItem(const std::shared_ptr<SLogin>& login, const std::shared_ptr<SItem>& item, Op op,
                  WireFields fields)
{
    item->handle = Lib().handles.Next();
    item->login = login;
    fields.insert("id", QByteArray::number(item->handle));
    // The route holds the item weakly. Once the table lets go of an item, late messages find
    // nothing to call, and the route does not keep its file open.
    std::weak_ptr<SItem> weak = item;
    login->wire.AddRoute(static_cast<uint32_t>(item->handle), [weak](const CWireMessage& message) {
        if (std::shared_ptr<SItem> i = weak.lock())
            OnItemMessage(*i, message);
    });
    // Entered before the request because callbacks can run before Ask returns, and the handle they
    // receive must already be found by calls such as DhNet_GetDownloadBytes.
    Lib().items.Add(item->handle, item);
    if (Ask(*login, op, fields) != 0) {
        // Saved across the undoing of table entry and route, so the caller sees why the device or
        // the link refused.
        const uint32_t error = t_lastError;
        Lib().items.Take(item->handle);
        login->wire.RemoveRoute(static_cast<uint32_t>(item->handle));
        t_lastError = error;
        return 0;
    }
    return item->handle;
}

// Stops an item on the device; no callback of it runs after this returns.
bool StopItem(int32_t handle, SItem::EKind kind, Op op)
{
    if (!Initialised())
        return Fail(DHNET_ERR_NOT_INIT);
    std::shared_ptr<SItem> item = Lib().items.Get(handle);
    // A handle of another kind is refused and its item keeps running, for instance a playback
    // handed to DhNet_StopRealPlay.
    if (!item || item->kind != kind)
        return Fail(DHNET_ERR_BAD_HANDLE);
    // Out of the table before the device is asked, so a later stop of the same handle fails as a
    // bad handle. The local pointer keeps the item alive until this function is done.
    Lib().items.Take(handle);
    std::shared_ptr<SLogin> login = item->login.lock();
    bool stopped = false;
    if (login) {
        WireFields f;
        f.insert("id", QByteArray::number(handle));
        stopped = Ask(*login, op, f) == 0;
        // The route goes even if the device refused or did not answer: for the caller the item has
        // ended either way.
        login->wire.RemoveRoute(static_cast<uint32_t>(handle));
    }
    // Still open when the download is stopped before its end. What was written so far stays on
    // disk.
    if (item->kind == SItem::EKind::Download && item->file.isOpen())
        item->file.close();
    // A download that ended already counts as stopped.
    return stopped || (kind == SItem::EKind::Download && login != nullptr);
}

// Also sweeps out items whose login no longer exists. It sends no stop requests; messages that
// still arrive find their item gone.
void DropItemsOf(const SLogin* login)
{
    Lib().items.TakeIf([login](SItem& item) {
        std::shared_ptr<SLogin> l = item.login.lock();
        return !l || l.get() == login;
    });
}

}  // namespace

extern "C" {

// The callback is stored before Start, so it is in place when the library begins to run.
bool DhNet_Init(DhNet_DisconnectCallBack onDisconnect, void* user)
{
    Lib().SetDisconnect(onDisconnect, user);
    Lib().Start();
    t_lastError = 0;
    return true;
}

void DhNet_SetAutoReconnect(DhNet_ReconnectCallBack, void*)
{
    // Lost links stay down until the caller logs in again.
}

void DhNet_Cleanup(void)
{
    // Items go first: routes hold them weakly, so messages that arrive while Stop runs no longer
    // reach a caller's callback.
    Lib().items.TakeAll();
    Lib().Stop();
}

// Meaningful only right after a failed call: some calls, such as DhNet_GetDownloadBytes, succeed
// without resetting it.
uint32_t DhNet_GetLastError(void)
{
    return t_lastError;
}

void DhNet_SetConnectTime(int32_t waitMs, int32_t tries)
{
    Lib().SetConnectTime(waitMs, tries);
}

// Null changes nothing, while a wait of zero or less restores the default of 5000 ms. The other
// fields are not used.
void DhNet_SetNetworkParam(const DhNet_NetParam* param)
{
    if (param != nullptr)
        Lib().answerWaitMs = param->answerWaitMs > 0 ? param->answerWaitMs : kDefaultAnswerWaitMs;
}

// The login enters the table as the last step, so other threads cannot use it half made. The
// contents of info count only when a session number comes back, since a late failure can leave it
// filled.
int32_t DhNet_Login(const char* address, uint16_t port, const char* userName, const char* password,
                    DhNet_DeviceInfo* info, int32_t* error)
{
    // Failures here are told twice, in the caller's error variable and as the thread's last error,
    // and return 0, which is no valid session.
    auto fail = [&](int n) {
        if (error != nullptr)
            *error = n;
        return Fail(n, int32_t(0));
    };
    if (!Initialised())
        return fail(DHNET_ERR_NOT_INIT);
    if (info == nullptr || !CMakerLogin::Usable(address, port, userName, password))
        return fail(DHNET_ERR_PARAM);
    const auto [waitMs, tries] = Lib().ConnectTime();
    CWireLink::Result connected = CWireLink::Result::Ok;
    std::shared_ptr<SLogin> login = Lib().Connect(address, port, waitMs, tries, &connected);
    // Closed means something else here than in ErrorOf: there is no handle yet that could be bad,
    // so it is told as a library not running.
    if (!login)
        return fail(connected == CWireLink::Result::Closed ? DHNET_ERR_NOT_INIT : ErrorOf(connected));
    CWireLink& link = login->wire.Link();
    WireFields request;
    request.insert("user", userName);
    request.insert("password", password);
    QByteArray answer;
    const int32_t status = Ask(*login, Login, request, &answer);
    // Tested before the status, so a login cut short is told as not initialised instead of with
    // the error its broken request left behind.
    if (status != 0 && login->CutShort())
        return fail(DHNET_ERR_NOT_INIT);
    // A positive status is the device's own error number. At -1 the reason lies in the last error,
    // whose top bit is masked off to get the plain number back.
    if (status != 0)
        return fail(status > 0 ? status : static_cast<int>(t_lastError & 0x7fffffffu));
    // The answer is the session number in four bytes, then the device's data from offset 4.
    const auto session = static_cast<int32_t>(GetLe32(answer, 0));
    // A session number the library cannot hand out is a broken answer.
    if (answer.size() < 4 || session <= 0 || Lib().logins.Contains(session))
        return fail(DHNET_ERR_PROTOCOL);
    login->handle = session;
    // The link can fail between the answer and this point; such a login is refused instead of
    // being handed out dead.
    if (!link.MarkLoggedIn())
        return fail(login->CutShort() ? DHNET_ERR_NOT_INIT : DHNET_ERR_NETWORK);
    FromBytes(answer, 4, *info);
    if (!Lib().AddLogin(login))
        return fail(DHNET_ERR_NOT_INIT);
    if (error != nullptr)
        *error = 0;
    t_lastError = 0;
    return session;
}

bool DhNet_Logout(int32_t login)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return false;
    // Removed first, so no other thread can start new work on this login; the local pointer still
    // carries the Logout request and the close.
    Lib().TakeLogin(login);
    DropItemsOf(l.get());
    const bool done = Ask(*l, Logout, WireFields()) == 0;
    // Joins the reader: no callback of the login runs after this.
    l->wire.Link().Close();
    // The login is gone on this side whatever the device said, so false is no reason to call again
    // with the same handle.
    return done || Fail(DHNET_ERR_NETWORK);
}

bool DhNet_SetDeviceTime(int32_t login, const DhNet_Time* time)
{
    // Checked before the login, so a bad time is reported as such even with an unknown handle.
    if (!TimeValid(time))
        return Fail(DHNET_ERR_PARAM);
    WireFields f;
    f.insert("year", QByteArray::number(time->year));
    f.insert("month", QByteArray::number(time->month));
    f.insert("day", QByteArray::number(time->day));
    f.insert("hour", QByteArray::number(time->hour));
    f.insert("minute", QByteArray::number(time->minute));
    f.insert("second", QByteArray::number(time->second));
    return AskDone(login, SetTime, f);
}

bool DhNet_RebootDevice(int32_t login)
{
    return AskDone(login, Reboot, WireFields());
}

bool DhNet_StartListen(int32_t login)
{
    WireFields f;
    f.insert("on", "1");
    return AskDone(login, Listen, f);
}

bool DhNet_StopListen(int32_t login)
{
    WireFields f;
    f.insert("on", "0");
    return AskDone(login, Listen, f);
}

int32_t DhNet_RealPlay(int32_t login, int32_t channel, void*, int32_t playType)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return 0;
    if (channel < 0)
        return Fail(DHNET_ERR_PARAM, int32_t(0));
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("type", QByteArray::number(playType));
    auto item = std::make_shared<SItem>();
    item->kind = SItem::EKind::Stream;
    // Has to be set before StartItem, since the first blocks may arrive before that call returns.
    item->awaitingCallback = true;
    return StartItem(l, item, RealPlay, f);
}

bool DhNet_SetRealDataCallBack(int32_t stream, DhNet_DataCallBack onData, intptr_t user)
{
    if (!Initialised())
        return Fail(DHNET_ERR_NOT_INIT);
    std::shared_ptr<SItem> item = Lib().items.Get(stream);
    if (!item || item->kind != SItem::EKind::Stream)
        return Fail(DHNET_ERR_BAD_HANDLE);
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->onData = onData;
        item->dataUser = user;
        // Kept only for the first callback: once one was set, none are kept.
        item->awaitingCallback = false;
        // Without this, a callback set later would first receive outdated blocks from the stream's
        // beginning.
        if (onData == nullptr)
            item->early.clear();
    }
    // Waits outside the lock, because a running handler may need that lock to finish. Afterwards
    // the caller can release what the previous callback used.
    if (std::shared_ptr<SLogin> l = item->login.lock())
        l->wire.Link().WaitForHandlers();
    t_lastError = 0;
    return true;
}

bool DhNet_StopRealPlay(int32_t stream)
{
    return StopItem(stream, SItem::EKind::Stream, StopPlay);
}

bool DhNet_MakeKeyFrame(int32_t login, int32_t channel, int32_t streamType)
{
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("type", QByteArray::number(streamType));
    return AskDone(login, KeyFrame, f);
}

bool DhNet_PTZControl(int32_t login, int32_t channel, int32_t command, int32_t step, bool stop)
{
    // Commands 0 to 13 pass; others are refused without a request. Channel and step go to the
    // device unchecked.
    if (command < 0 || command > 13)
        return Fail(DHNET_ERR_PARAM);
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("command", QByteArray::number(command));
    f.insert("value1", QByteArray::number(step));
    f.insert("stop", stop ? "1" : "0");
    return AskDone(login, Ptz, f);
}

int32_t DhNet_QueryRecordFile(int32_t login, int32_t channel, int32_t recordType, const DhNet_Time* start,
                              const DhNet_Time* end, const char*, DhNet_RecordFile* buffer, int32_t bufferSize,
                              int32_t* count, int32_t waitMs, int32_t)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return 0;
    if (!TimeValid(start) || !TimeValid(end) || buffer == nullptr || count == nullptr || bufferSize < 0)
        return Fail(DHNET_ERR_PARAM, int32_t(0));
    // Whole records only: a buffer of 1000 bytes holds 5 records of 196 bytes, and the last 20
    // bytes stay untouched. The device is told this as its maximum.
    const int32_t room = bufferSize / static_cast<int32_t>(sizeof(DhNet_RecordFile));
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("type", QByteArray::number(recordType));
    f.insert("start", TimeText(*start));
    f.insert("end", TimeText(*end));
    f.insert("max", QByteArray::number(room));
    int32_t status = 0;
    QByteArray answer;
    // Sent directly rather than through Ask, because the caller may give a wait of its own for
    // this one request.
    const CWireLink::Result r = l->wire.Link().Request(Type(kDahua, QueryRecords), CWireMessage::EncodeFields(f),
                                                       waitMs > 0 ? waitMs : Lib().AnswerWait(), &status, &answer);
    if (r != CWireLink::Result::Ok)
        return Fail(ErrorOf(r), int32_t(0));
    if (status != 0)
        return Fail(status < 0 ? DHNET_ERR_PROTOCOL : status, int32_t(0));
    if (answer.size() < 4)
        return Fail(DHNET_ERR_PROTOCOL, int32_t(0));
    // The records that came and fit; the count as the device reported it.
    const qsizetype present = (answer.size() - 4) / static_cast<qsizetype>(sizeof(DhNet_RecordFile));
    // The count can exceed what was copied: if the device reports 8 and room is 5, at most 5
    // records are filled and count is 8. Callers must limit their reading to the buffer's size. An
    // incomplete record at the end of the answer is left out.
    const qsizetype written = std::min<qsizetype>(present, room);
    for (qsizetype i = 0; i < written; ++i)
        FromBytes(answer, 4 + i * static_cast<qsizetype>(sizeof(DhNet_RecordFile)), buffer[i]);
    *count = static_cast<int32_t>(GetLe32(answer, 0));
    t_lastError = 0;
    return 1;
}

int32_t DhNet_PlayBackByTime(int32_t login, int32_t channel, const DhNet_Time* start, const DhNet_Time* end, void*,
                             DhNet_PositionCallBack onPosition, void* positionUser, DhNet_DataCallBack onData,
                             intptr_t dataUser)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return 0;
    if (!TimeValid(start) || !TimeValid(end))
        return Fail(DHNET_ERR_PARAM, int32_t(0));
    // Filled completely before StartItem, whose route may call the callbacks before the handle is
    // returned.
    auto item = std::make_shared<SItem>();
    item->kind = SItem::EKind::Playback;
    item->onData = onData;
    item->dataUser = dataUser;
    item->onPosition = onPosition;
    item->positionUser = positionUser;
    // The text has no zone, so it is read as this machine's local time and turned into the seconds
    // that frame times are compared with.
    item->start = QDateTime::fromString(QString::fromUtf8(TimeText(*start)), Qt::ISODate).toSecsSinceEpoch();
    item->end = QDateTime::fromString(QString::fromUtf8(TimeText(*end)), Qt::ISODate).toSecsSinceEpoch();
    // Times are whole seconds, so the shortest accepted span is one second; positions rely on it
    // being positive.
    if (item->end <= item->start)
        return Fail(DHNET_ERR_PARAM, int32_t(0));
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("start", TimeText(*start));
    f.insert("end", TimeText(*end));
    return StartItem(l, item, PlayBack, f);
}

bool DhNet_PausePlayBack(int32_t playback, bool pause)
{
    std::shared_ptr<SItem> item = Initialised() ? Lib().items.Get(playback) : nullptr;
    // A handle of another kind, or one whose login is gone, ends up as a null login and is told as
    // a bad handle.
    std::shared_ptr<SLogin> l = item && item->kind == SItem::EKind::Playback ? item->login.lock() : nullptr;
    if (!l)
        return Fail(Initialised() ? DHNET_ERR_BAD_HANDLE : DHNET_ERR_NOT_INIT);
    WireFields f;
    f.insert("id", QByteArray::number(playback));
    f.insert("pause", pause ? "1" : "0");
    return Ask(*l, PausePlayBack, f) == 0;
}

bool DhNet_SeekPlayBack(int32_t playback, uint32_t offsetSeconds, uint32_t offsetBytes)
{
    std::shared_ptr<SItem> item = Initialised() ? Lib().items.Get(playback) : nullptr;
    std::shared_ptr<SLogin> l = item && item->kind == SItem::EKind::Playback ? item->login.lock() : nullptr;
    if (!l)
        return Fail(Initialised() ? DHNET_ERR_BAD_HANDLE : DHNET_ERR_NOT_INIT);
    WireFields f;
    f.insert("id", QByteArray::number(playback));
    // Both offsets are passed on as given; nothing here chooses between them or checks them
    // against the span.
    f.insert("seconds", QByteArray::number(offsetSeconds));
    f.insert("bytes", QByteArray::number(offsetBytes));
    return Ask(*l, SeekPlayBack, f) == 0;
}

bool DhNet_StopPlayBack(int32_t playback)
{
    return StopItem(playback, SItem::EKind::Playback, StopPlayBack);
}

int32_t DhNet_DownloadByRecordFile(int32_t login, const DhNet_RecordFile* file, const char* savePath,
                                   DhNet_PositionCallBack onPosition, void* user)
{
    std::shared_ptr<SLogin> l = LoginOf(login);
    if (!l)
        return 0;
    if (file == nullptr || savePath == nullptr || *savePath == '\0' || !TimeValid(&file->start)
        || !TimeValid(&file->end))
        return Fail(DHNET_ERR_PARAM, int32_t(0));
    auto item = std::make_shared<SItem>();
    item->kind = SItem::EKind::Download;
    item->onPosition = onPosition;
    item->positionUser = user;
    // Sizes above the callback's 32-bit range are capped: 3000000000 becomes 2147483647. The
    // device still gets the full size below.
    item->total = static_cast<int32_t>(std::min<uint32_t>(file->size, INT32_MAX));
    // A new file only: an existing name, or a link planted under it, is never written through.
    int fd;
    do {
        fd = ::open(savePath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Fail(DHNET_ERR_FILE, int32_t(0));
    // Extends the file to its full size before data comes, so a lack of space can show up now.
    // Writing still begins at offset 0, and the count of written bytes is unaffected.
    if (g_reserveFiles && ::ftruncate(fd, static_cast<off_t>(file->size)) != 0) {
        ::close(fd);
        ::unlink(savePath);
        return Fail(DHNET_ERR_FILE, int32_t(0));
    }
    // Unbuffered: what the byte count tells is in the file, and a failed write is known at once.
    if (!item->file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(savePath);
        // Until this open succeeds the descriptor has to be closed by hand; from then on
        // item->file owns it and closes it.
        return Fail(DHNET_ERR_FILE, int32_t(0));
    }
    WireFields f;
    f.insert("channel", QByteArray::number(file->channel));
    f.insert("start", TimeText(file->start));
    f.insert("end", TimeText(file->end));
    f.insert("size", QByteArray::number(file->size));
    f.insert("drive", QByteArray::number(file->driveNumber));
    f.insert("cluster", QByteArray::number(file->startCluster));
    f.insert("fileType", QByteArray::number(file->fileType));
    f.insert("importance", QByteArray::number(file->importance));
    f.insert("partition", QByteArray::number(file->partition));
    const int32_t handle = StartItem(l, item, Download, f);
    if (handle == 0) {
        // Closing and unlinking come after the failure, so the error StartItem left is saved and
        // put back.
        const uint32_t error = t_lastError;
        item->file.close();
        ::unlink(savePath);  // the file this call made
        t_lastError = error;
    }
    return handle;
}

bool DhNet_StopDownload(int32_t download)
{
    return StopItem(download, SItem::EKind::Download, StopDownload);
}

// Counts the bytes written to the file, without the 32-bit cap of the position callback. An ended
// download stays in the table until it is stopped, so its count can still be read.
bool DhNet_GetDownloadBytes(int32_t download, int64_t* received)
{
    if (!Initialised())
        return Fail(DHNET_ERR_NOT_INIT);
    if (received == nullptr)
        return Fail(DHNET_ERR_PARAM);
    std::shared_ptr<SItem> item = Lib().items.Get(download);
    if (!item || item->kind != SItem::EKind::Download)
        return Fail(DHNET_ERR_BAD_HANDLE);
    *received = item->written;
    return true;
}

void DhNet_SetReserveFilesForTest(bool on)
{
    g_reserveFiles = on;
}

bool DhNet_SearchDevices(char* buffer, int32_t bufferSize, int32_t* length, int32_t waitMs, const char*)
{
    if (!Initialised())
        return Fail(DHNET_ERR_NOT_INIT);
    if (buffer == nullptr || length == nullptr || bufferSize < 0)
        return Fail(DHNET_ERR_PARAM);
    constexpr auto kRecord = static_cast<int32_t>(sizeof(DhNet_SearchRecord));
    int64_t total = 0;
    const bool ran = CWireProbe::Probe(CWireProbe::ConfiguredTargets("DhNet"), Type(kDahua, Search), QByteArray(),
                                       waitMs, [&](const CWireMessage& answer) {
                                           // With 156-byte records and a 400-byte buffer, answers
                                           // one and two go to offsets 0 and 156. A third would
                                           // end at 468, so it is not copied but still counted,
                                           // and length becomes 468. A length above the buffer's
                                           // size tells the caller to try a larger one.
                                           if (total + kRecord <= bufferSize) {
                                               DhNet_SearchRecord r;
                                               FromBytes(answer.payload, 0, r);
                                               std::memcpy(buffer + total, &r, sizeof r);
                                           }
                                           total += kRecord;
                                       });
    // A search that ran but found nothing is a success with length 0.
    if (!ran)
        return Fail(DHNET_ERR_NETWORK);
    *length = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    t_lastError = 0;
    return true;
}

}  // extern "C"
