#pragma once

#include <QDialog>

struct AppVersionRecord;
class QLabel;

// Who the installed client is: name, version, release date, e-mail and home page
// from the installation's version file, and the skin's logo.
class CAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    // The same for a given version record (the program passes the installed one).
    CAboutDialog(const AppVersionRecord& version, QWidget* parent = nullptr);

private:
    void build(const AppVersionRecord& version);
};
