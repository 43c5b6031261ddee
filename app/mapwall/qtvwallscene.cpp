/*
 * Shows a scheme's decoders as items on a graphics scene and writes moves, resizes, drops and
 * removals back into the scheme's records. Loading binds an item to each record by a plain
 * pointer, so the scheme must stay alive while it is shown. In edit mode a press creates a dotted
 * outline, mouse moves change only that outline, and the release hands its geometry to the item
 * and the record. Changes stay in memory; saving is left to the scheme's owner.
 */
#include "qtvwallscene.h"

#include <QCursor>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPen>

#include <cmath>

#include "cxmldecoderpreprogrammanager.h"
#include "fancymessagebox.h"
#include "modelroles.h"
#include "treedragrows.h"

namespace {

constexpr double kWallWidth = 2000;
constexpr double kWallHeight = 1000;
constexpr double kSmallest = 20;  // an outline below this is not taken


}  // namespace

// ---- EResizeFocus ----

EResizeFocus::EResizeFocus(double size, int position, QGraphicsItem* parent)
    : QGraphicsRectItem(0, 0, size, size, parent), m_position(position), m_size(size)
{
    setBrush(Qt::black);
    setAcceptHoverEvents(true);
    hide();
    updatePos();
}

// The cast already works while the handle is being built, because init() runs in the body of
// CDecoderItem's constructor. Without such a parent the sizes count as 0.
void EResizeFocus::updatePos()
{
    auto* item = dynamic_cast<CDecoderItem*>(parentItem());
    const double w = item ? item->itemWidth() : 0;
    const double h = item ? item->itemHeight() : 0;
    const double s = m_size;
    const double midX = w / 2 - s / 2 - 1, midY = h / 2 - s / 2 - 1;
    // The handles sit one unit inside the drawn body. For an item of 100 x 80 and s = 6, near is
    // 7, farX 87 and farY 67, so the right handles end at 93 while the body ends at 94.
    const double near = s + 1, farX = w - 2 * s - 1, farY = h - 2 * s - 1;
    // Positions run clockwise from the middle of the top edge: 1 is top right, 4 bottom middle, 7
    // top left. The cursor table and the resize switch in mouseMoveEvent depend on the same
    // numbering.
    switch (m_position) {
    case 0: setPos(midX, near); break;
    case 1: setPos(farX, near); break;
    case 2: setPos(farX, midY); break;
    case 3: setPos(farX, farY); break;
    case 4: setPos(midX, farY); break;
    case 5: setPos(near, farY); break;
    case 6: setPos(near, midY); break;
    case 7: setPos(near, near); break;
    default: setPos(0, 0); break;
    }
}

void EResizeFocus::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    static const Qt::CursorShape cursors[8] = {Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                               Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                               Qt::SizeHorCursor, Qt::SizeFDiagCursor};
    if (m_position >= 0 && m_position < 8)
        setCursor(cursors[m_position]);
    QGraphicsRectItem::hoverEnterEvent(event);
}

// ---- CDecoderItem ----

const QColor CDecoderItem::kOnline(49, 135, 194);
const QColor CDecoderItem::kOffline(127, 127, 127);

CDecoderItem::CDecoderItem(QGraphicsItem* parent) : QGraphicsWidget(parent)
{
    init();
}

CDecoderItem::CDecoderItem(const QString& name, QGraphicsItem* parent) : QGraphicsWidget(parent), m_name(name)
{
    init();
}

// The handles are children of the item, so they move with it and are deleted with it.
void CDecoderItem::init()
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    setAcceptHoverEvents(true);
    setAcceptDrops(true);
    resize(m_width, m_height);
    for (int i = 0; i < 8; ++i)
        m_handles << new EResizeFocus(m_handle, i, this);
}

