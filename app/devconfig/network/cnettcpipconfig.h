#pragma once

#include "cconfigpagebase.h"
#include "devicemove.h"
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

    // The ports of the record may be saved; else a toast.
    bool checkPortConflict();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onNotifySavedResult(int type, int result) override;
    void onEnableDHCP(int state);

private:
    // The device's own new place of a save waiting for its answer.
    struct Move {
        long device = 0;
        devicemove::Place from;
        devicemove::Place to;
        QString mac;
    };

    char* m_record = nullptr;
    Move m_move;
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
