/*
 * Holds what is known about devices and channels in maps keyed by device id or by the
 * "device:channel" text, reached through one shared instance. Readers receive copies, so they need
 * no lock afterwards. A removal calls BeginLogoutWait, has the logout run and then calls
 * WaitForLogout, while ReportLogout delivers the result from another thread; a report that comes
 * before the begin is dropped. Presets and tours hold separate copies of an entry, so a deleted
 * preset must be taken out of both.
 */
#include "csessionstate.h"

#include <chrono>
#include <cstring>

namespace {
// The device part of a "device:channel" key.
bool KeyOfDevice(const QByteArray& key, int32_t id)
{
    // Comparing the whole number keeps devices apart: "12:3" belongs to device 12 and not to 1 or
    // 2. A key with no colon, or with nothing before it, belongs to no device.
    const int colon = key.indexOf(':');
    return colon > 0 && key.left(colon).toInt() == id;
}
}  // namespace

CSessionState* CSessionState::GetInstance()
{
    // Allocated once and never deleted, so threads still running while the program's static
    // objects are destroyed can go on using it.
    static CSessionState* const state = new CSessionState;
    return state;
}

void CSessionState::Clear()
{
    // The logout waits belong to removals still running: they end them themselves.
    {
        // Each lock is released before the next is taken, so no lock order arises. The maps are
        // therefore not emptied at one instant: another thread may refill one meanwhile.
        QMutexLocker lock(&m_infoBlockMutex);
        m_infoBlocks.clear();
    }
    {
        QMutexLocker lock(&m_lanMutex);
        m_lanDevices.clear();
    }
    {
        QMutexLocker lock(&m_lanAnswerMutex);
        m_lanAnswers.clear();
    }
    {
        QMutexLocker lock(&m_linkMutex);
        m_linkStates.clear();
    }
    {
        QMutexLocker lock(&m_openChannelMutex);
        m_openChannels.clear();
    }
    {
        QMutexLocker lock(&m_channelFlagMutex);
        m_channelFlags.clear();
    }
    {
        QMutexLocker lock(&m_presetMutex);
        m_presets.clear();
    }
    {
        QMutexLocker lock(&m_tourMutex);
        m_tours.clear();
    }
    QMutexLocker lock(&m_tourStateMutex);
    m_tourStates.clear();
}

void CSessionState::ForgetAllDevices()
{
    {
        // Channel flags, LAN answers and the PTZ caches stay, unlike in Clear.
        QMutexLocker lock(&m_linkMutex);
        m_linkStates.clear();
    }
    {
        QMutexLocker lock(&m_infoBlockMutex);
        m_infoBlocks.clear();
    }
    QMutexLocker lock(&m_openChannelMutex);
    m_openChannels.clear();
}

