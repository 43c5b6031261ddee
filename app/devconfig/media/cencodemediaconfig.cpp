/*
 * Edits the video encoding of one channel, main and extra stream side by side, directly in the
 * device's record. Loading fills the lists with what the record offers; afterwards a change of
 * resolution, quality, frame rate or rate control is written to the record at once and sent out as
 * a query. The answer refills the bit rates and, after a resolution change, narrows the extra
 * stream to the encoding capacity left. The remaining widgets are read only on save. m_loaded
 * separates user edits from the page's own filling, and m_valid bars work on a refused record.
 */
#include "cencodemediaconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include <algorithm>
#include <cstring>

#include "deviceconfigcontext.h"
#include "kalvo_client.h"
#include "pageform.h"

using configrecord::RecordView;

namespace {

constexpr int kFpsCeiling = 120;  // no list longer than any device's frame rate
constexpr int kProfileBaseline = 51;
constexpr int kProfileMain = 41;
constexpr int kProfileHigh = 40;

void SelectQuietly(QComboBox* box, int index)
{
    configrecord::selectIndex(box, index);
}

}  // namespace

// A row's position is the resolution index used in the record, so rows must not be moved. The last
// number is a bit mask of the extra-stream resolutions that go with this main resolution: 27 has
// bits 0, 1, 3 and 4 set, which are D1, HD1, CIF and QCIF. Rows with mask 0 allow none, and 0
// pixels marks a picture of unknown size.
const std::array<CEncodeMediaConfig::Resolution, CEncodeMediaConfig::kResolutions>& CEncodeMediaConfig::resolutionTable()
{
    static const std::array<Resolution, kResolutions> table = {{
        {QT_TR_NOOP("D1"), 405504, 27},
        {QT_TR_NOOP("HD1"), 202752, 26},
        {QT_TR_NOOP("BCIF"), 202752, 28},
        {QT_TR_NOOP("CIF"), 101376, 24},
        {QT_TR_NOOP("QCIF"), 25344, 16},
        {QT_TR_NOOP("VGA"), 307200, 96},
        {QT_TR_NOOP("QVGA"), 76800, 64},
        {QT_TR_NOOP("SVCD"), 230400, 128},
        {QT_TR_NOOP("QQVGA"), 20480, 256},
        {QT_TR_NOOP("ND1"), 46080, 512},
        {QT_TR_NOOP("AHD-L/960H"), 534528, 27},
        {QT_TR_NOOP("AHD-M/720P"), 921600, 27},
        {QT_TR_NOOP("960"), 1228800, 27},
        {QT_TR_NOOP("UXGA"), 1920000, 27},
        {QT_TR_NOOP("AHD-H/1080P"), 2073600, 2075},
        {QT_TR_NOOP("WUXGA"), 2304000, 2075},
        {QT_TR_NOOP("2.5M"), 2635776, 2075},
        {QT_TR_NOOP("3M"), 3145728, 2075},
        {QT_TR_NOOP("5M"), 5271552, 27},
        {QT_TR_NOOP("1080N"), 1036800, 3097},
        {QT_TR_NOOP("4M"), 3939840, 2075},
        {QT_TR_NOOP("6M"), 6291456, 0},
        {QT_TR_NOOP("8M"), 7990272, 0},
        {QT_TR_NOOP("12M"), 12000000, 0},
        {QT_TR_NOOP("4K"), 8847360, 0},
        {QT_TR_NOOP("720N"), 460800, 24},
        {QT_TR_NOOP("RES1"), 0, 0},
        {QT_TR_NOOP("RES2"), 0, 0},
        {QT_TR_NOOP("RES3"), 0, 0},
        {QT_TR_NOOP("RES4"), 0, 0},
        {QT_TR_NOOP("RES5"), 0, 0},
        {QT_TR_NOOP("RES6"), 0, 0},
    }};
    return table;
}

// Indices come straight from the record, so one outside the table gives 0, the same as a row of
// unknown size.
uint32_t CEncodeMediaConfig::pixels(int resolution)
{
    return resolution >= 0 && resolution < kResolutions ? resolutionTable()[size_t(resolution)].pixels : 0;
}

