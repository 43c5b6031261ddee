#pragma once

#include <QStringList>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QLabel;
class QStandardItemModel;
class QTableView;

// How a recorder divides its channels: one table row per mode the device offers, its
// virtual and network channels by resolution class, the mode in use checked.
class CChannelModeConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // CHANNEL_MODE_CONFIG
    static constexpr int32_t kType = ConfigType::kChannelMode;
    static constexpr int32_t kSize = 2188;
    static constexpr int32_t kPlaybackFlag = 0;
    static constexpr int32_t kModeCount = 132;
    static constexpr int32_t kModes = 136;
    static constexpr int32_t kModeSize = 64;
    static constexpr int kMaxModes = 32;
    static constexpr int32_t kVirtual = 32;  // within a mode: the virtual block
    static constexpr int32_t kPlayback = 6;  // within a block
    static constexpr int32_t kCurrentMode = 2184;
    static_assert(kModes + kMaxModes * kModeSize == kCurrentMode);

    explicit CChannelModeConfig(QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }
    QStringList headers() const { return m_headers; }

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onClickedDevicesTable(const QModelIndex& index);

private:
    int modeCount() const;
    void buildTable();
    void showPlayback(int row);

    char* m_record = nullptr;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QStringList m_headers;
    QLabel* m_virtualCaption = nullptr;
    QLabel* m_netCaption = nullptr;
    QWidget* m_space = nullptr;
    QLabel* m_playback = nullptr;
    QLabel* m_playbackNum = nullptr;
    QLabel* m_default = nullptr;
    QLabel* m_defaultNum = nullptr;
};