void CSessionState::ForgetDevice(int32_t id)
{
    RemoveDeviceLinkState(id);
    {
        QMutexLocker lock(&m_infoBlockMutex);
        m_infoBlocks.erase(id);
    }
    QMutexLocker lock(&m_openChannelMutex);
    for (auto it = m_openChannels.begin(); it != m_openChannels.end();) {
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        if (KeyOfDevice(it->first, id))
            it = m_openChannels.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- logout waits

void CSessionState::BeginLogoutWait(int32_t deviceId)
{
    std::lock_guard lock(m_logoutMutex);
    // Creates the entry, or empties one left from before so that an old result cannot end the new
    // wait. Call it before the logout is requested, since ReportLogout ignores a device without an
    // entry.
    m_logoutWaits[deviceId].reset();
}

bool CSessionState::WaitForLogout(int32_t deviceId, int ms, int32_t& result)
{
    // Fixed before the lock is taken, so time spent getting the lock and repeated wake-ups all
    // count towards ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock lock(m_logoutMutex);
    if (m_logoutWaits.find(deviceId) == m_logoutWaits.end())
        return false;
    // Looked up again at each wake: the entry is not held across the wait.
    m_logoutReported.wait_until(lock, deadline, [&] {
        auto it = m_logoutWaits.find(deviceId);
        // A missing entry also ends the wait: another waiter for the same device may have taken
        // the result.
        return it == m_logoutWaits.end() || it->second.has_value();
    });
    auto it = m_logoutWaits.find(deviceId);
    if (it == m_logoutWaits.end())
        return false;
    // Copied out because the erase destroys it. After a timeout it is empty, and the entry goes
    // all the same, so a late report finds nobody waiting.
    const std::optional<int32_t> reported = it->second;
    m_logoutWaits.erase(it);
    if (!reported)
        return false;
    result = *reported;
    return true;
}

void CSessionState::ReportLogout(int32_t deviceId, int32_t result)
{
    std::lock_guard lock(m_logoutMutex);
    auto it = m_logoutWaits.find(deviceId);
    if (it == m_logoutWaits.end())
        return;
    it->second = result;
    // Waits for all devices share this condition, so everyone is woken and each checks its own
    // entry.
    m_logoutReported.notify_all();
}

// ---------------------------------------------------------------- device and channel state

QByteArray CSessionState::ChannelKey(int32_t deviceId, int32_t channel)
{
    // Device 7, channel 0 gives "7:0". KeyOfDevice depends on the device coming first and on the
    // colon.
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

int32_t CSessionState::GetDeviceLinkState(int32_t id) const
{
    QMutexLocker lock(&m_linkMutex);
    auto it = m_linkStates.find(id);
    // An unknown device reads as 0, the same as kLinkOffline.
    return it == m_linkStates.end() ? 0 : it->second;
}

void CSessionState::SetDeviceLinkState(int32_t id, int32_t state)
{
    QMutexLocker lock(&m_linkMutex);
    m_linkStates[id] = state;
}

void CSessionState::RemoveDeviceLinkState(int32_t id)
{
    QMutexLocker lock(&m_linkMutex);
    m_linkStates.erase(id);
}

void CSessionState::SetOpenChannel(const QByteArray& key, int32_t value1, int32_t value2)
{
    QMutexLocker lock(&m_openChannelMutex);
    m_openChannels[key] = {value1, value2};
}

bool CSessionState::FindOpenChannel(const QByteArray& key, int32_t out[2]) const
{
    QMutexLocker lock(&m_openChannelMutex);
    auto it = m_openChannels.find(key);
    if (it == m_openChannels.end())
        return false;
    // The output is written only when the channel is found; otherwise the caller's values stay.
    out[0] = it->second[0];
    out[1] = it->second[1];
    return true;
}

void CSessionState::SetOpenChannelsOfDevice(int32_t id, int32_t value1, int32_t value2)
{
    QMutexLocker lock(&m_openChannelMutex);
    // Changes only channels already filed for the device; it adds none.
    for (auto& [key, values] : m_openChannels) {
        if (KeyOfDevice(key, id))
            values = {value1, value2};
    }
}

int CSessionState::SetChannelFlag(const QByteArray& key, uint8_t flag)
{
    QMutexLocker lock(&m_channelFlagMutex);
    m_channelFlags[key] = flag;
    return 0;
}

uint8_t CSessionState::GetChannelFlag(const QByteArray& key) const
{
    QMutexLocker lock(&m_channelFlagMutex);
    auto it = m_channelFlags.find(key);
    // A flag that was never set cannot be told from one set to 0.
    return it == m_channelFlags.end() ? 0 : it->second;
}

int CSessionState::SetDeviceInfoBlock(int32_t id, const void* block)
{
    if (!block)
        return -1;
    QMutexLocker lock(&m_infoBlockMutex);
    // Always copies 2304 bytes, so the caller's block must be at least that long. The explicit
    // size keeps zero bytes inside the block from cutting it short.
    m_infoBlocks[id] = QByteArray(static_cast<const char*>(block), kDeviceInfoBlockSize);
    return 0;
}

bool CSessionState::GetDeviceInfoBlock(int32_t id, QByteArray& out) const
{
    QMutexLocker lock(&m_infoBlockMutex);
    auto it = m_infoBlocks.find(id);
    if (it == m_infoBlocks.end())
        return false;
    out = it->second;
    return true;
}

// ---------------------------------------------------------------- PTZ cache

namespace {
// The second byte of an entry is its preset number, by which every lookup below compares.
constexpr int PresetNumber(const uint8_t* entry) { return entry[1]; }
}

void CSessionState::AddPtzPreset(const QByteArray& key, const uint8_t* entry)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_presetMutex);
    QList<EntryPtr> list = m_presets[key];
    for (const EntryPtr& e : list) {
        if ((*e)[1] == PresetNumber(entry)) {
            // The list is a copy, but its pointers lead to the cached entries, so this write
            // reaches the cache without storing the list back. The entry keeps its place.
            std::memcpy(e->data(), entry, kPresetEntrySize);
            return;
        }
    }
    // A new number gets its own 68-byte copy, leaving the caller free to reuse the buffer; only
    // then must the list be stored back.
    auto copy = std::make_shared<PresetEntry>();
    std::memcpy(copy->data(), entry, kPresetEntrySize);
    list.append(copy);
    m_presets[key] = list;
}

void CSessionState::RemovePtzPreset(const QByteArray& key, const uint8_t* entry)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    QList<EntryPtr> list = it->second;
    for (int i = 0; i < list.size(); ++i) {
        if ((*list[i])[1] == PresetNumber(entry)) {
            list.removeAt(i);
            // One match is enough, as AddPtzPreset keeps at most one entry per number.
            break;
        }
    }
    it->second = list;
}

