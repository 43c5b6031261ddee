#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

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

    // The ports of a record to send may be saved; else a toast.
    bool checkPortConflict(const configrecord::RecordView& record);
    // The longest a save waits for a moved device to log in at its new place, or for a
    // device asked to restart to go down; tests shorten it.
    void setReturnWait(int ms) { m_returnWaitMs = ms; }

signals:
    // A save taken, to be sent once an earlier one of its device is done.
    void saveHeld();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onNotifySavedResult(int type, int result) override;
    void onEnableDHCP(int state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A save sent and not yet answered: the device's own place it leaves and the one
    // it asks for, the same when it asks for none.
    struct Sent {
        long device = 0;
        devicemove::Place from;
        devicemove::Place to;
        QString mac;
        bool moves() const { return from.address != to.address || from.port != to.port; }
    };
    // Every answer of the device's common network record, with its device: the host
    // tells the page none that asks for a reboot, and tells those of any device.
    void onDeviceConfigSaved(long device, int channel, int type, int result);
    // A save the device took for its next restart, once the operator said whether now.
    void onRestartAnswered(long device, int channel, int type, bool restarting);
    void onDeviceStatus(long device, int status);
    std::optional<Sent> takeSent(long device);
    // A save of the device waits, or the device moved and is not yet back.
    bool busy(long device) const;
    // The stored device follows a move the device took with the save's result; the
    // toast tells where the device is.
    void follow(long device, const Sent& sent, int result);
    // Sends a save from the device's place as the page knows it now.
    void send(Sent sent);
    void sendHeld(long device);
    // The toast of a move the device takes at its next restart.
    void toldAfterRestart(const Sent& sent);
    // A save made while an earlier one of its device waits, with its record.
    struct Held {
        Sent sent;
        QByteArray record;
    };

    char* m_record = nullptr;
    // The device's own address and TCP port as read, or where a save the device took
    // has put it since; a save moves the device when it sends another.
    long m_placeDevice = 0;
    uint32_t m_placeAddress = 0;
    int32_t m_placePort = 0;
    QList<Sent> m_sent;
    std::optional<Held> m_held;
    long m_returning = 0;  // moved by a save's answer, not yet logged in at its new place
    int m_returnTurn = 0;  // which move m_returning's wait belongs to
    int m_returnWaitMs = 30000;  // the time a moved device is given to log in there
    QList<Sent> m_atRestart;  // taken for a restart asked for, which has not begun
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
