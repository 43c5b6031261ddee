/*
 * Declares a scene that edits one decoder scheme, its decoder items and their resize handles. The
 * scene is given a scheme it does not own, makes an item for each record and finds items again by
 * device id. An item changes its record directly when a drag ends, so no call is needed to collect
 * the layout. Clicks travel the other way, from item to scene signal, carrying the device id.
 */
#pragma once

#include <QColor>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsWidget>
#include <QMap>

struct DecoderPreProgram;
struct DecoderPreProgramWnd;

// One of the eight resize handles of a decoder on the wall.
class EResizeFocus : public QGraphicsRectItem
{
public:
    // Lets mousePressEvent recognise a handle among the scene's items before its static_cast, so
    // the value must differ from that of CDecoderItem.
    enum { Type = UserType + 1 };
    EResizeFocus(double size, int position, QGraphicsItem* parent);
    int type() const override { return Type; }
    int position() const { return m_position; }
    // Placed by its position from the parent's current size.
    void updatePos();

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;

private:
    int m_position;
    double m_size;
};

// One decoder on the wall: a rectangle with its name, moved and resized (in edit
// mode) through a dotted outline that the item jumps to on release.
class CDecoderItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    enum { Type = UserType + 100 };
    static const QColor kOnline;
    static const QColor kOffline;

    explicit CDecoderItem(QGraphicsItem* parent = nullptr);
    explicit CDecoderItem(const QString& name, QGraphicsItem* parent = nullptr);
    int type() const override { return Type; }

    // The record is borrowed and must outlive the item; null is ignored.
    void setWnd(DecoderPreProgramWnd* wnd);
    DecoderPreProgramWnd* wnd() const { return m_wnd; }
    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }
    void setStateColor(const QColor& colour) { m_fill = colour; }
    QColor stateColor() const { return m_fill; }
    QString name() const { return m_name; }
    double itemWidth() const { return m_width; }
    double itemHeight() const { return m_height; }
    double handleSize() const { return m_handle; }
    QList<EResizeFocus*> handles() const { return m_handles; }
    // Null except between a left press in edit mode and its release.
    QGraphicsRectItem* outline() const { return m_outline; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void doubleClicked(long decId);
    void rightClicked(long decId);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    enum class Drag { Move, Resize };
    void init();
    bool outsideWall(const QRectF& outline) const;

    // Width and height include the handle margin on both sides, so the drawn body is 12 units
    // smaller each way.
    double m_width = 100;
    double m_height = 80;
    double m_handle = 6;
    Drag m_drag = Drag::Move;
    QList<EResizeFocus*> m_handles;
    EResizeFocus* m_current = nullptr;
    // Scene coordinates: the fixed starting point of a resize, but the latest mouse point of a
    // move.
    QPointF m_press;
    // The body at the time of the press, in item coordinates.
    QRectF m_start;
    QGraphicsRectItem* m_outline = nullptr;
    QString m_name;
    bool m_editable = false;
    // Null for an item without a record, which then sends no click signals and writes nothing
    // back.
    DecoderPreProgramWnd* m_wnd = nullptr;
    QColor m_fill = kOnline;
};

// The wall of one scheme: 2000 x 1000 units, one item per decoder, coloured by the
// decoder's login state; decoders dropped from the decoder tree in edit mode.
class QTVWallScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit QTVWallScene(QObject* parent = nullptr);

    void setEditStatus(bool on);
    bool editStatus() const { return m_edit; }
    void loadPreProgram(DecoderPreProgram* scheme);
    bool removeDecoder(long devId);
    virtual QStringList mimeTypes() const;
    DecoderPreProgram* shownScheme() const { return m_scheme; }
    // Null when the decoder is not on the wall.
    CDecoderItem* item(long devId) const { return m_items.value(devId, nullptr); }
    // Hides the base class's lookups by position, which stay reachable through a QGraphicsScene
    // pointer, as in CDecoderItem::mousePressEvent.
    QList<CDecoderItem*> items() const { return m_items.values(); }

public slots:
    // The base clear() is not virtual: call this one through QTVWallScene, or m_items keeps
    // pointers to deleted items.
    void clear();
    void onDeviceConnect(long lDevID);
    void onDeviceDisconnect(long lDevID);

signals:
    void doubleClicked(long decId);
    void rightClicked(long decId);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    void addDecoder(CDecoderItem* item, long devId);

    // Borrowed from the caller of loadPreProgram; null while no scheme is shown, and drops then
    // add nothing.
    DecoderPreProgram* m_scheme = nullptr;
    bool m_edit = false;
    // Set when a drag enters and read at each of its moves.
    bool m_accept = false;
    QMap<long, CDecoderItem*> m_items;
};
