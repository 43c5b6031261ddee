/*
 * Declares a settings page that edits the overlay part of one large binary record through fixed
 * byte offsets. Values belonging to a channel lie at a table base plus the channel number times a
 * stride, and record() wraps the raw pointer and its size in a view for reading and writing. The
 * title and time labels share one set of methods, told apart by a kind number where 0 is the
 * title. Label and mask pointers start null, so code that asks for them has to allow for widgets
 * that do not exist yet.
 */
#pragma once

#include <array>

#include "cconfigpagebase.h"
#include "configrecord.h"

class CRegionalCoverageWidget;
class COverplayOSDWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QShowEvent;
class QSlider;
class QToolButton;

// What the device draws over one channel's video: the title and the time, placed by
// dragging them on a still picture of the channel, up to four privacy masks, and the
// record's transparency and status switches.
class COutputModeConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // OUTPUT_MODE_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kOutputMode;
    static constexpr int32_t kShowAll = 6;
    static constexpr int32_t kAnalog = 8;
    static constexpr int32_t kDigital = 12;
    // The c in these offsets is the channel, counted from 0. Channel 2 has its entry at 16 + 360 *
    // 2 = 736, and channel 63, the last, at 22696, ending at 23056 where kNames begins.
    static constexpr int32_t kEntries = 16;  // + 360 c
    static constexpr int32_t kEntrySize = 360;
    // Title and time each have a slot of kSlotSize bytes with the same inner layout, followed by
    // the title text. The parts meet exactly: 224 + 28 = 252, 252 + 28 = 280, and 280 + 80 = 360,
    // the entry size.
    static constexpr int32_t kTitleSlot = 224;
    static constexpr int32_t kTimeSlot = 252;
    static constexpr int32_t kTitleText = 280;  // char[80]
    static constexpr int32_t kTitleTextWidth = 80;
    static constexpr int32_t kSlotSize = 28;
    // The offsets from kLeft to kShown count from the start of a slot, not of the entry. For
    // channel 2 the title's kShown byte is at 736 + 224 + 25 = 985, and the time's is at 736 + 252
    // + 25 = 1013.
    static constexpr int32_t kLeft = 8;
    static constexpr int32_t kTop = 12;
    static constexpr int32_t kRight = 16;
    static constexpr int32_t kBottom = 20;
    static constexpr int32_t kShown = 25;
    // The names form a table of their own outside the entries. Its 64 slots of 64 bytes end at
    // 23056 + 4096 = 27152, which is kTransparency, so a name written past its slot would run into
    // the next channel's name or into that setting.
    static constexpr int32_t kNames = 23056;  // + 64 c
    static constexpr int32_t kNameSlot = 64;
    static constexpr int32_t kTransparency = 27152;
    static constexpr int32_t kAlarmStatus = 27158;
    static constexpr int32_t kRecordStatus = 27159;
    static constexpr int32_t kAntiShake = 27166;
    static constexpr int32_t kBitmapWidth = 78472;
    static constexpr int32_t kBitmapHeight = 78476;
    // The bitmap area ends at 78480 + 36864 = 115344, exactly where kBlockA starts, so data larger
    // than kBitmapArea would overwrite that block.
    static constexpr int32_t kBitmap = 78480;
    static constexpr int32_t kBitmapArea = 36864;
    static constexpr int32_t kBlockA = 115344;
    static constexpr int32_t kBlockB = 1354128;
    static constexpr int32_t kYear = 1376444;
    static constexpr int32_t kMonth = 1376448;
    static constexpr int32_t kDay = 1376452;
    static constexpr int32_t kHour = 1376460;
    static constexpr int32_t kMinute = 1376464;
    static constexpr int32_t kSecond = 1376468;
    static constexpr int32_t kDateOrder = 1376568;
    static constexpr int32_t kDateSeparator = 1376572;
    static constexpr int32_t kTimeFormat = 1376576;
    static constexpr int kChannels = 64;
    static constexpr int kNameMaxBytes = 42;
    static constexpr int kUnit = 8192;
    // kTimeFormat is the highest offset listed here, so this check breaks the build if the record
    // size becomes too small for the date and time fields.
    static_assert(configrecord::kFits<kType, kTimeFormat, 4>);
    // Checks the last channel's entry, which covers the lower ones as well because the stride is
    // constant.
    static_assert(configrecord::kFits<kType, kEntries + kEntrySize * (kChannels - 1), kEntrySize>);

    explicit COutputModeConfig(QWidget* parent = nullptr);

    // The time label's text for the record's date, time and formats.
    static QString timePreview(const configrecord::RecordView& r);
    // Every kind other than 0 gives the time label. The result is null while that label has not
    // been created.
    COverplayOSDWidget* osdLabel(int kind) const { return kind == 0 ? m_title : m_time; }
    // The range check comes before the cast because a negative k turned into size_t would become a
    // huge index. A valid k can still give null when that mask has not been created.
    CRegionalCoverageWidget* mask(int k) const { return k >= 0 && k < 4 ? m_masks[size_t(k)] : nullptr; }
    QLabel* picture() const { return m_video; }
    int channel() const { return m_channel; }

signals:
    void returnToMainPanel();
    void capture();
    // The signal passes a bare pointer and a size, so the buffer has to stay alive until the
    // receivers have finished reading it.
    void saveBuf(int type, char* buffer, int size);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onSliderValueChanged(int value);
    void onAddReginMask();
    void onUpdateCapturePic(QString path);
    void onReginMaskStateChanged(int state);
    void onChannelStateChanegd(int state);
    void onTimeStateChanged(int state);
    void onChannelNameChanged(const QString& text);
    void onDeviceChanged(long device, int channel);
    void onChannelNameSetting();
    void onCancel();
    void onOK();
    void onApply();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Builds a new view on each call, so it follows m_record and configSize() as they are at that
    // moment.
    configrecord::RecordView record() const { return {m_record, configSize()}; }
    // The page's channel's entry, or -1 when the channel has none.
    int64_t entry() const;
    QRect pictureRect() const;
    COverplayOSDWidget* ensureLabel(int kind);
    void updateOsdLabel(int kind);
    void updateRegionMasks();
    void saveOsdPosition(int kind);
    void saveRegionMasks();
    void makeTitleBitmap();
    void setChannelGroup(bool shown);
    void setDisplayGroup(bool shown);

    char* m_record = nullptr;
    int m_channel = 0;
    QString m_lastName;
    COverplayOSDWidget* m_title = nullptr;
    COverplayOSDWidget* m_time = nullptr;
    std::array<CRegionalCoverageWidget*, 4> m_masks{};
    bool m_sliderWired = false;

    QWidget* m_form = nullptr;
    QLabel* m_video = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameSettingLabel = nullptr;
    QToolButton* m_nameSetting = nullptr;
    QCheckBox* m_showTitle = nullptr;
    QCheckBox* m_showTime = nullptr;
    QLabel* m_transparencyLabel = nullptr;
    QSlider* m_transparency = nullptr;
    QLabel* m_transparencyValue = nullptr;
    QCheckBox* m_recordStatus = nullptr;
    QCheckBox* m_alarmStatus = nullptr;
    QCheckBox* m_antiShake = nullptr;
    QCheckBox* m_masksOn = nullptr;
    QToolButton* m_addMask = nullptr;
};
