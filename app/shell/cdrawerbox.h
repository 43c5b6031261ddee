#pragma once

#include <QFrame>
#include <QLayout>
#include <QList>
#include <QMap>

class CDrawerBoxItem;
class QVBoxLayout;

// An accordion: a column of headers, each with an optional page below it; one
// header is open at a time.
class CDrawerBox : public QFrame
{
    Q_OBJECT
public:
    explicit CDrawerBox(QWidget* parent = nullptr);

    CDrawerBoxItem* addItem(const QString& text, QWidget* page);
    void addItem(CDrawerBoxItem* item);
    // Takes the header out and deletes it; its page stays (not deleted).
    void removeItem(CDrawerBoxItem* item);
    void setAlignment(Qt::Alignment alignment);
    void setItemAlignment(int alignment);
    void setSizeConstraint(QLayout::SizeConstraint constraint);

    QList<CDrawerBoxItem*> items() const { return m_items; }
    CDrawerBoxItem* currentItem() const { return m_current; }
    QWidget* currentPage() const { return m_currentPage; }
    int indexOf(CDrawerBoxItem* item) const { return int(m_items.indexOf(item)); }

    QSize sizeHint() const override;

signals:
    void currentItemChanging(CDrawerBoxItem* item);
    void currentItemChanging(int index);
    void currentItemChanged(CDrawerBoxItem* item);
    void currentItemChanged(int index);

public slots:
    // A negative index closes the open header without a signal; an index beyond the
    // headers does nothing.
    virtual void setCurrentItem(int index);
    virtual void setCurrentItem(CDrawerBoxItem* item);

private:
    QVBoxLayout* m_layout;
    QList<CDrawerBoxItem*> m_items;
    QMap<CDrawerBoxItem*, QWidget*> m_pages;
    CDrawerBoxItem* m_current = nullptr;
    QWidget* m_currentPage = nullptr;
    int m_itemAlignment = Qt::AlignCenter;
};
