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

CDiskPartitionWidget::CDiskPartitionWidget(QWidget* parent) : CFramelessDialog(parent)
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
    connect(m_picture, &QLineEdit::textChanged, this, &CDiskPartitionWidget::onPicPartitionChanged);
    connect(m_record, &QLineEdit::textChanged, this, &CDiskPartitionWidget::onRecPartitionChanged);
    connect(ok, &QToolButton::clicked, this, &CDiskPartitionWidget::onBtnOK);
    connect(cancel, &QToolButton::clicked, this, &CDiskPartitionWidget::onBtnCancel);
}

void CDiskPartitionWidget::showEvent(QShowEvent* event)
{
    m_recordGuard = true;
    m_pictureGuard = true;
    m_record->setText(QStringLiteral("%1").arg(m_recordSize));
    m_picture->setText(QStringLiteral("%1").arg(m_pictureSize));
    CFramelessDialog::showEvent(event);
}

void CDiskPartitionWidget::onRecPartitionChanged(QString)
{
    if (!m_recordGuard)
        return;
    m_pictureGuard = false;
    const int32_t r = m_record->text().toInt();
    const int32_t t = m_diskSize;
    if (r < 0) {
        m_recordSize = 0;
        m_pictureSize = t;
        m_record->setText(QStringLiteral("%1").arg(0));
        m_picture->setText(QStringLiteral("%1").arg(t));
    } else if (r > t) {
        m_recordSize = t;
        m_pictureSize = 0;
        m_record->setText(QStringLiteral("%1").arg(t));
        m_picture->setText(QStringLiteral("%1").arg(0));
    } else {
        m_recordSize = r;
        m_pictureSize = t - r;
        m_picture->setText(QStringLiteral("%1").arg(t - r));
    }
    m_pictureGuard = true;
}

void CDiskPartitionWidget::onPicPartitionChanged(QString)
{
    if (!m_pictureGuard)
        return;
    m_recordGuard = false;
    const int32_t p = m_picture->text().toInt();
    const int32_t t = m_diskSize;
    if (p < 0) {
        m_pictureSize = 0;
        m_recordSize = t;
        m_picture->setText(QStringLiteral("%1").arg(0));
        m_record->setText(QStringLiteral("%1").arg(t));
    } else if (p > t) {
        m_pictureSize = t;
        m_recordSize = 0;
        m_picture->setText(QStringLiteral("%1").arg(t));
        m_record->setText(QStringLiteral("%1").arg(0));
    } else {
        m_pictureSize = p;
        m_recordSize = t - p;
        m_record->setText(QStringLiteral("%1").arg(t - p));
    }
    m_recordGuard = true;
}

void CDiskPartitionWidget::onBtnOK()
{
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

void CDiskPartitionWidget::onBtnCancel()
{
    close();
}
