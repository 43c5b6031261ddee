#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

// Asks for the picture and the name of a new map; the path comes filled in from the
// file chooser of whoever opens it.
class CEditMapSources : public QDialog
{
    Q_OBJECT
public:
    explicit CEditMapSources(QWidget* parent = nullptr);

    void setPicturePath(const QString& path);
    QString picturePath() const { return m_path; }
    QString mapName() const { return m_name; }

    QLineEdit* pathField() const { return m_filepath; }
    QLineEdit* nameField() const { return m_mapName; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* browseButton() const { return m_browse; }

signals:
    void addMap(const QString& path, const QString& name);

public slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_browse_clicked();

private:
    QLineEdit* m_filepath = nullptr;
    QLineEdit* m_mapName = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_path;
    QString m_name;
};

// The map view's pan buttons and zoom slider, at fixed places on the widget given to
// setupUi; the view connects them.
class ContralPanel
{
public:
    QToolButton* up = nullptr;
    QToolButton* left = nullptr;
    QToolButton* right = nullptr;
    QToolButton* down = nullptr;
    QToolButton* larger = nullptr;
    QSlider* slider = nullptr;
    QToolButton* smaller = nullptr;

    void setupUi(QWidget* panel);
    void retranslateUi(QWidget* panel);
};

// The file chooser of "Add Map" and "Browse", shared by the dialog, the page and the view.
QString ChooseMapPicture(QWidget* parent);
