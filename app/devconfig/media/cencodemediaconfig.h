#pragma once

#include <array>
#include <cstdint>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QShowEvent;

// How one channel's main and extra streams are encoded. The page does not know which
// bit rates suit a choice: every change of resolution, quality, frame rate or control
// asks the library, and after a resolution change the extra stream is narrowed to the
// encoding capacity the other streams leave over.
class CEncodeMediaConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // ENCODE_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kEncode;
    static constexpr int32_t kPerChannelProfile = 6;
    static constexpr int32_t kShareDeductsExtra = 7;
    static constexpr int32_t kChannelCount = 12;
    static constexpr int32_t kMainFpsMax = 24;
    static constexpr int32_t kExtraFpsMax = 28;
    static constexpr int32_t kCapacity = 1252640;
    static constexpr int32_t kEqualShare = 1252644;
    static constexpr int32_t kChannelCap = 1252648;        // + 4 c
    static constexpr int32_t kDeviceExtraMask = 1254348;   // + 128 c + 4 r
    static constexpr int32_t kChannelBlocks = 3879628;     // + 396 c
    static constexpr int32_t kChannelBlockSize = 396;
    static constexpr int32_t kExtraArea = 132;
    static constexpr int32_t kVideoStandard = 3905088;
    static constexpr int32_t kProfileEntries = 3913324;    // + 24 c
    static constexpr int32_t kOfferedProfiles = 3914860;
    static constexpr int32_t kDeviceProfile = 3914864;
    static constexpr int32_t kMainResolutions = 3914884;   // + 4 r
    static constexpr int32_t kExtraResolutions = 3915012;  // + 4 r
    static constexpr int32_t kMainCompressions = 3915140;  // + 4 k
    static constexpr int32_t kExtraCompressions = 3915176; // + 4 k
    static_assert(configrecord::kFits<kType, kExtraCompressions + 4 * 8, 4>);
    static_assert(kExtraCompressions + 36 == configrecord::kSize<kType>);
    // A stream's area: SDK_VIDEO_FORMAT, then the enable bytes.
    static constexpr int32_t kCompression = 0;
    static constexpr int32_t kResolution = 4;
    static constexpr int32_t kControl = 8;
    static constexpr int32_t kQuality = 12;
    static constexpr int32_t kFps = 16;
    static constexpr int32_t kBitRate = 20;
    static constexpr int32_t kIFrame = 24;
    static constexpr int32_t kVideoOn = 40;
    static constexpr int32_t kAudioOn = 41;
    static constexpr int kChannels = 64;
    static constexpr int kResolutions = 32;
    static constexpr int kMarker = 7;

    struct Resolution {
        const char* name;
        uint32_t pixels;
        uint32_t compatibleExtra;
    };
    static const std::array<Resolution, kResolutions>& resolutionTable();

    explicit CEncodeMediaConfig(QWidget* parent = nullptr);

    int shownChannel() const { return m_channel; }
    // The extra stream's limits the last narrowing found (-1: none yet).
    int limitResolution() const { return m_limitResolution; }
    int limitFps() const { return m_limitFps; }

signals:
    void getCodeStearmValue(char* record, int channel, int stream, int* query);
    void getCodeStreamValueByFrameChanged(char* record, int channel, char* previous, int stream, int* query);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onUpdateQualifiedRate(int stream, char* list);
    void onUpdateEncodeBitRateValue(int stream, char* list, int result);
    void onChangeCurrentIndexResolutionMain(int index);
    void onChangeCurrentIndexQualityMain(int index);
    void onChangeCurrentIndexFPSMain(int index);
    void onChangeCurrentIndexStreamCtrlMain(int index);
    void onChangeCurrentIndexResolutionExtra(int index);
    void onChangeCurrentIndexQualityExtra(int index);
    void onChangeCurrentIndexFPSExtra(int index);
    void onChangeCurrentIndexStreamCtrlExtra(int index);
    void onExtraVideoCheckStateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Stream {
        QComboBox* compression = nullptr;
        QComboBox* resolution = nullptr;
        QComboBox* quality = nullptr;
        QComboBox* fps = nullptr;
        QComboBox* control = nullptr;
        QComboBox* bitRate = nullptr;
        QComboBox* iFrame = nullptr;
        QCheckBox* video = nullptr;
        QCheckBox* audio = nullptr;
    };

    configrecord::RecordView record() const { return {m_record, configSize()}; }
    int64_t area(int stream) const
    {
        return kChannelBlocks + int64_t(kChannelBlockSize) * m_channel + (stream == 0 ? 0 : kExtraArea);
    }
    int64_t channelArea(int channel, int stream) const
    {
        return kChannelBlocks + int64_t(kChannelBlockSize) * channel + (stream == 0 ? 0 : kExtraArea);
    }
    // Whether the answer is for what the page shows.
    bool showsAnswer() const;
    static uint32_t pixels(int resolution);
    // The offered rates; the first not below threshold is chosen, or the last. With
    // `own`, the threshold is the device's rate, shown as an item of its own when no
    // offered rate equals it.
    void fillBitRates(int stream, const char* list, int threshold, bool own = false);
    void query(int stream, bool marker);
    void changeResolution(int stream, int index);
    void changeQuality(int stream, int index);
    void changeFps(int stream, int index);
    void changeControl(int stream, int index);
    void followControl(int stream);
    void enableExtra(bool on);
    void limitExtra();
    void loadProfile();
    void refillFps(QComboBox* box, int highest);

    char* m_record = nullptr;
    int m_channel = 0;
    std::array<char, kChannelBlockSize> m_channelCopy{};
    QString m_compressionNames[9];
    bool m_loaded = false;
    bool m_valid = false;  // the shown record lies inside its arrays
    bool m_limitPending = false;
    bool m_markerPending = false;
    bool m_profileShown = false;
    int m_limitResolution = -1;
    int m_limitFps = -1;
    // One array per stream and kind; the library reads element 7 after the emit returns.
    std::array<int32_t, 32> m_query[2][2]{};
    Stream m_streams[2];
    QLabel* m_profileLabel = nullptr;
    QComboBox* m_profile = nullptr;
};
