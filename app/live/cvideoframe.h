#pragma once

#include <QRect>
#include <QString>

#include "crenderwidget.h"

// The native window a player renders into: the render bridge's pane, which also shows
// the idle picture while nothing plays and the zoom drag's rectangle over the picture,
// so that a grab shows what the operator sees.
class CVideoFrame : public CRenderWidget
{
    Q_OBJECT
public:
    explicit CVideoFrame(QWidget* parent);

    void setPlaying(bool playing);
    void setShowIdle(bool on);
    void setOverlayText(const QString& text);
    // The rubber band in frame coordinates; an empty rectangle hides it.
    void setBand(const QRect& band);
    QRect band() const { return m_band; }

signals:
    void setWndStatus(int status);

public slots:
    void slot_BufferChanged(ulong, int, int, int) {}

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_playing = false;
    bool m_showIdle = true;
    QString m_overlay;
    QRect m_band;
};
