#pragma once

#include <QByteArray>
#include <QList>

#include "cframelessdialog.h"

class QLineEdit;
class QShowEvent;

// The names of all of a device's channels, two a row, each in its own field.
class CChannelNameSet : public CFramelessDialog
{
    Q_OBJECT
public:
    static constexpr int kNames = 4096;
    static constexpr int kNameSlot = 64;
    static constexpr int kBlockA = 1238784;
    static constexpr int kBlockB = 13696;

    explicit CChannelNameSet(QWidget* parent = nullptr);

    int setChannelNames(const char* names, const char* blockA, const char* blockB, int total, int analog,
                        int digital);
    // Every field's text, cut to its slot, into a 4096-byte table.
    int channelNames(char* out);
    const QList<QLineEdit*>& edits() const { return m_edits; }

public slots:
    void onChannelNameChanged(const QString& text);
    void onBtnOk();
    void onBtnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QByteArray m_names;
    QByteArray m_blockA;
    QByteArray m_blockB;
    QList<QLineEdit*> m_edits;
    int m_total = 0;
    int m_analog = 0;
    int m_digital = 0;
};
