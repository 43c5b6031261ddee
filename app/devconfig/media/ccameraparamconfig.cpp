/*
 * Edits the image and exposure settings of one camera by moving numbers between a fixed-layout
 * record and the widgets. onUpdateConfig sorts the shutter levels inside the record, rebuilds the
 * lists that depend on the device and fills the fields; applyConfig checks the exposure times,
 * writes the fields back and hands over to the base class to save. Both go through m_record, which
 * initConfig must have been given first. Small slots show, hide or enable dependent fields, and
 * loading also calls them directly, because Qt signals only a change.
 */
#include "ccameraparamconfig.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;

namespace {
// Stored by position: OFF is index 0 and ON index 1, so the order must not change.
const QStringList kOffOn = {QStringLiteral("OFF"), QStringLiteral("ON")};

// Turns milliseconds typed by the user into whole microseconds. The added 0.0001 makes up for
// float rounding before the cast cuts off the fraction: 0.7 is held as 0.69999999 and would give
// 699, but with the addition it gives 700. Text that is not a number gives 0, which the range
// check in applyConfig turns away.
uint32_t Microseconds(const QString& text)
{
    bool ok = false;
    const float f = text.toFloat(&ok);
    return ok ? uint32_t((double(f) + 0.0001) * 1000.0) : 0u;
}
}  // namespace

