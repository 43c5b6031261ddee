/*
 * Runs a countdown dialog on a one-second QObject timer. start() resets the count, each tick
 * lowers it and updates the label, and the last tick hides the dialog and emits sig_timeout.
 * m_timerId is 0 while no timer runs, and stopTimer is the one place that ends it. Showing the
 * dialog and starting the count are separate calls.
 */
#include "cwaitingwidget.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimerEvent>
#include <QToolButton>

CWaitingWidget::CWaitingWidget(int seconds, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_seconds(seconds)
    , m_remaining(seconds)
{
    setAutoFillBackground(false);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    m_content = new QLabel(text, this);
    m_content->setObjectName(QStringLiteral("labelContent"));
    m_content->setWordWrap(true);
    m_content->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(m_content, 0, 0, 1, 2);
    m_timer = new QLabel(countdownText(seconds), this);
    m_timer->setObjectName(QStringLiteral("labelTimer"));
    grid->addWidget(m_timer, 0, 2);
    auto* row = new QHBoxLayout;
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("toolButtonCancel"));
    m_cancel->setMinimumSize(80, 25);
    m_cancel->setText(tr("Cancel"));
    row->addWidget(m_cancel);
    grid->addLayout(row, 1, 0, 1, 3);

    fitToText();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        move((desktop.width() - width()) / 2, (desktop.height() - height()) / 2);
    }
    connect(m_cancel, &QToolButton::clicked, this, &CWaitingWidget::onCancel);
}

CWaitingWidget::~CWaitingWidget() = default;

QString CWaitingWidget::countdownText(int seconds)
{
    return QStringLiteral("%1(%2)").arg(seconds).arg(tr("Seconds"));
}

void CWaitingWidget::setText(const QString& text)
{
    m_content->setText(text);
    fitToText();
}

// 402 x 70 and a count label of 60 pixels, larger where the texts need more room
// in the fonts this system substitutes and the skin makes bold.
void CWaitingWidget::fitToText()
{
    // The style sheet's fonts must be applied before measuring. The starting count is measured
    // because it has the most digits, so 30 gives "30(Seconds)" and the label does not need to
    // grow while counting down.
    ensurePolished();
    m_timer->setMaximumWidth(qMax(60, m_timer->fontMetrics().horizontalAdvance(countdownText(m_seconds)) + 2));
    layout()->invalidate();
    resize(402, qMax(70, heightForWidth(402)));
}

void CWaitingWidget::showEvent(QShowEvent* event)
{
    fitToText();
    QDialog::showEvent(event);
}

bool CWaitingWidget::start()
{
    // Ends a count that is still running, as two timers would make the seconds pass twice as fast.
    stopTimer();
    m_remaining = m_seconds;
    m_timer->setText(countdownText(m_remaining));
    m_timerId = startTimer(1000);
    return true;
}

bool CWaitingWidget::stop()
{
    stopTimer();
    m_remaining = 0;
    return true;
}

void CWaitingWidget::onCancel()
{
    stopTimer();
    m_remaining = 0;
    hide();
}

void CWaitingWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QDialog::timerEvent(event);
        return;
    }
    --m_remaining;
    m_timer->setText(countdownText(m_remaining));
    // With a start of 1 the first tick ends the count. The timer is stopped and the dialog hidden
    // before the signal goes out, so a receiver may call start() again without its new timer being
    // killed here.
    if (m_remaining < 1) {
        stopTimer();
        hide();
        emit sig_timeout();
    }
}

void CWaitingWidget::stopTimer()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
}
