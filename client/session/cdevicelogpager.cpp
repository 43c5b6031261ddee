/*
 * Serves a device's log page by page, from kept pages where possible and from the device
 * otherwise. OnRequest chooses the operation; FetchPage queries the device with m_condition,
 * stores the page and sends its entries through notify, and Replay sends a stored page again.
 * After a full page ContinueAfter moves the condition on, so that the next fetch starts behind it.
 * The page counters carry the place from one request to the next, and until a first new search the
 * two paging operations do nothing.
 */
#include "cdevicelogpager.h"

#include <QDateTime>

#include <cstdint>
#include <cstring>
#include <memory>

#include "cdeviceinfomanager.h"
#include "devicelogtranslator.h"
#include "fixedtext.h"
#include "localclock.h"
#include "isocketinterface.h"
#include "messagenames.h"

namespace {

enum Operation : int32_t { kNewSearch = 0, kPreviousPage = 1, kNextPage = 2 };
constexpr int kLogTypeWord = 5;
constexpr int kOperationWord = 6;
constexpr int kStartWord = 11;
constexpr int kEndWord = 12;

// The records are handed to the adapter as raw memory, the list with its byte size, so a changed
// layout has to stop the build.
static_assert(sizeof(Dusker_LogQuery) == 72 && sizeof(Dusker_LogList) == 20484, "device log records");

// Gives local time. The seconds are unsigned, so 3000000000 is a day in 2065 and not one before
// 1970.
Dusker_Time CalendarOf(uint32_t seconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    Dusker_Time out{};
    out.year = t.date().year();
    out.month = t.date().month();
    out.day = t.date().day();
    out.hour = t.time().hour();
    out.minute = t.time().minute();
    out.second = t.time().second();
    return out;
}

// A time that localclock cannot convert becomes 0, and Replay then shows the start of the epoch.
int32_t SecondsOf(const Dusker_Time& t)
{
    return int32_t(localclock::Seconds(t.year, t.month, t.day, t.hour, t.minute, t.second).value_or(0));
}

ModuleMessage LogNotification(int32_t code, int32_t deviceId)
{
    ModuleMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kDevice] = deviceId;
    m.w[ModuleMessage::kSenderWord] = kModuleRouter;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    return m;
}

// Each record carries the number of entries in its page, not its own index. A search without hits
// is reported as one blank record with count 0.
void SendRecord(int32_t deviceId, int32_t count, const Kalvo_LogInfo& log, const CDeviceLogPager::Notify& notify)
{
    ModuleMessage m = LogNotification(msgcode::kDeviceLog, deviceId);
    m.w[devicelog::kValue4] = count;
    m.SetPayload(msgword::kText, &log, sizeof log);
    notify(m);
}

// A text field of the device's, which may fill its width without a zero.
QByteArray Field(const char* field, size_t width)
{
    return fixedtext::Bytes(field, width);
}

}  // namespace

// `previous` and `next` are 1 when a move in that direction is offered and 0 when it is not.
void CDeviceLogPager::SendState(int32_t deviceId, int32_t previous, int32_t next, const Notify& notify)
{
    ModuleMessage m = LogNotification(msgcode::kDeviceLogState, deviceId);
    m.w[devicelog::kValue4] = previous;
    m.w[devicelog::kValue5] = next;
    notify(m);
}

// When `done` stays false, no page was stored and the counters have not moved; `outcome` then says
// how the request ends. Only a search result of 0 asks for an answer, while a missing adapter or
// another failure gives its code without one.
CDeviceLogPager::Fetch CDeviceLogPager::FetchPage(int32_t deviceId, bool newSearch, const Notify& notify)
{
    Fetch fetch;
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = nullptr;
    if (CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device) && device.LoginHandle > 0)
        adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter) {
        fetch.outcome = {false, -1};
        return fetch;
    }
    auto result = std::make_unique<Dusker_LogList>();
    std::memset(result.get(), 0, sizeof *result);
    const int32_t searched = adapter->SearchDeviceLog(device.LoginHandle, &m_condition, result.get(),
                                                      int32_t(sizeof *result), 0);
    if (searched == 0) {
        fetch.outcome = {true, 0};
        return fetch;
    }
    if (searched != 1) {
        fetch.outcome = {false, searched};
        return fetch;
    }
    // The count comes from the device, so it is held to the page size: 500 is read as 128 and -1
    // as an empty page.
    const int32_t count = std::clamp(result->count, 0, kPageSize);
    // The earlier search's pages go only now, after the device has delivered the new first page.
    if (newSearch)
        m_pages.clear();
    std::vector<PageEntry>& page = m_pages[m_pageCount];
    page.assign(size_t(count), PageEntry{});
    size_t held = 0;
    // Capacity is summed rather than size, as that is the memory really taken. The total is stored
    // atomically because HeldBytes may be read on another thread.
    for (const auto& [index, kept] : m_pages)
        held += kept.capacity() * sizeof(PageEntry);
    m_heldBytes.store(held, std::memory_order_relaxed);
    // Both counters move together: after the first page the count is 1 and the current index 0.
    // Count equal to index plus one thus means the last kept page is showing.
    ++m_pageCount;
    ++m_currentPage;

    for (int32_t i = 0; i < count; ++i) {
        const Dusker_LogItem& item = result->items[i];
        Kalvo_LogInfo log{};
        TranslateDeviceLog(Field(item.type, sizeof item.type), Field(item.data, sizeof item.data),
                           Field(item.user, sizeof item.user), &log, int(sizeof log.Info));
        log.Year = item.time.year;
        log.Month = item.time.month;
        log.Day = item.time.day;
        log.Hour = item.time.hour;
        log.Minute = item.time.minute;
        log.Second = item.time.second;
        log.DeviceID = deviceId;
        SendRecord(deviceId, count, log, notify);

        // The full record has just been sent; the kept entry holds only what Replay needs, with
        // texts cut to its fields.
        PageEntry& entry = page[size_t(i)];
        entry.subType = log.SubLogType;
        entry.status = log.Status;
        fixedtext::PutCut(entry.shortText, fixedtext::Bytes(log.DeviceName));
        entry.time = SecondsOf(item.time);
        fixedtext::PutCut(entry.info, fixedtext::Bytes(log.Info));
    }
    fetch.done = true;
    fetch.count = count;
    fetch.lastPosition = count > 0 ? result->items[count - 1].position : 0;
    return fetch;
}

