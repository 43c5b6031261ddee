/*
 * Puts up to three settings pages behind one row of Apply, OK and Cancel buttons. The pages are
 * made once, in the constructor; rebuildTabs, run whenever the panel goes from hidden to visible,
 * gives them tabs according to the device type and channel count in DeviceConfigContext. Apply
 * saves the page in front, OK does the same and then leaves, and Cancel leaves without saving.
 * Results about remote channels pass straight through, signal to signal, to the digital channel
 * page.
 */
#include "cchannelmanagerconfig.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QToolButton>

#include "cchannelmodeconfig.h"
#include "cdigitalchannelconfig.h"
#include "cdigitalchannelstatusconfig.h"
#include "deviceconfigcontext.h"
#include "pageform.h"

CChannelManagerConfig::CChannelManagerConfig(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_tabs, 0, 0, 1, 4);
    m_digital = new CDigitalChannelConfig(this);
    m_status = new CDigitalChannelStatusConfig(this);
    m_mode = new CChannelModeConfig(this);
    auto* row = new QHBoxLayout;
    auto* blank = new QFrame(this);
    blank->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(blank);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, row);
    for (QToolButton* b : {buttons.apply, buttons.ok, buttons.cancel})
        b->setFixedSize(80, 35);
    grid->addLayout(row, 1, 0, 1, 4);
    connect(buttons.apply, &QToolButton::clicked, this, &CChannelManagerConfig::onApply);
    connect(buttons.ok, &QToolButton::clicked, this, &CChannelManagerConfig::onOk);
    connect(buttons.cancel, &QToolButton::clicked, this, &CChannelManagerConfig::onCancel);
    // Slots run in the order they were connected, so onCancel has finished before the panel asks
    // to be left.
    connect(buttons.cancel, &QToolButton::clicked, this, &CChannelManagerConfig::returnToMainPanel);
    pageform::followCurrentPage(m_tabs, {buttons.apply, buttons.ok});
    connect(this, &CChannelManagerConfig::updateDigRemoteChannelConfig, m_digital,
            &CDigitalChannelConfig::updateDigRemoteChannelConfig);
    connect(this, &CChannelManagerConfig::updateDigRemoteChannelSearchDevice, m_digital,
            &CDigitalChannelConfig::updateDigRemoteChannelSearchDevice);
    connect(this, &CChannelManagerConfig::updateDigitalChannelModifyDeviceIP, m_digital,
            &CDigitalChannelConfig::updateDigitalChannelModifyDeviceIP);
}

void CChannelManagerConfig::setVisible(bool visible)
{
    // Before the pages are shown: a page that a rebuild hid and showed again would
    // ask for its record twice, and the later answer would undo the operator's edits.
    if (visible && !isVisible())
        rebuildTabs();
    QWidget::setVisible(visible);
}

void CChannelManagerConfig::rebuildTabs()
{
    // removeTab takes a page out without deleting it, so the same pages can be added again.
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    const int digital = DeviceConfigContext::digitalChannels;
    // A page without a tab is still a child widget and must be hidden, or it would appear loose in
    // the panel. With 4 digital channels on another device type, only Channel Status and Channel
    // Mode get tabs.
    if (DeviceConfigContext::deviceType == DeviceConfigContext::kRecorderWithDigitalChannels && digital >= 1)
        m_tabs->addTab(m_digital, tr("Digital Channel"));
    else
        m_digital->hide();
    if (digital >= 1)
        m_tabs->addTab(m_status, tr("Channel Status"));
    else
        m_status->hide();
    m_tabs->addTab(m_mode, tr("Channel Mode"));
    m_tabs->setCurrentIndex(0);
}

void CChannelManagerConfig::onApply()
{
    // The cast gives null when no tab is current, and then nothing is saved.
    if (auto* page = qobject_cast<CConfigPageBase*>(m_tabs->currentWidget()))
        page->onSaveConfig();
}

void CChannelManagerConfig::onOk()
{
    onApply();
    m_digital->clearLoaded();
    emit returnToMainPanel();
}

void CChannelManagerConfig::onCancel()
{
    m_digital->clearLoaded();
}
