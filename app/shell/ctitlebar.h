#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

class QToolButton;

// The title bar a frameless window draws itself: the title, the minimise, maximise
// and close buttons at its right end, dragging and double-click maximising. What
// the buttons do is the subclass's.
class CTitleBar : public QFrame
{
    Q_OBJECT
public:
    explicit CTitleBar(QWidget* window);

    // Object name "DlgTitleBar"; the button size and the buttons' pictures of the skin folder.
    void setSkin(const QString& skinFolder);
    void setTitleColor(const QColor& colour);
    // While set, a double click no longer toggles the maximised state.
    void setMinButtonHidden(bool hidden);

    QString title() const { return m_title; }
    bool isMaximised() const { return m_maximised; }

public slots:
    void setTitle(const QString& title);
    virtual void onMinimal() = 0;
    virtual void onMaxNormal(bool checked) = 0;
    virtual void onClose() = 0;
    void onMaxNormal() { onMaxNormal(false); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The maximise toggle the subclasses share: the screen's available area and
    // back, with the maximise button's picture from `skinFolder`.
    void toggleMaximised(const QString& skinFolder);
    // The face every title is drawn and measured in.
    static QFont titleFont(QFont f);

    bool m_maximised = false;
    QRect m_normalGeometry;
    QColor m_titleColor = Qt::black;
    QString m_title = QStringLiteral("test title");
    int m_titleFlags = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_dragging = false;
    QPoint m_pressWindowPos;
    QPoint m_pressPoint;
    QSize m_buttonSize = QSize(20, 20);
    QWidget* m_window = nullptr;
    QToolButton* m_minButton = nullptr;
    QToolButton* m_maxButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    bool m_minButtonHidden = false;
};
