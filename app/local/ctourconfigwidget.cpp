/*
 * Shows the stored tours as a grid of tiles and lets the user add, edit or remove them. Tiles are
 * made and dropped on CGlobalLogic's projectAdded and projectRemoved signals, not on the click
 * itself. Clicks travel the other way: a tile emits its tour index, and the page opens the editor
 * or asks CGlobalLogic for the removal. m_tiles, keyed by tour index, is the state these steps
 * share.
 */
#include "ctourconfigwidget.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "cgloballogic.h"
#include "ctourprojectconfig.h"
#include "fancymessagebox.h"
#include "recordtext.h"

// ---- CTourNodeWnd ----

CTourNodeWnd::CTourNodeWnd(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("TourNodeWnd"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CTourNodeWnd::setWindowMode(int mode)
{
    m_windowMode = mode;
    update();
}

void CTourNodeWnd::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class paints, since Qt allows one
        // active painter per widget. The button's own painting then goes on top.
        QPainter p(this);
        const int w = width();
        const int h = height();
        p.fillRect(rect(), QColor(Qt::gray));
        p.setPen(QColor(Qt::white));
        switch (m_windowMode) {
        case 4: case 9: case 16: case 25: case 36: case 64: {
            // Mode 9 gives n = 3, with lines at one third, two thirds and the full size. The last,
            // at k = n, falls just past the edge and is clipped.
            const int n = int(std::lround(std::sqrt(double(m_windowMode))));
            for (int k = 1; k <= n; ++k) {
                p.drawLine(0, k * h / n, w, k * h / n);
                p.drawLine(k * w / n, 0, k * w / n, h);
            }
            break;
        }
        case 6:
            // A 3 by 3 raster with its upper left 2 by 2 cells joined: one large window, two
            // beside it and three below make 6.
            p.drawLine(2 * w / 3, h / 3, w, h / 3);
            p.drawLine(0, 2 * h / 3, w, 2 * h / 3);
            p.drawLine(w / 3, 2 * h / 3, w / 3, h);
            p.drawLine(2 * w / 3, 0, 2 * w / 3, h);
            break;
        case 8:
            // A 4 by 4 raster with one 3 by 3 window: 1, plus 3 beside it and 4 below, makes 8.
            p.drawLine(3 * w / 4, h / 4, w, h / 4);
            p.drawLine(3 * w / 4, 2 * h / 4, w, 2 * h / 4);
            p.drawLine(0, 3 * h / 4, w, 3 * h / 4);
            p.drawLine(w / 4, 3 * h / 4, w / 4, h);
            p.drawLine(2 * w / 4, 3 * h / 4, 2 * w / 4, h);
            p.drawLine(3 * w / 4, 0, 3 * w / 4, h);
            break;
        default:
            break;
        }
    }
    QToolButton::paintEvent(event);
}

// ---- CTourNodeWidget ----

CTourNodeWidget::CTourNodeWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(150, 135);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    m_caption = new QLabel(tr("Project 1"), this);
    m_caption->setFixedHeight(20);
    auto* spacer = new QFrame(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_close = new QToolButton(this);
    m_close->setFixedSize(20, 20);
    m_close->setObjectName(QStringLiteral("TabCloseButton"));
    m_picture = new CTourNodeWnd(this);
    grid->addWidget(m_caption, 0, 0);
    grid->addWidget(spacer, 0, 1);
    grid->addWidget(m_close, 0, 2);
    grid->addWidget(m_picture, 1, 0, 1, 3);
    connect(m_picture, &QToolButton::clicked, this, &CTourNodeWidget::onEdit);
    connect(m_close, &QToolButton::clicked, this, &CTourNodeWidget::onClose);
}

void CTourNodeWidget::setTourInfo(int index, const TourProjectInfo& tour)
{
    // All four strings go into one arg() call, so a tour name that itself contains %2 isn't taken
    // for a placeholder.
    m_caption->setText(QStringLiteral("%1--%2 %3 %4")
                           .arg(recordtext::Text(tour.Name), tr("Stay"), QString::number(tour.StayTime), tr("S")));
    m_tourIndex = index;
    m_picture->setWindowMode(tour.WindowMode);
}

void CTourNodeWidget::onEdit()
{
    emit edit(m_tourIndex);
}

void CTourNodeWidget::onClose()
{
    emit remove(m_tourIndex);
}

// ---- CTourConfigWidget ----

