/*
 * Stacks headers and their pages in one vertical layout and keeps at most one header current. A
 * press on a header runs setCurrentItem(), which closes the old header and its page before it
 * opens the new one. Headers come in through addItem(), which hides their pages and records them
 * in m_pages, where setCurrentItem() later finds them.
 */
#include "cdrawerbox.h"

#include <QVBoxLayout>

#include "cdrawerboxitem.h"

CDrawerBox::CDrawerBox(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setAlignment(Qt::AlignTop);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

CDrawerBoxItem* CDrawerBox::addItem(const QString& text, QWidget* page)
{
    auto* item = new CDrawerBoxItem(text, page);
    addItem(item);
    return item;
}

void CDrawerBox::addItem(CDrawerBoxItem* item)
{
    QWidget* page = item->buddy();
    // The alignment is copied here, so a later setItemAlignment() changes only headers added after
    // it.
    item->setTextAlignment(m_itemAlignment);
    item->setBuddy(page);
    m_layout->addWidget(item);
    m_items.append(item);
    if (page) {
        m_pages.insert(item, page);
        m_layout->addWidget(page);
        // Headers have a fixed height, so the open page takes the remaining height.
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        page->hide();
    }
    connect(item, &CDrawerBoxItem::pressed, this, qOverload<CDrawerBoxItem*>(&CDrawerBox::setCurrentItem));
}

void CDrawerBox::removeItem(CDrawerBoxItem* item)
{
    if (!item)
        return;
    m_layout->removeWidget(item);
    m_items.removeAll(item);
    if (QWidget* page = item->buddy()) {
        m_layout->removeWidget(page);
        m_pages.remove(item);
    }
    // Cleared before the delete, or the next setCurrentItem() would uncheck a header that no
    // longer exists.
    if (item == m_current) {
        m_current = nullptr;
        m_currentPage = nullptr;
    }
    delete item;
}

void CDrawerBox::setAlignment(Qt::Alignment alignment)
{
    m_layout->setAlignment(alignment);
}

void CDrawerBox::setItemAlignment(int alignment)
{
    m_itemAlignment = alignment;
}

void CDrawerBox::setSizeConstraint(QLayout::SizeConstraint constraint)
{
    m_layout->setSizeConstraint(constraint);
}

QSize CDrawerBox::sizeHint() const
{
    return QSize(200, 200);
}

// The changing signals go out with the old header, or null and -1, before any state is touched. A
// press on the open header closes and reopens it, with all four signals. Null closes the open one
// and reports -1.
void CDrawerBox::setCurrentItem(CDrawerBoxItem* item)
{
    emit currentItemChanging(m_current);
    emit currentItemChanging(m_current ? indexOf(m_current) : -1);
    if (m_current)
        m_current->setChecked(false);
    if (m_currentPage)
        m_currentPage->hide();
    m_current = item;
    m_currentPage = m_pages.value(item, nullptr);
    if (item)
        item->setChecked(true);
    if (m_currentPage)
        m_currentPage->show();
    emit currentItemChanged(m_current);
    emit currentItemChanged(indexOf(item));
}

void CDrawerBox::setCurrentItem(int index)
{
    if (index >= m_items.size())
        return;
    if (index >= 0) {
        setCurrentItem(m_items.at(index));
        return;
    }
    if (m_current)
        m_current->setChecked(false);
}
