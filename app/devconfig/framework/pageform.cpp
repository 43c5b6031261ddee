#include "pageform.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItem>
#include <QToolButton>

namespace pageform {

CommandButtons addCommandButtons(QWidget* page, QHBoxLayout* row)
{
    CommandButtons b;
    row->setSpacing(6);
    row->addStretch(1);
    b.apply = commandButton(page, "toolButtonApply", "Apply");
    b.ok = commandButton(page, "toolButtonOK", "OK");
    b.cancel = commandButton(page, "toolButtonCancel", "Cancel");
    for (QToolButton* button : {b.apply, b.ok, b.cancel})
        row->addWidget(button);
    return b;
}

QToolButton* commandButton(QWidget* page, const char* formName, const char* text)
{
    auto* button = new QToolButton(page);
    button->setText(QCoreApplication::translate(page->metaObject()->className(), text));
    button->setMinimumSize(80, 35);
    // The style sheet knows command buttons by this one name; the form's name goes to
    // a property so that tests can still tell them apart.
    button->setProperty("formName", QLatin1String(formName));
    button->setObjectName(QStringLiteral("CommonToolButton"));
    return button;
}

QLabel* label(QWidget* parent, const char* objectName, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(objectName));
    return l;
}

QComboBox* combo(QWidget* parent, const char* objectName, const QStringList& items, int fixedWidth)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(objectName));
    c->addItems(items);
    if (fixedWidth > 0)
        c->setFixedWidth(fixedWidth);
    return c;
}

QLineEdit* lineEdit(QWidget* parent, const char* objectName, int minWidth, bool contextMenu)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(objectName));
    e->setMinimumWidth(minWidth);
    if (!contextMenu)
        e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

QStandardItem* cell(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setEditable(false);
    return item;
}

QValidator::State BoundedIntValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Intermediate;
    for (QChar c : input)
        if (!c.isDigit())
            return Invalid;
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    if (!ok || value > m_to)
        return Invalid;
    return value < m_from ? Intermediate : Acceptable;
}

}  // namespace pageform