CEncodeMediaConfig::CEncodeMediaConfig(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    resize(839, 497);
    // The order matters: a name's position is the compression index in the record, both for the
    // offered flags and for the stored value.
    const char* compressions[9] = {QT_TR_NOOP("DIVX MPEG4"), QT_TR_NOOP("MS MPEG4"), QT_TR_NOOP("MPEG2"),
                                   QT_TR_NOOP("MPEG1"),      QT_TR_NOOP("H.263"),    QT_TR_NOOP("MJPG"),
                                   QT_TR_NOOP("FCC MPEG4"),  QT_TR_NOOP("H.264"),    QT_TR_NOOP("H.265")};
    for (int k = 0; k < 9; ++k)
        m_compressionNames[k] = tr(compressions[k]);

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(40, 40, 11, 11);
    using pageform::combo;
    using pageform::label;
    grid->addWidget(label(this, "label", tr("Main Stream")), 3, 1);
    grid->addWidget(label(this, "label_16", tr("Extra Stream")), 3, 3);
    const struct { const char* name; const char* text; int row; } captions[] = {
        {"label_2", QT_TR_NOOP("Compression"), 4},     {"label_3", QT_TR_NOOP("Resolution"), 5},
        {"label_8", QT_TR_NOOP("Quality"), 6},         {"label_4", QT_TR_NOOP("FPS"), 7},
        {"label_5", QT_TR_NOOP("Stream Control"), 8},  {"label_6", QT_TR_NOOP("BitRate(Kb/s)"), 9},
        {"label_7", QT_TR_NOOP("I Frame Interval"), 10}, {"label_9", QT_TR_NOOP("Video/Audio"), 11},
    };
    for (const auto& c : captions)
        grid->addWidget(label(this, c.name, tr(c.text)), c.row, 0);
    const QStringList qualities = {tr("Worst"), tr("Worse"), tr("General"), tr("Good"), tr("Better"), tr("Best")};
    const QStringList controls = {tr("CBR"), tr("VBR")};
    QStringList intervals;
    // Row 0 stands for an interval of 2, hence the minus 2 on loading and the plus 2 on saving.
    for (int i = 2; i <= 12; ++i)
        intervals << QString::number(i);
    for (int s = 0; s < 2; ++s) {
        const QString suffix = s == 0 ? QStringLiteral("Main") : QStringLiteral("Extra");
        // Returns a temporary byte array, so its constData is good only within the statement that
        // calls it, as in the combo calls below.
        auto name = [&](const char* base) { return (QLatin1String(base) + suffix).toLatin1(); };
        Stream& st = m_streams[s];
        const int wide = s == 0 ? 150 : 0;
        st.compression = combo(this, name("comboBoxCompression").constData(), {}, wide);
        st.resolution = combo(this, name("comboBoxResolution").constData(), {}, wide);
        st.quality = combo(this, name("comboBoxQuality").constData(), qualities, 100);
        st.fps = combo(this, name("comboBoxFPS").constData(), {}, 100);
        st.control = combo(this, name("comboBoxStreamCtrl").constData(), controls, wide);
        st.bitRate = combo(this, name("comboBoxBitRate").constData(), {}, 100);
        st.iFrame = combo(this, name("comboBoxIFrameInter").constData(), intervals, 100);
        if (s == 1) {
            for (QComboBox* box : {st.compression, st.resolution, st.control})
                box->setFixedWidth(150);
        }
        st.video = new QCheckBox(this);
        st.video->setObjectName(QString::fromLatin1(name("checkBoxVideo")));
        st.audio = new QCheckBox(this);
        st.audio->setObjectName(QString::fromLatin1(name("checkBoxAudio")));
        for (QCheckBox* box : {st.video, st.audio})
            box->setMaximumWidth(20);
        const int column = s == 0 ? 1 : 3;
        int row = 4;
        // This order has to match the captions, which occupy rows 4 to 10 from Compression to I
        // Frame Interval.
        for (QComboBox* box : {st.compression, st.resolution, st.quality, st.fps, st.control, st.bitRate, st.iFrame})
            grid->addWidget(box, row++, column, Qt::AlignLeft);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(6);
        pair->addWidget(st.video);
        pair->addWidget(st.audio);
        pair->addStretch(1);
        grid->addLayout(pair, 11, column);
    }
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setMinimumWidth(40);
    grid->addWidget(frame, 3, 2, 9, 1);
    m_profileLabel = label(this, "labelStaticEncode", tr("Static Encode Config"));
    m_profile = combo(this, "comboBoxStaticEncodeMain", {}, 150);
    grid->addWidget(m_profileLabel, 15, 0);
    grid->addWidget(m_profile, 15, 1, Qt::AlignLeft);
    grid->setRowStretch(16, 1);
    grid->setColumnStretch(4, 1);
    // Stays hidden until loadProfile finds that the record has a profile to choose.
    m_profileLabel->hide();
    m_profile->hide();

    using Page = CEncodeMediaConfig;
    // Connected after the boxes got their fixed items, since the first item added to an empty
    // combo box already changes its index. Compression, bit rate and I-frame interval have no
    // handler because onSaveConfig reads them.
    const auto changed = &QComboBox::currentIndexChanged;
    connect(m_streams[0].resolution, changed, this, &Page::onChangeCurrentIndexResolutionMain);
    connect(m_streams[0].quality, changed, this, &Page::onChangeCurrentIndexQualityMain);
    connect(m_streams[0].fps, changed, this, &Page::onChangeCurrentIndexFPSMain);
    connect(m_streams[0].control, changed, this, &Page::onChangeCurrentIndexStreamCtrlMain);
    connect(m_streams[1].resolution, changed, this, &Page::onChangeCurrentIndexResolutionExtra);
    connect(m_streams[1].quality, changed, this, &Page::onChangeCurrentIndexQualityExtra);
    connect(m_streams[1].fps, changed, this, &Page::onChangeCurrentIndexFPSExtra);
    connect(m_streams[1].control, changed, this, &Page::onChangeCurrentIndexStreamCtrlExtra);
    connect(m_streams[1].video, &QCheckBox::stateChanged, this, &Page::onExtraVideoCheckStateChanged);
}

