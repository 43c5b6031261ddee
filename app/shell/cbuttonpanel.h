#pragma once

#include <QWidget>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QAbstractButton;
class QGridLayout;
class QLabel;

// A titled row of large icon buttons with a hint line that shows the hovered
// button's tip.
class CButtonPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CButtonPanel(QWidget* parent = nullptr);

    int addButton(const QString& text, const QString& tip, const QIcon& icon, int id, int width, int height,
                  const QString& pictureName);
    void setButtonHidden(int id, bool hidden);
    void setTitle(const QString& title);
    // At most this many buttons a row, the shown ones in their order; 0: one row.
    void setColumns(int columns);
    // Tighter margins around the rows, for a page that holds several panels.
    void setCompact();

    QButtonGroup* buttonGroup() const { return m_group; }
    QLabel* hintLabel() const { return m_hint; }
    QGroupBox* groupBox() const { return m_box; }

signals:
    void btnClicked(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();

    QButtonGroup* m_group = nullptr;
    QGridLayout* m_rows = nullptr;
    QList<QAbstractButton*> m_buttons;
    int m_columns = 0;
    int m_rowTop = 30;
    QGroupBox* m_box = nullptr;
    QLabel* m_hint = nullptr;
    QFrame* m_filler = nullptr;
    static int s_nextId;
};
