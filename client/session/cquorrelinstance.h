#pragma once

#include <QMutex>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include "quorrel.h"

// One device's instance of the configuration library. The library knows it by the
// device id and reaches the device only through the two callbacks below, which go
// to the device's adapter. Every wrapper returns -1 for a null record and otherwise
// the library's result mapped to the client library's codes (1 success).
class CQuorrelInstance
{
public:
    CQuorrelInstance(const QString& key, int32_t deviceId, int32_t reserved1 = -1, int32_t reserved2 = -1);
    ~CQuorrelInstance();
    CQuorrelInstance(const CQuorrelInstance&) = delete;
    CQuorrelInstance& operator=(const CQuorrelInstance&) = delete;

    const QString& Key() const { return m_key; }
    int32_t DeviceId() const { return m_deviceId; }

    // The library's result as the client library's code (1 success).
    static int32_t Map(int32_t result);

    int32_t GetSystemFunction(void* r);
    int32_t GetSystemVirsionInfo(void* r);
    int32_t GetNetCommonConfigInfo(void* r);
    int32_t SaveNetCommonConfigInfo(const void* r);
    int32_t GetDiskInfo(void* r);
    int32_t SetDiskCtlInfo(const void* r);
    int32_t GetGeneralConfigInfo(void* r);
    int32_t SaveGeneralConfigInfo(const void* r);
    int32_t GetDefaultSetInfo(void* r);
    int32_t ResumeDefault(const void* r);
    int32_t SaveEncodeConfigInfo(const void* r);
    int32_t GetDisplayConfigInfo(void* r);
    int32_t SaveDisplayConfigInfo(const void* r);
    int32_t GetPTZConfigInfo(void* r);
    int32_t SavePTZConfigInfo(const void* r);
    int32_t GetAbnormalAlarmConfigInfo(void* r);
    int32_t SaveAbnormalAlarmConfigInfo(const void* r);
    int32_t GetAlarmOutConfigInfo(void* r);
    int32_t SaveAlarmOutConfigInfo(const void* r);
    int32_t GetUserManagerConfigInfo(void* r);
    int32_t GetDigChannelInfo(void* r);
    int32_t SaveDigChannelInfo(const void* r);
    int32_t GetDigRemoteChannelInfo(void* r);
    int32_t GetUartConfigInfo(void* r);
    int32_t SaveUartConfigInfo(const void* r);
    int32_t GetAutoMaintainConfigInfo(void* r);
    int32_t SaveAutoMaintainConfigInfo(const void* r);
    int32_t GetUpgradeConfigInfo(void* r);
    int32_t GetExportConfigInfo(void* r);
    int32_t SaveImportConfigInfo(const void* r);
    int32_t GetDecorderChannelState(void* r);
    int32_t GetChannelModeConfigInfo(void* r);
    int32_t SaveChannelModeConfigInfo(const void* r);
    int32_t SearchWifiDevices(void* r);
    int32_t ModifyDeviceCommNetInfo(const void* r);
    // Zeroes the 4096-byte record before the library fills it.
    int32_t GetChannelName(void* r);

    int32_t GetEncodeConfigInfo(void* r, int32_t channel);
    int32_t GetCameraParamInfo(void* r, int32_t channel);
    int32_t SaveCameraParamInfo(const void* r, int32_t channel);
    int32_t GetMotionAlarmConfigInfo(void* r, int32_t channel);
    int32_t SaveMotionAlarmConfigInfo(const void* r, int32_t channel);
    int32_t GetShelterAlarmConfigInfo(void* r, int32_t channel);
    int32_t SaveShelterAlarmConfigInfo(const void* r, int32_t channel);
    int32_t GetVideoLossAlarmConfigInfo(void* r, int32_t channel);
    int32_t SaveVideoLossAlarmConfigInfo(const void* r, int32_t channel);
    int32_t GetRecordConfigInfo(void* r, int32_t channel);
    int32_t SaveRecordConfigInfo(const void* r, int32_t channel);
    int32_t GetSnapshotConfigInfo(void* r, int32_t channel);
    int32_t SaveSnapshotConfigInfo(const void* r, int32_t channel);

    // A library result of -1 stays -1 (the alarm-input get keeps it).
    int32_t GetAlarmInConfigInfo(void* r, int16_t sourceKind, int32_t channel);
    int32_t SaveAlarmInConfigInfo(const void* r, int16_t sourceKind, int32_t channel);
    int32_t GetNetServiceConfigInfo(unsigned char* r, int32_t kind);
    int32_t SaveNetServiceConfigInfo(const unsigned char* r, int32_t kind);
    int32_t SearchLocalDeviceList(void* list, int32_t protocol);
    int32_t SearchDeviceList(void* record, int32_t protocol);
    // The bit-rate calls answer the library's value unmapped.
    int32_t GetCodeStreamValue(const void* encode, int32_t channel, int32_t stream, int32_t* list);
    int32_t FrameChange(const void* encode, int32_t channel, const Quorrel_VideoFormat& format, int32_t value,
                        int32_t* list);

    int32_t AddUserInfo(const void* r);
    int32_t AddGroupInfo(const void* r);
    int32_t ModifyUserInfo(const void* r);
    int32_t ModifyGroupInfo(const void* r);
    int32_t ModifyPassword(const void* r);
    int32_t DeleteUserInfo(const char* name);
    int32_t DeleteGroupInfo(const char* name);

    // The library's callbacks: the device of the instance through its adapter.
    static int32_t OnQuorrelGetConfig(int32_t command, int32_t channel, char* buffer, int32_t size, void* user,
                                      int32_t* returned);
    static int32_t OnQuorrelSetConfig(int32_t command, int32_t channel, const char* buffer, int32_t size, void* user,
                                      int32_t unused);

private:
    QString m_key;
    int32_t m_deviceId;
    int32_t m_reserved1;
    int32_t m_reserved2;
};

// The configuration module's instances by key (the decimal device id). Instances are
// shared: one that is released while a synchronous export still uses it ends when
// that call returns.
class CQuorrelInstanceTable
{
public:
    ~CQuorrelInstanceTable();

    static QString KeyOf(int32_t deviceId);
    // The device's instance, created on first use.
    std::shared_ptr<CQuorrelInstance> Fetch(int32_t deviceId);
    // The device's instance if there is one.
    std::shared_ptr<CQuorrelInstance> Find(int32_t deviceId) const;
    // Removes the device's instance; true when there was one.
    bool Release(int32_t deviceId);
    void Clear();
    int Count() const;

private:
    mutable QMutex m_lock;
    std::map<QString, std::shared_ptr<CQuorrelInstance>> m_instances;
};