// From here until onUpdateConfig has filled the page again, the change handlers ignore whatever
// the boxes signal.
void CEncodeMediaConfig::showEvent(QShowEvent* event)
{
    m_loaded = false;
    CConfigPageBase::showEvent(event);
}

// An answer names a stream but no channel, so it is taken only while the loaded channel is still
// the selected one.
bool CEncodeMediaConfig::showsAnswer() const
{
    return m_valid && m_channel == DeviceConfigContext::channel;
}

// Row i holds the rate i + 1. Clearing and refilling move the current index, so callers keep
// m_loaded false meanwhile; otherwise changeFps would write those passing values into the record.
void CEncodeMediaConfig::refillFps(QComboBox* box, int highest)
{
    box->clear();
    const int n = configrecord::clampCount(highest, kFpsCeiling);
    for (int i = 1; i <= n; ++i)
        box->addItem(QString::number(i));
}

void CEncodeMediaConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    qCDebug(lcTorvikTrace) << "Update Encode Media Config";
    // Hidden before the checks, so a refused record does not leave the previous channel's profile
    // on show.
    m_profileLabel->hide();
    m_profile->hide();
    m_loaded = false;
    const RecordView r = record();
    const int32_t count = r.i32(kChannelCount);
    // The per-channel arrays hold 64 entries: a record that points past them is refused.
    if (nChannel < 0 || nChannel >= kChannels || count < 0 || count > kChannels) {
        m_valid = false;
        CConfigPageBase::onNotifyUpdateResult(nType, KALVO_ERR_PARAM);
        return;
    }
    m_valid = true;
    m_channel = nChannel;
    // A limit still awaited for the earlier contents must not be applied to this record.
    m_limitPending = false;
    // Keeps the channel's settings as read; changeFps hands them out as the previous state next to
    // the edited record.
    std::memcpy(m_channelCopy.data(), m_record + area(0), m_channelCopy.size());

    for (int s = 0; s < 2; ++s) {
        Stream& st = m_streams[s];
        const int64_t a = area(s);
        const int32_t offered = s == 0 ? kMainCompressions : kExtraCompressions;
        st.compression->clear();
        // The index goes in as item data because skipped entries shift the rows: with only 7 and 8
        // offered, a stored 8 is found in row 1.
        for (int k = 0; k < 9; ++k)
            if (r.i32(offered + 4 * k) != 0)
                st.compression->addItem(m_compressionNames[k], k);
        configrecord::selectData(st.compression, r.i32(a + kCompression));

        const int32_t allowed = s == 0 ? kMainResolutions : kExtraResolutions;
        st.resolution->clear();
        const int32_t current = r.i32(a + kResolution);
        int shown = -1;
        for (int res = 0; res < kResolutions; ++res) {
            if (r.i32(allowed + 4 * res) == 0)
                continue;
            st.resolution->addItem(tr(resolutionTable()[size_t(res)].name), res);
            if (res == current)
                shown = st.resolution->count() - 1;
        }
        // The device's own resolution, though not offered, is what it has: shown as an
        // item of its own. One outside the table shows nothing; either goes back as read.
        if (shown < 0 && current >= 0 && current < kResolutions) {
            st.resolution->addItem(tr(resolutionTable()[size_t(current)].name), current);
            shown = st.resolution->count() - 1;
        }
        st.resolution->setCurrentIndex(shown);
        SelectQuietly(st.quality, r.i32(a + kQuality) - 1);
        const int highest = configrecord::clampCount(r.i32(s == 0 ? kMainFpsMax : kExtraFpsMax), kFpsCeiling);
        refillFps(st.fps, highest);
        const int32_t fps = r.i32(a + kFps);
        // A stored rate above the list shows the last row: 30 with a maximum of 25 selects row 24,
        // "25". The record itself keeps 30, because saving does not write the frame rate.
        SelectQuietly(st.fps, fps >= highest ? highest - 1 : fps - 1);
        SelectQuietly(st.control, r.i32(a + kControl));
        followControl(s);
        SelectQuietly(st.iFrame, r.i32(a + kIFrame) - 2);
        st.video->setChecked(r.u8(a + kVideoOn) != 0);
        st.audio->setChecked(r.u8(a + kAudioOn) != 0);
    }
    // The video box signals only when its state changes, and its handler runs before the audio box
    // is filled above, so the rule "no extra video, no extra audio" is applied again here.
    // enableExtra also has to come after followControl, which may just have enabled a box of a
    // switched-off stream.
    const bool extraOn = m_streams[1].video->isChecked();
    if (!extraOn)
        m_streams[1].audio->setChecked(false);
    enableExtra(extraOn);
    loadProfile();
    // Set only after all boxes are filled, so that none of the filling counts as an edit or sends
    // a query.
    m_loaded = true;
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Fills the profile list in one of two ways. With per-channel profiles all three names are listed
// and the channel's entry holds the row counted from 1. Otherwise a device-wide mask picks the
// names and the stored value is a row counted from 0.
void CEncodeMediaConfig::loadProfile()
{
    const RecordView r = record();
    m_profile->clear();
    m_profileShown = false;
    const QString names[3] = {tr("baseline"), tr("main profile"), tr("high profile")};
    const int codes[3] = {kProfileBaseline, kProfileMain, kProfileHigh};
    if (r.u8(kPerChannelProfile) != 0) {
        for (int i = 0; i < 3; ++i)
            m_profile->addItem(names[i], codes[i]);
        SelectQuietly(m_profile, r.i32(kProfileEntries + 24 * m_channel) - 1);
        m_profileShown = true;
    } else {
        const int32_t offered = r.i32(kOfferedProfiles);
        // Three names make three bits, so only 1 to 7 is a usable mask: 5 lists baseline and high
        // profile. With any other value the choice stays hidden, and onSaveConfig leaves the
        // profile fields alone.
        if (offered >= 1 && offered <= 7) {
            for (int i = 0; i < 3; ++i)
                if (offered & (1 << i))
                    m_profile->addItem(names[i], codes[i]);
            // The row refers to the shortened list: with mask 5, a stored 1 means high profile. A
            // single entry is selected whatever is stored.
            SelectQuietly(m_profile, m_profile->count() == 1 ? 0 : r.i32(kDeviceProfile));
            m_profileShown = true;
        }
    }
    m_profileLabel->setVisible(m_profileShown);
    m_profile->setVisible(m_profileShown);
}