void CSessionState::RemovePresetFromAllTours(const QByteArray& key, const uint8_t* entry)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    // A tour may visit a preset more than once, so the whole list is filtered: removing 3 from 3,
    // 5, 3 leaves 5. A tour that loses all its entries remains as an empty list.
    for (auto& [tour, list] : it->second) {
        QList<EntryPtr> kept;
        for (const EntryPtr& e : list) {
            if ((*e)[1] != PresetNumber(entry))
                kept.append(e);
        }
        list = kept;
    }
}

std::optional<CSessionState::PresetEntry> CSessionState::FindPtzPreset(const QByteArray& key,
                                                                      int32_t presetNumber) const
{
    // Numbers are stored in one byte, so nothing outside 0 to 255 can match.
    if (presetNumber < 0 || presetNumber > 255)
        return std::nullopt;
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return std::nullopt;
    for (const EntryPtr& e : it->second) {
        if ((*e)[1] == presetNumber)
            return *e;
    }
    return std::nullopt;
}

void CSessionState::AddPresetToPtzTour(const QByteArray& key, const uint8_t* tourRequest)
{
    if (!tourRequest)
        return;
    auto copy = std::make_shared<PresetEntry>();
    // A tour request is 69 bytes: the tour number, then a 68-byte preset entry. The entry is
    // copied from the second byte on.
    std::memcpy(copy->data(), tourRequest + 1, kPresetEntrySize);
    QMutexLocker lock(&m_tourMutex);
    // Appended without a check for duplicates, since the order and repeats make up the tour. A
    // missing key or tour is created here.
    m_tours[key][tourRequest[0]].append(copy);
}

void CSessionState::RemovePresetFromPtzTour(const QByteArray& key, const uint8_t* tourRequest, int32_t position)
{
    if (!tourRequest)
        return;
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    auto tour = it->second.find(tourRequest[0]);
    if (tour == it->second.end())
        return;
    QList<EntryPtr>& list = tour->second;
    // Position -1 removes by preset number, which is byte 2 of the request: byte 1 of the entry,
    // shifted by the tour number. Only the first match goes, so 3, 5, 3 without 3 becomes 5, 3.
    if (position == -1) {
        const int number = tourRequest[2];
        for (int i = 0; i < list.size(); ++i) {
            if ((*list[i])[1] == number) {
                list.removeAt(i);
                return;
            }
        }
    } else if (position >= 0 && position < list.size()) {
        // Positions count from 0; one outside the list changes nothing.
        list.removeAt(position);
    }
}

