#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Shows one snapshot with its device, channel, time, format and size. It never touches
// the file: its result tells the caller whether the operator kept the picture.
class CCaptureDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CCaptureDialog(QWidget* parent = nullptr);

    // 0 when the picture loaded, -1 when not (the other fields then keep the last picture's).
    int setCaptureInfo(long deviceId, int channel, int value, const QString& path);

    QString picturePath() const { return m_path; }
    QLabel* pictureLabel() const { return m_picture; }
    QGroupBox* pictureBox() const { return m_box; }
    QString deviceText() const;
    QString channelText() const;
    QString formatText() const;
    QString sizeText() const;
    QString folderText() const;
    QToolButton* saveButton() const { return m_save; }
    QToolButton* cancelButton() const { return m_cancel; }

public slots:
    void onSavePicure();
    void onCancel();

protected:
    void showEvent(QShowEvent* e) override;

private:
    QString m_path;
    QImage m_image;
    bool m_loaded = false;
    QGroupBox* m_box = nullptr;
    QLabel* m_picture = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_channel = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_format = nullptr;
    QLabel* m_size = nullptr;
    QLineEdit* m_folder = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_cancel = nullptr;
};
