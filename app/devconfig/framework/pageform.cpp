#include "pageform.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace pageform {

CommandButtons addCommandButtons(QWidget* page, QHBoxLayout* row)
{
    CommandButtons b;
    auto make = [&](const char* name, const char* text) {
        auto* button = new QToolButton(page);
        button->setObjectName(QLatin1String(name));
        button->setText(QCoreApplication::translate(page->metaObject()->className(), text));
        button->setMinimumSize(80, 35);
        row->addWidget(button);
        return button;
    };
    row->setSpacing(6);
    row->addStretch(1);
    b.apply = make("toolButtonApply", "Apply");
    b.ok = make("toolButtonOK", "OK");
    b.cancel = make("toolButtonCancel", "Cancel");
    // The style sheet knows command buttons by this one name; the form's names go to
    // a property so that tests can still tell them apart.
    for (QToolButton* button : {b.apply, b.ok, b.cancel}) {
        button->setProperty("formName", button->objectName());
        button->setObjectName(QStringLiteral("CommonToolButton"));
    }
    return b;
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

}  // namespace pageform