// Row 0 is CBR, where the bit rate is set by hand; any other state, no selection included, opens
// the quality box instead.
void CEncodeMediaConfig::followControl(int stream)
{
    Stream& st = m_streams[stream];
    const bool cbr = st.control->currentIndex() == 0;
    st.bitRate->setEnabled(cbr);
    st.quality->setEnabled(!cbr);
}

// The compression box is not touched. followControl comes last because the loop has just enabled
// both bit rate and quality, of which only one may be open.
void CEncodeMediaConfig::enableExtra(bool on)
{
    Stream& st = m_streams[1];
    for (QWidget* w : std::initializer_list<QWidget*>{st.audio, st.bitRate, st.fps, st.iFrame, st.quality,
                                                      st.resolution, st.control})
        w->setEnabled(on);
    if (on)
        followControl(1);
}

void CEncodeMediaConfig::onExtraVideoCheckStateChanged(int state)
{
    // onSaveConfig reads the audio box even when it is disabled, so the tick must go, or audio
    // would be stored as on without video.
    if (state <= 0)
        m_streams[1].audio->setChecked(false);
    enableExtra(state > 0);
}

// Reads up to six 32-bit rates, ending at the first that is 0 or less, and selects the first one
// not below the threshold, or the last if all are lower. With own set, a threshold missing from
// the list is inserted as an entry. For 512, 1024, 2048 and a threshold of 1500, the choice is
// 2048 without own and an added 1500 with it.
void CEncodeMediaConfig::fillBitRates(int stream, const char* list, int threshold, bool own)
{
    QComboBox* box = m_streams[stream == 0 ? 0 : 1].bitRate;
    box->clear();
    if (!list)
        return;
    int chosen = -1;
    int ownAt = -1;  // where the device's rate stands among the offered ones
    for (int i = 0; i < 6; ++i) {
        int32_t rate;
        // Copied byte by byte because a char pointer need not be aligned for an int32_t.
        std::memcpy(&rate, list + 4 * i, 4);
        if (rate <= 0)
            break;
        box->addItem(QString::number(rate));
        if (chosen < 0 && rate >= threshold)
            chosen = i;
        if (ownAt < 0 && rate > threshold)
            ownAt = i;
    }
    if (own && threshold > 0 && box->findText(QString::number(threshold)) < 0) {
        // Placed before the first higher rate to keep an ascending list in order, or at the end
        // when no rate is higher.
        chosen = ownAt >= 0 ? ownAt : box->count();
        box->insertItem(chosen, QString::number(threshold));
    }
    if (box->count() > 0)
        box->setCurrentIndex(chosen >= 0 ? chosen : box->count() - 1);
}

