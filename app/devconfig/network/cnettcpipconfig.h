#pragma once

#include "cconfigpagebase.h"
#include "netrecord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The device's own address, mask, gateway, DNS servers and ports, its MAC address,
// high-speed download and transmission policy.
class CNetTCPIPConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    static constexpr int32_t kType = ConfigType::kNetCommon;

    explicit CNetTCPIPConfig(QWidget* parent = nullptr);

    // The ports of a record to send may be saved; else a toast.
    bool checkPortConflict(const configrecord::RecordView& record);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onNotifySavedResult(int type, int result) override;
    void onEnableDHCP(int state);

private:
    char* m_record = nullptr;
    long m_recordDevice = 0;  // the device whose record the page read
    QComboBox* m_interfaces = nullptr;
    QCheckBox* m_dhcp = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_submask = nullptr;
    QLineEdit* m_gateway = nullptr;
    QLineEdit* m_primaryDns = nullptr;
    QLineEdit* m_secondaryDns = nullptr;
    QLineEdit* m_tcpPort = nullptr;
    QLineEdit* m_httpPort = nullptr;
    QLabel* m_onvifLabel = nullptr;
    QLineEdit* m_onvifPort = nullptr;
    QLineEdit* m_mac = nullptr;
    QCheckBox* m_highSpeed = nullptr;
    QComboBox* m_policy = nullptr;
};
