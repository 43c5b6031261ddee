/*
 * Shows the RTSP switch and port, which lie inside the larger network record, and writes them back
 * on save. The offsets come from netrecord::common, while the record is held under this page's own
 * kType. A save goes through two checks, first that the field holds a port and then that
 * portConflict has no objection, before CConfigPageBase gets its turn.
 */
#include "cnetrtspconfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "fancymessagebox.h"
#include "fieldcheck.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;
using namespace netrecord::common;

CNetRTSPConfig::CNetRTSPConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetRTSPConfig"));
    setWindowTitle(QStringLiteral("CNetRTSPConfig"));
    auto* grid = netform::grid(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("lineEditPort"));
    m_port->setMinimumWidth(100);
    fieldcheck::portField(m_port);
    // The rows start at 1; row 0 stays empty.
    grid->addWidget(m_enable, 1, 0, 1, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    grid->addWidget(pageform::label(this, "labelPort", tr("Port")), 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetRTSPConfig::onCheckEnabledChanged);
}

void CNetRTSPConfig::onCheckEnabledChanged(int state)
{
    // Closing the field keeps its text, so the port is still checked and saved with the service
    // switched off.
    m_port->setEnabled(state != 0);
}

void CNetRTSPConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    const bool on = r.u8(kRtspEnable) != 0;
    m_enable->setChecked(on);
    m_port->setEnabled(on);
    fieldcheck::showPort(m_port, r.u32(kRtspPort));
    m_port->setEnabled(on);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Judges the record and not the form, so the caller must have written the new port into m_record
// first. An empty text from portConflict means no conflict; any other text is shown to the user as
// it is.
bool CNetRTSPConfig::checkPortConflict()
{
    const QString conflict = netrecord::portConflict(RecordView(m_record, configSize()), "CNetRTSPConfig");
    if (conflict.isEmpty())
        return true;
    FancyMessageBox::showMessage(conflict);
    return false;
}

void CNetRTSPConfig::onSaveConfig()
{
    int64_t port = 0;
    if (!fieldcheck::portOf(m_port, &port)) {
        FancyMessageBox::showMessage(tr("Port error"));
        return;
    }
    RecordView r(m_record, configSize());
    r.setU8(kRtspEnable, m_enable->isChecked() ? 1 : 0);
    // The switch and port go in ahead of the check below, which would otherwise compare the old
    // port.
    r.setU32(kRtspPort, uint32_t(port));
    if (!checkPortConflict())
        return;
    CConfigPageBase::onSaveConfig();
}
