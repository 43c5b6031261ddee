#pragma once

#include <QWidget>

class CEncodeMediaConfig;
class QShowEvent;
class QTabWidget;
class QToolButton;

// The "Encode Config" function: the media page in a tab with Apply, OK and Cancel;
// it passes the page's bit-rate queries to the host and the answers back.
class CEncodeConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CEncodeConfig(QWidget* parent = nullptr);

    CEncodeMediaConfig* mediaPage() const { return m_media; }
    QTabWidget* tabs() const { return m_tabs; }

signals:
    void returnToMainPanel();
    void updateEncodeBitRateValue(int stream, char* list, int result);
    void updateQualifiedRate(int stream, char* list);
    void getCodeStearmValue(char* record, int channel, int stream, int* query);
    void getCodeStreamValueByFrameChanged(char* record, int channel, char* previous, int stream, int* query);

public slots:
    void onApply();
    void onOk();
    void onConcel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* m_tabs = nullptr;
    CEncodeMediaConfig* m_media = nullptr;
};
