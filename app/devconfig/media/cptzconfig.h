/*
 * Declares the page for one channel's pan-tilt-zoom line settings, together with the byte layout
 * it relies on. The record holds a table of channel entries, then a count, then the protocol names
 * that the entries refer to by text.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QComboBox;
class QLineEdit;

// The serial line to one channel's pan-tilt-zoom unit: protocol, address and line
// settings of the bound channel's entry.
class CPTZConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // PTZ_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kPtz;
    // Channel 63 starts at 3084 + 60 * 63 = 6864 and ends at 6924, exactly where kProtocolCount
    // lies, so a larger kChannels would run into the count and the names.
    static constexpr int32_t kEntries = 3084;  // + 60 c
    static constexpr int32_t kEntrySize = 60;
    // The offsets from here to kBaudRate count from the start of a channel's entry; kProtocolCount
    // and kProtocolNames count from the start of the record.
    static constexpr int32_t kProtocol = 0;    // char[32]
    static constexpr int32_t kNameWidth = 32;
    static constexpr int32_t kAddress = 32;
    static constexpr int32_t kDataBits = 44;
    static constexpr int32_t kStopBits = 48;
    static constexpr int32_t kParity = 52;
    static constexpr int32_t kBaudRate = 56;
    static constexpr int32_t kProtocolCount = 6924;
    static constexpr int32_t kProtocolNames = 6928;  // + 32 i
    static constexpr int kMaxProtocols = 320;
    static constexpr int kChannels = 64;
    static_assert(configrecord::kFits<kType, kEntries + kEntrySize * (kChannels - 1), kEntrySize>);
    // Guards the last name that the loading loop can reach when the count is at kMaxProtocols.
    static_assert(configrecord::kFits<kType, kProtocolNames + kNameWidth * (kMaxProtocols - 1), kNameWidth>);

    explicit CPTZConfig(QWidget* parent = nullptr);

signals:
    void returnToMainPanel();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onOK();
    void onApply();
    void onAddressChanged(const QString& text);

private:
    // The bound channel's entry, or -1 when no channel's entry is bound.
    int64_t entry() const;

    char* m_record = nullptr;
    QComboBox* m_protocol = nullptr;
    QLineEdit* m_address = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_parity = nullptr;
};
