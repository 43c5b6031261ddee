#pragma once

#include <QHash>
#include <QObject>
#include <QStandardItemModel>
#include <QString>
#include <QVarLengthArray>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kalvometatypes.h"
#include "modelroles.h"

// The item models the GUI's views share, kept in step with the facade's signals:
// the device trees, the LAN search results, the device and upgrade lists, the view
// projects, the received alarms, the map tree and the plans. One instance for the
// program; its construction creates the facade and so starts the library.
// GUI thread only.
class CModelManager : public QObject
{
    Q_OBJECT
public:
    // The model kinds, as callers pass them to getModel.
    enum Kind {
        DeviceTree = 0,
        ChannelCheckTree = 1,
        DecoderTree = 2,
        CameraTree = 3,
        AlarmDeviceTree = 4,
        LanSearchList = 5,
        DeviceList = 6,
        ViewProjectList = 7,
        AlarmList = 8,
        MapTree = 9,
        PlanList = 10,
        UpgradeList = 11,
        KindCount = 12
    };

    // The roles live in modelroles.h; the manager's own names stay valid.
    static constexpr int kRoleBase = modelrole::kBase;
    using Role = modelrole::Role;
    using enum modelrole::Role;

    // Room for 64 channel names of 64 bytes each.
    static constexpr int kChannelNameSlots = 64;
    static constexpr int kChannelNameBytes = 64;
    static constexpr int kChannelNameBuffer = kChannelNameSlots * kChannelNameBytes;

    static CModelManager* instance();
    // Deletes the instance and its models (program end, after the facade).
    static void release();

    explicit CModelManager(QObject* parent = nullptr);
    ~CModelManager() override;

    // The model of a kind 0 to 11; null for any other value.
    QStandardItemModel* getModel(int kind) const;
    // Trees (kinds 0 to 4): the group row of an id.
    QStandardItem* findGroupItem(int kind, long groupId) const;
    // Trees: the first device row under a group; lists 6 and 11: the column-0 item of
    // the first row of that device.
    QStandardItem* findDeviceItem(int kind, long deviceId) const;
    // The channel row of a device (a single-channel device without rows stands for its
    // channel).
    QStandardItem* findChannelItem(int kind, long deviceId, int channel, int itemKind) const;
    QString channelDisplayName(long deviceId, int channel) const;

    int unprocessedAlarmCount() const { return m_unprocessedAlarms; }
    // Channel-name requests still waiting for their answer.
    int pendingChannelNameRequests() const { return int(m_nameBuffers.size()); }

signals:
    void updateUnprocessedAlarmNum(int total, int unprocessed);
    void getChannelName(long device, char* buffer);
    void removeDevice(long device);

public slots:
    void onGroupAdded(Kalvo_DeviceGroupInfo group);
    void onGroupRemoved(long groupId);
    void onDeviceAdded(Kalvo_DeviceInfo device);
    void onDeviceRemoved(Kalvo_DeviceInfo device);
    void onUpdateDeviceInfo(Kalvo_DeviceInfo device);
    void onDeviceConnected(long deviceId);
    void onDeviceDisconnected(long deviceId);
    void onRealPlayStarted(long deviceId, int channel, int stream);
    void onRealPlayStoped(long deviceId, int channel);
    void onOutputModeConfigChanged(long deviceId, int value);
    void onUpdateChannelName(long deviceId, char* names, int result);
    void onUpdateFishEyeEnable(long deviceId, bool enabled, int value, int status);
    void onTreeItemChanged(QStandardItem* item);
    void onTreeCheckChildChanged(QStandardItem* item);

    void onDeviceStatusChanged(long deviceId, int status);
    void onStartSearchDevice();
    void onDeviceSearched(Kalvo_LanDeviceInfo device, int mode);

    void onViewProjectAdded(int id, QString name);
    void onAlarmInfo(Kalvo_LogInfo alarm);
    void onProcessSatusChanged(int row, bool processed);
    void onClearList();
    void onVideoChannelRecordStatusChannged(long deviceId, int channel, int status);

private:
    static QIcon skinIcon(const char* path);
    QStandardItem* newGroupItem(int kind, const Kalvo_DeviceGroupInfo& group, const QString& text) const;
    QStandardItem* newDeviceItem(int kind, const Kalvo_DeviceInfo& device, const QString& name) const;
    QStandardItem* newChannelItem(int kind, const Kalvo_DeviceInfo& device, int channel) const;
    void addTreeDevice(const Kalvo_DeviceInfo& device);
    void addListRows(const Kalvo_DeviceInfo& device);
    void updateListRows(const Kalvo_DeviceInfo& device);
    void connectTreeDevice(const Kalvo_DeviceInfo& device, bool single);
    void requestChannelNames(long deviceId);
    QString groupText(int32_t groupId, bool defaultWhenUnknown) const;

    void setSubtreeChecked(QStandardItem* item, bool checked);
    int siblingsCheckState(QStandardItem* item) const;

    void setAlarmProcessed(int row, bool processed);

    // Lookups by id without walking the models: every group and device row of the
    // trees and every row of the device and upgrade lists is made here and indexed
    // when it is appended; a row that leaves its model, by whoever removes it,
    // leaves the index with it.
    void indexGroup(int kind, QStandardItem* item);
    void indexDevice(int kind, QStandardItem* item);
    void forgetRows(int kind, const QModelIndex& parent, int first, int last);
    void forgetItem(int kind, QStandardItem* item);

    QStandardItemModel* m_models[KindCount] = {};
    int m_unprocessedAlarms = 0;
    bool m_vendorColumn = false;
    // One channel-name request per device at a time; its buffer stays here until the
    // answer comes, or until the models go (after the library has stopped).
    // Mapped pages of their own, not heap: a buffer freed between long-lived items would
    // leave a hole of its size that the allocator keeps resident.
    struct PageUnmap
    {
        void operator()(char* buffer) const;
    };
    using NameBuffer = std::unique_ptr<char[], PageUnmap>;
    std::map<long, NameBuffer> m_nameBuffers;
    std::unordered_map<long, QStandardItem*> m_groupIndex[5];
    // Device rows of each kind by device id, in the order they were added; a device
    // is nearly always listed once, so its row is held without an allocation of its own.
    using DeviceRows = QVarLengthArray<QStandardItem*, 1>;
    QHash<long, DeviceRows> m_deviceIndex[KindCount];
};
