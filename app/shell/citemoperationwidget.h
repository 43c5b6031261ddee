#pragma once

#include <QWidget>

class QHBoxLayout;

// The cell of a table row that holds the row's buttons, left to right without gaps.
class CItemOperationWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CItemOperationWidget(QWidget* parent = nullptr);

    // Appends the button (or other widget) and remembers the row it serves.
    void addOperationWidget(QWidget* widget, int row);
    int row() const { return m_row; }

private:
    QHBoxLayout* m_layout;
    int m_row = 0;
};