// Uses the stored bit rate as the threshold and adds it if it is not offered, so a device's
// unlisted rate is not swapped for a neighbour on the next save.
void CEncodeMediaConfig::onUpdateQualifiedRate(int stream, char* list)
{
    if (!showsAnswer())
        return;
    fillBitRates(stream, list, record().i32(area(stream == 0 ? 0 : 1) + kBitRate), true);
}

void CEncodeMediaConfig::onUpdateEncodeBitRateValue(int stream, char* list, int result)
{
    if (!showsAnswer())
        return;
    fillBitRates(stream, list, result);
    if (m_limitPending) {
        // The flag is cleared after limitExtra, not before: the reselection in there runs
        // changeResolution, which raises the flag again. Left raised, the answer to that query
        // would start another round of limiting.
        limitExtra();
        m_limitPending = false;
    }
}

// The buffer is zeroed for each query, so a marker from an earlier one does not linger. Frame-rate
// queries use the second buffer of the stream and do not overwrite this one.
void CEncodeMediaConfig::query(int stream, bool marker)
{
    std::array<int32_t, 32>& q = m_query[stream][0];
    q.fill(0);
    if (marker)
        q[kMarker] = 1;
    emit getCodeStearmValue(m_record, m_channel, stream, q.data());
}

void CEncodeMediaConfig::changeResolution(int stream, int index)
{
    // Clearing a box signals index -1, and filling it signals while m_loaded is false; neither is
    // a user's choice.
    if (index < 0 || !m_loaded || !m_valid)
        return;
    m_limitPending = false;
    RecordView r = record();
    // Each item carries its resolution index: the offered ones and the device's own.
    const QVariant chosen = m_streams[stream == 0 ? 0 : 1].resolution->itemData(index);
    if (!chosen.isValid())
        return;
    r.setI32(area(stream) + kResolution, chosen.toInt());
    // Only the reselection made by limitExtra sets the marker, and the flag is used up here so
    // that a later user edit goes out without it.
    const bool marker = stream == 1 && m_markerPending;
    if (marker)
        m_markerPending = false;
    query(stream, marker);
    // Tells onUpdateEncodeBitRateValue to recompute the extra stream's limits once the answer is
    // in, for a main as well as an extra change.
    m_limitPending = true;
}

