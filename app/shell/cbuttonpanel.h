#pragma once

#include <QWidget>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QHBoxLayout;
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

    QButtonGroup* buttonGroup() const { return m_group; }
    QLabel* hintLabel() const { return m_hint; }
    QGroupBox* groupBox() const { return m_box; }

signals:
    void btnClicked(int id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* m_group = nullptr;
    QHBoxLayout* m_row = nullptr;
    QGroupBox* m_box = nullptr;
    QLabel* m_hint = nullptr;
    QFrame* m_filler = nullptr;
    static int s_nextId;
};
