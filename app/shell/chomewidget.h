#pragma once

#include <QToolButton>

#include "cdropwidget.h"

class QButtonGroup;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;

// A tool button that carries a function id and may swap between three pictures
// (normal, hover, pressed). A mouse click reaches its owner only as btnClicked.
class CFunToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit CFunToolButton(QWidget* parent = nullptr);

    void setStateIcons(const QString& normal, const QString& hover, const QString& pressed, bool enabled);
    void setId(int id) { m_id = id; }
    int id() const { return m_id; }

signals:
    void btnClicked(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool statePictures() const { return m_statePictures && isEnabled(); }

    QString m_normal;
    QString m_hover;
    QString m_pressed;
    bool m_statePictures = false;
    int m_id = -1;
};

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

// The first page of every main window: three panels of function buttons.
class CHomeWidget : public CDropWidget
{
    Q_OBJECT
public:
    explicit CHomeWidget(QWidget* parent = nullptr);

    int addFunction(int panel, const QString& text, const QString& tip, const QIcon& icon, int id,
                    const QString& pictureName);
    CButtonPanel* panel(int index) const { return index >= 0 && index < 3 ? m_panels[index] : nullptr; }

signals:
    void selectedFuction(int functionId);

public slots:
    void onFuctionSelected(int id);

private:
    CButtonPanel* m_panels[3] = {};
};
