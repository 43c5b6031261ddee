/*
 * Edits the snapshot plan of a channel: a week schedule handled by a shared editor and a picture
 * count, both kept in one record. An update fills the widgets from the record; a save puts the
 * count and the plan in place before the base class saves. OK and Apply check the plan first and
 * save nothing if the check fails.
 */
#include "csnapconfig.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "planform.h"

using configrecord::RecordView;

CSnapConfig::CSnapConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CSnapConfig"));
    const planform::Form form = planform::build(this, m_editor, 1);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    // The editor's block begins at byte 8 of the record, so this has to follow initConfig, which
    // sets m_record.
    m_editor.setBlock(m_record + kPlan);

    m_preSnap = planform::numberField(this, "lineEditPreRecord", 0, 30);
    form.outer->addWidget(pageform::label(this, "labelPreRecord", tr("Pre Snap")), 0, 0);
    form.outer->addWidget(m_preSnap, 0, 1);
    form.outer->addWidget(pageform::label(this, "labelSeconds", tr("Pictures")), 0, 2);

    for (QRadioButton* r : {m_editor.autoRadio(), m_editor.manualRadio(), m_editor.closedRadio()})
        connect(r, &QAbstractButton::clicked, this, &CSnapConfig::onModeChanged);
    connect(form.buttons.ok, &QToolButton::clicked, this, &CSnapConfig::onOK);
    connect(form.buttons.cancel, &QToolButton::clicked, this, &CSnapConfig::returnToMainPanel);
    connect(form.buttons.apply, &QToolButton::clicked, this, &CSnapConfig::onApply);
    connect(m_preSnap, &QLineEdit::textChanged, this, &CSnapConfig::onPrePictureChanged);
}

void CSnapConfig::onPrePictureChanged(QString)
{
    // Holds the count to 1 to 3: 12 becomes 3, and an emptied field, read as 0, becomes 1.
    // setText() fires this slot again, but the new value is in range and ends it. Updates pass
    // here too, so a stored 0 shows as 1.
    const int value = m_preSnap->text().toInt();
    if (value >= 4)
        m_preSnap->setText(QStringLiteral("3"));
    else if (value < 1)
        m_preSnap->setText(QStringLiteral("1"));
}

void CSnapConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (nType != kType)
        return;
    m_preSnap->setText(QString::number(RecordView(m_record, configSize()).i32(kPreSnap)));
    m_editor.fill(this, SLOT(onWeekChanged(int)));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CSnapConfig::onWeekChanged(int index)
{
    m_editor.changeDay(index);
}

void CSnapConfig::onModeChanged()
{
    // sender() names the clicked button only while a signal is being delivered; in a direct call
    // it is null.
    const int mode = planform::modeOf(m_editor, sender());
    if (mode >= 0)
        m_editor.setMode(mode);
}

void CSnapConfig::onOK()
{
    if (!planform::checkPlan(this, m_editor))
        return;
    onSaveConfig();
    emit returnToMainPanel();
}

void CSnapConfig::onApply()
{
    if (planform::checkPlan(this, m_editor))
        onSaveConfig();
}

void CSnapConfig::onSaveConfig()
{
    RecordView(m_record, configSize()).setI32(kPreSnap, m_preSnap->text().toInt());
    m_editor.storeForSave();
    CConfigPageBase::onSaveConfig();
}
