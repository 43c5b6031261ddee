/*
 * Declares the serial port page and the offsets of the fields it uses, which count from the start
 * of the record.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QComboBox;
class QToolButton;

// The serial port of the device: what it is used for and its line settings.
class cuartconfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // UART_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kUart;
    static constexpr int32_t kFunction = 0;  // char[32]
    static constexpr int32_t kFunctionWidth = 32;
    static constexpr int32_t kDataBits = 36;
    static constexpr int32_t kStopBits = 40;
    static constexpr int32_t kParity = 44;
    static constexpr int32_t kBaudRate = 48;
    // kBaudRate is the highest offset, ending at 48 + 4 = 52, so this one check covers the fields
    // before it too.
    static_assert(configrecord::kFits<kType, kBaudRate, 4>);

    explicit cuartconfig(QWidget* parent = nullptr);

signals:
    void returnToMainPanel();

public slots:
    void onOK();
    void onApply();
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;

private:
    // The constructor passes this pointer's address to initConfig; loading and saving then work on
    // the record through it.
    char* m_record = nullptr;
    QComboBox* m_function = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_stopBits = nullptr;
    QComboBox* m_parity = nullptr;
};
