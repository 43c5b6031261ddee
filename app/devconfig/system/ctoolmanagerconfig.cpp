/*
 * Puts three configuration pages into tabs above a shared row of Apply, OK and Cancel. Apply and
 * OK act on the page in front, found through currentPage, so the other two are not saved with it.
 * The signals with user manager, export and import answers are wired straight to slots of the
 * pages concerned, and the upgrade and return signals of m_other are passed on outward. Showing
 * and hiding both select the first tab, so a visit starts there.
 */
#include "ctoolmanagerconfig.h"

#include <QFrame>
#include <QGridLayout>
#include <QTabWidget>
#include <QToolButton>

#include "cothertoolfunctionconfig.h"
#include "cresumedefaultconfig.h"
#include "cusermanagerconfig.h"
#include "pageform.h"

CToolManagerConfig::CToolManagerConfig(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("tabWidget");
    // No transparent style sheet on the tab widget: its pane then paints black behind
    // the pages, and their dark texts can no longer be read.
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_resume = new CResumeDefaultConfig(m_tabs);
    m_users = new CUserManagerConfig(m_tabs);
    m_other = new COtherToolFunctionConfig(m_tabs);
    m_tabs->addTab(m_resume, tr("Resume Default"));
    m_tabs->addTab(m_users, tr("User Manager"));
    m_tabs->addTab(m_other, tr("Other Function"));
    grid->addWidget(m_tabs, 0, 0, 1, 4);

    // The expanding frame takes the spare width and pushes the buttons to the right.
    auto* spare = new QFrame(this);
    spare->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(spare, 1, 0);
    // The three buttons share one object name, so formName is what tells them apart.
    auto button = [&](const char* name, const QString& text, int column) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setFixedSize(80, 35);
        b->setProperty("formName", QLatin1String(name));
        b->setObjectName(QStringLiteral("CommonToolButton"));
        grid->addWidget(b, 1, column);
        return b;
    };
    QToolButton* apply = button("toolButtonApply", tr("Apply"), 1);
    QToolButton* ok = button("toolButtonOK", tr("OK"), 2);
    QToolButton* cancel = button("toolButtonCancel", tr("Cancel"), 3);
    connect(apply, &QToolButton::clicked, this, &CToolManagerConfig::onApply);
    connect(ok, &QToolButton::clicked, this, &CToolManagerConfig::onOk);
    // Cancel is wired straight to the signal and does not go through a save.
    connect(cancel, &QToolButton::clicked, this, &CToolManagerConfig::returnToMainPanel);
    pageform::followCurrentPage(m_tabs, {apply, ok});

    connect(this, &CToolManagerConfig::updateUserManagerResult, m_users, &CUserManagerConfig::onUpdateUserManagerResult);
    connect(this, &CToolManagerConfig::updateUserManagerInfo, m_users, &CUserManagerConfig::onUpdateUserManagerInfo);
    connect(this, &CToolManagerConfig::updateDeviceExportConfig, m_other,
            &COtherToolFunctionConfig::onUpdateExportDeviceConfig);
    connect(this, &CToolManagerConfig::updateDeviceImportConfigResult, m_other,
            &COtherToolFunctionConfig::onUpdateDeviceImportConfigResult);
    connect(m_other, &COtherToolFunctionConfig::startUpgrade, this, &CToolManagerConfig::startUpgrade);
    connect(m_other, &COtherToolFunctionConfig::returnToMainPanel, this, &CToolManagerConfig::returnToMainPanel);
}

// Null when there is no current tab or its widget is not a CConfigPageBase; onApply then does
// nothing.
CConfigPageBase* CToolManagerConfig::currentPage() const
{
    return qobject_cast<CConfigPageBase*>(m_tabs->currentWidget());
}

void CToolManagerConfig::onApply()
{
    if (CConfigPageBase* page = currentPage())
        page->onSaveConfig();
}

void CToolManagerConfig::onOk()
{
    // The signal follows as soon as onSaveConfig returns, with no look at whether the save
    // succeeded.
    onApply();
    emit returnToMainPanel();
}

void CToolManagerConfig::showEvent(QShowEvent* event)
{
    m_tabs->setCurrentIndex(0);
    QWidget::showEvent(event);
}

void CToolManagerConfig::hideEvent(QHideEvent* event)
{
    // The pages are shown before the container's own show event: a tab left current
    // would load its record once more for nothing, and its late answer would undo what
    // the operator does meanwhile.
    m_tabs->setCurrentIndex(0);
    QWidget::hideEvent(event);
}
