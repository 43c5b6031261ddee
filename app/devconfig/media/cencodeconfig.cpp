/*
 * Puts the encode media page in a tab above Apply, OK and Cancel, and stands between that page and
 * its host. The page's bit-rate queries leave through signals of this widget, and the host's
 * answers come back through two others, so the host needs no link to the page itself.
 */
#include "cencodeconfig.h"

#include <QFrame>
#include <QGridLayout>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>

#include "cencodemediaconfig.h"
#include "pageform.h"

CEncodeConfig::CEncodeConfig(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_media = new CEncodeMediaConfig(this);
    m_tabs->addTab(m_media, tr("Media"));
    grid->addWidget(m_tabs, 0, 0, 1, 4);
    auto* spacer = new QFrame(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(spacer, 1, 0);
    const struct { const char* name; const char* text; void (CEncodeConfig::*slot)(); } buttons[] = {
        {"toolButtonApply", QT_TR_NOOP("Apply"), &CEncodeConfig::onApply},
        {"toolButtonOK", QT_TR_NOOP("OK"), &CEncodeConfig::onOk},
        {"toolButtonCancel", QT_TR_NOOP("Cancel"), &CEncodeConfig::onConcel},
    };
    int column = 1;
    QList<QAbstractButton*> senders;
    for (const auto& b : buttons) {
        QToolButton* button = pageform::commandButton(this, b.name, b.text);
        button->setFixedSize(80, 35);
        grid->addWidget(button, 1, column++);
        connect(button, &QToolButton::clicked, this, b.slot);
        // Cancel stays out of the list given to followCurrentPage, which gets only the two buttons
        // that save.
        if (b.slot != &CEncodeConfig::onConcel)
            senders << button;
    }
    pageform::followCurrentPage(m_tabs, senders);
    connect(this, &CEncodeConfig::updateEncodeBitRateValue, m_media, &CEncodeMediaConfig::onUpdateEncodeBitRateValue);
    connect(this, &CEncodeConfig::updateQualifiedRate, m_media, &CEncodeMediaConfig::onUpdateQualifiedRate);
    connect(m_media, &CEncodeMediaConfig::getCodeStearmValue, this, &CEncodeConfig::getCodeStearmValue);
    connect(m_media, &CEncodeMediaConfig::getCodeStreamValueByFrameChanged, this,
            &CEncodeConfig::getCodeStreamValueByFrameChanged);
}

// Each showing starts at the first tab, whichever was open before.
void CEncodeConfig::showEvent(QShowEvent* event)
{
    m_tabs->setCurrentIndex(0);
    QWidget::showEvent(event);
}

// The cast gives null for a tab of another type or for no tab at all, and then nothing is saved.
void CEncodeConfig::onApply()
{
    if (auto* page = qobject_cast<CEncodeMediaConfig*>(m_tabs->currentWidget()))
        page->onSaveConfig();
}

// Leaves right after starting the save, without looking at its outcome.
void CEncodeConfig::onOk()
{
    onApply();
    emit returnToMainPanel();
}

void CEncodeConfig::onConcel()
{
    emit returnToMainPanel();
}
