#pragma once

#include <QMutexLocker>

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

// A store's in-memory rows: records owned by the table, in ascending id, behind one
// recursive mutex, with the one first/next cursor that every caller shares.
//
// The cursor is the id of the record handed out last, and the walk goes on with the
// next larger id: removing, replacing or reloading records never leaves it dangling.
// Pointers handed out stay valid until the record is removed or the table reloaded;
// the Copy forms copy under the mutex, for callers on threads that race with those.
template <typename Record>
class CRecordTable
{
public:
    using Map = std::map<int32_t, std::unique_ptr<Record>>;

    std::recursive_mutex& Mutex() const { return m_mutex; }
    int Count() const { return m_count.load(); }

    Record* Get(int32_t id) const
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_rows.find(id);
        return it == m_rows.end() ? nullptr : it->second.get();
    }

    template <typename Predicate>
    Record* FindIf(Predicate match) const
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& [id, record] : m_rows) {
            if (match(*record))
                return record.get();
        }
        return nullptr;
    }

    Record* First()
    {
        QMutexLocker lock(&m_mutex);
        m_cursorSet = true;
        if (m_rows.empty()) {
            m_cursorAfter = kEnd;
            return nullptr;
        }
        m_cursorAfter = m_rows.begin()->first;
        return m_rows.begin()->second.get();
    }

    Record* Next()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_cursorSet || m_cursorAfter == kEnd)
            return nullptr;
        auto it = m_rows.upper_bound(int32_t(m_cursorAfter));
        if (it == m_rows.end()) {
            m_cursorAfter = kEnd;
            return nullptr;
        }
        m_cursorAfter = it->first;
        return it->second.get();
    }

    static bool CopyOut(const Record* record, Record* out)
    {
        if (!record || !out)
            return false;
        *out = *record;
        return true;
    }

    void Put(int32_t id, std::unique_ptr<Record> record)
    {
        QMutexLocker lock(&m_mutex);
        m_rows[id] = std::move(record);
        m_count = int(m_rows.size());
    }

    // Takes a record out; the caller frees it (outside the mutex).
    std::unique_ptr<Record> Take(int32_t id)
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_rows.find(id);
        if (it == m_rows.end())
            return nullptr;
        std::unique_ptr<Record> record = std::move(it->second);
        m_rows.erase(it);
        m_count = int(m_rows.size());
        return record;
    }

    template <typename Predicate>
    std::unique_ptr<Record> TakeFirstIf(Predicate match)
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
            if (match(*it->second)) {
                std::unique_ptr<Record> record = std::move(it->second);
                m_rows.erase(it);
                m_count = int(m_rows.size());
                return record;
            }
        }
        return nullptr;
    }

    // Installs a freshly read table; the cursor goes on after the id it stood on.
    void Replace(Map rows)
    {
        QMutexLocker lock(&m_mutex);
        m_rows.swap(rows);
        m_count = int(m_rows.size());
    }

    // Empties the table and puts the cursor back to its start.
    void Reset()
    {
        Replace(Map());
        QMutexLocker lock(&m_mutex);
        m_cursorSet = false;
        m_cursorAfter = 0;
    }

    // The largest id held, 0 when the table is empty.
    int32_t MaxId() const
    {
        QMutexLocker lock(&m_mutex);
        return m_rows.empty() ? 0 : m_rows.rbegin()->first;
    }

private:
    static constexpr int64_t kEnd = std::numeric_limits<int64_t>::max();

    mutable std::recursive_mutex m_mutex;
    Map m_rows;
    bool m_cursorSet = false;
    int64_t m_cursorAfter = 0;
    std::atomic<int> m_count{0};
};
