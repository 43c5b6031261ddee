#pragma once

#include <QToolButton>
#include <QWidget>

#include <map>

#include "kalvometatypes.h"

class CTourProjectConfig;
class QGridLayout;
class QLabel;

// The picture of a window layout: white lines on grey, one cell per window.
class CTourNodeWnd : public QToolButton
{
    Q_OBJECT
public:
    explicit CTourNodeWnd(QWidget* parent = nullptr);
    void setWindowMode(int mode);
    int windowMode() const { return m_windowMode; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_windowMode = 4;
};

// One tour's tile: caption, close button and the layout picture that opens it.
class CTourNodeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CTourNodeWidget(QWidget* parent = nullptr);
    void setTourInfo(int index, const TourProjectInfo& tour);

    int tourIndex() const { return m_tourIndex; }
    QLabel* caption() const { return m_caption; }
    QToolButton* closeButton() const { return m_close; }
    CTourNodeWnd* picture() const { return m_picture; }

signals:
    void edit(int index);
    void remove(int index);

public slots:
    void onEdit();
    void onClose();

private:
    int m_tourIndex = -1;
    QLabel* m_caption = nullptr;
    QToolButton* m_close = nullptr;
    CTourNodeWnd* m_picture = nullptr;
};

// The tour projects page: a tile per stored tour, six to a line, and the add button.
class CTourConfigWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPerLine = 6;

    explicit CTourConfigWidget(QWidget* parent = nullptr);

    const std::map<int, CTourNodeWidget*>& tiles() const { return m_tiles; }
    QToolButton* addButton() const { return m_addButton; }
    QGridLayout* tileGrid() const { return m_tileGrid; }
    CTourProjectConfig* editor() const { return m_editor; }

public slots:
    void onAddProject();
    void onEditProject(int index);
    void onRemoveProject(int index);
    void onProjectAdded(TourProjectInfo project);
    void onProjectEdited(TourProjectInfo project);
    void onProjectRemoved(int index);

private:
    void place(QWidget* tile, int position);
    void placeAddButton();

    std::map<int, CTourNodeWidget*> m_tiles;
    CTourProjectConfig* m_editor = nullptr;
    QGridLayout* m_tileGrid = nullptr;
    QToolButton* m_addButton = nullptr;
};
