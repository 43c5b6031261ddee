#pragma once

#include "cconfigpagebase.h"
#include "netrecord.h"

class QCheckBox;
class QLineEdit;

// The device's RTSP service and its port: the RTSP block of the common network record,
// read whole and saved alone.
class CNetRTSPConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    static constexpr int32_t kType = ConfigType::kNetRtsp;

    explicit CNetRTSPConfig(QWidget* parent = nullptr);

    bool checkPortConflict();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);

private:
    char* m_record = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_port = nullptr;
};
