#pragma once

#include <QDateTime>
#include <QWidget>

class CDeviceTreeWidget;
class QComboBox;
class QDateTimeEdit;
class QGridLayout;
class QToolButton;

// What the two record search panels share: the channel tree, the type choice, the
// begin and end editors and the "Search" button, and the checks of both searches.
class CPlaybackSearchBase : public QWidget
{
    Q_OBJECT
public:
    QComboBox* typeChoice() const { return m_type; }
    QDateTimeEdit* beginEdit() const { return m_begin; }
    QDateTimeEdit* endEdit() const { return m_end; }
    QToolButton* searchButton() const { return m_search; }
    CDeviceTreeWidget* treePanel() const { return m_tree; }
    int recordMode() const { return m_mode; }
    int typeCode() const;

signals:
    void preSearchRecord();
    void noticeHasSelectedChannels(bool has);

public slots:
    void onChangeRecordPannelType(int mode);

protected:
    // treeMode: 2 the PC's channels, 1 the devices'; span: columns the editors take.
    CPlaybackSearchBase(QWidget* parent, int treeMode, int span);

    // The checks of both searches; false after telling the operator.
    bool timesAccepted();
    QDateTime begin() const;
    QDateTime end() const;

    void showEvent(QShowEvent* event) override;

private:
    CDeviceTreeWidget* m_tree;
    QComboBox* m_type;
    QDateTimeEdit* m_begin;
    QDateTimeEdit* m_end;
    QToolButton* m_search;
    int m_mode = 0;
    bool m_sized = false;
};
