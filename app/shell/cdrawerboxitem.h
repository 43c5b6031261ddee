#pragma once

#include "cmytoolbutton.h"

// A header of a drawer box; its page is its buddy. A left press asks the drawer to
// open it; the button never goes down by itself.
class CDrawerBoxItem : public CMyToolButton
{
    Q_OBJECT
public:
    explicit CDrawerBoxItem(const QString& text, QWidget* page = nullptr);

    int textAlignment() const { return m_alignment; }
    void setTextAlignment(int alignment);

signals:
    void pressed(CDrawerBoxItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_alignment = Qt::AlignCenter;
};