// The record counts quality from 1, so row 0, "Worst", is stored as 1.
void CEncodeMediaConfig::changeQuality(int stream, int index)
{
    if (index < 0 || !m_loaded || !m_valid)
        return;
    record().setI32(area(stream) + kQuality, index + 1);
    query(stream, false);
}

// The new rate is in the record before the signal goes out, while the copy still holds the
// settings of the last load or save. The receiver can thus compare the two; the offset selects the
// stream's part of the copy.
void CEncodeMediaConfig::changeFps(int stream, int index)
{
    if (index < 0 || !m_loaded || !m_valid)
        return;
    record().setI32(area(stream) + kFps, index + 1);
    std::array<int32_t, 32>& q = m_query[stream][1];
    q.fill(0);
    emit getCodeStreamValueByFrameChanged(m_record, m_channel, m_channelCopy.data() + (stream == 0 ? 0 : kExtraArea),
                                          stream, q.data());
}

void CEncodeMediaConfig::changeControl(int stream, int index)
{
    if (index < 0 || !m_loaded || !m_valid)
        return;
    record().setI32(area(stream) + kControl, index);
    // Swaps which of bit rate and quality is open before the query goes out.
    followControl(stream);
    query(stream, false);
}

void CEncodeMediaConfig::onChangeCurrentIndexResolutionMain(int index) { changeResolution(0, index); }
void CEncodeMediaConfig::onChangeCurrentIndexQualityMain(int index) { changeQuality(0, index); }
void CEncodeMediaConfig::onChangeCurrentIndexFPSMain(int index) { changeFps(0, index); }
void CEncodeMediaConfig::onChangeCurrentIndexStreamCtrlMain(int index) { changeControl(0, index); }
void CEncodeMediaConfig::onChangeCurrentIndexResolutionExtra(int index) { changeResolution(1, index); }
void CEncodeMediaConfig::onChangeCurrentIndexQualityExtra(int index) { changeQuality(1, index); }
void CEncodeMediaConfig::onChangeCurrentIndexFPSExtra(int index) { changeFps(1, index); }
void CEncodeMediaConfig::onChangeCurrentIndexStreamCtrlExtra(int index) { changeControl(1, index); }

