#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// Leaves a picture of every top-level window shortly after it appears, named after
// the window's class (a second one of a class gets a number), for headless runs.
class CWindowShots : public QObject
{
    Q_OBJECT
public:
    explicit CWindowShots(const QString& folder, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void grab(QWidget* window);

    QString m_folder;
    QSet<QString> m_taken;
};
