#pragma once

// One login of a maker's library: its link and the routes by which the device's own
// messages (frames, progress, download data; each starting with a 32-bit id) reach the
// stream, playback or download they belong to.

#include "cwirelink.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CWireSession
{
public:
    using Route = std::function<void(const CWireMessage&)>;

    explicit CWireSession(std::shared_ptr<CWireLink> link) : m_link(std::move(link)) {}

    CWireLink& Link() { return *m_link; }
    const std::shared_ptr<CWireLink>& LinkPtr() const { return m_link; }

    void AddRoute(uint32_t id, Route route);
    // Returns once the route runs no more (unless called from inside it).
    void RemoveRoute(uint32_t id);
    bool HasRoute(uint32_t id) const;
    // The link's message handler: hands a message to the route of its id.
    void Deliver(const CWireMessage& message);

private:
    std::shared_ptr<CWireLink> m_link;
    mutable std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<Route>> m_routes;
};

// Handles of one kind (logins, streams, ...) and what they stand for, for many threads.
template <typename T>
class CHandleTable
{
public:
    void Add(int32_t handle, std::shared_ptr<T> value)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries[handle] = std::move(value);
    }
    bool Contains(int32_t handle) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entries.count(handle) != 0;
    }
    std::shared_ptr<T> Get(int32_t handle) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(handle);
        return it == m_entries.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> Take(int32_t handle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end())
            return nullptr;
        std::shared_ptr<T> value = std::move(it->second);
        m_entries.erase(it);
        return value;
    }
    // Takes every entry for which take() holds.
    template <typename F>
    std::map<int32_t, std::shared_ptr<T>> TakeIf(F take)
    {
        std::map<int32_t, std::shared_ptr<T>> out;
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (take(*it->second)) {
                out.insert(*it);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    std::map<int32_t, std::shared_ptr<T>> TakeAll()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::map<int32_t, std::shared_ptr<T>> out;
        out.swap(m_entries);
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::map<int32_t, std::shared_ptr<T>> m_entries;
};
