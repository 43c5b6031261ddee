/*
 * Runs each drag event of a page through the one test takesDrag(), so that entering, moving and
 * dropping agree on what is taken.
 */
#include "cdropwidget.h"

#include <QDragEnterEvent>
#include <QMimeData>

CDropWidget::CDropWidget(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

CDropWidget::~CDropWidget() = default;

bool CDropWidget::takesDrag(const QObject* source, const QMimeData* data) const
{
    if (qobject_cast<const CDropWidget*>(source) == this)
        return false;
    // Without data there is nothing to refuse the drag by.
    if (!data)
        return true;
    if (!QString::fromUtf8(data->data(QStringLiteral("id"))).isEmpty())
        return false;
    return !data->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist"));
}

void CDropWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDrag(event->source(), event->mimeData()))
        event->accept();
}

void CDropWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (takesDrag(event->source(), event->mimeData()))
        event->accept();
}

void CDropWidget::dropEvent(QDropEvent* event)
{
    if (!takesDrag(event->source(), event->mimeData()))
        return;
    // accept() keeps the action set here, whereas acceptProposedAction() would restore the one
    // proposed for the drag.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
