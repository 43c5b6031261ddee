#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "dusker.h"
#include "modulemessage.h"

// Pages through the log kept on a device for the configuration module: a new search
// fetches the first 128 entries of a span, every page fetched is kept, moving back
// and forth replays kept pages, and only moving past the last one asks the device
// again. Each entry goes up as notification 272, the page state as 273. One pager per
// device, used only on that device's strand of the configuration module.
class CDeviceLogPager
{
public:
    static constexpr int kPageSize = 128;

    // One kept entry (784 bytes).
    struct PageEntry
    {
        int32_t subType;
        int32_t status;
        char shortText[256];
        int32_t time;  // seconds since 1970
        char info[516];
    };
    static_assert(sizeof(PageEntry) == 784, "page entry is 784 bytes");

    // What the request ends with: an answer with this result, or none.
    struct Outcome
    {
        bool answer = false;
        int32_t result = 0;
    };

    using Notify = std::function<void(ModuleMessage&)>;

    // Request 272: [10] device, [5] log type, [6] 0 new search, 1 previous, 2 next page,
    // [11] and [12] the span (seconds since 1970, read as unsigned 32-bit).
    Outcome OnRequest(const ModuleMessage& request, const Notify& notify);

    // Bytes of the pages kept; read on any thread.
    size_t HeldBytes() const { return m_heldBytes.load(std::memory_order_relaxed); }

    int32_t PageCount() const { return m_pageCount; }
    int32_t CurrentPage() const { return m_currentPage; }
    int32_t EndMark() const { return m_endMark; }
    const Dusker_LogQuery& Condition() const { return m_condition; }

private:
    struct Fetch
    {
        bool done = false;  // a page was stored
        Outcome outcome;
        int32_t count = 0;
        int32_t lastPosition = 0;
    };

    Fetch FetchPage(int32_t deviceId, bool newSearch, const Notify& notify);
    void Replay(int32_t deviceId, int32_t page, const Notify& notify) const;
    static void SendState(int32_t deviceId, int32_t previous, int32_t next, const Notify& notify);
    // Moves the condition past a full page's last entry; false (and no move) when no
    // later position exists.
    bool ContinueAfter(int32_t lastPosition);

    int32_t m_pageCount = -1;
    int32_t m_currentPage = -1;
    int32_t m_endMark = -1;
    Dusker_LogQuery m_condition{};
    bool m_positionSpent = false;  // the last fetched page ended the device's positions
    std::map<int32_t, std::vector<PageEntry>> m_pages;
    std::atomic<size_t> m_heldBytes{0};
};
