#pragma once

#include <QDialog>

class QLineEdit;
class QToolButton;

// Asks for the name of a new view; emits it once it passes and closes.
class CAddViewProjectDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAddViewProjectDlg(QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return m_name; }
    QToolButton* saveButton() const { return m_save; }

signals:
    void viewSaved(QString name);

public slots:
    void onSave();

private:
    QLineEdit* m_name = nullptr;
    QToolButton* m_save = nullptr;
};
