#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The device's alarm mail: SMTP server, login, sender, recipient and subject, and a
// test of the settings on screen.
class CNetEmailConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // NET_EMAIL_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kNetEmail;
    static constexpr int32_t kEnable = 0;
    static constexpr int32_t kServer = 4;
    static constexpr int32_t kPort = 72;
    static constexpr int32_t kUserName = 76;
    static constexpr int32_t kPassword = 140;
    static constexpr int32_t kSafeConnection = 208;
    static constexpr int32_t kSender = 209;
    static constexpr int32_t kRecipient = 273;
    static constexpr int32_t kRecipientWidth = 32;
    static constexpr int32_t kSubject = 593;
    static constexpr int32_t kTextWidth = 64;
    static_assert(configrecord::kFits<kType, kSubject, kTextWidth>);

    explicit CNetEmailConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onCheckEnabledChanged(int state);
    void onbtnTest();
    void onUpdateNetEmailTestResult(long lDeviceID, int nChannel, int nResult);

private:
    // The form into the record; false, with a message, when the port is no port.
    bool store();
    void enableFields(bool on);

    char* m_record = nullptr;
    int32_t m_device = 0;
    int32_t m_channel = 0;
    QCheckBox* m_enable = nullptr;
    QPushButton* m_test = nullptr;
    QLabel* m_status = nullptr;
    QLineEdit* m_server = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_safe = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_sender = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLineEdit* m_subject = nullptr;
};
