/*
 * Lets the user mark cells of a grid laid over a picture and keeps the marks as one 32-bit word
 * per row. CAreaSelect owns the words: showEvent unpacks them into the cells of CMotionDetectArea,
 * the mouse and Select All change those cells alone, and OK packs them back before accepting, so
 * Cancel leaves the words as they were. The region must be set before the dialog is shown, because
 * nothing reloads the grid while it is open.
 */
#include "careaselect.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <cstring>

CMotionDetectArea::CMotionDetectArea(QWidget* parent, int width, int height)
    : QWidget(parent), m_width(width), m_height(height)
{
    resize(width, height);
    // Gives the cells a size other than 0 from the start: 44 x 33 for the dialog's area of 711 x
    // 401.
    setGridSize(12, 16);
}

// A grid outside 1 to 36 either way is refused and the former one stays: zero would divide by zero
// below, more than 36 would index past m_cells.
bool CMotionDetectArea::setGridSize(int16_t rows, int16_t columns)
{
    if (rows < 1 || rows > kMaxCells || columns < 1 || columns > kMaxCells)
        return false;
    m_rows = rows;
    m_columns = columns;
    m_cellWidth = m_width / columns;
    m_cellHeight = m_height / rows;
    return true;
}

// The bounds are those of the array, not of the current grid, and nothing is repainted; the caller
// follows its last change with update().
void CMotionDetectArea::setCellValue(int row, int column, bool selected)
{
    if (row >= 0 && row < kMaxCells && column >= 0 && column < kMaxCells)
        m_cells[row][column] = selected;
}

bool CMotionDetectArea::cellValue(int row, int column) const
{
    return row >= 0 && row < kMaxCells && column >= 0 && column < kMaxCells && m_cells[row][column];
}

void CMotionDetectArea::setPicture(const QString& path)
{
    m_path = path;
    QPixmap picture;
    // A picture that fails to load leaves the former one in place.
    if (picture.load(path))
        m_picture = picture;
    update();
}

QRect CMotionDetectArea::cellRect(int row, int column) const
{
    const int x = column * m_cellWidth;
    const int y = row * m_cellHeight;
    // At 711 pixels and 16 columns the last column starts at 660 and is 51 wide instead of 44.
    const int w = column == m_columns - 1 ? m_width - x : m_cellWidth;
    const int h = row == m_rows - 1 ? m_height - y : m_cellHeight;
    return QRect(x, y, w, h);
}

// Both ends of a row count and the search runs from the top, so with rows of 33 pixels y = 33 is
// row 0 and y = 34 is row 1. A drag can leave the widget, hence the -1.
int CMotionDetectArea::rowAt(int y) const
{
    for (int i = 0; i < m_rows; ++i) {
        const int bottom = i == m_rows - 1 ? m_height : (i + 1) * m_cellHeight;
        if (i * m_cellHeight <= y && y <= bottom)
            return i;
    }
    return -1;
}

int CMotionDetectArea::columnAt(int x) const
{
    for (int i = 0; i < m_columns; ++i) {
        const int right = i == m_columns - 1 ? m_width : (i + 1) * m_cellWidth;
        if (i * m_cellWidth <= x && x <= right)
            return i;
    }
    return -1;
}

void CMotionDetectArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(QRect(0, 0, m_width, m_height), m_picture);
    p.setPen(QPen(Qt::white, 3));
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) {
            const QRect cell = cellRect(r, c);
            // The fill is opaque and hides the picture; the outline follows so that it stays
            // visible.
            if (m_cells[r][c])
                p.fillRect(cell, QColor(143, 197, 254));
            p.drawRect(cell);
        }
}

void CMotionDetectArea::mousePressEvent(QMouseEvent* event)
{
    m_last = event->position().toPoint();
    m_pressedRow = rowAt(m_last.y());
    m_pressedColumn = columnAt(m_last.x());
    if (m_pressedRow < 0 || m_pressedColumn < 0) {
        // A press off the grid makes the moves that follow it do nothing.
        m_pressedRow = m_pressedColumn = -1;
        return;
    }
    m_pressSelected = !m_cells[m_pressedRow][m_pressedColumn];
    m_cells[m_pressedRow][m_pressedColumn] = m_pressSelected;
}

void CMotionDetectArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Distance counts from the last move handled: with 44 x 33 cells, 44 pixels to the right do
    // nothing and 45 go on.
    if (std::abs(pos.x() - m_last.x()) <= m_cellWidth && std::abs(pos.y() - m_last.y()) <= m_cellHeight)
        return;
    m_last = pos;
    const int row = rowAt(pos.y());
    const int column = columnAt(pos.x());
    if (row < 0 || column < 0 || m_pressedRow < 0)
        return;
    // A drag spreads what the press did to the pressed cell, in every direction.
    for (int r = std::min(row, m_pressedRow); r <= std::max(row, m_pressedRow); ++r)
        for (int c = std::min(column, m_pressedColumn); c <= std::max(column, m_pressedColumn); ++c)
            m_cells[r][c] = m_pressSelected;
    update();
}

