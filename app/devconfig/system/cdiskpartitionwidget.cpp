/*
 * Lets the user divide a disk's megabytes between two number fields that stay complementary. The
 * caller fills the three public sizes, showEvent writes two of them into the fields, and from then
 * on a text change runs follow, which stores the edited size and gives the other field the rest.
 * Two guard flags keep that rewrite from echoing back. OK accepts only once both shares reach the
 * minimum.
 */
#include "cdiskpartitionwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QToolButton>

#include "fancymessagebox.h"

namespace {
constexpr int32_t kLeast = 1024;
}

CDiskPartitionWidget::CDiskPartitionWidget(QWidget* parent) : CFramelessDialog(parent, FramelessChrome::GreyB)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("CDiskPartitionWidget"));
    resize(365, 180);
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_3"));
    outer->setSpacing(10);
    // Room above for the title band.
    outer->setContentsMargins(11, 45, 11, 11);
    auto* fields = new QGridLayout;
    fields->setSpacing(10);
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_record = new QLineEdit(this);
    m_record->setObjectName(QStringLiteral("lineEditRecordPartition"));
    m_picture = new QLineEdit(this);
    m_picture->setObjectName(QStringLiteral("lineEditPicturePartition"));
    fields->addWidget(label("labelRecordPartition", tr("Record Partition")), 0, 0);
    fields->addWidget(m_record, 0, 1);
    fields->addWidget(label("label_3", tr("M")), 0, 2);
    fields->addWidget(label("labelPicturePartition", tr("Picture Partition")), 1, 0);
    fields->addWidget(m_picture, 1, 1);
    fields->addWidget(label("label_4", tr("M")), 1, 2);
    outer->addLayout(fields, 0, 0);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(6);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setMinimumSize(75, 30);
        return b;
    };
    QToolButton* ok = button("toolButtonOK", tr("OK"));
    QToolButton* cancel = button("toolButtonCancel", tr("Cancel"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    buttons->addWidget(ok, 0, 1);
    buttons->addWidget(cancel, 0, 2);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    outer->addLayout(buttons, 1, 0);

    setWindowTitle(tr("Partiton"));
    // textChanged also fires for setText, so the values showEvent writes pass through follow just
    // as typed ones do.
    connect(m_picture, &QLineEdit::textChanged, this, &CDiskPartitionWidget::onPicPartitionChanged);
    connect(m_record, &QLineEdit::textChanged, this, &CDiskPartitionWidget::onRecPartitionChanged);
    connect(ok, &QToolButton::clicked, this, &CDiskPartitionWidget::onBtnOK);
    connect(cancel, &QToolButton::clicked, this, &CDiskPartitionWidget::onBtnCancel);
}

// The record size has priority: on a first show its setText runs follow, which sets the picture
// size to the rest. With a disk of 10000, a record of 6000 and a picture of 3000, the picture
// becomes 4000, and the second setText changes nothing.
void CDiskPartitionWidget::showEvent(QShowEvent* event)
{
    m_recordGuard = true;
    m_pictureGuard = true;
    m_record->setText(QStringLiteral("%1").arg(m_recordSize));
    m_picture->setText(QStringLiteral("%1").arg(m_pictureSize));
    CFramelessDialog::showEvent(event);
}

void CDiskPartitionWidget::follow(QLineEdit* edited, int32_t& editedSize, QLineEdit* other, int32_t& otherSize,
                                  bool& otherGuard)
{
    // Without this, rewriting the other field would run follow in the opposite direction, back
    // onto the field being typed in.
    otherGuard = false;
    // Text that is no number counts as 0.
    const int32_t v = edited->text().toInt();
    const int32_t t = m_diskSize;
    // On a disk of 2000, typing 2500 gives 2000 and 0, and typing -5 gives 0 and 2000.
    if (v < 0 || v > t) {
        // Rewriting the edited field comes back here once with a value inside the disk.
        editedSize = v < 0 ? 0 : t;
        otherSize = t - editedSize;
        edited->setText(QStringLiteral("%1").arg(editedSize));
        other->setText(QStringLiteral("%1").arg(otherSize));
    } else {
        editedSize = v;
        otherSize = t - v;
        other->setText(QStringLiteral("%1").arg(otherSize));
    }
    otherGuard = true;
}

void CDiskPartitionWidget::onRecPartitionChanged(QString)
{
    if (m_recordGuard)
        follow(m_record, m_recordSize, m_picture, m_pictureSize, m_pictureGuard);
}

void CDiskPartitionWidget::onPicPartitionChanged(QString)
{
    if (m_pictureGuard)
        follow(m_picture, m_pictureSize, m_record, m_recordSize, m_recordGuard);
}

void CDiskPartitionWidget::onBtnOK()
{
    // As the sizes add up to the disk, one below 2048 can never pass both checks: on 1500, a
    // record of 1024 leaves 476. A refusal leaves the dialog open.
    if (m_recordSize < kLeast) {
        FancyMessageBox::showMessage(tr("Record partition size can not be less than 1G"));
        return;
    }
    if (m_pictureSize < kLeast) {
        FancyMessageBox::showMessage(tr("Snap partition size can not be less than 1G"));
        return;
    }
    accept();
}

// The public sizes follow each edit, so after a cancel they hold the abandoned values; the caller
// has to look at how the dialog ended.
void CDiskPartitionWidget::onBtnCancel()
{
    close();
}
