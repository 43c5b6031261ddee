#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// Gives a device found by the LAN search a new address without logging in to it:
// the editor of a found device's address cell.
class CModifyIPWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CModifyIPWidget(QWidget* parent = nullptr);

    // Four dot-separated parts of 0 to 255; masks leave blanks, which this refuses too.
    static bool isCompleteAddress(const QString& text);

    void setRow(int row) { m_row = row; }
    int row() const { return m_row; }
    void setKey(const QString& key) { m_key = key; }
    QString key() const { return m_key; }
    void setOldAddress(const QString& address) { m_oldAddress = address; }
    QString oldAddress() const { return m_oldAddress; }
    void setIP(const QString& ip);
    void setPort(int port);
    void setSubMask(const QString& mask);
    void setGateway(const QString& gateway);
    QString ip() const;
    int port() const;
    QString subMask() const;
    QString gateway() const;

    QLineEdit* ipEdit() const { return m_ip; }
    QLineEdit* portEdit() const { return m_port; }
    QLineEdit* maskEdit() const { return m_mask; }
    QLineEdit* gatewayEdit() const { return m_gateway; }
    QLineEdit* userEdit() const { return m_user; }
    QLineEdit* passwordEdit() const { return m_password; }
    QToolButton* okButton() const { return m_ok; }

public slots:
    void onSave();

signals:
    void ipSaved(int row, QString ip, int port, QString submask, QString gateway);

private:
    QLineEdit* m_ip;
    QLineEdit* m_port;
    QLineEdit* m_mask;
    QLineEdit* m_gateway;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QToolButton* m_ok;
    QString m_key;
    QString m_oldAddress;
    int m_row = -1;
};