CCameraParamConfig::CCameraParamConfig(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    setWindowTitle(tr("CCameraParamConfig"));
    resize(890, 656);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    outer->addLayout(grid);
    using pageform::label;
    // Most of these lists are loaded and saved by index, so the order of the items is part of the
    // record format; only the wording can change freely.
    auto combo = [this](const char* name, const QStringList& items, int width = 80) {
        QStringList texts;
        for (const QString& item : items)
            texts << tr(item.toUtf8().constData());
        QComboBox* c = pageform::combo(this, name, texts);
        c->setMinimumWidth(width);
        return c;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedWidth(80);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        return e;
    };
    int row = 0;
    grid->addWidget(label(this, "labelExposureMode", tr("Exposure Mode")), row, 0);
    m_exposureMode = new QComboBox(this);
    m_exposureMode->setObjectName(QStringLiteral("comboBoxExposureMode"));
    m_exposureMode->setMinimumWidth(100);
    m_exposureMode->setMaximumWidth(150);
    // Its shutter items come with the record, after the first show; up to 150 wide they
    // are not cut to "HandOper_1".
    m_exposureMode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(m_exposureMode, row, 1);
    {
        auto* group = new QHBoxLayout;
        group->setSpacing(6);
        QLabel* time = label(this, "labelTime", tr("Time"));
        m_timeLower = edit("lineEditExposureModeTimeLower");
        QLabel* dash = label(this, "labelTimeDash", QStringLiteral("--"));
        m_timeUpper = edit("lineEditExposureModeTimeUpper");
        QLabel* ms = label(this, "labelTimeMs", tr("ms"));
        // Kept as one list because the five widgets are shown and hidden together, depending on
        // the exposure mode.
        m_timeGroup = {time, m_timeLower, dash, m_timeUpper, ms};
        for (QWidget* w : m_timeGroup)
            group->addWidget(w);
        group->addStretch(1);
        grid->addLayout(group, row, 2, 1, 3);
    }
    ++row;
    // Lays out one line of the form and moves row on. With w2 null, columns 2 and 3 stay free for
    // the caller, who must then use row - 1, as the slider values below do.
    auto pair = [&](const char* l1, const QString& t1, QWidget* w1, const char* l2, const QString& t2, QWidget* w2) {
        grid->addWidget(label(this, l1, t1), row, 0);
        grid->addWidget(w1, row, 1);
        if (w2) {
            grid->addWidget(label(this, l2, t2), row, 2);
            grid->addWidget(w2, row, 3);
        }
        ++row;
    };
    m_dayNight = combo("comboBoxDayNightMode", {"Auto", "Multicolor", "BlackWhite"});
    m_scene = combo("comboBoxSceneMode", {"Auto", "Indoor", "Outdoor"});
    pair("labelDayNightMode", tr("Day/Night Mode"), m_dayNight, "labelSceneMode", tr("Scene Mode"), m_scene);
    m_videoProfile = combo("comboBoxVideoProfile", {"Style1", "Style2", "Style3"});
    m_slowShutter = combo("comboBoxSlowShutter", {"None", "Low", "Middle", "Strong"});
    pair("labelVideoProfile", tr("Video Profile"), m_videoProfile, "labelSlowShutter", tr("Slow shutter"),
         m_slowShutter);
    m_dayNt = combo("comboBoxDayNTLevel", {"0", "1", "2", "3", "4", "5"});
    m_nightNt = combo("comboBoxNightNTLevel", {"0", "1", "2", "3", "4", "5"});
    pair("labelDayNTLevel", tr("Day NT Level"), m_dayNt, "labelNightNTLevel", tr("Night NT Level"), m_nightNt);
    m_agc = combo("comboBoxAGC", kOffOn);
    m_agcUpper = edit("lineEditAGCUpper");
    pair("labelAGC", tr("AGC"), m_agc, "labelAGCUpper", tr("Upper"), m_agcUpper);
    m_wideDynamic = combo("comboBoxWideDynamic", kOffOn);
    m_wideDynamicUpper = edit("lineEditWideDynamicUpper");
    pair("labelWideDynamic", tr("Wide Dynamic"), m_wideDynamic, "labelWideDynamicUpper", tr("Upper"),
         m_wideDynamicUpper);
    m_aeReference = edit("lineEditAEReference");
    pair("labelAEReference", tr("AE Reference"), m_aeReference, "labelAEDefault", tr("(Default 50)"),
         label(this, "labelAEHint", QString()));
    m_dnc = new QSlider(Qt::Horizontal, this);
    m_dnc->setObjectName(QStringLiteral("horizontalSliderDNCThreshold"));
    m_dnc->setMaximumWidth(150);
    m_dncValue = label(this, "labelDNCValue", QStringLiteral("30"));
    pair("labelDNCThreshold", tr("DNC Threshold"), m_dnc, nullptr, QString(), nullptr);
    grid->addWidget(m_dncValue, row - 1, 2);
    m_ae = new QSlider(Qt::Horizontal, this);
    m_ae->setObjectName(QStringLiteral("horizontalSliderAESensitivity"));
    m_ae->setMaximumWidth(150);
    m_aeValue = label(this, "labelAEValue", QStringLiteral("5"));
    pair("labelAESensitivity", tr("AE Sensitivity"), m_ae, nullptr, QString(), nullptr);
    grid->addWidget(m_aeValue, row - 1, 2);
    m_irCut = combo("comboBoxIRCUT", {"SyncSwitch", "AutoSwitch"});
    pair("labelIRCUT", tr("IR_CUT"), m_irCut, nullptr, QString(), nullptr);
    m_clearFog = combo("comboBoxClearFog", kOffOn);
    m_clearFogLevel = edit("lineEditClearFogLevel");
    grid->addWidget(label(this, "labelClearFog", tr("Clear Fog")), row, 0);
    grid->addWidget(m_clearFog, row, 1);
    grid->addWidget(label(this, "labelClearFogLevel", tr("Level")), row, 2);
    grid->addWidget(m_clearFogLevel, row, 3);
    // The labels went straight into the grid, so they are fetched back by object name. The names
    // must match those given above: findChild returns null for an unknown one, and onUpdateConfig
    // calls setVisible on each entry without a test.
    m_clearFogRow = {findChild<QLabel*>("labelClearFog"), m_clearFog, findChild<QLabel*>("labelClearFogLevel"),
                     m_clearFogLevel};
    ++row;
    m_fisheyeScene = combo("comboBoxFisheyeSecene", {"ORIG", "R", "P360_SEPE", "RRRR_R"});
    m_fisheyeApp = combo("comboBoxFisheyeApp", {"Ceil", "Tabl", "Wall"});
    grid->addWidget(label(this, "labelFisheyeSecene", tr("Fisheye Secene")), row, 0);
    grid->addWidget(m_fisheyeScene, row, 1);
    grid->addWidget(label(this, "labelFisheyeApp", tr("Fisheye App")), row, 2);
    grid->addWidget(m_fisheyeApp, row, 3);
    m_fisheyeRow = {findChild<QLabel*>("labelFisheyeSecene"), m_fisheyeScene, findChild<QLabel*>("labelFisheyeApp"),
                    m_fisheyeApp};
    ++row;
    // Each item is a caption, an object name and the address of the member that receives the new
    // box. The members are null until this has run, so it must come before anything that uses
    // them.
    auto triple = [&](std::initializer_list<std::pair<const char*, std::pair<const char*, QComboBox**>>> items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        for (const auto& item : items) {
            *item.second.second = combo(item.second.first, kOffOn, 50);
            (*item.second.second)->setMaximumWidth(60);
            line->addWidget(label(this, "", tr(item.first)));
            line->addWidget(*item.second.second);
            line->addSpacing(20);
        }
        line->addStretch(1);
        grid->addLayout(line, row++, 0, 1, 5);
    };
    triple({{"Backlight", {"comboBoxBlacklight", &m_backlight}},
            {"Mirror", {"comboBoxMirror", &m_mirror}},
            {"Anti flashing", {"comboBoxAntiFlashing", &m_antiFlashing}}});
    triple({{"Auto Iris", {"comboBoxAutoIris", &m_autoIris}},
            {"Flip", {"comboBoxFlip", &m_flip}},
            {"IR Swap", {"comboBoxIRSwap", &m_irSwap}}});
    grid->setColumnStretch(4, 1);
    outer->addStretch(1);
    auto* buttonsRow = new QHBoxLayout;
    outer->addLayout(buttonsRow);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, buttonsRow);

    connect(m_timeLower, &QLineEdit::textChanged, this, &CCameraParamConfig::onLeExposureModeTimeChanged);
    connect(m_timeUpper, &QLineEdit::textChanged, this, &CCameraParamConfig::onLeExposureModeTimeChanged);
    // The range is set before the value because a slider clamps its value to the range it has.
    m_dnc->setRange(10, 50);
    m_dnc->setValue(20);
    m_ae->setRange(1, 10);
    m_ae->setValue(5);
    // Accepts 100, or up to two digits, a point and one to three decimals, such as 33.333. It
    // checks the form only: 100 passes here, but its 100000 microseconds exceed the limit in
    // applyConfig.
    auto* times = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("100|([0-9]{0,2}[.][0-9]{1,3})")), this);
    m_timeLower->setValidator(times);
    m_timeUpper->setValidator(times);
    // Levels are whole numbers 0 to 100: no letter gets in to be saved as 0.
    for (QLineEdit* e : {m_agcUpper, m_wideDynamicUpper, m_aeReference, m_clearFogLevel})
        e->setValidator(new QIntValidator(0, 100, e));
    // Starts with nothing selected; a record that supports clear fog supplies the choice.
    m_clearFog->setCurrentIndex(-1);
    m_fisheyeApp->setCurrentIndex(0);
    // For display only: the mounting is read from the record, and applyConfig does not write it.
    m_fisheyeApp->setEnabled(false);
    connect(buttons.ok, &QToolButton::clicked, this, &CCameraParamConfig::onOK);
    connect(buttons.cancel, &QToolButton::clicked, this, &CCameraParamConfig::returnToMainPanel);
    connect(buttons.apply, &QToolButton::clicked, this, &CCameraParamConfig::onApply);
    // Connected after the starting values are set, so these slots do not run during construction.
    connect(m_dnc, &QSlider::valueChanged, this, &CCameraParamConfig::onSliderValueChangedDNCT);
    connect(m_ae, &QSlider::valueChanged, this, &CCameraParamConfig::onSliderValueChangedAE);
    connect(m_exposureMode, &QComboBox::currentIndexChanged, this, &CCameraParamConfig::onCurrentIndexChangedScene);
    connect(m_agc, &QComboBox::currentIndexChanged, this, &CCameraParamConfig::onCurrentIndexAGC);
    connect(m_wideDynamic, &QComboBox::currentIndexChanged, this, &CCameraParamConfig::onCurrentIndexWideDynamic);
    connect(m_clearFog, &QComboBox::currentIndexChanged, this, &CCameraParamConfig::onCurrentIndexClearFogChanged);
}