// Takes over the record's name and rectangle and keeps the pointer for writing back later. The
// colour returns to kOnline whatever it was before.
void CDecoderItem::setWnd(DecoderPreProgramWnd* wnd)
{
    if (!wnd)
        return;
    m_wnd = wnd;
    m_name = wnd->name;
    m_fill = kOnline;
    // Has to come before the size changes, since boundingRect() reads m_width and m_height and the
    // scene must still find the old area.
    prepareGeometryChange();
    // Both edges belong to the rectangle: left 150 and right 249 make a width of 100.
    m_width = wnd->right - wnd->left + 1;
    m_height = wnd->bottom - wnd->top + 1;
    resize(m_width, m_height);
    setPos(wnd->left, wnd->top);
    for (EResizeFocus* h : m_handles)
        h->updatePos();
}

QRectF CDecoderItem::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

QPainterPath CDecoderItem::shape() const
{
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void CDecoderItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const double s = m_handle;
    // The body leaves a margin of one handle size on each side: 100 x 80 with s = 6 is drawn as 88
    // x 68 at (6, 6).
    const QRect body{int(s), int(s), int(m_width - 2 * s), int(m_height - 2 * s)};
    painter->fillRect(body, m_fill);
    painter->setPen(QPen(Qt::white, 1));
    painter->drawRect(body);
    painter->drawText(boundingRect(), Qt::AlignCenter, m_name);
    // Handles appear and vanish only when the item is painted, so a change of edit mode needs a
    // repaint to show.
    const bool show = isSelected() && m_editable;
    for (EResizeFocus* h : m_handles) {
        h->updatePos();
        h->setVisible(show);
    }
}

void CDecoderItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(m_editable ? Qt::SizeAllCursor : Qt::ArrowCursor);
    QGraphicsWidget::hoverEnterEvent(event);
}

void CDecoderItem::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    event->setAccepted(m_editable);
}

// The scene's own dropEvent creates the decoders; an item under the cursor only takes the event.
void CDecoderItem::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

bool CDecoderItem::outsideWall(const QRectF& outline) const
{
    for (const QPointF& corner : {outline.topLeft(), outline.topRight(), outline.bottomLeft(), outline.bottomRight()}) {
        const QPointF p = mapToScene(corner);
        const double x = std::round(p.x()), y = std::round(p.y());
        if (x < 0 || x > kWallWidth || y < 0 || y > kWallHeight)
            return true;
    }
    return false;
}

void CDecoderItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Taken in every case, so that the release of a right click comes here too.
    event->accept();
    if (event->button() != Qt::LeftButton || !m_editable)
        return;
    m_current = nullptr;
    // The list starts with the topmost item and the loop ends after one step, so a handle covered
    // by another item does not start a resize. The press arrives here because a handle is neither
    // movable nor selectable and lets it pass to its parent.
    for (QGraphicsItem* under : scene()->items(event->scenePos())) {
        if (under->type() == EResizeFocus::Type && under->parentItem() == this && under->isVisible())
            m_current = static_cast<EResizeFocus*>(under);
        break;
    }
    if (m_current) {
        m_drag = Drag::Resize;
    } else {
        m_drag = Drag::Move;
        // The base class does the selecting, which in turn makes the handles show at the next
        // paint.
        QGraphicsWidget::mousePressEvent(event);
    }
    m_press = event->scenePos();
    // An outline can be left over from a press whose release never came.
    delete m_outline;
    const double s = m_handle;
    m_start = QRectF(s, s, m_width - 2 * s, m_height - 2 * s);
    m_outline = new QGraphicsRectItem(m_start, this);
    m_outline->setPen(QPen(Qt::white, 1, Qt::DotLine));
}

