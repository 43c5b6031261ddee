/*
 * Shows an alarm count beside an animation in a frameless window that floats on the desktop. A
 * count update sets the number, its colour and whether the movie runs. One slot toggles
 * visibility, reached both from the manager's signal and from the tip's own Hide entry, and it
 * sends the manager the menu text that fits the new state. The left button drags the window, and a
 * double click asks for the alarm page by signal. CBottomWidget is a separate, passive row of
 * labels.
 */
#include "cdesktopinfotipwidget.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>

#include "cfuncwidgetmanager.h"
#include "cframelessdialog.h"
#include "cglobaldata.h"
#include "functionids.h"
#include "windowstacking.h"

QPoint CDesktopInfoTipWidget::s_dragOffset;

CDesktopInfoTipWidget::CDesktopInfoTipWidget(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("DesktopInfoTipWidget"));
    resize(141, 45);
    setWindowOpacity(0.85);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("DesktopInfoForwordMovie"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_count = new QLabel(QStringLiteral("0"), this);
    m_count->setObjectName(QStringLiteral("DesktopInfoLabel"));
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setFont(QFont(QStringLiteral("Arial"), 28, QFont::Bold));
    grid->addWidget(m_picture, 0, 2);
    grid->addWidget(m_count, 0, 3);

    m_movie = new QMovie(getSkinPath() + QStringLiteral("/image/alarmtip.gif"), QByteArray(), this);
    // Starting the movie loads its first frame, so currentPixmap() has a size to measure; it is
    // stopped again because no count has arrived yet. If the image cannot be read the height is 0,
    // and the widget keeps the 45 pixels set above.
    m_movie->start();
    const QSize frame = m_movie->currentPixmap().size();
    m_movie->stop();
    m_picture->setMovie(m_movie);
    if (frame.height() > 0)
        setFixedHeight(frame.height());
    setToolTip(tr("Double click to see the messages"));

    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    connect(this, &CDesktopInfoTipWidget::setActionText, manager, &CFuncWidgetManager::onSetActionText);
    connect(manager, &CFuncWidgetManager::setAlarmTipWidget, this, &CDesktopInfoTipWidget::onSetAlarmTipWidget);
}

// Without a transient parent Qt makes a tool window transient for its unmapped group
// leader, and a window manager lets a maximised main window cover it.
void CDesktopInfoTipWidget::stayAbove(QWidget* window)
{
    windowstacking::KeepAbove(this, window);
}

// The first argument is ignored. A count below 1, negative included, shows a black 0 with the
// movie stopped; 3 shows a red 3 with it running.
void CDesktopInfoTipWidget::onUpdateUnprocessedInfoNum(int, int count)
{
    QPalette palette = m_count->palette();
    if (count < 1) {
        palette.setColor(QPalette::WindowText, Qt::black);
        m_count->setPalette(palette);
        m_count->setText(QStringLiteral("0"));
        m_movie->stop();
    } else {
        palette.setColor(QPalette::WindowText, Qt::red);
        m_count->setPalette(palette);
        m_count->setText(QString::number(count));
        m_movie->start();
    }
}

void CDesktopInfoTipWidget::onSetAlarmTipWidget()
{
    // The flag decides here, not isVisible(). It starts true, so the first call hides the tip, and
    // a direct show() or hide() elsewhere does not update it.
    if (!m_shown) {
        emit setActionText(tr("Hide alarm tip"));
        show();
        m_shown = true;
    } else {
        emit setActionText(tr("Show alarm tip"));
        hide();
        m_shown = false;
    }
}

void CDesktopInfoTipWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The offset from the window's corner to the pointer stays fixed during a drag. A press at
        // (500,300) on a window at (480,290) stores (20,10); moving the pointer to (520,310) then
        // puts the window at (500,300).
        s_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
    } else if (event->button() == Qt::RightButton) {
        // Built on the first right click and reused after that, so contextMenu() returns null
        // until then.
        if (!m_menu) {
            m_menu = new QMenu(this);
            connect(m_menu->addAction(tr("Hide")), &QAction::triggered, this,
                    &CDesktopInfoTipWidget::onSetAlarmTipWidget);
        }
        m_menu->exec(QCursor::pos());
    }
}

void CDesktopInfoTipWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPosition().toPoint() - s_dragOffset);
        event->accept();
    }
}

void CDesktopInfoTipWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit showFunction(FunctionId::AlarmInfo);
}

void CDesktopInfoTipWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
}

void CDesktopInfoTipWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A mask is a fixed region that does not follow the widget's size, so it is made anew after
    // each resize.
    setMask(CFramelessDialog::roundedMask(size(), 27));
}

CBottomWidget::CBottomWidget(QWidget* parent)
    : QWidget(parent)
{
    resize(535, 30);
    auto* row = new QWidget(this);
    row->setGeometry(10, 0, 420, 30);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString style = QStringLiteral("color:rgb(92,101,118);font-family:Arial Black;font-size:16px;");
    const std::pair<const char*, QString> labels[] = {{"labelUserTag", tr("User:")},
                                                      {"labelUser", tr("admin")},
                                                      {"labelTimeTag", tr("Time:")},
                                                      {"labelTime", tr("2014/12/20  12:00:00")}};
    for (const auto& [name, text] : labels) {
        auto* l = new QLabel(text, row);
        // The class keeps no pointers to these labels; the object name is the way to find one
        // later and change its text.
        l->setObjectName(QLatin1String(name));
        l->setStyleSheet(style);
        layout->addWidget(l);
    }
}