CTourConfigWidget::CTourConfigWidget(QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(38, 18, 38, 18);
    auto* group = new QGroupBox(tr("Config Tour List"), this);
    group->setObjectName(QStringLiteral("ButtonPanelGroup"));
    box->addWidget(group);
    m_tileGrid = new QGridLayout(group);
    m_tileGrid->setContentsMargins(10, 35, 10, 20);
    m_addButton = new QToolButton(group);
    m_addButton->setFixedSize(150, 115);
    m_addButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_addButton->setObjectName(QStringLiteral("AddTourNodeButton"));
    m_addButton->setToolTip(tr("Add"));
    // Far right and far below: the tiles keep to the top left corner.
    m_tileGrid->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, kPerLine);
    m_tileGrid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 1000, 0);
    placeAddButton();
    CGlobalLogic* logic = CGlobalLogic::instance();
    connect(logic, &CGlobalLogic::projectAdded, this, &CTourConfigWidget::onProjectAdded);
    connect(logic, &CGlobalLogic::projectRemoved, this, &CTourConfigWidget::onProjectRemoved);
    connect(m_addButton, &QToolButton::clicked, this, &CTourConfigWidget::onAddProject);
    // The signals are connected before this call, so a tour announced while it runs already gets
    // its tile.
    logic->getAllTourProjects();
}

void CTourConfigWidget::place(QWidget* tile, int position)
{
    m_tileGrid->removeWidget(tile);
    m_tileGrid->addWidget(tile, 2 * (position / kPerLine), position % kPerLine, 2, 1);
}

void CTourConfigWidget::placeAddButton()
{
    const int n = int(m_tiles.size());
    m_tileGrid->removeWidget(m_addButton);
    // The button takes only the lower row of the pair, beside the pictures and not the captions.
    // With 7 tiles it sits at row 3, column 1.
    m_tileGrid->addWidget(m_addButton, 2 * (n / kPerLine) + 1, n % kPerLine);
}

void CTourConfigWidget::onProjectAdded(TourProjectInfo project)
{
    auto* tile = new CTourNodeWidget(this);
    tile->setTourInfo(project.TourIndex, project);
    if (auto old = m_tiles.find(project.TourIndex); old != m_tiles.end()) {
        old->second->close();
        old->second->deleteLater();
    }
    m_tiles[project.TourIndex] = tile;
    connect(tile, &CTourNodeWidget::edit, this, &CTourConfigWidget::onEditProject);
    connect(tile, &CTourNodeWidget::remove, this, &CTourConfigWidget::onRemoveProject);
    // The map already counts the new tile, so for a new tour index size() - 1 is its zero-based
    // position: the third tour gets 2.
    place(tile, int(m_tiles.size()) - 1);
    placeAddButton();
}

void CTourConfigWidget::onProjectEdited(TourProjectInfo project)
{
    const auto it = m_tiles.find(project.TourIndex);
    if (it != m_tiles.end())
        it->second->setTourInfo(project.TourIndex, project);
}

void CTourConfigWidget::onProjectRemoved(int index)
{
    const auto it = m_tiles.find(index);
    if (it != m_tiles.end()) {
        m_tileGrid->removeWidget(it->second);
        it->second->close();
        // Deletion is deferred because the removal may have begun with this tile's own close
        // button, whose click handler can still be running.
        it->second->deleteLater();
        m_tiles.erase(it);
    }
    int position = 0;
    // The map runs in tour index order, so the tiles close up: when tour 2 of 0 to 7 goes, tour 6
    // moves from the second line to position 5, the end of the first.
    for (const auto& [tourIndex, tile] : m_tiles)
        place(tile, position++);
    placeAddButton();
}

void CTourConfigWidget::onRemoveProject(int index)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    // The tile stays until onProjectRemoved hears of the removal, so a refusal here leaves the
    // page as it was.
    if (logic->isTouring()) {
        FancyMessageBox::showMessage(tr("please stop tour first"));
        return;
    }
    logic->removeTourProject(index);
}

void CTourConfigWidget::onAddProject()
{
    onEditProject(-1);
}

void CTourConfigWidget::onEditProject(int index)
{
    // The editor is made on first use and kept, so projectEdited is connected once. load() has to
    // precede each showing, or the form would still hold the previous tour.
    if (!m_editor) {
        m_editor = new CTourProjectConfig(this);
        connect(m_editor, &CTourProjectConfig::projectEdited, this, &CTourConfigWidget::onProjectEdited);
    }
    m_editor->load(index);
    m_editor->showNormal();
}
