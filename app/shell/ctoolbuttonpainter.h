#pragma once

#include <QObject>
#include <QStyleOptionToolButton>

class QToolButton;

// One shared event filter that paints the tool buttons it is installed on as the
// style's complex tool-button control, from an option built with its own state rules.
class CToolButtonPainter : public QObject
{
    Q_OBJECT
public:
    static CToolButtonPainter* instance();

    // The option a button is painted from.
    static QStyleOptionToolButton buildOption(const QToolButton* button);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CToolButtonPainter() = default;
};
