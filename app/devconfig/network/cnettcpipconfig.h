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
    // The device's own address and TCP port as read: a save that asks for others moves
    // the device from there (the save queue knows where its own follows put it since).
    long m_placeDevice = 0;
    uint32_t m_placeAddress = 0;
    int32_t m_placePort = 0;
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
