#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

// The device's dynamic DNS: the providers it supports, each with its own entry; the
// page shows and saves the entry of the provider chosen in the list.
class CNetDDNSConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // NET_DDNS_CONFIG_INFO: the device's provider list, then one DDNS_PROVIDER_CONFIG
    // each. Texts fill their 64 bytes, without a zero when full.
    static constexpr int32_t kType = ConfigType::kNetDdns;
    static constexpr int32_t kCount = 0;
    static constexpr int32_t kNames = 4;
    static constexpr int32_t kMaxProviders = 5;
    static constexpr int32_t kEntries = 324;
    static constexpr int32_t kEntrySize = 336;
    static constexpr int32_t kEntryEnable = 0;
    static constexpr int32_t kEntryDomain = 66;
    static constexpr int32_t kEntryUserName = 204;
    static constexpr int32_t kEntryPassword = 268;
    static constexpr int32_t kTextWidth = 64;
    static_assert(configrecord::kFits<kType, kEntries + kEntrySize * (kMaxProviders - 1), kEntrySize>);

    explicit CNetDDNSConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSelectDDNS(int index);
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);

private:
    char* m_record = nullptr;
    QComboBox* m_type = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
