/*
 * Fills a fixed-size dialog from a version record. Both constructors end in build(), which sets
 * the logo on top and then adds one line of tag and value for each field. Apart from the name, a
 * field that is empty has its line hidden.
 */
#include "caboutdialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include "cappversioninfo.h"
#include "cglobaldata.h"

CAboutDialog::CAboutDialog(QWidget* parent)
    : QDialog(parent)
{
    build(CAppVersionInfo::instance()->installedVersion());
}

CAboutDialog::CAboutDialog(const AppVersionRecord& version, QWidget* parent)
    : QDialog(parent)
{
    build(version);
}

void CAboutDialog::build(const AppVersionRecord& version)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QCoreApplication::applicationName());
    setFixedSize(316, 279);

    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    auto* logoRow = new QHBoxLayout;
    logoRow->setSpacing(6);
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("labelLogo"));
    logo->setMinimumHeight(80);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(QPixmap(getSkinPath() + QStringLiteral("/icons/torvik.png")));
    logoRow->addWidget(logo);
    grid->addLayout(logoRow, 0, 1, 1, 2);

    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);

    // The caller makes the value label, so each field can have its own text format. Row numbers
    // are fixed; a hidden pair takes no height, so the lines below move up.
    auto addRow = [this, grid](int row, const char* name, const QString& tag, QLabel* value, bool shown) {
        auto* tagLabel = new QLabel(tag, this);
        tagLabel->setObjectName(QLatin1String(name) + QStringLiteral("Tag"));
        value->setObjectName(QLatin1String(name));
        value->setAlignment(Qt::AlignCenter);
        grid->addWidget(tagLabel, row, 1);
        grid->addWidget(value, row, 2);
        tagLabel->setVisible(shown);
        value->setVisible(shown);
    };

    addRow(1, "labelName", tr("Name:"), new QLabel(version.appName, this), true);
    addRow(2, "labelVersion", tr("Version:"), new QLabel(version.versionText, this), !version.versionText.isEmpty());
    // May 1, 2024 is shown as 20240501. An invalid date gives an empty string, which hides the
    // line.
    const QString date = version.releaseDate.toString(QStringLiteral("yyyyMMdd"));
    addRow(3, "labelReleaseDate", tr("Release Date:"), new QLabel(date, this), !date.isEmpty());

    auto* email = new QLabel(version.email, this);
    // Keeps the label from guessing the format, so markup in the text is shown as typed.
    email->setTextFormat(Qt::PlainText);
    email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addRow(4, "labelEmail", tr("Email:"), email, !version.email.isEmpty());

    // The stored address is shown as it is and only becomes a link the browser opens.
    auto* homePage = new QLabel(this);
    homePage->setTextFormat(Qt::RichText);
    homePage->setOpenExternalLinks(true);
    // Escaping covers quotes too, so the address cannot end the href early: a&b is written as
    // a&amp;b. Both values go into one arg() call, which fills the places in a single pass; with
    // two calls a "%2" inside the address would be taken for a place.
    homePage->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(version.homePage.toHtmlEscaped(), version.homePage.toHtmlEscaped()));
    addRow(5, "labelHomePage", tr("HomePage:"), homePage, !version.homePage.isEmpty());
}
