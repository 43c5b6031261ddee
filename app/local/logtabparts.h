#pragma once

// What the two log tabs are built of alike: the range editors, the paging buttons
// and the spacers that centre them.
#include <QDateTimeEdit>
#include <QToolButton>
#include <QWidget>

namespace logtab {

inline QToolButton* PageButton(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setFixedSize(100, 35);
    b->setObjectName(QStringLiteral("EnableToolButton"));
    b->setEnabled(false);
    return b;
}

inline QWidget* Spacer(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return w;
}

// Today at `time`, 150 pixels wide; the locale's long form would not fit.
inline QDateTimeEdit* RangeEdit(const QTime& time, QWidget* parent)
{
    auto* e = new QDateTimeEdit(QDateTime(QDate::currentDate(), time), parent);
    e->setFixedWidth(150);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

}  // namespace logtab
