#pragma once

#include "cframelessdialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// Adds a device to the store or edits a stored one; one instance serves every use.
// Every show resets the form from the device id (-1: a new device).
class CDeviceEditDlg : public CFramelessDialog
{
    Q_OBJECT
public:
    explicit CDeviceEditDlg(QWidget* parent = nullptr);

    void setDeviceId(int id) { m_deviceId = id; }
    int deviceId() const { return m_deviceId; }
    void resetForm();
    // The login type the save works by: the list's, or a stored UUID or IPv6 one.
    int loginTypeInEffect() const;

    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* groupBox() const { return m_group; }
    QComboBox* loginTypeBox() const { return m_loginType; }
    QLineEdit* addressEdit() const { return m_address; }
    QLineEdit* portEdit() const { return m_port; }
    QLineEdit* cloudEdit() const { return m_cloud; }
    QLineEdit* uuidEdit() const { return m_uuid; }
    QLineEdit* ipv6Edit() const { return m_ipv6; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QComboBox* vendorBox() const { return m_vendor; }
    QPushButton* saveAndContinueButton() const { return m_saveAndContinue; }
    QToolButton* okButton() const { return m_ok; }
    QToolButton* cancelButton() const { return m_cancel; }
    int groupPopupWidth() const { return m_popupWidth; }

public slots:
    void onAccept();
    void onCancel();
    bool onSaveDeviceInfo();
    void onSelectedLoginType(int index);
    void onAddrChanged(const QString& text);
    void onDeviceNameChanged(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum RowId { AddressRow, PortRow, CloudRow, UuidRow, Ipv6Row, RowCount };
    void showRows(bool address, bool port, bool cloud, bool uuid, bool ipv6);
    void fillGroups();
    QString cloudName() const;

    QLineEdit* m_name;
    QComboBox* m_group;
    QComboBox* m_loginType;
    QLineEdit* m_address;
    QLineEdit* m_port;
    QLineEdit* m_cloud;
    QLineEdit* m_uuid;
    QLineEdit* m_ipv6;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QComboBox* m_vendor;
    QLabel* m_vendorLabel;
    QLabel* m_cloudLabel;
    QWidget* m_rows[RowCount][2] = {};
    QPushButton* m_saveAndContinue;
    QToolButton* m_ok;
    QToolButton* m_cancel;
    int m_deviceId = -1;
    int m_storedLoginType = 0;  // edit mode: the record's; 4 and 5 stay in effect
    QString m_lastName;
    int m_popupWidth = 250;
};