void CSessionState::ClearPtzTour(const QByteArray& key, int32_t tour)
{
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    // The range is checked before narrowing to a byte: 256 would otherwise turn into 0 and clear
    // tour 0.
    if (it != m_tours.end() && tour >= 0 && tour <= 255)
        it->second.erase(uint8_t(tour));
}

QList<CSessionState::PresetEntry> CSessionState::PtzTour(const QByteArray& key, int32_t tour) const
{
    QList<PresetEntry> out;
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end() || tour < 0 || tour > 255)
        return out;
    auto t = it->second.find(uint8_t(tour));
    if (t != it->second.end()) {
        // Copies the entries rather than their pointers, so later changes in the cache do not
        // reach the caller. They come in the order they were added.
        for (const EntryPtr& e : t->second)
            out.append(*e);
    }
    return out;
}

int CSessionState::GetPtzTourState(const QByteArray& key, int32_t out[4]) const
{
    QMutexLocker lock(&m_tourStateMutex);
    auto it = m_tourStates.find(key);
    if (it == m_tourStates.end())
        return -1;
    // Copies four values, so out must have room for them; it stays untouched when -1 is returned.
    std::memcpy(out, it->second.data(), sizeof(int32_t) * 4);
    return 0;
}

int CSessionState::SetPtzTourState(const QByteArray& key, const int32_t values[4])
{
    QMutexLocker lock(&m_tourStateMutex);
    std::array<int32_t, 4> v;
    std::memcpy(v.data(), values, sizeof(int32_t) * 4);
    m_tourStates[key] = v;
    return 0;
}

// ---------------------------------------------------------------- LAN search answers

int CSessionState::FindLanDevice(const QByteArray& key, Kalvo_LanDeviceInfo* out) const
{
    if (!out)
        return -1;
    static const QByteArray kZeros("000000000000");
    QMutexLocker lock(&m_lanMutex);
    if (!key.contains(kZeros)) {
        auto it = m_lanDevices.find(key);
        if (it == m_lanDevices.end())
            return 0;
        *out = it->second;
        return 1;
    }
    // A serial of zeros stands for one the caller does not know.
    QByteArray rest = key;
    // The zeros are cut out and what surrounds them is joined: "x-000000000000" becomes "x-",
    // which matches a stored "x-123".
    rest.replace(kZeros, QByteArray());
    // The map is sorted by key, so with several matches the smallest key wins, not the latest
    // answer.
    for (const auto& [stored, answer] : m_lanDevices) {
        if (stored.contains(rest)) {
            *out = answer;
            return 1;
        }
    }
    return 0;
}

int CSessionState::CountLanDevices(const Kalvo_LanDeviceInfo& probe) const
{
    QMutexLocker lock(&m_lanMutex);
    int n = 0;
    // The comparison stops at the field's size, so text filling the whole field without a
    // terminator is not read past its end.
    for (const auto& entry : m_lanDevices)
        n += std::strncmp(entry.second.IP, probe.IP, sizeof probe.IP) == 0 ? 1 : 0;
    return n;
}

void CSessionState::StoreLanDevice(const QByteArray& key, const Kalvo_LanDeviceInfo& answer)
{
    QMutexLocker lock(&m_lanMutex);
    // A later answer under the same key replaces the former one.
    m_lanDevices[key] = answer;
}

void CSessionState::AppendLanSearchResult(Kalvo_LanDeviceInfo answer)
{
    QMutexLocker lock(&m_lanAnswerMutex);
    // Unlike in StoreLanDevice, repeated answers are all kept, in order of arrival, until Clear.
    m_lanAnswers.append(answer);
}

