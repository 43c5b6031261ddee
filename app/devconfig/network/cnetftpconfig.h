/*
 * Declares the FTP upload page and the byte offsets at which its .cpp reads and writes the record.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QLineEdit;

// The device's FTP upload: server, login or anonymous, remote path and largest file.
class CNetFTPConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // NET_FTP_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kNetFtp;
    static constexpr int32_t kEnable = 0;
    // Offsets count bytes from the start of the record. The server text covers 4 to 67, and the
    // port follows at 72, not at 68, so offsets cannot be worked out from the widths alone.
    static constexpr int32_t kServer = 4;
    static constexpr int32_t kPort = 72;
    static constexpr int32_t kUserName = 76;
    static constexpr int32_t kPassword = 140;
    static constexpr int32_t kAnonymous = 204;
    static constexpr int32_t kRemotePath = 208;
    static constexpr int32_t kRemotePathWidth = 260;
    // The last field: 468 + 4 ends at 472, so checking this one against the record size covers the
    // fields before it.
    static constexpr int32_t kMaxFileLen = 468;
    static constexpr int32_t kTextWidth = 64;
    static_assert(configrecord::kFits<kType, kMaxFileLen, 4>);

    explicit CNetFTPConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);
    void oncheckBoxAnonymousChanged(int state);

private:
    // Filled in through initConfig, which gets its address; this class neither allocates nor frees
    // it.
    char* m_record = nullptr;
    QCheckBox* m_enable = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_anonymous = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_maxFileLen = nullptr;
    QLineEdit* m_remotePath = nullptr;
};
