#pragma once

#include <QWidget>

class CConfigPageBase;
class CVDBlindDetect;
class CVDMotionDetect;
class CVDVideoLoss;
class QTabWidget;

// The video detection pages of a channel as tabs under one row of Apply, OK and
// Cancel, offered by the device's abilities.
class CVideoDetectConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CVideoDetectConfig(QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    CVDMotionDetect* motionPage() const { return m_motion; }
    CVDBlindDetect* blindPage() const { return m_blind; }
    CVDVideoLoss* videoLossPage() const { return m_videoLoss; }

signals:
    void returnToMainPanel();
    void catchPicture();
    void updateCapturePic(QString path);

public slots:
    void onApply();
    void onOk();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* m_tabs = nullptr;
    CVDMotionDetect* m_motion = nullptr;
    CVDBlindDetect* m_blind = nullptr;
    CVDVideoLoss* m_videoLoss = nullptr;
};
