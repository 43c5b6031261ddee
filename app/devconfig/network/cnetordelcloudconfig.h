/*
 * Declares the cloud page and its record offsets, a switch byte at 0 and a four-byte MTU at 4.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

// The header holds only pointers to these, so the full Qt headers are needed in the .cpp alone.
class QCheckBox;
class QLineEdit;

// Whether the device uses the maker's cloud service, and its MTU.
class CNetOrdelCloudConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // NET_CLOUD_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kNetCloud;
    static constexpr int32_t kEnable = 0;
    static constexpr int32_t kMtu = 4;
    // The MTU is the last field used, ending at byte 8, so this one check covers the switch too.
    static_assert(configrecord::kFits<kType, kMtu, 4>);

    explicit CNetOrdelCloudConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);

private:
    char* m_record = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_mtu = nullptr;
};
