#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;

// The page that backs up the logged-in user's data files, hands a recovery to the
// restore tool and converts a recorded H.264 file to AVI.
class CBackupWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CBackupWidget(QWidget* parent = nullptr);

    // The logged-in user's data folder; empty when nobody is logged in.
    static QString userDataFolder();
    // What a backup copies: the data files, then the map pictures.
    static const QStringList& dataExtensions();
    static const QStringList& pictureExtensions();

    QLineEdit* backupPathEdit() const { return m_backupPath; }
    QLineEdit* recoveryPathEdit() const { return m_recoveryPath; }
    QLineEdit* h264FileEdit() const { return m_h264File; }
    QLineEdit* aviFolderEdit() const { return m_aviFolder; }

public slots:
    void onDevicesExportPathBtnClicked();
    void onDevicesExportClicked();
    void onDevicesImportPathBtnClicked();
    void onDevicesImportClicked();
    void onbtnH264BackClicked();
    void onbtnAviBrowseClicked();
    void onbtnConvertClicked();

private:
    void choosePath(QLineEdit* field, bool folder);
    QToolButton* button(const QString& text, void (CBackupWidget::*slot)());

    QLineEdit* m_backupPath;
    QLineEdit* m_recoveryPath;
    QLineEdit* m_h264File;
    QLineEdit* m_aviFolder;
};
