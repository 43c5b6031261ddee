#pragma once

#include <QDialog>

// Offers what to do with a finished time download.
class CDownloadByTimeFinishedDialog : public QDialog
{
    Q_OBJECT
public:
    enum Choice { None = 0, OpenFile = 1, ContinueDownload = 2, Cancel = 3 };

    explicit CDownloadByTimeFinishedDialog(QWidget* parent = nullptr);
    int choice() const { return m_choice; }

public slots:
    void onOpenFileBtnClick();
    void onContinueDownloadBtnClick();
    void onCancel();

private:
    int m_choice = None;
};
