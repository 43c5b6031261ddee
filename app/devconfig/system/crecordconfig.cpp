/*
 * Shows and edits the recording settings of the bound channel held in one record, m_record. A
 * device's record arrives through onUpdateConfig, which fills the switches and number fields and
 * has m_editor show the week plan inside the same buffer. OK and Apply run check() first and then
 * onSaveConfig, which writes the widgets back into m_record before the base class sends it on.
 * Both ends use the offsets in the header, so a field moved there moves for reading and writing
 * alike.
 */
#include "crecordconfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "fancymessagebox.h"
#include "planform.h"

using configrecord::RecordView;

CRecordConfig::CRecordConfig(QWidget* parent) : CConfigPageBase(parent)
{
    // m_record is null until this call has its address, and the plan pointer below is computed
    // from it, so this must stay ahead of setBlock.
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    setObjectName(QStringLiteral("CRecordConfig"));
    const planform::Form form = planform::build(this, m_editor, 3);
    m_editor.setBlock(m_record + kPlan);

    auto box = [&](const char* name, const QString& text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto* switches = new QHBoxLayout;
    switches->setSpacing(15);
    m_redundancy = box("checkBoxEnableReduce", tr("Redundancy"));
    m_sd = box("checkBoxEnableSD", tr("SD"));
    m_usb = box("checkBoxEnableUSB", tr("USB"));
    for (QCheckBox* b : {m_redundancy, m_sd, m_usb})
        switches->addWidget(b);
    switches->addStretch(1);
    form.outer->addLayout(switches, 0, 0, 1, 4);

    m_length = planform::numberField(this, "lineEditRecordLen", 0, 120);
    m_preRecord = planform::numberField(this, "lineEditPreRecord", 0, 30);
    form.outer->addWidget(pageform::label(this, "labelRecordLen", tr("RecordLen")), 1, 0);
    form.outer->addWidget(m_length, 1, 1);
    form.outer->addWidget(pageform::label(this, "labelMinter", tr("Minute")), 1, 2);
    form.outer->addWidget(pageform::label(this, "labelPreRecord", tr("PreRecord")), 2, 0);
    form.outer->addWidget(m_preRecord, 2, 1);
    form.outer->addWidget(pageform::label(this, "labelSecond", tr("Second")), 2, 2);

    // clicked comes from the user alone, not from setChecked, so filling the page from a record
    // does not run onModeChanged.
    for (QRadioButton* r : {m_editor.autoRadio(), m_editor.manualRadio(), m_editor.closedRadio()})
        connect(r, &QAbstractButton::clicked, this, &CRecordConfig::onModeChanged);
    connect(form.buttons.ok, &QToolButton::clicked, this, &CRecordConfig::onOK);
    connect(form.buttons.cancel, &QToolButton::clicked, this, &CRecordConfig::returnToMainPanel);
    connect(form.buttons.apply, &QToolButton::clicked, this, &CRecordConfig::onApply);
}

// Reads m_record, not pConfig. The base class is called last, once the widgets show the new
// values.
void CRecordConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (nType != kType)
        return;
    const RecordView r(m_record, configSize());
    // The page outlives the bound device: each record says again what it offers.
    for (QWidget* w : m_editor.alarmWidgets(4))
        w->setVisible(r.u8(kAlarmOffered) != 0);
    m_sd->setVisible(r.u8(kSdOffered) != 0);
    m_usb->setVisible(r.u8(kUsbOffered) != 0);
    m_redundancy->setChecked(r.u8(kRedundancy) != 0);
    m_sd->setChecked(r.u8(kSd) != 0);
    m_usb->setChecked(r.u8(kUsb) != 0);
    m_length->setText(QString::number(r.i32(kRecordLength)));
    m_preRecord->setText(QString::number(r.i32(kPreRecord)));
    m_editor.fill(this, SLOT(onWeekChanged(int)));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CRecordConfig::onWeekChanged(int index)
{
    m_editor.changeDay(index);
}

// Works only as a slot, since sender() tells which radio button was pressed; a negative mode is
// ignored.
void CRecordConfig::onModeChanged()
{
    const int mode = planform::modeOf(m_editor, sender());
    if (mode >= 0)
        m_editor.setMode(mode);
}

// Emptiness is tested first because toInt() gives 0 for empty text too, which would bring the
// wrong message. The plan is checked last.
bool CRecordConfig::check()
{
    if (m_length->text().isEmpty()) {
        FancyMessageBox::showMessage(tr("record length can't empty"));
        return false;
    }
    if (m_length->text().toInt() == 0) {
        FancyMessageBox::showMessage(tr("record length can't  equal zero"));
        return false;
    }
    return planform::checkPlan(this, m_editor);
}

void CRecordConfig::onOK()
{
    if (!check())
        return;
    onSaveConfig();
    emit returnToMainPanel();
}

void CRecordConfig::onApply()
{
    if (check())
        onSaveConfig();
}

// Does no checking itself, so callers run check() before it. An empty pre-record field is stored
// as 0. storeForSave must come before the base call, so that the plan is in the record when it is
// saved.
void CRecordConfig::onSaveConfig()
{
    RecordView r(m_record, configSize());
    r.setU8(kRedundancy, m_redundancy->isChecked() ? 1 : 0);
    r.setU8(kSd, m_sd->isChecked() ? 1 : 0);
    r.setU8(kUsb, m_usb->isChecked() ? 1 : 0);
    r.setI32(kRecordLength, m_length->text().toInt());
    r.setI32(kPreRecord, m_preRecord->text().toInt());
    m_editor.storeForSave();
    CConfigPageBase::onSaveConfig();
}