// The number at the offset is used directly as the list position, so this suits only fields whose
// values count up from 0 in list order.
void CCameraParamConfig::setCombo(QComboBox* box, int32_t offset)
{
    configrecord::selectIndex(box, RecordView(m_record, configSize()).i32(offset));
}

// Passes both the number already in the record and the current index to keepUnselected, as a box
// with no selection has index -1. The old number must be read before it is overwritten.
void CCameraParamConfig::saveCombo(QComboBox* box, int32_t offset)
{
    RecordView r(m_record, configSize());
    r.setI32(offset, configrecord::keepUnselected(box, r.i32(offset), box->currentIndex()));
}

void CCameraParamConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    qCDebug(lcTorvikTrace, "Update CameraParam Config");
    RecordView r(m_record, configSize());
    // Sorted in the record, largest first, so a save sends the list in this order.
    const int count = configrecord::clampCount(r.i32(kLevelCount), kMaxLevels);
    // Exchange sort, largest first. Levels 25, 100, 50 become 100, 25, 50 after the first pass and
    // 100, 50, 25 after the second. The clamped count keeps both indexes inside the table.
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (r.u32(kLevels + 4 * j) > r.u32(kLevels + 4 * i)) {
                const uint32_t a = r.u32(kLevels + 4 * i);
                r.setU32(kLevels + 4 * i, r.u32(kLevels + 4 * j));
                r.setU32(kLevels + 4 * j, a);
            }
    {
        // Clearing and refilling the box would emit index changes for half-built lists. The
        // blocker holds them back, and the slot is called once by hand afterwards.
        const QSignalBlocker blocker(m_exposureMode);
        m_exposureMode->clear();
        m_exposureMode->addItem(tr("Auto"));
        for (int k = 0; k < count; ++k) {
            const uint32_t level = r.u32(kLevels + 4 * k);
            // A level of 0 has no shutter speed; zeros sort last, so skipping them shifts nothing.
            if (level == 0)
                break;
            // The level is a time in microseconds, shown as a fraction of a second: 10000 gives
            // 1/100. Fractions are cut off, so 30000 gives 1/33.
            m_exposureMode->addItem(tr("HandOper") + QStringLiteral("_1/")
                                    + QString::number(qint64(1000000.0 / double(level))));
        }
        // Must follow the filling, since an index can only be selected once its item exists. Index
        // 0 is Auto and index k + 1 is level k of the sorted table.
        setCombo(m_exposureMode, kExposureMode);
    }
    onCurrentIndexChangedScene(m_exposureMode->currentIndex());
    setCombo(m_scene, kScene);
    const int32_t lower = r.i32(kTimeLower);
    const int32_t upper = r.i32(kTimeUpper);
    {
        // Without the blockers onLeExposureModeTimeChanged would run between the two updates and
        // could raise the upper time. Blocked, the fields show the record's own pair.
        const QSignalBlocker a(m_timeLower);
        const QSignalBlocker b(m_timeUpper);
        if (lower == 0 && upper == 0) {
            m_timeLower->setText(QStringLiteral("0"));
            m_timeUpper->setText(QStringLiteral("80.0"));
        } else {
            // The record holds microseconds: 12345 is shown as 12.345.
            m_timeLower->setText(QString::asprintf("%0.3f", lower / 1000.0));
            m_timeUpper->setText(QString::asprintf("%0.3f", upper / 1000.0));
        }
    }
    setCombo(m_backlight, kBacklight);
    setCombo(m_autoIris, kAutoIris);
    setCombo(m_dayNight, kDayNight);
    setCombo(m_agc, kAgc);
    // Called directly because the box emits nothing when the loaded index equals the one it
    // already had.
    onCurrentIndexAGC(m_agc->currentIndex());
    m_agcUpper->setText(QString::number(r.i32(kAgcUpper)));
    m_aeReference->setText(QString::number(r.i32(kAeReference)));
    setCombo(m_wideDynamic, kWideDynamic);
    onCurrentIndexWideDynamic(m_wideDynamic->currentIndex());
    m_wideDynamicUpper->setText(QString::number(r.i32(kWideDynamicLevel)));
    // The record holds twice the index: 4 selects entry 2, Middle, and saving multiplies by 2
    // again. Read as unsigned, -1 becomes 2147483647, far past the list; a signed division would
    // make it 0 and select None.
    configrecord::selectIndex(m_slowShutter, int(r.u32(kSlowShutter) / 2));
    setCombo(m_irCut, kIrCut);
    setCombo(m_dayNt, kDayNtLevel);
    setCombo(m_nightNt, kNightNtLevel);
    // The slider limits what it is given to 10 to 50, so a stored 60 shows as 50 and is saved as
    // 50.
    m_dnc->setValue(r.i32(kDncThreshold));
    onSliderValueChangedDNCT(m_dnc->value());
    m_ae->setValue(r.i32(kAeSensitivity));
    onSliderValueChangedAE(m_ae->value());
    setCombo(m_antiFlashing, kAntiFlashing);
    setCombo(m_flip, kFlip);
    setCombo(m_mirror, kMirror);
    setCombo(m_irSwap, kIrSwap);
    setCombo(m_videoProfile, kVideoProfile);
    // The device's own flag decides whether the row appears. The same flag guards the write in
    // applyConfig, so a hidden row does not alter the record.
    const bool clearFog = r.u8(kClearFogSupported) != 0;
    for (QWidget* w : m_clearFogRow)
        w->setVisible(clearFog);
    if (clearFog) {
        configrecord::selectIndex(m_clearFog, r.u8(kClearFog));
        m_clearFogLevel->setText(QString::number(r.i32(kClearFogLevel)));
    }
    onCurrentIndexClearFogChanged(m_clearFog->currentIndex());
    const bool fisheye = r.u8(kFisheyeSupported) != 0;
    for (QWidget* w : m_fisheyeRow)
        w->setVisible(fisheye);
    if (fisheye) {
        const int32_t mount = r.i32(kFisheyeMount);
        configrecord::selectIndex(m_fisheyeApp, mount);
        // The choice of scenes depends on the mounting, so the list is rebuilt each time. Here the
        // scene number is the item's data, not its position: P360_SEPE is third in the list but
        // stands for 6.
        m_fisheyeScene->clear();
        if (mount == 0) {
            m_fisheyeScene->addItem(QStringLiteral("ORIG"), 0);
            m_fisheyeScene->addItem(QStringLiteral("R"), 1);
            m_fisheyeScene->addItem(QStringLiteral("P360_SEPE"), 6);
            m_fisheyeScene->addItem(QStringLiteral("RRRR_R"), 10);
        } else if (mount == 2) {
            m_fisheyeScene->addItem(QStringLiteral("ORIG"), 3);
        }
        // Searched by number because ORIG is 0 under mount 0 and 3 under mount 2. Without a match,
        // the first item stays selected, as Qt selects it when it is added to an empty box.
        const int match = m_fisheyeScene->findData(r.i32(kFisheyeScene));
        if (match >= 0)
            m_fisheyeScene->setCurrentIndex(match);
    }
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Returns false, without saving, when an exposure time is out of range; otherwise writes the
// fields into the record, saves and returns true. onOK relies on the result to decide whether to
// leave the page.
bool CCameraParamConfig::applyConfig()
{
    RecordView r(m_record, configSize());
    saveCombo(m_scene, kScene);
    // The times count only in Auto, where their fields are visible. In a fixed shutter mode they
    // are neither checked nor written, and the record keeps its old pair.
    if (m_exposureMode->currentIndex() == 0) {
        const uint32_t lower = Microseconds(m_timeLower->text());
        const uint32_t upper = Microseconds(m_timeUpper->text());
        // Both ends are included: 0.1 ms gives 100 and 80 ms gives 80000, and both pass.
        auto inRange = [](uint32_t v) { return v >= 100 && v <= 80000; };
        if (!inRange(lower) || !inRange(upper)) {
            FancyMessageBox::showMessage(tr("The exposure time must be more than 0.1 ms and less than 80 ms"));
            return false;
        }
        r.setU32(kTimeLower, lower);
        r.setU32(kTimeUpper, upper);
    }
    saveCombo(m_dayNight, kDayNight);
    saveCombo(m_autoIris, kAutoIris);
    saveCombo(m_agc, kAgc);
    // Saved even while AGC is off and the field disabled. An empty field gives 0.
    r.setU32(kAgcUpper, m_agcUpper->text().toUInt());
    saveCombo(m_backlight, kBacklight);
    r.setU32(kAeReference, m_aeReference->text().toUInt());
    saveCombo(m_wideDynamic, kWideDynamic);
    r.setU32(kWideDynamicLevel, m_wideDynamicUpper->text().toUInt());
    // Doubled to undo the halving in onUpdateConfig; the old record value is passed undivided, so
    // both candidates are on the record's scale.
    r.setI32(kSlowShutter, configrecord::keepUnselected(m_slowShutter, r.i32(kSlowShutter),
                                                       m_slowShutter->currentIndex() * 2));
    saveCombo(m_irCut, kIrCut);
    saveCombo(m_dayNt, kDayNtLevel);
    saveCombo(m_nightNt, kNightNtLevel);
    r.setI32(kDncThreshold, m_dnc->value());
    r.setI32(kAeSensitivity, m_ae->value());
    saveCombo(m_antiFlashing, kAntiFlashing);
    saveCombo(m_mirror, kMirror);
    saveCombo(m_flip, kFlip);
    saveCombo(m_irSwap, kIrSwap);
    saveCombo(m_videoProfile, kVideoProfile);
    saveCombo(m_exposureMode, kExposureMode);
    if (r.u8(kClearFogSupported) != 0) {
        r.setU8(kClearFog, configrecord::keepUnselected(m_clearFog, r.u8(kClearFog), m_clearFog->currentIndex() != 0));
        r.setI32(kClearFogLevel, m_clearFogLevel->text().toInt());
    }
    // The list is empty for a mounting other than 0 or 2, and the scene is then stored as 0.
    if (r.u8(kFisheyeSupported) != 0)
        r.setI32(kFisheyeScene, m_fisheyeScene->count() > 0 ? m_fisheyeScene->currentData().toInt() : 0);
    // Must stay last, so that the record is complete when the base class saves it.
    CConfigPageBase::onSaveConfig();
    return true;
}

