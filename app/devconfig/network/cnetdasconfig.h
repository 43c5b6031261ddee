/*
 * Declares the page and the byte offsets at which its fields lie in the record. The .cpp file
 * reads and writes through these constants, so they must match the device's layout exactly.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QLineEdit;

// The device's DAS service: its server, login and serial number.
class CNetDASConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // NET_DAS_CONFIG_INFO; its texts fill their 64 bytes, without a zero when full.
    static constexpr int32_t kType = ConfigType::kNetDas;
    static constexpr int32_t kEnable = 0;
    // The text follows the one-byte flag without a gap and ends at 1 + 64 = 65; the port then
    // starts at 68, a multiple of four.
    static constexpr int32_t kServer = 1;
    static constexpr int32_t kPort = 68;
    static constexpr int32_t kUserName = 72;
    static constexpr int32_t kPassword = 136;
    static constexpr int32_t kSerial = 200;
    static constexpr int32_t kTextWidth = 64;
    static_assert(configrecord::kFits<kType, kSerial, kTextWidth>);

    explicit CNetDASConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);

private:
    char* m_record = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_serial = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};