// Works out how much encoding capacity, in pixels per second, is left for this channel's extra
// stream, derives a largest picture and a highest frame rate from it, then rebuilds both lists and
// lowers stored values that exceed them.
void CEncodeMediaConfig::limitExtra()
{
    if (!m_valid)
        return;
    RecordView r = record();
    const int c = m_channel;
    const int count = configrecord::clampCount(r.i32(kChannelCount), kChannels);
    // Cost of one stream: D1 at 25 frames is 405504 * 25 = 10137600. A stream that is switched
    // off, or whose picture size is unknown, costs nothing.
    auto use = [&](int channel, int stream) -> uint32_t {
        const int64_t a = channelArea(channel, stream);
        if (r.u8(a + kVideoOn) == 0)
            return 0;
        return pixels(r.i32(a + kResolution)) * uint32_t(r.i32(a + kFps));
    };
    const uint32_t capacity = r.u32(kCapacity);
    uint32_t budget = capacity;
    // This channel is left out because its own main stream is deducted further down, after the
    // per-channel cap.
    for (int ch = 0; ch < count; ++ch)
        if (ch != c)
            budget -= use(ch, 0) + use(ch, 1);
    const uint32_t cap = r.u32(kChannelCap + 4 * c);
    // A cap of 0 means that the channel has none.
    if (cap != 0 && budget >= cap)
        budget = cap;

    const int64_t mainArea = area(0);
    const int64_t extraArea = area(1);
    const int mainRes = r.i32(mainArea + kResolution);
    // Each channel has 128 bytes of masks, one 4-byte mask for each of 32 main resolutions.
    // Channel 2 with CIF, index 3, reads at 2 * 128 + 4 * 3 = 268.
    const uint32_t mask = mainRes >= 0 && mainRes < kResolutions
                              ? r.u32(kDeviceExtraMask + 128 * int64_t(c) + 4 * mainRes)
                              : 0;
    if (mask != 0) {
        int largest = -1;
        for (int res = 0; res < kResolutions; ++res)
            if ((mask >> res & 1u) && (largest < 0 || pixels(res) > pixels(largest)))
                largest = res;
        // An extra picture larger than any the mask allows is reduced in the record first, so that
        // the costs below count the new one.
        if (pixels(r.i32(extraArea + kResolution)) > pixels(largest))
            r.setI32(extraArea + kResolution, largest);
    }
    // A resolution is listed only if both the device's mask and the table allow it beside the
    // current main resolution.
    const uint32_t listing = mask & (mainRes >= 0 && mainRes < kResolutions
                                         ? resolutionTable()[size_t(mainRes)].compatibleExtra
                                         : 0u);
    uint32_t remaining = budget - use(c, 0);
    if (r.i32(kEqualShare) != 0 && count > 0) {
        uint32_t taken = 0;
        if (r.u8(kShareDeductsExtra) != 0)
            for (int ch = 0; ch < count; ++ch)
                taken += use(ch, 1);
        // With equal shares, 40000000 for 4 channels gives 10000000 each, and a larger remainder
        // is cut to that. If the record asks for it, the extra streams of all channels come off
        // the total before the division.
        const uint32_t share = (capacity - taken) / uint32_t(count);
        if (remaining > share)
            remaining = share;
    }

    const int extra = r.i32(extraArea + kResolution);
    const int extraFps = r.i32(extraArea + kFps);
    const bool ntsc = r.i32(kVideoStandard) != 0;
    const int fpsCeiling = ntsc ? 30 : 25;
    const uint32_t extraPixels = pixels(extra);
    int limitRes = extra;
    int limitFps = extraFps;
    // A picture of unknown size has no cost to limit by: everything listable stays.
    const bool unlimited = extraPixels == 0;
    if (unlimited)
        limitFps = fpsCeiling;
    // Read as signed because an overdrawn budget wraps around in unsigned arithmetic. With nothing
    // left, the limits stay at the stored resolution and rate.
    if (int32_t(remaining) > 0 && !unlimited) {
        if (extraPixels > remaining) {
            // Not one frame fits: the largest listed picture that does, at the rate it
            // allows; when none fits, the smallest listed one at one frame.
            limitRes = -1;
            for (int res = 0; res < kResolutions; ++res) {
                // A size of 0 would seem to fit any budget and would then be the divisor below.
                if (!(listing >> res & 1u) || pixels(res) == 0)
                    continue;
                if (pixels(res) <= remaining && (limitRes < 0 || pixels(res) > pixels(limitRes)))
                    limitRes = res;
            }
            if (limitRes >= 0) {
                // With 300000 left and D1, HD1, CIF and QCIF listed, HD1 is the largest that fits,
                // and 300000 / 202752 allows 1 frame.
                limitFps = int(std::min<uint32_t>(remaining / pixels(limitRes), uint32_t(fpsCeiling)));
            } else {
                for (int res = 0; res < kResolutions; ++res)
                    if ((listing >> res & 1u) && pixels(res) > 0 && (limitRes < 0 || pixels(res) < pixels(limitRes)))
                        limitRes = res;
                // Nothing of known size is listed, so the stored resolution remains the limit.
                if (limitRes < 0)
                    limitRes = extra;
                limitFps = 1;
            }
        } else {
            // CIF with 2000000 left gets 2000000 / 101376 = 19 frames. The picture limit then
            // rises to the largest size that fits for one frame, here UXGA. The listing is not
            // checked at this point, as the limit serves only as a pixel ceiling and the rebuild
            // below checks it.
            limitFps = int(std::min<uint32_t>(remaining / extraPixels, uint32_t(fpsCeiling)));
            for (int res = 0; res < kResolutions; ++res)
                if (pixels(res) <= remaining && pixels(res) > pixels(limitRes))
                    limitRes = res;
        }
    }
    // A stored rate of 0 or less, or one above any list, is no limit to narrow to.
    limitFps = std::clamp(limitFps, 1, kFpsCeiling);
    m_limitResolution = limitRes;
    m_limitFps = limitFps;

    Stream& st = m_streams[1];
    enableExtra(st.video->isChecked());
    // Without a table row for the stored resolution there is nothing to select, so the lists are
    // left as they stand.
    if (extra < 0 || extra >= kResolutions)
        return;
    // Rebuilding the lists must not reach the change handlers as edits.
    m_loaded = false;
    st.resolution->clear();
    int listed = -1;
    const uint32_t limitPixels = unlimited ? UINT32_MAX : pixels(limitRes);
    for (int res = 0; res < kResolutions; ++res) {
        const bool fits = pixels(res) <= limitPixels && (listing >> res & 1u);
        // The offered flags in the record are rewritten too, so they agree with the list on
        // screen.
        r.setI32(kExtraResolutions + 4 * res, fits ? 1 : 0);
        if (!fits)
            continue;
        st.resolution->addItem(QString::fromLatin1(resolutionTable()[size_t(res)].name), res);
        if (res == extra)
            listed = st.resolution->count() - 1;
    }
    if (st.fps->count() != limitFps)
        refillFps(st.fps, limitFps);
    m_loaded = true;
    // Filling the empty box has already selected row 0, and choosing the current row again signals
    // nothing. Dropping to -1 first makes the next selection a real change, which runs
    // changeResolution and sends the marked query; m_loaded must be true by then.
    st.resolution->setCurrentIndex(-1);
    m_markerPending = true;
    // If the stored resolution fell out of the list, row 0 takes its place, and changeResolution
    // writes that to the record.
    st.resolution->setCurrentIndex(listed >= 0 ? listed : 0);
    // changeResolution normally uses up the marker; an empty list triggers no call, and the marker
    // would otherwise stick to the next edit.
    m_markerPending = false;
    const int fps = r.i32(extraArea + kFps);
    if (fps < limitFps) {
        SelectQuietly(st.fps, fps - 1);
    } else {
        // A stored 25 under a limit of 19 selects row 18 and puts 19 into the record; lower rates
        // are kept.
        SelectQuietly(st.fps, limitFps - 1);
        r.setI32(extraArea + kFps, limitFps);
    }
    SelectQuietly(st.control, r.i32(extraArea + kControl));
    SelectQuietly(st.quality, r.i32(extraArea + kQuality) - 1);
    SelectQuietly(st.iFrame, r.i32(extraArea + kIFrame) - 2);
}

