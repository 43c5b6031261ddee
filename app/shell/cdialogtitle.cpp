#include "cdialogtitle.h"

#include <QToolButton>

CDialogTitle::CDialogTitle(QWidget* window)
    : CTitleBar(window)
{
    // Hidden without setting the flag, so a double click still maximises.
    m_minButton->hide();
}

void CDialogTitle::changeSkin(const QString& skinFolder)
{
    m_skinFolder = skinFolder;
    setSkin(skinFolder);
    m_titleFlags = Qt::AlignHCenter | Qt::AlignVCenter;
    update();
}

QSize CDialogTitle::minimumSizeHint() const
{
    const QFont f = titleFont(font());
    // The buttons take the right end from 5 px in; the centred title keeps as much free
    // at the left, and a few pixels from each.
    int buttons = 5;
    for (const QToolButton* b : {m_minButton, m_maxButton, m_closeButton})
        if (!b->isHidden())
            buttons += b->width() + 2;
    const int title = m_title.isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(m_title) + 8;
    return QSize(title + 2 * buttons, CTitleBar::minimumSizeHint().height());
}

void CDialogTitle::onMinimal()
{
    if (m_window)
        m_window->showMinimized();
}

void CDialogTitle::onMaxNormal(bool)
{
    toggleMaximised(m_skinFolder);
}

void CDialogTitle::onClose()
{
    if (m_window)
        m_window->hide();
    emit closed();
}
