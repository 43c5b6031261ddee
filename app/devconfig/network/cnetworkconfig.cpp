#include "cnetworkconfig.h"

#include <QFrame>
#include <QGridLayout>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>

#include "cnetdasconfig.h"
#include "cnetddnsconfig.h"
#include "cnetemailconfig.h"
#include "cnetftpconfig.h"
#include "cnetordelcloudconfig.h"
#include "cnetppoeconfig.h"
#include "cnetrtspconfig.h"
#include "cnettcpipconfig.h"
#include "deviceconfigcontext.h"
#include "pageform.h"

namespace {
// Ability bytes of the optional tabs.
constexpr int kDas = 44;
constexpr int kCloud = 47;
constexpr int kEmail = 25;
constexpr int kFtp = 34;
constexpr int kDdns = 24;
constexpr int kPppoe = 28;
constexpr int kRtsp = 41;
}  // namespace

CNetworkConfig::CNetworkConfig(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CNetworkConfig"));
    auto* grid = new QGridLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    // No transparent background of its own: through it the pane came out black, under
    // labels drawn in the skin's dark text colour.
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_tabs, 0, 0, 1, 4);
    auto* row = new QHBoxLayout;
    auto* spare = new QFrame(this);
    spare->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(spare);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, row);
    for (QToolButton* b : {buttons.apply, buttons.ok, buttons.cancel})
        b->setFixedSize(80, 35);
    grid->addLayout(row, 1, 0, 1, 4);
    connect(buttons.apply, &QToolButton::clicked, this, &CNetworkConfig::onApply);
    connect(buttons.ok, &QToolButton::clicked, this, &CNetworkConfig::onOk);
    connect(buttons.cancel, &QToolButton::clicked, this, &CNetworkConfig::onCancel);
    connect(buttons.cancel, &QToolButton::clicked, this, &CNetworkConfig::returnToMainPanel);
    pageform::followCurrentPage(m_tabs, {buttons.apply, buttons.ok});
}

template <typename Page>
Page* CNetworkConfig::ensure(Page*& page)
{
    if (!page) {
        page = new Page(this);
        connect(page, &CConfigPageBase::saveConfig, this, [this] { m_sent = true; });
    }
    return page;
}

void CNetworkConfig::setVisible(bool visible)
{
    // Built before the pages are shown, so that the first tab reads its record once and
    // no second answer lands on what the operator has begun to type.
    if (visible && !isVisible() && (!parentWidget() || parentWidget()->isVisible())) {
        rebuildTabs();
        m_builtForShow = true;
    }
    QWidget::setVisible(visible);
}

void CNetworkConfig::showEvent(QShowEvent* event)
{
    if (!m_builtForShow)
        rebuildTabs();
    m_builtForShow = false;
    QWidget::showEvent(event);
}

void CNetworkConfig::rebuildTabs()
{
    // Taking a tab out leaves its page alive, with its record and its connections.
    m_tabs->clear();
    m_tabs->addTab(ensure(m_tcpip), tr("TCP/IP"));
    if (DeviceConfigContext::can(kDas))
        m_tabs->addTab(ensure(m_das), tr("DAS"));
    if (DeviceConfigContext::can(kCloud))
        m_tabs->addTab(ensure(m_cloud), tr("Cloud"));
    if (DeviceConfigContext::can(kEmail)) {
        if (!m_email)
            connect(this, &CNetworkConfig::updateNetEmailTestResult, ensure(m_email),
                    &CNetEmailConfig::onUpdateNetEmailTestResult);
        m_tabs->addTab(m_email, tr("Email"));
    }
    if (DeviceConfigContext::can(kFtp))
        m_tabs->addTab(ensure(m_ftp), tr("FTP"));
    if (DeviceConfigContext::can(kDdns))
        m_tabs->addTab(ensure(m_ddns), tr("DDNS"));
    if (DeviceConfigContext::can(kPppoe))
        m_tabs->addTab(ensure(m_pppoe), tr("PPPOE"));
    if (DeviceConfigContext::can(kRtsp))
        m_tabs->addTab(ensure(m_rtsp), tr("RTSP"));
    m_tabs->setCurrentIndex(0);
}

CConfigPageBase* CNetworkConfig::currentPage() const
{
    return qobject_cast<CConfigPageBase*>(m_tabs->currentWidget());
}

void CNetworkConfig::onApply()
{
    if (CConfigPageBase* page = currentPage())
        page->onSaveConfig();
}

void CNetworkConfig::onOk()
{
    CConfigPageBase* page = currentPage();
    if (!page)
        return;
    m_sent = false;
    page->onSaveConfig();
    // A page whose check failed has shown why and sent nothing: the operator stays on
    // it to mend the value, instead of leaving believing it was saved.
    if (m_sent)
        emit returnToMainPanel();
}

void CNetworkConfig::onCancel() {}
