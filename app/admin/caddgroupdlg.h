#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QToolButton;

// Creates local device groups, one name at a time; the new group reaches the rest of
// the program through the facade's groupAdded.
class CAddGroupDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAddGroupDlg(QWidget* parent = nullptr);
    QLineEdit* nameEdit() const { return m_name; }
    QToolButton* saveButton() const { return m_save; }
    QToolButton* saveAndContinueButton() const { return m_saveAndContinue; }

public slots:
    void onSave();
    // true when a group was created.
    bool onSaveAndContinue();

private:
    bool checkName();

    QLabel* m_label;
    QLineEdit* m_name;
    QToolButton* m_save;
    QToolButton* m_saveAndContinue;
};
