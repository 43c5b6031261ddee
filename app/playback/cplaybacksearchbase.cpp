/*
 * Lays out the search form that both record searches share and answers what it holds: the record
 * type, the begin and end times, and whether these may be searched. A derived panel calls
 * timesAccepted first and then puts begin(), end() and typeCode() into its queries. The mode set
 * by onChangeRecordPannelType decides how strict that check is: mode 1 keeps a search within one
 * day.
 */
#include "cplaybacksearchbase.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "cdevicetreewidget.h"
#include "cglobaldata.h"
#include "ctimepanelitem.h"
#include "fancymessagebox.h"
#include "recordtexts.h"

namespace {

// The skin picture only lends its size, since fill overwrites its pixels; without it a 20 by 20
// square is used, because a null pixmap cannot be filled.
QIcon Swatch(const QColor& colour)
{
    QPixmap picture(getSkinPath() + QStringLiteral("/buttons/skin.png"));
    if (picture.isNull())
        picture = QPixmap(20, 20);
    picture.fill(colour);
    return QIcon(picture);
}

}  // namespace

CPlaybackSearchBase::CPlaybackSearchBase(QWidget* parent, int treeMode, int span)
    : QWidget(parent)
    , m_tree(new CDeviceTreeWidget(this, treeMode))
    , m_type(new QComboBox(this))
    , m_begin(new QDateTimeEdit(this))
    , m_end(new QDateTimeEdit(this))
    , m_search(new QToolButton(this))
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_tree->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tree->setMinimumWidth(220);
    grid->addWidget(m_tree, 0, 0, 1, span + 1);
    // During construction metaObject() gives this base class, so these texts are translated in its
    // context, while timesAccepted runs later and uses the derived class's.
    const auto label = [this](const char* text) {
        auto* l = new QLabel(QCoreApplication::translate(metaObject()->className(), text), this);
        l->setFixedWidth(45);
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        return l;
    };
    grid->addWidget(label("Type"), 2, 0);
    grid->addWidget(m_type, 2, 1, 1, 1);
    grid->addWidget(label("Begin"), 3, 0);
    grid->addWidget(m_begin, 3, 1, 1, span);
    grid->addWidget(label("End"), 4, 0);
    grid->addWidget(m_end, 4, 1, 1, span);
    m_search->setText(QCoreApplication::translate(metaObject()->className(), "Search"));
    m_search->setObjectName(QStringLiteral("CommonToolButton"));
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->setFixedHeight(30);
    grid->addWidget(m_search, 5, 0, 1, span + 1);

    m_type->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_type->setIconSize(QSize(20, 20));
    // The code travels as item data, and typeCode reads that rather than the row or the text.
    for (int code = 0; code <= 4; ++code)
        m_type->addItem(code == 0 ? Swatch(Qt::transparent) : Swatch(CTimePanelItem::typeColor(code)),
                        recordtexts::typeText(code), code);
    m_type->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    for (QDateTimeEdit* edit : {m_begin, m_end}) {
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        edit->setCurrentSection(QDateTimeEdit::DaySection);
    }
    m_begin->setDateTime(QDateTime(today, QTime(0, 0, 0)));
    m_end->setDateTime(QDateTime(today, QTime(23, 59, 59)));
    connect(m_tree, &CDeviceTreeWidget::noticeHasSelectedChannels, this,
            &CPlaybackSearchBase::noticeHasSelectedChannels);
}

void CPlaybackSearchBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_sized) {
        m_sized = true;
        m_type->adjustSize();
    }
}

int CPlaybackSearchBase::typeCode() const
{
    return m_type->currentData().toInt();
}

QDateTime CPlaybackSearchBase::begin() const
{
    return m_begin->dateTime();
}

QDateTime CPlaybackSearchBase::end() const
{
    return m_end->dateTime();
}

// Equal times pass, as the first test refuses only a begin after the end, in whole seconds. In
// mode 1 an end on another day is moved to the begin day, yet the search is still refused and must
// be started again. From 3 May 20:00 to 4 May 06:00 the end becomes 3 May 06:00, which the first
// test then refuses next time.
bool CPlaybackSearchBase::timesAccepted()
{
    if (begin().toSecsSinceEpoch() > end().toSecsSinceEpoch()) {
        FancyMessageBox::showMessage(
            QCoreApplication::translate(metaObject()->className(), "The begin time should be earlier than the end time!"));
        return false;
    }
    if (m_mode == 1 && begin().date() != end().date()) {
        FancyMessageBox::showMessage(
            QCoreApplication::translate(metaObject()->className(), "Time mode can only search a day of record!"));
        m_end->setDateTime(QDateTime(m_begin->date(), m_end->time()));
        return false;
    }
    return true;
}

void CPlaybackSearchBase::onChangeRecordPannelType(int mode)
{
    m_mode = mode;
    // Mode 1 pulls the end to the begin day at once and keeps its time of day.
    if (mode == 1)
        m_end->setDateTime(QDateTime(m_begin->date(), m_end->time()));
}