void CCameraParamConfig::onApply()
{
    applyConfig();
}

// Leaves the page only after a save, so that a rejected exposure time can be corrected in place.
void CCameraParamConfig::onOK()
{
    if (applyConfig())
        emit returnToMainPanel();
}

void CCameraParamConfig::onSliderValueChangedDNCT(int value)
{
    m_dncValue->setText(QString::number(value));
}

void CCameraParamConfig::onSliderValueChangedAE(int value)
{
    m_aeValue->setText(QString::number(value));
}

// Index 0 is Auto, the one mode with a time range. An empty selection, -1, hides the fields too.
void CCameraParamConfig::onCurrentIndexChangedScene(int index)
{
    for (QWidget* w : m_timeGroup)
        w->setVisible(index == 0);
}

void CCameraParamConfig::onCurrentIndexAGC(int index)
{
    m_agcUpper->setEnabled(index != 0);
}

void CCameraParamConfig::onCurrentIndexWideDynamic(int index)
{
    m_wideDynamicUpper->setEnabled(index != 0);
}

// Only OFF, index 0, disables the level; with nothing selected, -1, the field stays enabled.
void CCameraParamConfig::onCurrentIndexClearFogChanged(int index)
{
    m_clearFogLevel->setEnabled(index != 0);
}

// Keeps lower from passing upper by raising upper: with 50.5 and 40.0, upper becomes 50.5. That
// setText fires this slot again, but the two are then equal and it stops. Text that is not a
// number counts as 0.
void CCameraParamConfig::onLeExposureModeTimeChanged()
{
    const double lower = m_timeLower->text().toDouble();
    const double upper = m_timeUpper->text().toDouble();
    if (lower > upper)
        m_timeUpper->setText(m_timeLower->text());
}
