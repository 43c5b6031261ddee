/*
 * Checks the encoder and PTZ pages against binary device records: a test stores a record, opens
 * the page through the host, edits its controls and reads back what Apply or OK wrote. Encoder
 * records are made from one copy read at the start, while PTZ tests begin with whatever record is
 * stored at that moment. openEncode() and openPtz() keep the order the pages depend on: store the
 * record, bind device and channel, then open the function. Bit rates reach the encoder page after
 * its record, one answer for each stream, so most of its tests wait for filled lists before they
 * touch a control. Comparing whole records byte by byte shows that a save leaves the other
 * channels alone.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "cencodeconfig.h"
#include "cencodemediaconfig.h"
#include "cgloballogic.h"
#include "configflow.h"
#include "cptzconfig.h"
#include "functionids.h"
#include "mediapages.h"

using namespace DeviceConfig;
using Page = CEncodeMediaConfig;

namespace {

QStringList Items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A stream area's fields at their offsets.
struct Stream {
    // The tests fill this by position, so the order of the members matters: {8, 14, 1, 5, 30,
    // 4096, 4, 1, 0} is compression 8, resolution 14, control 1, quality 5, 30 fps, rate 4096,
    // I-frame interval 4, video on and audio off.
    int compression, resolution, control, quality, fps, bitRate, iFrame, video, audio;
};

// Builds a rate list as an answer carries it: 32 values of four bytes, zero after those given. The
// page stops at the first zero, so {100, 200, 300} gives three items and {0, 500} gives none. Up
// to 31 values leave room for the closing zero.
QByteArray Rates(std::initializer_list<int32_t> values)
{
    QByteArray out(128, '\0');
    int i = 0;
    for (int32_t v : values)
        out.replace(4 * i++, 4, I32Bytes(v));
    return out;
}

}  // namespace

class TestEncodePtzPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterMediaConfigPages();
        QVERIFY(m_flow.start());
        m_pristine = m_flow.stored(0, kCmdEncode, 0);
        // The tests write at fixed offsets into copies of this record, so a short or empty read
        // has to stop the run here.
        QCOMPARE(m_pristine.size(), 3915212);
    }
    void cleanupTestCase() { m_flow.stop(); }
    // Runs after each data row, also after a failed one, so the next row starts from the main
    // panel with its page closed.
    void cleanup()
    {
        m_flow.control(QStringLiteral("FAULT 0 off"));
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.host()->onReturnMainPanel();
    }

    void resolutionTable_data();
    void resolutionTable();
    void encodeLoad();
    void encodeProfile_data();
    void encodeProfile();
    void encodeSave();
    void encodeDeviceOwnValues_data();
    void encodeDeviceOwnValues();
    void encodeBitRatesFollowChanges();
    void encodeAnswersForOthersDropped();
    void encodeExtraLimit_data();
    void encodeExtraLimit();
    void encodeRefusesOutsideArrays();
    void encodeContainerButtons();
    void ptzValues_data();
    void ptzValues();
    void ptzProtocols();
    void ptzAddressClamp_data();
    void ptzAddressClamp();
    void ptzNoChannel();

private:
    // The recorder's encoder record with channel 0's streams and the lists set.
    QByteArray encodeRecord(const Stream& main, const Stream& extra)
    {
        // The copy shares its bytes until the first write and then detaches, so m_pristine keeps
        // the record as it was read.
        QByteArray r = m_pristine;
        // Four bytes replace four, so the record keeps its size and the later offsets stay right.
        auto put = [&](int offset, int32_t v) { r.replace(offset, 4, I32Bytes(v)); };
        const int block = Page::kChannelBlocks;
        for (int s = 0; s < 2; ++s) {
            const Stream& st = s == 0 ? main : extra;
            // The extra stream has the same field layout as the main one, kExtraArea bytes further
            // on in the channel's block.
            const int a = block + (s == 0 ? 0 : Page::kExtraArea);
            put(a + Page::kCompression, st.compression);
            put(a + Page::kResolution, st.resolution);
            put(a + Page::kControl, st.control);
            put(a + Page::kQuality, st.quality);
            put(a + Page::kFps, st.fps);
            put(a + Page::kBitRate, st.bitRate);
            put(a + Page::kIFrame, st.iFrame);
            // The two switches are single bytes; writing them with put() would overwrite the three
            // bytes that follow.
            r[a + Page::kVideoOn] = char(st.video);
            r[a + Page::kAudioOn] = char(st.audio);
        }
        return r;
    }
    void setField(QByteArray& r, int offset, int32_t v) { r.replace(offset, 4, I32Bytes(v)); }
    // The table holds 32 flags of four bytes, indexed by resolution. The flags are cleared first,
    // so {3, 14} leaves exactly those two offered; an index of 32 or more would write past the
    // table.
    void allowOnly(QByteArray& r, int table, std::initializer_list<int> resolutions)
    {
        for (int res = 0; res < 32; ++res)
            setField(r, table + 4 * res, 0);
        for (int res : resolutions)
            setField(r, table + 4 * res, 1);
    }
    // Stores the record and opens the encode function on the recorder's channel 0,
    // waiting for both streams' bit rates.
    CEncodeConfig* openEncode(const QByteArray& record, bool waitRates = true)
    {
        // The record must be in place and the channel bound before the function is selected,
        // because opening the page is what reads the record.
        if (!m_flow.setStored(0, kCmdEncode, 0, 0, record) || !m_flow.bind(0, 0))
            return nullptr;
        m_flow.host()->onFunctionSelected(ConfigFunctionId::EncodeConfig);
        auto* box = qobject_cast<CEncodeConfig*>(m_flow.host()->page(ConfigFunctionId::EncodeConfig));
        // The page is disabled until its record has been read, so being enabled marks the end of
        // the load.
        if (!box || !QTest::qWaitFor([&] { return box->mediaPage()->isEnabled(); }, 10000))
            return nullptr;
        // Each stream's rates come in their own answer.
        if (waitRates && !QTest::qWaitFor([&] {
                return combo(box, "comboBoxBitRateMain")->count() > 0 && combo(box, "comboBoxBitRateExtra")->count() > 0;
            }, 10000))
            return nullptr;
        return box;
    }
    static QComboBox* combo(CEncodeConfig* box, const char* name) { return Child<QComboBox>(box->mediaPage(), name); }
    // Gives the stored record after an Apply, or an empty array if no success toast came; callers
    // test for empty before they read fields from it.
    QByteArray saveAndRead(CEncodeConfig* box)
    {
        // A success toast left from an earlier save would end the wait below before this save is
        // done.
        ClearToast();
        QTest::mouseClick(CommandButton(box, "toolButtonApply"), Qt::LeftButton);
        if (!ConfigFlow::waitToast("Encode Save Config Success"))
            return {};
        return m_flow.stored(0, kCmdEncode, 0);
    }
    // An empty record leaves the stored one as it is, for tests that do not depend on its
    // contents. Null means that storing, binding or opening failed.
    CPTZConfig* openPtz(const QByteArray& record, int channel)
    {
        if (!record.isEmpty() && !m_flow.setStored(0, kCmdPtz, 0, 0, record))
            return nullptr;
        if (!m_flow.bind(0, channel))
            return nullptr;
        return m_flow.open<CPTZConfig>(ConfigFunctionId::PtzConfig);
    }

    ConfigFlow m_flow;
    QByteArray m_pristine;
};

void TestEncodePtzPages::resolutionTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("pixels");
    QTest::addColumn<uint>("mask");
    // Bit n of a mask stands for the picture at index n: 27 is 1 + 2 + 8 + 16, so pictures 0, 1, 3
    // and 4 may be the extra stream beside D1. 2075 adds bit 11 to these, and 24 is pictures 3 and
    // 4 alone.
    QTest::newRow("D1") << 0 << "D1" << 405504u << 27u;
    QTest::newRow("1080P") << 14 << "AHD-H/1080P" << 2073600u << 2075u;
    QTest::newRow("1080N") << 19 << "1080N" << 1036800u << 3097u;
    QTest::newRow("4K") << 24 << "4K" << 8847360u << 0u;
    QTest::newRow("720N") << 25 << "720N" << 460800u << 24u;
    // Entries without a size have 0 pixels, which the bit-rate and capacity tests below use as an
    // edge case.
    QTest::newRow("RES1") << 26 << "RES1" << 0u << 0u;
    QTest::newRow("RES6") << 31 << "RES6" << 0u << 0u;
}

void TestEncodePtzPages::resolutionTable()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(uint, pixels);
    QFETCH(uint, mask);
    const auto& entry = Page::resolutionTable()[size_t(index)];
    QCOMPARE(QString::fromLatin1(entry.name), name);
    QCOMPARE(entry.pixels, pixels);
    QCOMPARE(entry.compatibleExtra, mask);
}

// Every control shows its field; the bit rates the library sends after the read
// fill both lists, each at the first rate not below the stored one.
void TestEncodePtzPages::encodeLoad()
{
    // The values are picked to miss the lists in several ways: 30 fps is over the offered maximum,
    // quality 0 has no item, 4096 falls between offered rates and 60000 is above them.
    QByteArray r = encodeRecord({8, 14, 1, 5, 30, 4096, 4, 1, 0}, {7, 4, 0, 0, 10, 60000, 12, 1, 1});
    CEncodeConfig* box = openEncode(r);
    QVERIFY(box);
    QCOMPARE(box->tabs()->tabText(0), QStringLiteral("Media"));
    const QStringList names = {"Compression", "Resolution", "Quality", "FPS", "StreamCtrl", "BitRate", "IFrameInter"};
    QStringList main, extra;
    for (const QString& n : names) {
        // The object name is put together from the field and the stream, for example
        // comboBoxFPSMain. The temporary Latin-1 bytes live until the end of the statement, long
        // enough for the lookup.
        main << combo(box, ("comboBox" + n + "Main").toLatin1())->currentText();
        extra << combo(box, ("comboBox" + n + "Extra").toLatin1())->currentText();
    }
    // The stored 30 fps is above the highest of 25: the last is chosen. Quality 0 selects nothing.
    // The device's rate of 4096, offered or not, is shown in its place among the offered ones.
    QCOMPARE(main, (QStringList{"H.265", "AHD-H/1080P", "Better", "25", "VBR", "4096", "4"}));
    QCOMPARE(Items(combo(box, "comboBoxBitRateMain")),
             (QStringList{"1728", "3488", "4096", "5216", "6976", "10464", "13984"}));
    // No offered rate reaches 60000: the device's own, after them.
    QCOMPARE(extra.mid(0, 5), (QStringList{"H.264", "QCIF", "", "10", "CBR"}));
    QCOMPARE(extra[5], QStringLiteral("60000"));
    QCOMPARE(Items(combo(box, "comboBoxBitRateExtra")).last(), QStringLiteral("60000"));
    QCOMPARE(extra[6], QStringLiteral("12"));
    QCOMPARE(Items(combo(box, "comboBoxResolutionMain")), (QStringList{"D1", "CIF", "AHD-M/720P", "AHD-H/1080P"}));
    // Main is VBR, where the quality is set and the rate list is disabled; extra is CBR, where it
    // is the other way round.
    QVERIFY(!combo(box, "comboBoxBitRateMain")->isEnabled());
    QVERIFY(combo(box, "comboBoxQualityMain")->isEnabled());
    QVERIFY(combo(box, "comboBoxBitRateExtra")->isEnabled());
    QVERIFY(!combo(box, "comboBoxQualityExtra")->isEnabled());
    QVERIFY(Child<QCheckBox>(box->mediaPage(), "checkBoxVideoMain")->isChecked());
    QVERIFY(Child<QCheckBox>(box->mediaPage(), "checkBoxAudioExtra")->isChecked());
    ConfigFlow::picture(box, "encode-media");
}

void TestEncodePtzPages::encodeProfile_data()
{
    QTest::addColumn<int>("perChannel");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    // With the per-channel switch on, the channel's entry counts from 1, so 3 is the last of the
    // three profiles, and the offered mask of 0 does not matter.
    QTest::newRow("per channel, entry 3") << 1 << 0 << 3 << QStringList{"baseline", "main profile", "high profile"}
                                          << "high profile";
    // With the switch off, the mask picks the items and the device index counts from 0 among them:
    // 6 is bits 1 and 2, main and high, and index 1 is high.
    QTest::newRow("offered 6, device index 1") << 0 << 6 << 1 << QStringList{"main profile", "high profile"}
                                               << "high profile";
    // Index 2 lies past a list of one item, and the last item is chosen.
    QTest::newRow("offered 4 only") << 0 << 4 << 2 << QStringList{"high profile"} << "high profile";
    QTest::newRow("offered 0: hidden") << 0 << 0 << 0 << QStringList{} << "";
    // 8 is bit 3, beyond the three known profiles, so it leaves the list as empty as a mask of 0
    // does.
    QTest::newRow("offered 8: hidden") << 0 << 8 << 0 << QStringList{} << "";
}

void TestEncodePtzPages::encodeProfile()
{
    QFETCH(int, perChannel);
    QFETCH(int, offered);
    QFETCH(int, index);
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QByteArray r = encodeRecord({7, 3, 0, 4, 25, 512, 2, 1, 0}, {7, 4, 0, 4, 25, 128, 2, 1, 0});
    r[Page::kPerChannelProfile] = char(perChannel);
    setField(r, Page::kOfferedProfiles, offered);
    setField(r, Page::kDeviceProfile, index);
    // Both places get the same index, and the per-channel switch decides which one the page reads.
    setField(r, Page::kProfileEntries, index);
    // 77 marks the second entry, so the checks after the save can tell whether it was written or
    // left alone.
    setField(r, Page::kProfileEntries + 4, 77);
    CEncodeConfig* box = openEncode(r);
    QVERIFY(box);
    QComboBox* profile = combo(box, "comboBoxStaticEncodeMain");
    auto* label = Child<QLabel>(box->mediaPage(), "labelStaticEncode");
    QCOMPARE(profile->isVisible(), !items.isEmpty());
    QCOMPARE(label->isVisible(), !items.isEmpty());
    QCOMPARE(Items(profile), items);
    QCOMPARE(profile->currentText(), current);
    const QByteArray after = saveAndRead(box);
    QVERIFY(!after.isEmpty());
    if (items.isEmpty()) {
        // No choice shown: the profile fields go back as the device sent them.
        QCOMPARE(I32(after, Page::kProfileEntries + 4), 77);
        QCOMPARE(I32(after, Page::kDeviceProfile), index);
    } else {
        // The entry is saved counting from 1: the second item of offered 6 goes back as 2, and the
        // single item of offered 4 as 1.
        QCOMPARE(I32(after, Page::kProfileEntries), profile->currentIndex() + 1);
        QCOMPARE(I32(after, Page::kProfileEntries + 4), 40);
    }
}

// A save writes what the form shows into the shown channel's streams and nothing else.
void TestEncodePtzPages::encodeSave()
{
    const QByteArray r = encodeRecord({7, 3, 1, 4, 25, 512, 2, 1, 1}, {7, 4, 0, 4, 25, 100, 2, 1, 1});
    CEncodeConfig* box = openEncode(r);
    QVERIFY(box);
    // Taken before the extra video is switched off, to show below that the disabled list still
    // saves its rate.
    const QString extraRate = combo(box, "comboBoxBitRateExtra")->currentText();
    QSignalSpy queries(box, &CEncodeConfig::getCodeStearmValue);
    // The interval list starts at 2, so index 4 is saved as 6.
    combo(box, "comboBoxIFrameInterMain")->setCurrentIndex(4);
    combo(box, "comboBoxCompressionMain")->setCurrentIndex(combo(box, "comboBoxCompressionMain")->findText("H.265"));
    QCOMPARE(queries.count(), 0);  // neither asks for bit rates
    auto* extraVideo = Child<QCheckBox>(box->mediaPage(), "checkBoxVideoExtra");
    auto* extraAudio = Child<QCheckBox>(box->mediaPage(), "checkBoxAudioExtra");
    // Switching the video off also clears and disables that stream's audio, which the record held
    // as on; both switches are then saved as 0.
    extraVideo->setChecked(false);
    QVERIFY(!extraAudio->isChecked());
    QVERIFY(!extraAudio->isEnabled());
    for (const char* name : {"comboBoxResolutionExtra", "comboBoxFPSExtra", "comboBoxBitRateExtra",
                             "comboBoxStreamCtrlExtra", "comboBoxIFrameInterExtra", "comboBoxQualityExtra"})
        QVERIFY2(!combo(box, name)->isEnabled(), name);
    // Compression is the one extra list that stays open for editing while the video is off.
    QVERIFY(combo(box, "comboBoxCompressionExtra")->isEnabled());
    ConfigFlow::picture(box, "encode-media-extra-off");

    const QByteArray after = saveAndRead(box);
    QVERIFY(!after.isEmpty());
    const int main = Page::kChannelBlocks;
    const int extra = main + Page::kExtraArea;
    QCOMPARE(I32(after, main + Page::kCompression), 8);
    QCOMPARE(I32(after, main + Page::kIFrame), 6);
    QCOMPARE(I32(after, main + Page::kBitRate), combo(box, "comboBoxBitRateMain")->currentText().toInt());
    QCOMPARE(I32(after, extra + Page::kBitRate), extraRate.toInt());
    QCOMPARE(int(after[extra + Page::kVideoOn]), 0);
    QCOMPARE(int(after[extra + Page::kAudioOn]), 0);
    const QList<int> changed = ConfigFlow::diff(after, r);
    // Changes may fall in channel 0's block of 396 bytes, which holds both streams, in the two
    // profile entries of four bytes each, or in the device profile. A changed byte elsewhere fails
    // with its offset as the message.
    for (int offset : changed)
        QVERIFY2((offset >= main && offset < main + 396) || (offset >= Page::kProfileEntries && offset < Page::kProfileEntries + 8)
                     || (offset >= Page::kDeviceProfile && offset < Page::kDeviceProfile + 4),
                 qPrintable(QString::number(offset)));
}

// What the device holds is shown though the lists do not offer it, and an Apply with no
// edit sends it back unchanged.
void TestEncodePtzPages::encodeDeviceOwnValues_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QStringList>("resolutions");
    QTest::addColumn<QString>("shown");
    // 3 and 14 are offered as CIF and 1080P. Picture 0 has a name in the table and is added behind
    // them as D1.
    QTest::newRow("resolution not offered") << 0 << 512 << QStringList{"CIF", "AHD-H/1080P", "D1"} << "D1";
    // 40 is past the 32 entries of the table, so there is no name to add and nothing is selected,
    // yet the save must still return 40.
    QTest::newRow("resolution outside the table") << 40 << 512 << QStringList{"CIF", "AHD-H/1080P"} << "";
    QTest::newRow("rate above every offered") << 3 << 512 << QStringList{"CIF", "AHD-H/1080P"} << "CIF";
    // 2000 has to be put in its place by value, and 7 in the next row has to come first.
    QTest::newRow("rate between offered ones") << 14 << 2000 << QStringList{"CIF", "AHD-H/1080P"} << "AHD-H/1080P";
    QTest::newRow("rate below every offered") << 14 << 7 << QStringList{"CIF", "AHD-H/1080P"} << "AHD-H/1080P";
}

void TestEncodePtzPages::encodeDeviceOwnValues()
{
    QFETCH(int, resolution);
    QFETCH(int, rate);
    QFETCH(QStringList, resolutions);
    QFETCH(QString, shown);
    QByteArray r = encodeRecord({7, resolution, 0, 4, 25, rate, 2, 1, 0}, {7, 4, 0, 4, 25, 64, 2, 1, 0});
    allowOnly(r, Page::kMainResolutions, {3, 14});
    CEncodeConfig* box = openEncode(r);
    QVERIFY(box);
    QComboBox* list = combo(box, "comboBoxResolutionMain");
    QCOMPARE(Items(list), resolutions);
    QCOMPARE(list->currentText(), shown);
    QComboBox* rates = combo(box, "comboBoxBitRateMain");
    const QStringList offered = Items(rates);
    QCOMPARE(rates->currentText(), QString::number(rate));
    // Exactly one, so a device rate that is also offered is not listed twice.
    QCOMPARE(offered.count(QString::number(rate)), 1);
    // Strictly rising order proves both that the device's rate went in at its place and that no
    // two items are equal.
    for (int i = 1; i < offered.size(); ++i)
        QVERIFY2(offered[i - 1].toInt() < offered[i].toInt(), qPrintable(offered.join(' ')));
    const QByteArray after = saveAndRead(box);
    QVERIFY(!after.isEmpty());
    QCOMPARE(I32(after, Page::kChannelBlocks + Page::kResolution), resolution);
    QCOMPARE(I32(after, Page::kChannelBlocks + Page::kBitRate), rate);
}

// Each change asks for the stream's rates, which refill its list; a picture of no
// pixels has none, and a save then writes 0.
void TestEncodePtzPages::encodeBitRatesFollowChanges()
{
    QByteArray r = encodeRecord({7, 3, 0, 4, 25, 512, 2, 1, 0}, {7, 4, 0, 4, 25, 64, 2, 1, 0});
    // The list follows the table's order, so index 0 is picture 3, index 1 is picture 14 and index
    // 2 is picture 26, the one of no pixels.
    allowOnly(r, Page::kMainResolutions, {3, 14, 26});
    CEncodeConfig* box = openEncode(r);
    QVERIFY(box);
    QSignalSpy plain(box, &CEncodeConfig::getCodeStearmValue);
    QSignalSpy byFrame(box, &CEncodeConfig::getCodeStreamValueByFrameChanged);
    QComboBox* rates = combo(box, "comboBoxBitRateMain");
    // Waits for the main stream's answer to the edit.
    auto answered = [&](const std::function<void()>& edit) {
        // The spy is set up before the edit, so an answer that comes during the edit is counted
        // too. The first argument is the stream, and an answer for the extra stream does not end
        // the wait.
        QSignalSpy answers(box, &CEncodeConfig::updateEncodeBitRateValue);
        edit();
        return QTest::qWaitFor([&] {
            for (const QList<QVariant>& a : answers)
                if (a.at(0).toInt() == 0)
                    return true;
            return false;
        }, 10000);
    };
    QVERIFY(answered([&] { combo(box, "comboBoxResolutionMain")->setCurrentIndex(1); }));
    QCOMPARE(plain.first().at(1).toInt(), 0);
    QCOMPARE(plain.first().at(2).toInt(), 0);
    // The spy keeps the pointer and not the bytes, so this reads the page's record as it stands
    // now; it already holds the new picture.
    QCOMPARE(I32(QByteArray(plain.first().at(0).value<char*>() + Page::kChannelBlocks, 8), Page::kResolution), 14);
    QCOMPARE(Items(rates).first(), QStringLiteral("1280"));
    // Control and quality each ask once through the plain signal, which makes two more; the frame
    // rate below uses the other signal instead.
    const int before = int(plain.count());
    QVERIFY(answered([&] { combo(box, "comboBoxStreamCtrlMain")->setCurrentIndex(1); }));
    QVERIFY(answered([&] { combo(box, "comboBoxQualityMain")->setCurrentIndex(5); }));
    QCOMPARE(plain.count(), before + 2);
    QCOMPARE(Items(rates).first(), QStringLiteral("1600"));
    // The frame-rate list starts at 1, so index 9 is 10 fps. The lowest rate falls in step with
    // it: 1600 * 10 / 25 = 640.
    QVERIFY(answered([&] { combo(box, "comboBoxFPSMain")->setCurrentIndex(9); }));
    QCOMPARE(byFrame.count(), 1);
    QCOMPARE(byFrame.last().at(3).toInt(), 0);
    QCOMPARE(Items(rates).first(), QStringLiteral("640"));
    // The previous format is the one loaded: resolution 3 at 25 fps.
    const char* previous = byFrame.last().at(2).value<char*>();
    QCOMPARE(I32(QByteArray(previous, 28), Page::kResolution), 3);
    QCOMPARE(I32(QByteArray(previous, 28), Page::kFps), 25);

    QVERIFY(answered([&] { combo(box, "comboBoxResolutionMain")->setCurrentIndex(2); }));
    // Empty without a stale item, so the save below has no rate to take and writes 0.
    QCOMPARE(rates->count(), 0);
    const QByteArray after = saveAndRead(box);
    QCOMPARE(I32(after, Page::kChannelBlocks + Page::kResolution), 26);
    QCOMPARE(I32(after, Page::kChannelBlocks + Page::kBitRate), 0);
}

// Answers name only a stream: the host passes on only those for the bound device and
// channel, and an answer ending at once leaves the list empty.
void TestEncodePtzPages::encodeAnswersForOthersDropped()
{
    CEncodeConfig* box = openEncode(encodeRecord({7, 3, 0, 4, 25, 512, 2, 1, 0}, {7, 4, 0, 4, 25, 64, 2, 1, 0}));
    QVERIFY(box);
    QComboBox* rates = combo(box, "comboBoxBitRateMain");
    const QStringList before = Items(rates);
    QByteArray list = Rates({100, 200, 300});
    const long device = m_flow.deviceId(0);
    // Three answers that must not reach the page: another channel, another device, and another
    // channel through the second entry point. The list compared afterwards must be the one from
    // the load.
    m_flow.host()->onDeviceConfigGetEncodeBitRateValue(device, 1, 0, list.data(), 0);
    m_flow.host()->onDeviceConfigGetEncodeBitRateValue(m_flow.deviceId(1), 0, 0, list.data(), 0);
    m_flow.host()->onUpdateQualifiedRate(device, 2, 0, list.data());
    QCOMPARE(Items(rates), before);
    // The last argument is the rate to select: the first item not below 250 is 300.
    m_flow.host()->onDeviceConfigGetEncodeBitRateValue(device, 0, 0, list.data(), 250);
    QCOMPARE(Items(rates), (QStringList{"100", "200", "300"}));
    QCOMPARE(rates->currentText(), QStringLiteral("300"));
    // The list ends at its first zero, so the 500 behind it is not read.
    QByteArray empty = Rates({0, 500});
    m_flow.host()->onDeviceConfigGetEncodeBitRateValue(device, 0, 1, empty.data(), 0);
    QCOMPARE(combo(box, "comboBoxBitRateExtra")->count(), 0);
}

void TestEncodePtzPages::encodeExtraLimit_data()
{
    QTest::addColumn<uint>("capacity");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("equalShare");
    QTest::addColumn<int>("extraResolution");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("fpsItems");
    QTest::addColumn<int>("storedFps");
    // The five names match the five bits of the mask 2075 that the test sets for a 1080P main
    // stream.
    const QStringList all = {"D1", "HD1", "CIF", "QCIF", "AHD-M/720P"};
    // 1080P at 25 fps leaves 1,013,760 pixels a second: D1 at 2 fps.
    QTest::newRow("narrowed") << uint(2073600 * 25 + 1013760) << 1 << 0 << 0 << 0 << all << 2 << 2;
    QTest::newRow("ample, PAL") << 2000000000u << 1 << 0 << 0 << 0 << all << 25 << 25;
    // The other video standard offers 30 frame rates, but the stored 25 stays: room for more does
    // not raise it.
    QTest::newRow("ample, NTSC") << 2000000000u << 1 << 1 << 0 << 0 << all << 30 << 25;
    // One frame of D1 does not fit: the largest listed picture that does.
    QTest::newRow("D1 does not fit") << uint(2073600 * 25 + 300000) << 1 << 0 << 0 << 0
                                     << QStringList{"HD1", "CIF", "QCIF"} << 1 << 1;
    // Picture 26 has 0 pixels and cannot serve as a divisor of the capacity left; the frame rates
    // keep their full range.
    QTest::newRow("picture of no pixels") << uint(2073600 * 25 + 1013760) << 1 << 0 << 0 << 26 << all << 25 << 25;
    // A channel count of 0 cannot divide the capacity into shares; the row expects the same result
    // as the ample PAL one.
    QTest::newRow("equal share of no channels") << 2000000000u << 0 << 0 << 1 << 0 << all << 25 << 25;
}

// A main-stream resolution change narrows the extra stream to what the capacity leaves.
void TestEncodePtzPages::encodeExtraLimit()
{
    QFETCH(uint, capacity);
    QFETCH(int, count);
    QFETCH(int, standard);
    QFETCH(int, equalShare);
    QFETCH(int, extraResolution);
    QFETCH(QStringList, listed);
    QFETCH(int, fpsItems);
    QFETCH(int, storedFps);
    QByteArray r = encodeRecord({7, 3, 0, 4, 25, 512, 2, 1, 0}, {7, extraResolution, 0, 4, 25, 64, 2, 1, 0});
    setField(r, Page::kChannelCount, count);
    // The largest capacity used, 2,000,000,000, still fits a signed 32-bit field, whose limit is
    // 2,147,483,647.
    setField(r, Page::kCapacity, int32_t(capacity));
    setField(r, Page::kEqualShare, equalShare);
    setField(r, Page::kVideoStandard, standard);
    setField(r, Page::kExtraFpsMax, 30);
    // 2075 is bits 0, 1, 3, 4 and 11. Picture 26 is allowed as an extra resolution further down
    // but is not in the mask, so it is missing from the list after the change.
    setField(r, Page::kDeviceExtraMask + 4 * 14, 2075);
    allowOnly(r, Page::kMainResolutions, {3, 14});
    allowOnly(r, Page::kExtraResolutions, {0, 1, 3, 4, 26});
    CEncodeConfig* box = openEncode(r);
    QVERIFY(box);
    QSignalSpy plain(box, &CEncodeConfig::getCodeStearmValue);
    // Index 1 is picture 14. The record starts at picture 3, so this is a real change and sets off
    // the narrowing.
    combo(box, "comboBoxResolutionMain")->setCurrentIndex(1);
    QComboBox* extra = combo(box, "comboBoxResolutionExtra");
    QTRY_COMPARE_WITH_TIMEOUT(Items(extra), listed, 10000);
    QCOMPARE(combo(box, "comboBoxFPSExtra")->count(), fpsItems);
    // The reselection of the extra resolution asks with the marker set.
    QVERIFY(plain.count() >= 2);
    // The first request is for the main stream and the second for the extra one, whose stream
    // number is 1. Element 7 of the array passed along is the marker.
    QCOMPARE(plain.at(1).at(2).toInt(), 1);
    QCOMPARE(plain.at(1).at(3).value<int*>()[7], 1);
    const QByteArray after = saveAndRead(box);
    QVERIFY(!after.isEmpty());
    QCOMPARE(I32(after, Page::kChannelBlocks + Page::kExtraArea + Page::kFps), storedFps);
    QCOMPARE(I32(after, Page::kChannelBlocks + Page::kResolution), 14);
    ConfigFlow::picture(box, "encode-media-" + QString(QTest::currentDataTag()).replace(' ', '-').replace(',', ""));
}

// A channel count past the record's 64-entry arrays: the record is refused, and the
// page sends nothing back.
void TestEncodePtzPages::encodeRefusesOutsideArrays()
{
    QByteArray r = m_pristine;
    // One more than the arrays hold, the smallest count that has to be refused.
    setField(r, Page::kChannelCount, 65);
    ClearToast();
    QVERIFY(m_flow.setStored(0, kCmdEncode, 0, 0, r));
    QVERIFY(m_flow.bind(0, 0));
    // The steps of openEncode() without its waits for an enabled page and filled rates; here the
    // error toast ends the wait.
    m_flow.host()->onFunctionSelected(ConfigFunctionId::EncodeConfig);
    auto* box = qobject_cast<CEncodeConfig*>(m_flow.host()->page(ConfigFunctionId::EncodeConfig));
    QVERIFY(box);
    QVERIFY(ConfigFlow::waitToast("Encode Get Config " + CGlobalLogic::errorString(-1)));
    QVERIFY(box->mediaPage()->unreadCover());
    QSignalSpy saves(box->mediaPage(), &CConfigPageBase::saveConfig);
    QVERIFY(!CommandButton(box, "toolButtonApply")->isEnabled());
    // Called directly, because a click on a disabled button does nothing: the refusal has to hold
    // in the page itself and not just in the button.
    box->onApply();
    QCOMPARE(saves.count(), 0);
}

// OK returns at once and a later answer still fills the list; Cancel leaves the
// device's record, which the next opening shows.
void TestEncodePtzPages::encodeContainerButtons()
{
    CEncodeConfig* box = openEncode(encodeRecord({7, 3, 0, 4, 25, 512, 2, 1, 0}, {7, 4, 0, 4, 25, 64, 2, 1, 0}));
    QVERIFY(box);
    QSignalSpy back(box, &CEncodeConfig::returnToMainPanel);
    QComboBox* rates = combo(box, "comboBoxBitRateMain");
    const QStringList before = Items(rates);
    // The list is disabled under CBR, but setting it from code still takes effect and asks for new
    // rates. OK follows without a wait, so the answer arrives once the page has been left.
    combo(box, "comboBoxQualityMain")->setCurrentIndex(5);
    QTest::mouseClick(CommandButton(box, "toolButtonOK"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QCOMPARE(m_flow.host()->currentPage(), m_flow.host()->panel());
    // The page object outlives its closing, so its rate list can still be watched from here.
    QVERIFY(QTest::qWaitFor([&] { return Items(rates) != before; }, 10000));
    QVERIFY(ConfigFlow::waitToast("Encode Save Config Success"));
    // Quality is saved as the index plus 1, so index 5 gives 6.
    QCOMPARE(I32(m_flow.stored(0, kCmdEncode, 0), Page::kChannelBlocks + Page::kQuality), 6);

    m_flow.host()->onFunctionSelected(ConfigFunctionId::EncodeConfig);
    QVERIFY(QTest::qWaitFor([&] { return box->mediaPage()->isEnabled(); }, 10000));
    combo(box, "comboBoxQualityMain")->setCurrentIndex(0);
    QTest::mouseClick(CommandButton(box, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(back.count(), 2);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::EncodeConfig);
    QVERIFY(QTest::qWaitFor([&] { return box->mediaPage()->isEnabled(); }, 10000));
    // Best is the item of the saved 6, so the edit to index 0 was dropped by Cancel and the
    // reopened page shows the device's record.
    QCOMPARE(combo(box, "comboBoxQualityMain")->currentText(), QStringLiteral("Best"));
}

namespace {
// One channel's entry of 60 bytes: the name in bytes 0 to 31 padded with zeros, the address at 32,
// data bits at 44, stop bits at 48, parity at 52 and baud rate at 56. Bytes 36 to 43 keep the
// filler 0x5a. The name must not be longer than 32 bytes, or it would run into the address.
QByteArray PtzEntry(const QByteArray& protocol, int address, int baud, int dataBits, int stopBits, int parity)
{
    QByteArray e(60, '\x5a');
    e.replace(0, 32, QByteArray(32, '\0'));
    e.replace(0, protocol.size(), protocol);
    e.replace(32, 4, I32Bytes(address));
    e.replace(44, 4, I32Bytes(dataBits));
    e.replace(48, 4, I32Bytes(stopBits));
    e.replace(52, 4, I32Bytes(parity));
    e.replace(56, 4, I32Bytes(baud));
    return e;
}
}  // namespace

void TestEncodePtzPages::ptzValues_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QList<int>>("saved");  // baud, data bits, stop bits, parity
    QTest::newRow("9600 8N1") << PtzEntry("PELCOD", 3, 9600, 8, 1, 0) << QStringList{"PELCOD", "3", "9600", "8", "1", "None"}
                              << QList<int>{9600, 8, 1, 0};
    QTest::newRow("115200 5 bits even") << PtzEntry("PELCOP", 255, 115200, 5, 2, 2)
                                        << QStringList{"PELCOP", "255", "115200", "5", "2", "Even"}
                                        << QList<int>{115200, 5, 2, 2};
    // Values outside the lists select nothing and save as the page's empty choices give.
    QTest::newRow("14400, unknown protocol") << PtzEntry("VISCA", 7, 14400, 9, 3, 5)
                                             << QStringList{"", "7", "", "", "", ""} << QList<int>{0, 4, 0, -1};
}

// Channel 2's entry shows; a save writes it back and no other channel's entry moves.
void TestEncodePtzPages::ptzValues()
{
    QFETCH(QByteArray, entry);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, saved);
    QByteArray r = m_flow.stored(0, kCmdPtz, 0);
    // Entries lie one after another, 60 bytes for each channel, so channel 2 starts 120 bytes in.
    r.replace(CPTZConfig::kEntries + 60 * 2, 60, entry);
    CPTZConfig* page = openPtz(r, 2);
    QVERIFY(page);
    QStringList texts;
    texts << Child<QComboBox>(page, "comboBoxProtocol")->currentText() << Child<QLineEdit>(page, "lineEditAddress")->text();
    for (const char* name : {"comboBoxBaudRate", "comboBoxDataBits", "comboBoxStopBits", "comboBoxPartity"})
        texts << Child<QComboBox>(page, name)->currentText();
    QCOMPARE(texts, shown);
    ConfigFlow::picture(page, "ptz-" + QString(QTest::currentDataTag()).replace(' ', '-').replace(',', ""));
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("PTZ Save Config Success"));
    const QByteArray after = m_flow.stored(0, kCmdPtz, 0);
    const int e = CPTZConfig::kEntries + 60 * 2;
    // The offsets follow the order of the saved column, baud rate first, and not their order in
    // the record.
    QCOMPARE((QList<int>{I32(after, e + 56), I32(after, e + 44), I32(after, e + 48), I32(after, e + 52)}), saved);
    QCOMPARE(I32(after, e + 32), shown[1].toInt());
    // A byte changed outside this channel's 60 fails and names its offset.
    for (int offset : ConfigFlow::diff(after, r))
        QVERIFY2(offset >= e && offset < e + 60, qPrintable(QString::number(offset)));
    // With no protocol selected the name is cleared in full, so the unknown one does not survive
    // the save.
    if (shown[0].isEmpty())
        QCOMPARE(after.mid(e, 32), QByteArray(32, '\0'));
}

// The list is the record's names; of two equal to the channel's the later is chosen;
// none gives an empty list and a name of 32 zeros.
void TestEncodePtzPages::ptzProtocols()
{
    QByteArray r = m_flow.stored(0, kCmdPtz, 0);
    r.replace(CPTZConfig::kEntries, 60, PtzEntry("PELCOD", 1, 9600, 8, 1, 0));
    r.replace(CPTZConfig::kProtocolCount, 4, I32Bytes(4));
    const char* names[] = {"NONE", "PELCOD", "PELCOP", "PELCOD"};
    // Each name takes a slot of 32 bytes filled up with zeros, so nothing of the name stored there
    // before is left behind a shorter one.
    for (int i = 0; i < 4; ++i) {
        QByteArray name(32, '\0');
        name.replace(0, int(strlen(names[i])), names[i]);
        r.replace(CPTZConfig::kProtocolNames + 32 * i, 32, name);
    }
    CPTZConfig* page = openPtz(r, 0);
    QVERIFY(page);
    auto* protocol = Child<QComboBox>(page, "comboBoxProtocol");
    QCOMPARE(protocol->count(), 4);
    // PELCOD stands at 1 and at 3, and the later one wins.
    QCOMPARE(protocol->currentIndex(), 3);

    // The page has to be left before it is opened again with the changed record. The protocol
    // pointer stays in use afterwards, as the host shows the same page object again.
    m_flow.host()->onReturnMainPanel();
    // The names stay in the record and only the count drops to 0, so the empty list below shows
    // that the count decides.
    r.replace(CPTZConfig::kProtocolCount, 4, I32Bytes(0));
    page = openPtz(r, 0);
    QVERIFY(page);
    QCOMPARE(protocol->count(), 0);
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("PTZ Save Config Success"));
    QCOMPARE(m_flow.stored(0, kCmdPtz, 0).mid(CPTZConfig::kEntries, 32), QByteArray(32, '\0'));
    QCOMPARE(m_flow.host()->currentPage(), m_flow.host()->panel());
}

void TestEncodePtzPages::ptzAddressClamp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("saved");
    QTest::newRow("300") << "300" << "255" << 255;
    // The keys arrive one at a time and the text is corrected while typing: a lone minus sign
    // stays, and -5 then becomes 1. A typed 0 is kept, so the lower limit of 1 applies to negative
    // numbers alone.
    QTest::newRow("-5") << "-5" << "1" << 1;
    QTest::newRow("0") << "0" << "0" << 0;
    // Text that is not a number stays in the field and is saved as 0.
    QTest::newRow("not a number") << "ab" << "ab" << 0;
}

void TestEncodePtzPages::ptzAddressClamp()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, saved);
    CPTZConfig* page = openPtz({}, 1);
    QVERIFY(page);
    auto* address = Child<QLineEdit>(page, "lineEditAddress");
    // The field shows the stored address after the load, and the typed digits would otherwise be
    // added to it.
    address->clear();
    QTest::keyClicks(address, typed);
    QCOMPARE(address->text(), shown);
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("PTZ Save Config Success"));
    // Channel 1's entry starts at 60, and the address is 32 bytes into it.
    QCOMPARE(I32(m_flow.stored(0, kCmdPtz, 0), CPTZConfig::kEntries + 60 + 32), saved);
}

// With no channel bound no entry is read or written.
void TestEncodePtzPages::ptzNoChannel()
{
    CPTZConfig* page = openPtz({}, 0);
    QVERIFY(page);
    // The bound channel is shared by the whole program, so it is kept here and put back before the
    // check: a failing QCOMPARE returns at once and would leave -1 for the tests that follow.
    const int bound = DeviceConfigContext::channel;
    DeviceConfigContext::channel = -1;
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    // The page gets its own buffer back as the answer, so the call has a full record behind it and
    // the missing channel is the one thing out of order.
    page->onUpdateConfig(ConfigType::kPtz, DeviceConfigContext::deviceId, -1, page->configBuffer());
    page->onSaveConfig();
    DeviceConfigContext::channel = bound;
    QCOMPARE(saves.count(), 0);
}

QTEST_MAIN(TestEncodePtzPages)
#include "tst_encodeptzpages.moc"
