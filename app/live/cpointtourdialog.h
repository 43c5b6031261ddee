#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// Edits a cruise of the active pane's camera: adds a preset with its stay time, removes
// one, or clears the cruise. Each button is one request; nothing is read back.
class CPointTourDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CPointTourDialog(QWidget* parent = nullptr);

    QLineEdit* cruiseEdit() const { return m_leCruise; }
    QComboBox* presetBox() const { return m_cmbPreset; }
    QLineEdit* stayEdit() const { return m_leStayTime; }
    QPushButton* addButton() const { return m_btnAdd; }
    QPushButton* removeButton() const { return m_btnRemove; }
    QPushButton* clearButton() const { return m_btnClear; }

signals:
    void cruiseControl(int code, int cruise, int preset, int stay);

public slots:
    void onAddPreset();
    void onRemovePreset();
    void onClearPreset();

private:
    QLineEdit* m_leCruise = nullptr;
    QComboBox* m_cmbPreset = nullptr;
    QLineEdit* m_leStayTime = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnRemove = nullptr;
    QPushButton* m_btnClear = nullptr;
};
