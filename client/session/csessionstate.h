#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "kalvo_client.h"

// The per-device state the worker modules consult beside the device store: link
// states, open channels, channel flags, device info blocks, LAN search answers, the
// PTZ preset and tour caches, and the logout a removal waits for. Every map has its
// own lock and every operation takes only that lock; nothing leaves it but copies.
class CSessionState
{
public:
    static constexpr int kDeviceInfoBlockSize = 2304;
    static constexpr int kPresetEntrySize = 68;
    static constexpr int kTourRequestSize = 69;
    using PresetEntry = std::array<uint8_t, kPresetEntrySize>;

    static CSessionState* GetInstance();

    // "device:channel", the key of every per-channel map.
    static QByteArray ChannelKey(int32_t deviceId, int32_t channel);

    // Empties every map (the library stops).
    void Clear();
    // A removed device leaves its link state, info block and open channels.
    void ForgetDevice(int32_t id);
    // Every device's link state, info block and open channels go with the user's device
    // list: the next user's devices take the same ids.
    void ForgetAllDevices();

    // --- link states ---
    enum LinkState : int32_t { kLinkOffline = 0, kLinkLoggingIn = 1, kLinkOnline = 2, kLinkDropped = 3 };
    int32_t GetDeviceLinkState(int32_t id) const;
    void SetDeviceLinkState(int32_t id, int32_t state);
    void RemoveDeviceLinkState(int32_t id);

    // --- open channels and channel flags ---
    void SetOpenChannel(const QByteArray& key, int32_t value1, int32_t value2);
    bool FindOpenChannel(const QByteArray& key, int32_t out[2]) const;
    void SetOpenChannelsOfDevice(int32_t id, int32_t value1, int32_t value2);
    int SetChannelFlag(const QByteArray& key, uint8_t flag);
    uint8_t GetChannelFlag(const QByteArray& key) const;

    // --- device info blocks (kDeviceInfoBlockSize bytes each) ---
    int SetDeviceInfoBlock(int32_t id, const void* block);
    bool GetDeviceInfoBlock(int32_t id, QByteArray& out) const;

    // --- PTZ preset and tour cache ---
    void AddPtzPreset(const QByteArray& key, const uint8_t* entry);
    void RemovePtzPreset(const QByteArray& key, const uint8_t* entry);
    void RemovePresetFromAllTours(const QByteArray& key, const uint8_t* entry);
    // A copy of the preset entry; none when the key has no such preset.
    std::optional<PresetEntry> FindPtzPreset(const QByteArray& key, int32_t presetNumber) const;
    void AddPresetToPtzTour(const QByteArray& key, const uint8_t* tourRequest);
    void RemovePresetFromPtzTour(const QByteArray& key, const uint8_t* tourRequest, int32_t position);
    void ClearPtzTour(const QByteArray& key, int32_t tour);
    int GetPtzTourState(const QByteArray& key, int32_t out[4]) const;
    int SetPtzTourState(const QByteArray& key, const int32_t values[4]);
    // Entries of a tour, for inspection.
    QList<PresetEntry> PtzTour(const QByteArray& key, int32_t tour) const;

    // --- LAN search answers, keyed by id string ---
    // 1 and a copy of the answer; 0 none; -1 null out. A key holding twelve zeros
    // matches the first stored key that contains the rest of it.
    int FindLanDevice(const QByteArray& key, Kalvo_LanDeviceInfo* out) const;
    // Stored answers with the same IP text as the probe.
    int CountLanDevices(const Kalvo_LanDeviceInfo& probe) const;
    void StoreLanDevice(const QByteArray& key, const Kalvo_LanDeviceInfo& answer);
    void AppendLanSearchResult(Kalvo_LanDeviceInfo answer);

    // --- the logout a removal waits for, per device ---
    // Only a logout of this device reported after this call may end its wait.
    void BeginLogoutWait(int32_t deviceId);
    // True and the reported result once the device's logout is reported within ms.
    // Ends the wait either way.
    bool WaitForLogout(int32_t deviceId, int ms, int32_t& result);
    // The login module: the device's logout ran with this result. Ignored when no
    // removal waits for that device (a drop logs out too).
    void ReportLogout(int32_t deviceId, int32_t result);

private:
    CSessionState() = default;

    // A plain mutex and condition: Qt's wait condition relocks the mutex inside Qt, where
    // the race detector cannot follow it.
    std::mutex m_logoutMutex;
    std::condition_variable m_logoutReported;
    // Waiting removals by device: the result once their logout is reported.
    std::map<int32_t, std::optional<int32_t>> m_logoutWaits;

    mutable QMutex m_infoBlockMutex;
    std::map<int32_t, QByteArray> m_infoBlocks;

    mutable QMutex m_lanMutex;
    std::map<QByteArray, Kalvo_LanDeviceInfo> m_lanDevices;
    QMutex m_lanAnswerMutex;
    QList<Kalvo_LanDeviceInfo> m_lanAnswers;

    mutable QMutex m_linkMutex;
    std::map<int32_t, int32_t> m_linkStates;

    mutable QMutex m_openChannelMutex;
    std::map<QByteArray, std::array<int32_t, 2>> m_openChannels;

    mutable QMutex m_channelFlagMutex;
    std::map<QByteArray, uint8_t> m_channelFlags;

    // Entries are shared between a list and its working copies, so an entry replaced
    // in place changes in the cache at once.
    using EntryPtr = std::shared_ptr<PresetEntry>;
    mutable QMutex m_presetMutex;
    std::map<QByteArray, QList<EntryPtr>> m_presets;
    mutable QMutex m_tourMutex;
    std::map<QByteArray, std::map<uint8_t, QList<EntryPtr>>> m_tours;
    mutable QMutex m_tourStateMutex;
    std::map<QByteArray, std::array<int32_t, 4>> m_tourStates;
};
