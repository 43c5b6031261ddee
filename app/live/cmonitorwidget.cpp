/*
 * Fills the bar of one video pane with its buttons, its two combo boxes and its text label, on top
 * of the pane that CVideoWidget provides. A button click first reports the pane as active and then
 * sends the request as a signal, so the work itself is left to the receivers. The combo boxes go
 * straight to slots of the base class. Button states and the list of fisheye modes are set from
 * outside through the slots and setters here.
 */
#include "cmonitorwidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>

#include "ctoolbuttonpainter.h"
#include "qsubwidget.h"

namespace {

const char* const kBoxStyle = "QComboBox{background-color:transparent;color:rgb(0,255,0);}";

// The second image belongs to one icon mode and state: On for a checkable button, so it shows
// while checked, or Selected for a plain one. With a null second image the first serves every
// state, as for the close button.
QToolButton* BarButton(QWidget* bar, const QString& tip, bool checkable, bool painter, const char* off,
                       const char* second, QIcon::Mode secondMode, QIcon::State secondState)
{
    auto* b = new QToolButton(bar);
    b->setMaximumSize(18, 18);
    b->setFocusPolicy(Qt::TabFocus);
    b->setToolTip(tip);
    b->setCheckable(checkable);
    QIcon icon;
    icon.addFile(QString::fromLatin1(off), QSize(), QIcon::Normal, QIcon::Off);
    if (second)
        icon.addFile(QString::fromLatin1(second), QSize(20, 20), secondMode, secondState);
    b->setIcon(icon);
    if (painter)
        b->installEventFilter(CToolButtonPainter::instance());
    return b;
}

void SetUpBox(QComboBox* box, const QString& tip)
{
    box->setToolTip(tip);
    box->setMinimumWidth(20);
    box->setMaximumWidth(80);
    auto* view = new QListView(box);
    // The box may shrink to 20 pixels in a narrow pane; the fixed width keeps the opened list
    // readable.
    view->setFixedWidth(80);
    box->setView(view);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setStyleSheet(QString::fromLatin1(kBoxStyle));
    box->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

CMonitorWidget::CMonitorWidget(QWidget* parent, int paneNumber, int option)
    : CVideoWidget(parent, paneNumber, option, 0)
{
    m_audio = BarButton(m_bar, tr("Audio"), true, true, ":/resources/images/unaudio.png",
                        ":/resources/images/audio.png", QIcon::Normal, QIcon::On);
    m_close = BarButton(m_bar, tr("Close"), false, false, ":/resources/images/close.png", nullptr, QIcon::Normal,
                        QIcon::Off);
    m_record = BarButton(m_bar, tr("Record"), true, true, ":/resources/images/unrecord.png",
                         ":/resources/images/record.png", QIcon::Normal, QIcon::On);
    m_snapshot = BarButton(m_bar, tr("Snapshot"), false, true, ":/resources/images/snapshot.png",
                           ":/resources/images/snapshot2.png", QIcon::Selected, QIcon::Off);
    m_ptz = BarButton(m_bar, tr("PTZ"), false, true, ":/resources/images/ptz.png", ":/resources/images/ptz2.png",
                      QIcon::Selected, QIcon::Off);
    m_color = BarButton(m_bar, tr("Video Color"), false, true, ":/resources/images/color.png",
                        ":/resources/images/color2.png", QIcon::Selected, QIcon::Off);
    m_proportion = new QComboBox(this);
    m_fishEye = new QComboBox(this);
    m_text = new QLabel(this);

    m_text->setMinimumWidth(20);
    m_text->setMaximumWidth(150);
    m_text->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_text->setStyleSheet(QString::fromLatin1(kBoxStyle));
    m_text->setFocusPolicy(Qt::NoFocus);
    m_barLayout->addWidget(m_text);

    SetUpBox(m_fishEye, tr("Fish Mode"));
    m_fishEye->hide();
    m_barLayout->addWidget(m_fishEye);

    SetUpBox(m_proportion, tr("Video Proportion"));
    // Filled before the signal is connected below, because adding the first item already changes
    // the current index. The slot receives the position: 0 for Auto, 3 for 16:9.
    m_proportion->addItems({tr("Auto"), tr("Original"), tr("4:3"), tr("16:9")});
    m_proportion->setCurrentIndex(0);
    m_barLayout->addWidget(m_proportion);

    for (QToolButton* b : {m_record, m_snapshot, m_audio, m_ptz, m_color, m_close})
        m_barLayout->addWidget(b);
    m_bar->setFixedHeight(QSubWidget::kBarHeight);
    // Puts the bar above its sibling widgets, so that one overlapping it cannot cover the buttons.
    m_bar->raise();

    connect(m_record, &QToolButton::clicked, this, &CMonitorWidget::slot_onRecordClick);
    connect(m_close, &QToolButton::clicked, this, &CMonitorWidget::slot_onStopClick);
    connect(m_audio, &QToolButton::clicked, this, &CMonitorWidget::slot_onAudioClick);
    connect(m_snapshot, &QToolButton::clicked, this, &CMonitorWidget::slot_onCaptureClick);
    connect(m_ptz, &QToolButton::clicked, this, &CMonitorWidget::onPtzClick);
    connect(m_color, &QToolButton::clicked, this, &CMonitorWidget::onColorClick);
    connect(m_proportion, &QComboBox::currentIndexChanged, this, &CVideoWidget::slot_OnChangeProtortion);
    connect(m_fishEye, &QComboBox::currentIndexChanged, this, &CVideoWidget::slot_OnChangeFishMode);
    connect(m_surface, &QSubWidget::sig_setText, m_text, &QLabel::setText);
}

void CMonitorWidget::OnActive(bool active, bool)
{
    CVideoWidget::OnActive(active, false);
}

void CMonitorWidget::setFishEyeModes(bool show, int mode)
{
    m_fishEye->setVisible(show);
    // Clearing and refilling the box changes its index several times. Without the disconnect each
    // change would reach slot_OnChangeFishMode as if the operator had chosen a mode.
    disconnect(m_fishEye, &QComboBox::currentIndexChanged, this, &CVideoWidget::slot_OnChangeFishMode);
    m_fishEye->clear();
    // Mode -1 hides the box even when show is true. Modes 0 to 3 list the four ceiling views and
    // select the one at that position, so 2 selects 2P. Mode 4 lists the single wall view. Another
    // value leaves the list empty, with the visibility that show gave it.
    if (mode == -1) {
        m_fishEye->hide();
    } else if (mode >= 0 && mode <= 3) {
        const QString ceil = tr("Ceil");
        for (const char* name : {"1O+3R", "4R", "2P", "1O"})
            m_fishEye->addItem(ceil + QLatin1Char('_') + QLatin1String(name));
        m_fishEye->setCurrentIndex(mode);
    } else if (mode == 4) {
        m_fishEye->addItem(tr("Wall") + QStringLiteral("_P180"));
        m_fishEye->setCurrentIndex(0);
    }
    connect(m_fishEye, &QComboBox::currentIndexChanged, this, &CVideoWidget::slot_OnChangeFishMode);
}

void CMonitorWidget::slot_setBtnCheck(Btn_Type_EX button, bool checked)
{
    // setChecked does not emit clicked, so a state set here is not sent out again as an operator's
    // request. Other button codes are ignored.
    if (button == BTN_AUDIO)
        m_audio->setChecked(checked);
    else if (button == BTN_RECORD)
        m_record->setChecked(checked);
}

void CMonitorWidget::slot_resetWnd()
{
    m_audio->setChecked(false);
    CVideoWidget::slot_resetWnd();
}

void CMonitorWidget::slot_onRecordClick()
{
    // The order matters: with direct connections the pane is already the active one when the
    // button code arrives. The click has flipped the check mark by then, and slot_setBtnCheck can
    // set it to the real state.
    emit sig_activWnd(m_handle);
    emit sig_OnBtnClick(m_handle, BTN_RECORD);
}

void CMonitorWidget::slot_onStopClick()
{
    emit sig_activWnd(m_handle);
    emit sig_OnBtnClick(m_handle, BTN_STOP);
}

void CMonitorWidget::slot_onAudioClick()
{
    emit sig_activWnd(m_handle);
    emit sig_OnBtnClick(m_handle, BTN_AUDIO);
}

void CMonitorWidget::slot_onCaptureClick()
{
    emit sig_activWnd(m_handle);
    emit sig_OnBtnClick(m_handle, BTN_CAPTURE);
}

void CMonitorWidget::onPtzClick()
{
    emit sig_activWnd(m_handle);
    // This signal carries no handle, so only the activation just before it tells receivers which
    // pane is meant. The colour button works the same way.
    emit sig_onPtzClicked();
}

void CMonitorWidget::onColorClick()
{
    emit sig_activWnd(m_handle);
    emit sig_colorBtnClicked();
}

void CMonitorWidget::onShowPtzWidget(bool show)
{
    // Only a request to show is passed on; false does nothing here.
    if (show)
        emit sig_ptzBtnClicked();
}

void CMonitorWidget::showEvent(QShowEvent* e)
{
    QFrame::showEvent(e);
    // An idle pane's bar is left as it was; only a playing surface brings it up when the pane
    // appears again.
    if (m_surface->isPlaying())
        m_bar->show();
}

void CMonitorWidget::hideEvent(QHideEvent* e)
{
    QFrame::hideEvent(e);
}
