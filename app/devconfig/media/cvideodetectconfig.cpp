/*
 * Shows the detection pages the device offers as tabs and routes one set of buttons to whichever
 * tab is current. The tabs are rebuilt on each showing, while the pages are made on first need and
 * then kept. Picture requests pass from the motion page out through this widget, and the answers
 * pass back the same way.
 */
#include "cvideodetectconfig.h"

#include <QFrame>
#include <QGridLayout>
#include <QTabWidget>
#include <QToolButton>

#include "cdetectionpage.h"
#include "cvdmotiondetect.h"
#include "deviceconfigcontext.h"
#include "pageform.h"

CVideoDetectConfig::CVideoDetectConfig(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    m_tabs = new QTabWidget(this);
    // No transparent style sheet on the tab widget: its pane then paints black where
    // the page is meant to show through.
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_tabs, 0, 0, 1, 4);
    auto* filler = new QFrame(this);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(filler, 1, 0);
    auto button = [this, grid](const char* text, int column, const char* formName) {
        QToolButton* b = pageform::commandButton(this, formName, text);
        b->setFixedSize(80, 35);
        grid->addWidget(b, 1, column);
        return b;
    };
    QToolButton* apply = button(QT_TR_NOOP("Apply"), 1, "toolButtonApply");
    QToolButton* ok = button(QT_TR_NOOP("OK"), 2, "toolButtonOK");
    connect(apply, &QToolButton::clicked, this, &CVideoDetectConfig::onApply);
    connect(ok, &QToolButton::clicked, this, &CVideoDetectConfig::onOk);
    pageform::followCurrentPage(m_tabs, {apply, ok});
    connect(button(QT_TR_NOOP("Cancel"), 3, "toolButtonCancel"), &QToolButton::clicked, this,
            &CVideoDetectConfig::returnToMainPanel);
}

void CVideoDetectConfig::showEvent(QShowEvent* event)
{
    // clear() takes the pages off the tabs without deleting them, so they can be added again
    // below. Rebuilding here lets the tabs follow the abilities as they are at this showing.
    m_tabs->clear();
    if (DeviceConfigContext::can(7)) {
        if (!m_motion) {
            m_motion = new CVDMotionDetect(this);
            // Connected only when the page is made: repeating this on each showing would send one
            // request several times.
            connect(m_motion, &CVDMotionDetect::catchPicture, this, &CVideoDetectConfig::catchPicture);
            connect(this, &CVideoDetectConfig::updateCapturePic, m_motion, &CVDMotionDetect::onUpdateCapturePic);
        }
        m_tabs->addTab(m_motion, tr("Motion Detect"));
    }
    if (DeviceConfigContext::can(8)) {
        if (!m_blind)
            m_blind = new CVDBlindDetect(this);
        m_tabs->addTab(m_blind, tr("Camera Masking"));
    }
    if (DeviceConfigContext::can(9)) {
        if (!m_videoLoss)
            m_videoLoss = new CVDVideoLoss(this);
        m_tabs->addTab(m_videoLoss, tr("Video Loss"));
    }
    m_tabs->setCurrentIndex(0);
    QWidget::showEvent(event);
}

void CVideoDetectConfig::onApply()
{
    // With no tab offered, currentWidget() is null, the cast gives null and Apply does nothing.
    if (auto* page = qobject_cast<CConfigPageBase*>(m_tabs->currentWidget()))
        page->onSaveConfig();
}

void CVideoDetectConfig::onOk()
{
    // The panel is left even when the page refuses the save.
    onApply();
    emit returnToMainPanel();
}
