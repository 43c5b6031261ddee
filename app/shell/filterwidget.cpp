/*
 * Lays out a line edit with a clear button as its child and reports what the operator types.
 * Typing goes from textEdited straight to filterChanged, while textChanged, which texts set by
 * code raise too, drives the button's fade through checkButton. The button sits over a text margin
 * reserved in the constructor, and resizeEvent works out its place from that margin.
 */
#include "filterwidget.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStyle>

#include "hintlineedit.h"
#include "iconbutton.h"

QIcon iconFromResources(const QString& name)
{
    for (const QString& folder : {QStringLiteral(":/Resources/images/"), QStringLiteral(":/Resources/images/win/")}) {
        if (QFile::exists(folder + name))
            return QIcon(folder + name);
    }
    return QIcon();
}

FilterWidget::FilterWidget(QWidget* parent, int type)
    : QWidget(parent)
    , m_edit(new HintLineEdit(this))
    , m_button(new IconButton(m_edit))
{
    setObjectName(QStringLiteral("FileterWidget"));
    m_edit->setPlaceholderText(tr("Filter"));

    const int room = style()->inherits("OxygenStyle") ? 24 : 22;
    if (layoutDirection() == Qt::LeftToRight)
        m_edit->setTextMargins(0, 0, room, 0);
    else
        m_edit->setTextMargins(room, 0, 0, 0);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (type == 0)
        layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_edit);

    // The theme's icons come first; the built-in image serves when the theme has neither name.
    QIcon clear = QIcon::fromTheme(layoutDirection() == Qt::LeftToRight ? QStringLiteral("edit-clear-locationbar-rtl")
                                                                         : QStringLiteral("edit-clear-locationbar-ltr"));
    if (clear.isNull())
        clear = QIcon::fromTheme(QStringLiteral("edit-clear"));
    if (clear.isNull())
        clear = iconFromResources(QStringLiteral("cleartext.png"));
    m_button->setIcon(clear);
    m_button->setToolTip(tr("Clear text"));

    connect(m_button, &QAbstractButton::clicked, this, &FilterWidget::reset);
    connect(m_edit, &QLineEdit::textChanged, this, &FilterWidget::checkButton);
    connect(m_edit, &QLineEdit::textEdited, this, &FilterWidget::filterChanged);
}

void FilterWidget::setFixedHeight(int height)
{
    QWidget::setFixedHeight(height);
    m_edit->setFixedHeight(height);
}

void FilterWidget::reset()
{
    if (m_edit->text().isEmpty())
        return;
    m_edit->clear();
    // clear() raises textChanged but not textEdited, so the signal is sent by hand.
    emit filterChanged(QString());
}

void FilterWidget::checkButton(const QString& text)
{
    // With text both before and after the change the button is already shown or fading in, so no
    // new fade is started.
    if (!m_lastText.isEmpty() && !text.isEmpty()) {
        m_lastText = text;
        return;
    }
    m_button->animateShow(!m_edit->text().isEmpty());
    m_lastText = text;
}

void FilterWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QRect r = m_edit->rect();
    // In an edit 200 wide with a margin of 22 the button starts at 174 and is 26 wide; right to
    // left it covers 0 to 25.
    if (layoutDirection() == Qt::LeftToRight)
        r.setLeft(m_edit->width() - m_edit->textMargins().right() - 4);
    else
        r.setRight(m_edit->textMargins().left() + 3);
    m_button->setGeometry(r);
}
