#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "cframelessdialog.h"

class QLineEdit;
class QToolButton;

// The network block of one device (SDK_CONFIG_NET_COMMON), as a LAN search reports it
// and an address change carries it.
namespace netblock {
inline constexpr int32_t kSize = 144;
inline constexpr int32_t kDeviceName = 0;
inline constexpr int32_t kDeviceNameWidth = 64;
inline constexpr int32_t kAddress = 64;
inline constexpr int32_t kMask = 68;
inline constexpr int32_t kGateway = 72;
inline constexpr int32_t kWebPort = 76;
inline constexpr int32_t kTcpPort = 80;
inline constexpr int32_t kKind = 96;
inline constexpr int32_t kMacText = 109;
inline constexpr int32_t kMacTextWidth = 35;

// The word's octets as host-order number, and back.
uint32_t hostOrder(uint32_t word);
uint32_t wordOf(uint32_t host);
}  // namespace netblock

// The address change of one remote device (SDK_IPSetCfg, type 64).
namespace ipset {
inline constexpr int32_t kSize = 220;
inline constexpr int32_t kChannel = 0;
inline constexpr int32_t kDevType = 4;
inline constexpr int32_t kNet = 8;
inline constexpr int32_t kUser = 152;
inline constexpr int32_t kPassword = 184;
inline constexpr int32_t kSecretWidth = 32;
inline constexpr int32_t kOne = 216;
}  // namespace ipset

// Asks for the address, mask and gateway a remote device found on the recorder's LAN
// is to take, and builds the address change from them; "Auto" proposes a free-looking
// host address on the recorder's own subnet.
class CRemoteNetSetDlg : public CFramelessDialog
{
    Q_OBJECT
public:
    explicit CRemoteNetSetDlg(QWidget* parent = nullptr);
    ~CRemoteNetSetDlg() override;

    // What the caller gives before each run.
    void setCredentials(const QString& user, const QString& password);
    void setAddressText(const QString& text) { m_addressText = text; }
    void setBlock(const char* block);  // null: no search result, the block stays
    void setHasBlock(bool on) { m_hasBlock = on; }
    bool hasBlock() const { return m_hasBlock; }
    void setDevType(int32_t type) { m_devType = type; }
    void setChannel(int32_t channel) { m_channel = channel; }
    void setMaskWord(uint32_t mask) { m_maskWord = mask; }
    void setGatewayWord(uint32_t gateway) { m_gatewayWord = gateway; }
    // Without a block: the device's TCP port as the operator sees it, the only port the
    // change then carries.
    void setTcpPort(int32_t port) { m_tcpPort = port; }
    void setRecorder(uint32_t address, uint32_t mask, uint32_t gateway);

    QString addressText() const { return m_addressText; }
    const char* block() const { return m_block.constData(); }
    // The address change of the last accepted run.
    const char* record() const { return m_record.constData(); }
    // Zeroes the credentials, the typed ones and those in the last record.
    void wipeSecrets();

public slots:
    void onBtnAuto();
    void onbtnOK();
    void onbtnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_address = nullptr;
    QLineEdit* m_mask = nullptr;
    QLineEdit* m_gateway = nullptr;
    QString m_user;
    QString m_password;
    QString m_addressText;
    bool m_hasBlock = false;
    int32_t m_devType = 0;
    int32_t m_channel = 0;
    uint32_t m_maskWord = 0;
    uint32_t m_gatewayWord = 0;
    int32_t m_tcpPort = 0;
    uint32_t m_recorderAddress = 0;
    uint32_t m_recorderMask = 0;
    uint32_t m_recorderGateway = 0;
    QByteArray m_block;
    QByteArray m_record;
};
