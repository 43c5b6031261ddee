#pragma once

#include <memory>

#include "cframelessdialog.h"
#include "usermanagerecord.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QToolButton;

// What the device user dialogs share: their snapshot of the page's account record,
// the requests they send (each buffer held by its request until the answer, wiped
// when freed), OK held back while one is outstanding, and the rights table.
class CUserDialogBase : public CFramelessDialog
{
    Q_OBJECT
public:
    explicit CUserDialogBase(QWidget* parent = nullptr);
    ~CUserDialogBase() override;

    long deviceId() const { return m_deviceId; }
    int channel() const { return m_channel; }
    int configType() const { return m_type; }
    bool hasRecordCopy() const { return bool(m_record); }
    bool requestOutstanding() const { return m_outstanding; }

public slots:
    // Every row of the rights table takes the box's state.
    void onIsSelectAll(int state);
    // Closes without sending; a request already sent still gets its answer.
    void onbtnCancel();

protected:
    struct Buttons {
        QToolButton* ok = nullptr;
        QToolButton* cancel = nullptr;
    };
    // The dialog's two buttons, named as the style sheet styles them; the first waits
    // while a request is outstanding.
    Buttons makeButtons(const QString& okText, const char* okFormName, int w = 90, int h = 30);
    // "OK" and "Cancel" in a row, centred or at the right.
    QHBoxLayout* buttonRow(QToolButton** ok, bool centred);
    // The record copy's groups into a list, their names as text and data, the first chosen.
    void fillGroups(QComboBox* box) const;
    // Fields whose text is cleared with the copies.
    void addSecret(QLineEdit* field) { m_secrets << field; }
    // The name check with its refusal toast: true when the name may go to the device.
    bool nameTaken(const QString& name, const QString& refusal);
    // A fresh copy of the page's record and the request's address.
    void takeRecord(long device, int channel, int type, const char* record);
    usermanage::AccountView account() const { return usermanage::AccountView(m_record.get()); }
    char* recordCopy() const { return m_record.get(); }
    // Lets go of the copies and the typed secrets; a request still under way keeps its
    // own buffer.
    void releaseBuffers();
    // Sends one set request; OK waits until its answer.
    void send(int type, const std::shared_ptr<char[]>& buffer, int size);
    // Ends the wait for an answer: true for a success (above 0, or saved for after a
    // reboot), after the matching toast.
    bool takeResult(int result, const QString& success, const QString& failure, bool unknownForMinusOne = true);
    void centreOnDesktop();
    // The dialogs' fixed-size form parts, named as the style sheet styles them; a
    // field's length is left as it is for 0.
    static QLabel* fixedLabel(QWidget* parent, const char* name, const QString& text, int w = 75);
    static QLineEdit* fixedField(QWidget* parent, const char* name, int w, int maxLength, bool secret = false);

    // The rights table: "No." with the check, "Authority" with the display text; the
    // key rides on the first cell.
    QStandardItemModel* makeRightsTable(QTableView* view);
    struct RightsParts {
        QCheckBox* selectAll = nullptr;
        QTableView* table = nullptr;
    };
    // "SelectAll", unchecked and checking every row, and the rights table it serves.
    RightsParts makeRightsParts(QWidget* parent);
    // The add dialogs' frame, top to bottom: the form, the rights table, OK and Cancel at
    // the right. The form comes first and the rest after the caller's fields, so the
    // keyboard goes through them in that order; the caller places "SelectAll" in the form.
    QGridLayout* makeAddForm();
    struct AddParts {
        RightsParts rights;
        QToolButton* ok = nullptr;
    };
    AddParts finishAddFrame();
    void addRightRow(const QString& key, const usermanage::RightNameLists& names);
    void setAllRights(bool checked);
    QStringList checkedRights() const;
    QString rightKey(int row) const;

    void keyPressEvent(QKeyEvent* event) override;

    QStandardItemModel* m_rights = nullptr;

private:
    long m_deviceId = -1;
    int m_channel = -1;
    int m_type = -1;
    std::shared_ptr<char[]> m_record;
    bool m_outstanding = false;
    QToolButton* m_ok = nullptr;
    QList<QLineEdit*> m_secrets;
};

// Writes a list of right keys into a count and its char[32] array.
void WriteRights(configrecord::RecordView& r, int64_t countOffset, int64_t firstOffset, const QStringList& keys);
