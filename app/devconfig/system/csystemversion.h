#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QLabel;
class QrEncoder;

// What the device reports about itself; devices added by UUID also show their UUID
// as a QR code. Read only: the page never saves.
class CSystemVersion : public CConfigPageBase
{
    Q_OBJECT
public:
    // SYSTEM_VIRSION_INFO
    static constexpr int32_t kType = ConfigType::kVersion;
    static constexpr int32_t kVersionText = 0;
    static constexpr int32_t kVersionTextWidth = 64;
    static constexpr int32_t kRecordChannels1 = 64;
    static constexpr int32_t kRecordChannels2 = 68;
    static constexpr int32_t kAlarmIn = 72;
    static constexpr int32_t kAlarmOut = 76;
    static constexpr int32_t kRunTime = 80;
    static constexpr int32_t kCloudFlag = 84;
    static constexpr int32_t kBuildTime = 88;  // year, month, day, unused, hour, minute, second
    static constexpr int32_t kNatStatus = 120;
    static constexpr int32_t kNatInfo = 124;
    static constexpr int32_t kNatInfoWidth = 256;
    static constexpr int32_t kCloudId = 380;
    static constexpr int32_t kCloudIdWidth = 128;
    static constexpr int32_t kCloudExtra = 508;
    static constexpr int32_t kCloudExtraWidth = 128;
    static constexpr int32_t kFirmwareValid = 636;
    static constexpr int32_t kProductName = 640;
    static constexpr int32_t kProductNameWidth = 32;
    static constexpr int32_t kModuleVersion = 672;
    static constexpr int32_t kUuidValid = 676;
    static constexpr int32_t kUuid = 752;
    static constexpr int32_t kUuidWidth = 320;
    static_assert(configrecord::kFits<kType, kUuid, kUuidWidth>);

    // Pixels a module and the quiet border left and top of the drawn symbol.
    static constexpr int kModulePixels = 5;
    static constexpr int kFirstPixelBuffer = 120000;

    explicit CSystemVersion(QWidget* parent = nullptr);
    ~CSystemVersion() override;

    // The last drawn symbol: its side in modules (0 before the first) and its picture.
    int qrSide() const { return m_qrSide ? *m_qrSide : 0; }
    QImage qrImage() const;

    static QString moduleVersionText(uint32_t packed);

signals:
    void returnToMainPanel();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;

private:
    void applyLayout(bool uuidLayout);
    void fillStandard(const configrecord::RecordView& r);
    void fillUuid(const configrecord::RecordView& r, const struct Kalvo_DeviceInfo& device);
    void drawQr(const QByteArray& text);

    char* m_record = nullptr;
    QLabel* m_versionCaption = nullptr;
    QLabel* m_qrLabel = nullptr;
    struct Row {
        QLabel* caption;
        QLabel* value;
    };
    Row m_rows[13] = {};

    std::unique_ptr<QrEncoder> m_qr;
    std::unique_ptr<int32_t> m_qrSide;
    // RGB, 3 bytes a pixel, rows unpadded; grown to fit the symbol when a UUID
    // needs more than the first allocation holds.
    QByteArray m_pixels;
};
