#pragma once

#include <QWidget>

class QMimeData;

// The base of the main window's pages: the whole page takes drags that come from
// elsewhere and are neither device-tree item drags nor "id" records, which in this
// program is a main-window tab being dragged out; its drop ends with the move action.
class CDropWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CDropWidget(QWidget* parent = nullptr);
    ~CDropWidget() override;

    // Whether a drag from `source` carrying `data` is one this page takes.
    bool takesDrag(const QObject* source, const QMimeData* data) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
