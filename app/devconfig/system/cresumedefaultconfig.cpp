/*
 * Offers ten checkboxes, one per group of device settings, and an All box over them, and saves the
 * ticks as a request to restore those groups. A read of the record shows or hides three of the
 * boxes and clears the ticks, since they are a choice for the next save and not a state of the
 * device. Ticks travel both ways: a click on the All box sets the ten, and a change in one of the
 * ten goes to followCategory, which sets or clears the All box. Saving turns the ticks into one
 * byte per group.
 */
#include "cresumedefaultconfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

#include "cmessagebox.h"

using configrecord::RecordView;

namespace {
// The values are record positions as well as indexes: group i is saved at byte kFirstChoice + i,
// so kAlarm, 5, goes to byte 8. Reordering the names changes which group gets reset.
enum Box { kGeneral, kEncode, kRecord, kNetService, kNetCommon, kAlarm, kComm, kUser, kDisplay, kCamera };
}

CResumeDefaultConfig::CResumeDefaultConfig(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    resize(852, 614);
    auto* label = new QLabel(tr("Please select the items you want to restore default!"), this);
    label->setObjectName("label");
    label->setGeometry(50, 40, 400, 60);
    label->setWordWrap(true);
    auto* holder = new QWidget(this);
    holder->setObjectName("layoutWidget");
    holder->setGeometry(50, 90, 400, 340);
    auto* grid = new QGridLayout(holder);
    grid->setObjectName("gridLayout");
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    auto box = [&](const char* name, const QString& text, int row, int column) {
        auto* b = new QCheckBox(text, holder);
        b->setObjectName(QLatin1String(name));
        grid->addWidget(b, row, column);
        return b;
    };
    m_all = box("checkBoxAllDefault", tr("All Default"), 0, 0);
    m_boxes[kGeneral] = box("checkBoxGeneralConfig", tr("General Config"), 1, 0);
    m_boxes[kEncode] = box("checkBoxEncodeConfig", tr("Encode Config"), 1, 1);
    m_boxes[kRecord] = box("checkBoxRecordConfig", tr("Record Config"), 2, 0);
    m_boxes[kAlarm] = box("checkBoxAlarmConfig", tr("Alarm Config"), 2, 1);
    m_boxes[kNetCommon] = box("checkBoxNetCommonConfig", tr("Network Config"), 3, 0);
    m_boxes[kNetService] = box("checkBoxNetService", tr("Network Service"), 3, 1);
    m_boxes[kDisplay] = box("checkBoxDisplayConfig", tr("Display Config"), 4, 0);
    m_boxes[kUser] = box("checkBoxUserManager", tr("User Manager"), 4, 1);
    m_boxes[kComm] = box("checkBoxCommConfig", tr("Common Config"), 5, 0);
    m_boxes[kCamera] = box("checkBoxCameraPara", tr("Camera Parameter"), 5, 1);

    // clicked comes from the operator's click, not from setChecked(). With stateChanged here,
    // unticking one group would clear the All box, and that in turn would untick the other nine.
    connect(m_all, &QCheckBox::clicked, this, &CResumeDefaultConfig::onStateChangedAllDefault);
    using Slot = void (CResumeDefaultConfig::*)(int);
    // Listed in Box order, since the loop below pairs handlers[i] with m_boxes[i]. A swapped pair
    // would make followCategory pass over the wrong box in its check.
    const Slot handlers[kCategories] = {
        &CResumeDefaultConfig::onStateChangedGeneralConfig, &CResumeDefaultConfig::onStateChangedEncodeConfig,
        &CResumeDefaultConfig::onStateChangedRecordConfig, &CResumeDefaultConfig::onStateChangedNetService,
        &CResumeDefaultConfig::onStateChangedNetCommonConfig, &CResumeDefaultConfig::onStateChangedAlarmConfig,
        &CResumeDefaultConfig::onStateChangedCommConfig, &CResumeDefaultConfig::onStateChangedUserManager,
        &CResumeDefaultConfig::onStateChangedDisplayConfig, &CResumeDefaultConfig::onStateChangedCameraPara};
    for (int i = 0; i < kCategories; ++i)
        connect(m_boxes[i], &QCheckBox::stateChanged, this, handlers[i]);
}

void CResumeDefaultConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    m_boxes[kEncode]->setVisible(r.u8(kEncodeOffered) != 0);
    m_boxes[kCamera]->setVisible(r.u8(kCameraOffered) != 0);
    m_boxes[kComm]->setVisible(r.u8(kCommOffered) != 0);
    onStateChangedAllDefault(false);
    m_all->setChecked(false);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CResumeDefaultConfig::onSaveConfig()
{
    // Resetting everything ends the operator's own settings and accounts: asked first.
    if (m_all->isChecked()) {
        // Any answer but 0, the first button, leaves before the record is touched, and the ticks
        // stay as they are.
        const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                                 tr("Are you sure to restore all the default settings?"), tr("Yes"),
                                                 tr("No"), QString(), 0, -1);
        if (answer != 0)
            return;
    }
    // The All box ticks hidden groups too, so the loop filters them out. It asks isHidden(), the
    // box's own state, because isVisible() is also false for a box whose page is not on screen,
    // and such a save would then request nothing.
    RecordView r(m_record, configSize());
    // A group the device does not offer is never asked of it, ticked or not.
    for (int i = 0; i < kCategories; ++i)
        r.setU8(kFirstChoice + i, m_boxes[i]->isChecked() && !m_boxes[i]->isHidden() ? 1 : 0);
    CConfigPageBase::onSaveConfig();
}

// Boxes that change call back into followCategory. While ticking, the calls find a box still
// unticked and return, until the last one ticks an All box that the click has already ticked.
void CResumeDefaultConfig::onStateChangedAllDefault(bool checked)
{
    for (QCheckBox* b : m_boxes)
        b->setChecked(checked);
}

// An unticked group clears the All box at once and leaves the other nine alone; a ticked one sets
// it if the other nine are ticked as well.
void CResumeDefaultConfig::followCategory(QCheckBox* box, int state)
{
    if (state != Qt::Checked) {
        m_all->setChecked(false);
        return;
    }
    // The changed box is passed over because state has already told that it is ticked.
    for (QCheckBox* b : m_boxes)
        if (b != box && !b->isChecked())
            return;
    m_all->setChecked(true);
}

// stateChanged carries the state but not the box, so each of these ten slots adds its own.
void CResumeDefaultConfig::onStateChangedGeneralConfig(int state) { followCategory(m_boxes[kGeneral], state); }
void CResumeDefaultConfig::onStateChangedEncodeConfig(int state) { followCategory(m_boxes[kEncode], state); }
void CResumeDefaultConfig::onStateChangedRecordConfig(int state) { followCategory(m_boxes[kRecord], state); }
void CResumeDefaultConfig::onStateChangedAlarmConfig(int state) { followCategory(m_boxes[kAlarm], state); }
void CResumeDefaultConfig::onStateChangedNetCommonConfig(int state) { followCategory(m_boxes[kNetCommon], state); }
void CResumeDefaultConfig::onStateChangedNetService(int state) { followCategory(m_boxes[kNetService], state); }
void CResumeDefaultConfig::onStateChangedDisplayConfig(int state) { followCategory(m_boxes[kDisplay], state); }
void CResumeDefaultConfig::onStateChangedUserManager(int state) { followCategory(m_boxes[kUser], state); }
void CResumeDefaultConfig::onStateChangedCommConfig(int state) { followCategory(m_boxes[kComm], state); }
void CResumeDefaultConfig::onStateChangedCameraPara(int state) { followCategory(m_boxes[kCamera], state); }