void CMotionDetectArea::mouseReleaseEvent(QMouseEvent*)
{
    // The press changes its cell without repainting, so a plain click shows here.
    update();
}

CAreaSelect::CAreaSelect(QWidget* parent) : CFramelessDialog(parent)
{
    setObjectName(QStringLiteral("CAreaSelect"));
    setWindowTitle(tr("Area Selection Setting"));
    setFixedSize(710, 520);
    auto* placeholder = new QLabel(this);
    placeholder->setObjectName(QStringLiteral("labelSelectArea"));
    placeholder->setGeometry(-10, 50, 711, 401);
    auto* all = new QToolButton(this);
    all->setObjectName(QStringLiteral("toolButtonSelectAll"));
    all->setText(tr("Select All"));
    all->setGeometry(30, 460, 70, 25);
    all->setFixedWidth(70);
    auto* swatch = new QLabel(this);
    swatch->setObjectName(QStringLiteral("labelSelectColor"));
    swatch->setGeometry(570, 460, 41, 20);
    swatch->setStyleSheet(QStringLiteral("QLabel{background-color:rgb(143,197,254);}"));
    auto* legend = new QLabel(tr("Select"), this);
    legend->setObjectName(QStringLiteral("labelSelect"));
    legend->setGeometry(620, 460, 71, 21);
    auto* ok = new QToolButton(this);
    ok->setObjectName(QStringLiteral("toolButtonOK"));
    ok->setText(tr("OK"));
    ok->setGeometry(237, 470, 101, 31);
    auto* cancel = new QToolButton(this);
    cancel->setObjectName(QStringLiteral("toolButtonCancel"));
    cancel->setText(tr("Cancel"));
    cancel->setGeometry(377, 470, 101, 31);
    if (QScreen* screen = this->screen()) {
        const QRect desk = screen->geometry();
        move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
    }
    m_area = new CMotionDetectArea(this, placeholder->width(), placeholder->height());
    m_area->move(placeholder->pos());
    placeholder->hide();
    connect(ok, &QToolButton::clicked, this, &CAreaSelect::onbtnOK);
    connect(cancel, &QToolButton::clicked, this, &CAreaSelect::onbtnCancel);
    connect(all, &QToolButton::clicked, this, &CAreaSelect::onSelectAll);
}

void CAreaSelect::setArea(int16_t rows, int16_t columns, const uint32_t* words)
{
    if (!words) {
        m_rows = rows;
        m_columns = columns;
        std::memset(m_words, 0, sizeof m_words);
        return;
    }
    // This is also the number of words read from the caller, and more than 32 would overrun
    // m_words. A refused call keeps the former region.
    if (rows < 1 || rows > kWords)
        return;
    std::memset(m_words, 0, sizeof m_words);
    std::memcpy(m_words, words, sizeof(uint32_t) * size_t(rows));
    m_rows = rows;
    m_columns = columns;
}

void CAreaSelect::resetArea(const uint32_t* words)
{
    // With no rows neither showEvent nor onbtnOK touches a word, so getArea hands back what came
    // in.
    m_rows = 0;
    m_columns = 0;
    if (words)
        std::memcpy(m_words, words, sizeof m_words);
    else
        std::memset(m_words, 0, sizeof m_words);
}

void CAreaSelect::getArea(uint32_t* words) const
{
    // The caller's buffer must hold all 32 words, however few rows are in use.
    if (words)
        std::memcpy(words, m_words, sizeof m_words);
}

void CAreaSelect::setPicture(const QString& path)
{
    m_area->setPicture(path);
}

void CAreaSelect::showEvent(QShowEvent* event)
{
    m_area->setGridSize(m_rows, m_columns);
    // Bit c of a row word is column c: word 5 marks columns 0 and 2. Columns from 32 on have no
    // bit and show clear; testing c first keeps the shift within the word.
    for (int r = 0; r < m_rows && r < kWords; ++r)
        for (int c = 0; c < m_columns && c < CMotionDetectArea::kMaxCells; ++c)
            m_area->setCellValue(r, c, c < 32 && (m_words[r] >> c & 1u));
    m_area->update();
    CFramelessDialog::showEvent(event);
}

void CAreaSelect::onbtnOK()
{
    for (int r = 0; r < m_rows && r < kWords; ++r) {
        uint32_t word = 0;
        // A row word has room for 32 columns; cells beyond have nowhere to go.
        for (int c = 0; c < m_columns && c < 32; ++c)
            if (m_area->cellValue(r, c))
                word |= 1u << c;
        // Marks in columns 0 and 2 give 1 | 4 = 5. Words past m_rows keep their value.
        m_words[r] = word;
    }
    accept();
}

void CAreaSelect::onbtnCancel()
{
    reject();
}

void CAreaSelect::onSelectAll()
{
    for (int r = 0; r < m_area->rows(); ++r)
        for (int c = 0; c < m_area->columns(); ++c)
            m_area->setCellValue(r, c, true);
    m_area->update();
}
