#pragma once

#include <QPixmap>
#include <QWidget>

#include <cstdint>

#include "cframelessdialog.h"

// The grid of motion cells over a picture of the channel; the mouse selects and
// clears cells, one by one or by dragging a rectangle.
class CMotionDetectArea : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCells = 36;

    CMotionDetectArea(QWidget* parent, int width, int height);

    bool setGridSize(int16_t rows, int16_t columns);
    void setCellValue(int row, int column, bool selected);
    bool cellValue(int row, int column) const;
    void setPicture(const QString& path);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    // The cell's rectangle, the last column and row taking the remainder.
    QRect cellRect(int row, int column) const;
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The row and column under a point, -1 when on none; a boundary belongs to the upper or left cell.
    int rowAt(int y) const;
    int columnAt(int x) const;

    int m_width;
    int m_height;
    int m_rows = 12;
    int m_columns = 16;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    bool m_cells[kMaxCells][kMaxCells] = {};
    QString m_path;
    QPixmap m_picture;
    int m_pressedRow = -1;
    int m_pressedColumn = -1;
    bool m_pressSelected = false;  // the state the press gave the pressed cell
    QPoint m_last;
};

// The modal editor of a motion region: its own copy of the region, shown on the grid
// over a fresh picture; OK keeps the edits, Cancel drops them.
class CAreaSelect : public CFramelessDialog
{
    Q_OBJECT
public:
    static constexpr int kWords = 32;

    explicit CAreaSelect(QWidget* parent = nullptr);

    void setArea(int16_t rows, int16_t columns, const uint32_t* words);
    // No usable region in a record: the dialog holds its words as they are, and no grid.
    void resetArea(const uint32_t* words);
    void getArea(uint32_t* words) const;
    void setPicture(const QString& path);

    int16_t rows() const { return m_rows; }
    int16_t columns() const { return m_columns; }
    CMotionDetectArea* area() const { return m_area; }

public slots:
    void onbtnOK();
    void onbtnCancel();
    void onSelectAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int16_t m_rows = 0;
    int16_t m_columns = 0;
    uint32_t m_words[kWords] = {};
    CMotionDetectArea* m_area = nullptr;
};