// Collects what has no change handler of its own and then passes on the record. Resolution,
// quality and frame rate are not read here, because their handlers have already stored them.
void CEncodeMediaConfig::onSaveConfig()
{
    // A refused record is not the device's to be given back.
    if (!m_valid)
        return;
    RecordView r = record();
    for (int s = 0; s < 2; ++s) {
        const Stream& st = m_streams[s];
        const int64_t a = area(s);
        r.setI32(a + kControl, st.control->currentIndex());
        // An empty list, as before any answer has come, stores 0.
        r.setI32(a + kBitRate, st.bitRate->count() > 0 ? st.bitRate->currentText().toInt() : 0);
        r.setI32(a + kIFrame, st.iFrame->currentIndex() + 2);
    }
    for (int s = 0; s < 2; ++s) {
        r.setU8(area(s) + kVideoOn, m_streams[s].video->isChecked() ? 1 : 0);
        r.setU8(area(s) + kAudioOn, m_streams[s].audio->isChecked() ? 1 : 0);
    }
    // Both places are written, whichever one loadProfile read. With all three names listed and
    // main profile chosen, the channel's entry gets 2 and the code 41, and the device-wide field
    // gets 1.
    if (m_profileShown) {
        const int index = m_profile->currentIndex();
        r.setI32(kProfileEntries + 24 * int64_t(m_channel), index + 1);
        r.setI32(kProfileEntries + 24 * int64_t(m_channel) + 4, index >= 0 ? m_profile->itemData(index).toInt() : 0);
        r.setI32(kDeviceProfile, index);
    }
    for (int s = 0; s < 2; ++s) {
        const QComboBox* box = m_streams[s].compression;
        // With nothing selected, the stored compression stays as it was read.
        if (box->currentIndex() >= 0)
            r.setI32(area(s) + kCompression, box->currentData().toInt());
    }
    // Taken after the last write, so the next frame-rate query compares against the settings saved
    // here.
    std::memcpy(m_channelCopy.data(), m_record + area(0), m_channelCopy.size());
    CConfigPageBase::onSaveConfig();
}