// Rebuilds the records from the kept entries without asking the device, and sends nothing for a
// page that is not kept. Dates come back from the stored seconds in local time.
void CDeviceLogPager::Replay(int32_t deviceId, int32_t page, const Notify& notify) const
{
    const auto it = m_pages.find(page);
    if (it == m_pages.end())
        return;
    const int32_t count = int32_t(it->second.size());
    for (const PageEntry& entry : it->second) {
        Kalvo_LogInfo log{};
        log.LogType = 1;
        log.SubLogType = entry.subType;
        log.Status = entry.status;
        fixedtext::PutCut(log.DeviceName, fixedtext::Bytes(entry.shortText));
        fixedtext::PutCut(log.Info, fixedtext::Bytes(entry.info));
        log.ID = count;
        log.DeviceID = deviceId;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(entry.time);
        log.Year = t.date().year();
        log.Month = t.date().month();
        log.Day = t.date().day();
        log.Hour = t.time().hour();
        log.Minute = t.time().minute();
        log.Second = t.time().second();
        SendRecord(deviceId, count, log, notify);
    }
}

// With a condition at 0 and a last entry at 127, the next fetch starts at 128. The sum is made in
// 64 bits, since adding 1 to INT32_MAX would overflow.
bool CDeviceLogPager::ContinueAfter(int32_t lastPosition)
{
    // A device chooses its positions: one at the top of the range, or one not past
    // where this page began, leaves no position a further page could start from.
    const int64_t next = int64_t(lastPosition) + 1;
    if (next > INT32_MAX || next <= int64_t(m_condition.position)) {
        m_positionSpent = true;
        return false;
    }
    m_condition.position = int32_t(next);
    return true;
}

// An empty outcome means the notifications sent were the whole reply; an unknown operation gives
// -1.
CDeviceLogPager::Outcome CDeviceLogPager::OnRequest(const ModuleMessage& request, const Notify& notify)
{
    const int32_t deviceId = request.w[msgword::kDevice];
    switch (request.w[kOperationWord]) {
    case kNewSearch: {
        // With count 0 and index -1 the next page stored becomes page 0.
        m_pageCount = 0;
        m_currentPage = -1;
        m_endMark = -1;
        Kalvo_DeviceInfo device;
        if (!CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device) || device.LoginHandle <= 0 ||
            !GetSocketInterFace(device.DeviceType, device.Vendor))
            return {false, -1};  // the earlier condition stays
        m_positionSpent = false;
        m_condition = Dusker_LogQuery{};
        m_condition.logType = request.w[kLogTypeWord];
        m_condition.position = 0;
        m_condition.begin = CalendarOf(uint32_t(request.w[kStartWord]));
        m_condition.end = CalendarOf(uint32_t(request.w[kEndWord]));
        const Fetch fetch = FetchPage(deviceId, true, notify);
        if (!fetch.done)
            return fetch.outcome;
        if (fetch.count == 0) {
            const Kalvo_LogInfo empty{};
            SendRecord(deviceId, 0, empty, notify);
        } else if (fetch.count == kPageSize) {
            // A page of exactly 128 entries may have more behind it, so a next page is offered if
            // the positions allow one.
            if (ContinueAfter(fetch.lastPosition))
                SendState(deviceId, 0, 1, notify);
            else
                m_endMark = m_pageCount;  // as a short page: no next page is offered
        }
        return {};
    }
    case kNextPage: {
        if (m_pageCount == -1)
            return {};
        // With three pages kept and index 2 showing, 3 equals 2 + 1 and the device is asked; at
        // index 1 the kept page 2 is replayed instead.
        if (m_pageCount == m_currentPage + 1) {
            if (m_positionSpent) {
                // The device's positions give no later page: asking would fetch this one again.
                SendState(deviceId, m_currentPage > 0 ? 1 : 0, 0, notify);
                return {};
            }
            const Fetch fetch = FetchPage(deviceId, false, notify);
            if (!fetch.done)
                return fetch.outcome;
            // The order matters: ContinueAfter changes the condition and must run only for a full
            // page.
            if (fetch.count < kPageSize || !ContinueAfter(fetch.lastPosition)) {
                m_endMark = m_pageCount;
                SendState(deviceId, 1, 0, notify);
            } else {
                SendState(deviceId, 1, 1, notify);
            }
            return {};
        }
        ++m_currentPage;
        Replay(deviceId, m_currentPage, notify);
        SendState(deviceId, 1, 1, notify);
        // The mark is a count and the index starts at 0, so with mark 3 page 2 is the last. The
        // second state then withdraws the next page offered just before.
        if (m_currentPage + 1 == m_endMark)
            SendState(deviceId, 1, 0, notify);
        return {};
    }
    case kPreviousPage:
        // Covers both page 0 and the index -1 from before any page was fetched.
        if (m_currentPage < 1)
            return {};
        Replay(deviceId, m_currentPage - 1, notify);
        --m_currentPage;
        // Next is offered here without a check, because the page just left is still kept.
        SendState(deviceId, m_currentPage == 0 ? 0 : 1, 1, notify);
        return {};
    default:
        return {false, -1};
    }
}
