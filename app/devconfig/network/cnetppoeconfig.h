#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QLineEdit;

// The device's PPPoE account and the address it dialled in with.
class CNetPPOEConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // NET_PPPOE_CONFIG_INFO; its texts fill their 64 bytes, without a zero when full.
    static constexpr int32_t kType = ConfigType::kNetPppoe;
    static constexpr int32_t kEnable = 0;
    static constexpr int32_t kUserName = 76;
    static constexpr int32_t kPassword = 140;
    static constexpr int32_t kIp = 208;
    static constexpr int32_t kTextWidth = 64;
    static_assert(configrecord::kFits<kType, kIp, 4>);

    explicit CNetPPOEConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);

private:
    char* m_record = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_ip = nullptr;
};
