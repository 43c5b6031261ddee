/*
 * Builds a form with two date-time editors held to a recording's span and gives back the part
 * chosen. The constructor takes the range and the starting values from the record, so an untouched
 * form asks for the whole recording. onOK accepts only a begin that lies before the end. The
 * caller runs exec() and reads both ends once it was accepted.
 */
#include "cdownloadbytimedialog.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "fancymessagebox.h"

CDownloadByTimeDialog::CDownloadByTimeDialog(const Kalvo_RecordInfo* record, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
    , m_begin(new QDateTimeEdit(this))
    , m_end(new QDateTimeEdit(this))
    , m_record(record)
{
    auto* grid = new QGridLayout(this);
    grid->setSpacing(4);
    grid->setContentsMargins(10, 25, 10, 10);
    grid->addWidget(new QLabel(tr("begin time:"), this), 0, 0);
    grid->addWidget(m_begin, 0, 1);
    grid->addWidget(new QLabel(tr("end time:"), this), 1, 0);
    grid->addWidget(m_end, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    const auto add = [this, buttons](const QString& text, void (CDownloadByTimeDialog::*slot)()) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("CommonToolButton"));
        button->setFixedSize(85, 25);
        button->setText(text);
        connect(button, &QToolButton::clicked, this, slot);
        buttons->addWidget(button);
    };
    add(tr("Download"), &CDownloadByTimeDialog::onOK);
    add(tr("Cancel"), &CDownloadByTimeDialog::onCancel);
    grid->addLayout(buttons, 2, 1);

    // A span outside the recording would ask the device for nothing it holds.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(record ? record->StartTime : 0);
    // Without a record both ends fall on second 0 of the epoch, and onOK refuses such an empty
    // span.
    const QDateTime end = QDateTime::fromSecsSinceEpoch(record ? record->EndTime : 0);
    for (QDateTimeEdit* edit : {m_begin, m_end}) {
        // An end before the start shrinks the range to the start alone.
        edit->setDateTimeRange(start, qMax(start, end));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    m_begin->setDateTime(start);
    m_end->setDateTime(end);
}

QDateTime CDownloadByTimeDialog::beginDateTime() const
{
    return m_begin->dateTime();
}

QDateTime CDownloadByTimeDialog::endDateTime() const
{
    return m_end->dateTime();
}

void CDownloadByTimeDialog::onOK()
{
    // Moving the focus commits a value still being typed.
    (m_begin->hasFocus() ? static_cast<QWidget*>(m_end) : m_begin)->setFocus(Qt::OtherFocusReason);
    // Equal ends are refused too, and the dialog stays open for correction.
    if (beginDateTime() >= endDateTime()) {
        FancyMessageBox::showMessage(tr("The begin time must be before the end time"));
        return;
    }
    accept();
}

void CDownloadByTimeDialog::onCancel()
{
    // Closing ends exec() with Rejected, so startTimeDownload sends no request.
    close();
}
