/*
 * Makes the small widgets that configuration pages share, and ties a tab container's save buttons
 * to its current page. The builders of a button, label, combo box or line edit return a child that
 * its Qt parent owns; a cell has no parent and belongs to the caller until a model takes it.
 * followCurrentPage starts a PageFollower, which listens to tab changes and to the enabled state
 * of the page in front. BoundedIntValidator judges a number while it is being typed.
 */
#include "pageform.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItem>
#include <QTabWidget>
#include <QToolButton>

namespace pageform {

namespace {

// Watches the current tab's enabled state for the buttons that save it.
class PageFollower : public QObject
{
public:
    PageFollower(QTabWidget* tabs, const QList<QAbstractButton*>& senders) : QObject(tabs), m_tabs(tabs)
    {
        for (QAbstractButton* b : senders)
            m_senders << b;
        connect(tabs, &QTabWidget::currentChanged, this, &PageFollower::follow);
        // currentChanged is not sent for the tab already in front, so the first page is taken up
        // here.
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Pages shown earlier keep the filter, so a change counts only when it comes from the
        // current page.
        if (event->type() == QEvent::EnabledChange && watched == m_tabs->currentWidget())
            update();
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        if (QWidget* page = m_tabs->currentWidget())
            page->installEventFilter(this);  // once however often: a filter is installed at most once
        update();
    }
    void update()
    {
        const QWidget* page = m_tabs->currentWidget();
        // With no tab at all the buttons stay usable.
        const bool usable = !page || page->isEnabled();
        for (const QPointer<QAbstractButton>& b : m_senders)
            if (b)
                b->setEnabled(usable);
    }
    QTabWidget* m_tabs;
    // Guarded pointers, since a button may be deleted before the follower.
    QList<QPointer<QAbstractButton>> m_senders;
};

}  // namespace

void followCurrentPage(QTabWidget* tabs, const QList<QAbstractButton*>& senders)
{
    // Owned by tabs as its QObject parent, so it needs no deleting and ends with the tab widget.
    new PageFollower(tabs, senders);
}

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
    // Intermediate lets the field be emptied while typing.
    if (input.isEmpty())
        return Intermediate;
    // A minus sign is no digit, so negative numbers are refused.
    for (QChar c : input)
        if (!c.isDigit())
            return Invalid;
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    if (!ok || value > m_to)
        return Invalid;
    // Too small a number may still grow: with 10 to 300, 5 is Intermediate, 50 Acceptable and 301
    // Invalid.
    return value < m_from ? Intermediate : Acceptable;
}

}  // namespace pageform