// The base class is not called, so the item itself stays put until the release although it is
// flagged movable.
void CDecoderItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_outline || !(event->buttons() & Qt::LeftButton))
        return;
    const QRectF before = m_outline->rect();
    if (m_drag == Drag::Resize && m_current) {
        // A resize is computed from the rectangle and point of the press each time, so a refused
        // step leaves no error behind.
        const QPointF d = event->scenePos() - m_press;
        double x = m_start.x(), y = m_start.y(), w = m_start.width(), h = m_start.height();
        // Dragging a left or top edge shifts the origin and shrinks the size by the same amount,
        // which holds the opposite edge still. Handle 7 moved by (10, 5) turns (6, 6, 88 x 68)
        // into (16, 11, 78 x 63); the far corner stays at (94, 74).
        switch (m_current->position()) {
        case 0: y += d.y(); h -= d.y(); break;
        case 1: y += d.y(); w += d.x(); h -= d.y(); break;
        case 2: w += d.x(); break;
        case 3: w += d.x(); h += d.y(); break;
        case 4: h += d.y(); break;
        case 5: x += d.x(); w -= d.x(); h += d.y(); break;
        case 6: x += d.x(); w -= d.x(); break;
        case 7: x += d.x(); y += d.y(); w -= d.x(); h -= d.y(); break;
        default: break;
        }
        if (w < kSmallest || h < kSmallest)
            return;
        m_outline->setRect(x, y, w, h);
    } else {
        // A move goes step by step, so the reference point advances with the mouse.
        m_outline->setRect(before.translated(event->scenePos() - m_press));
        m_press = event->scenePos();
    }
    // A step that leaves the wall is dropped whole, not cut at the border.
    if (outsideWall(m_outline->rect()))
        m_outline->setRect(before);
}

void CDecoderItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Comes before the edit checks, so the signal is sent outside edit mode too.
    if (event->button() == Qt::RightButton) {
        if (m_wnd)
            emit rightClicked(m_wnd->devID);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_outline)
        return;
    const double s = m_handle;
    const QRectF outline = m_outline->rect();
    const QRectF former = sceneBoundingRect();
    // Must be worked out before the item moves, as the outline is in item coordinates. An item at
    // (150, 40) whose outline went from (6, 6) to (36, 26) lands at (180, 60).
    const QPointF at = mapToScene(outline.topLeft()) - QPointF(s, s);
    delete m_outline;
    m_outline = nullptr;
    prepareGeometryChange();
    m_width = outline.width() + 2 * s;
    m_height = outline.height() + 2 * s;
    resize(m_width, m_height);
    setPos(at);
    for (EResizeFocus* h : m_handles)
        h->updatePos();
    if (m_drag == Drag::Resize && scene())
        scene()->update(former);
    if (m_wnd) {
        // The record takes whole numbers, cut toward zero, with inclusive edges: an item of 100 x
        // 80 at (180, 60) is stored as right 279 and bottom 139.
        m_wnd->left = int(at.x());
        m_wnd->top = int(at.y());
        m_wnd->right = m_wnd->left + int(m_width) - 1;
        m_wnd->bottom = m_wnd->top + int(m_height) - 1;
    }
}

void CDecoderItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsWidget::mouseDoubleClickEvent(event);
    if (m_wnd)
        emit doubleClicked(m_wnd->devID);
}

// ---- QTVWallScene ----

QTVWallScene::QTVWallScene(QObject* parent) : QGraphicsScene(parent)
{
    setBackgroundBrush(Qt::black);
}

QStringList QTVWallScene::mimeTypes() const
{
    return {QLatin1String(treedrag::kFormat)};
}

// The base call deletes the items, so the map of pointers to them has to be emptied with it. The
// scheme's records and the edit mode stay as they are.
void QTVWallScene::clear()
{
    QGraphicsScene::clear();
    m_items.clear();
    m_scheme = nullptr;
}

void QTVWallScene::onDeviceConnect(long lDevID)
{
    if (CDecoderItem* i = item(lDevID)) {
        i->setStateColor(CDecoderItem::kOnline);
        i->update();
    }
}

void QTVWallScene::onDeviceDisconnect(long lDevID)
{
    if (CDecoderItem* i = item(lDevID)) {
        i->setStateColor(CDecoderItem::kOffline);
        i->update();
    }
}

