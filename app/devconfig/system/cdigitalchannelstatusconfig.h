#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"
#include "decoderstaterecord.h"

class QStandardItemModel;
class QTableView;

// How a recorder's digital channels are doing, read only: each channel's name, its
// largest and its current resolution, and its link to the remote device.
class CDigitalChannelStatusConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    static constexpr int32_t kType = ConfigType::kDecoderState;
    static constexpr int32_t kSize = decoderstate::kRecordSize;
    static constexpr int kEntries = decoderstate::kEntries;
    static constexpr int32_t kEntrySize = decoderstate::kEntrySize;
    static constexpr int32_t kName = decoderstate::kName;
    static constexpr int32_t kMaxResolution = decoderstate::kMaxResolution;
    static constexpr int32_t kCurrentResolution = decoderstate::kCurrentResolution;
    static constexpr int32_t kState = decoderstate::kState;

    explicit CDigitalChannelStatusConfig(QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    QStandardItemModel* model() const { return m_model; }

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    // The status is the device's to report: nothing here is sent back.
    void onSaveConfig() override {}

private:
    char* m_record = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
};