void QTVWallScene::setEditStatus(bool on)
{
    m_edit = on;
    for (CDecoderItem* i : std::as_const(m_items))
        i->setEditable(on);
    update();
}

// The scene owns the item from here on, and the item's signals are passed on as the scene's own.
void QTVWallScene::addDecoder(CDecoderItem* item, long devId)
{
    addItem(item);
    m_items.insert(devId, item);
    connect(item, &CDecoderItem::doubleClicked, this, &QTVWallScene::doubleClicked);
    connect(item, &CDecoderItem::rightClicked, this, &QTVWallScene::rightClicked);
}

void QTVWallScene::loadPreProgram(DecoderPreProgram* scheme)
{
    if (!scheme)
        return;
    clear();
    // Set only now, because clear() resets it to null.
    m_scheme = scheme;
    for (const auto& wnd : scheme->wnds) {
        auto* item = new CDecoderItem();
        item->setWnd(wnd.get());
        // A later record of one decoder takes the map entry; both stay drawn.
        addDecoder(item, wnd->devID);
    }
}

bool QTVWallScene::removeDecoder(long devId)
{
    CDecoderItem* i = m_items.take(devId);
    if (!i)
        return false;
    // removeItem() gives ownership back to the caller, hence the delete. The item goes before its
    // record, to which it holds a pointer.
    removeItem(i);
    delete i;
    if (m_scheme) {
        auto& wnds = m_scheme->wnds;
        wnds.erase(std::remove_if(wnds.begin(), wnds.end(), [devId](const auto& w) { return w->devID == devId; }),
                   wnds.end());
    }
    return true;
}

void QTVWallScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    QGraphicsScene::dragEnterEvent(event);
    m_accept = false;
    if (treedrag::carriesRows(event->mimeData())) {
        const QList<QMap<int, QVariant>> rows = treedrag::rows(event->mimeData());
        // The last row alone decides here; dropEvent tests the rows again one by one.
        m_accept = !rows.isEmpty() && rows.last().value(modelrole::RoleTreeDeviceType).toInt() == 3;
    }
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void QTVWallScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    // The base class would refuse the move over empty wall, where no item accepts the drag.
    if (m_accept)
        event->accept();
    else
        QGraphicsScene::dragMoveEvent(event);
}

void QTVWallScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    if (!m_edit) {
        FancyMessageBox::showMessage(tr("Not Edit Status!"));
        return;
    }
    if (!m_scheme || !treedrag::carriesRows(event->mimeData()))
        return;
    // Rows are added as they are reached, so those before a refused row stay on the wall.
    for (const QMap<int, QVariant>& row : treedrag::rows(event->mimeData())) {
        if (row.value(modelrole::RoleTreeDeviceType).toInt() != 3) {
            event->ignore();
            QGraphicsScene::dropEvent(event);
            return;
        }
        const long d = row.value(modelrole::RoleId).toLongLong();
        // A wall shows a decoder at most once, and only from the decoder tree.
        if (m_items.contains(d) || row.value(modelrole::RoleModelKind).toInt() != 2) {
            event->ignore();
            return;
        }
        const QString name = row.value(modelrole::RoleName).toString();
        auto* item = new CDecoderItem(name);
        auto wnd = std::make_unique<DecoderPreProgramWnd>();
        wnd->devID = int(d);
        wnd->name = name;
        wnd->left = int(event->scenePos().x());
        wnd->top = int(event->scenePos().y());
        // The drop point becomes the top left corner of a 100 x 80 rectangle: a drop at (300, 200)
        // ends at right 399 and bottom 279.
        wnd->right = wnd->left + 99;
        wnd->bottom = wnd->top + 79;
        item->setWnd(wnd.get());
        // Moving the pointer, or the vector growing, leaves the record at its address, so the one
        // held by the item stays valid.
        m_scheme->wnds.push_back(std::move(wnd));
        item->setEditable(true);
        addDecoder(item, d);
    }
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    QGraphicsScene::dropEvent(event);
}
