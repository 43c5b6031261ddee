/*
 * Builds two pieces of map user interface in code: a small dialog that collects a picture file and
 * a name, and a column of pan and zoom controls at fixed pixel positions. On OK the dialog checks
 * both fields, keeps the values, emits addMap and closes, so a directly connected receiver does
 * the adding while exec() is still running. Object names matter in both pieces: in the dialog they
 * decide which slot a button reaches, and on the panel they choose the icon.
 */
#include "ceditmapsources.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>

#include "cdesktopseams.h"
#include "datafiles.h"
#include "fancymessagebox.h"

QString ChooseMapPicture(QWidget* parent)
{
    // The backup page and the restore tool carry the same kinds.
    QStringList patterns;
    // Extensions come without a dot and become wildcards; png and jpg, for instance, would give
    // "*.png *.jpg".
    for (const QString& extension : torvik::datafiles::MapPictureExtensions())
        patterns << QStringLiteral("*.") + extension;
    return CDesktopSeams::chooseFile(parent, QObject::tr("Browse"), QDir::currentPath(), patterns.join(QLatin1Char(' ')));
}

CEditMapSources::CEditMapSources(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CEditMapSources"));
    resize(443, 124);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // A window manager's title bar would show nothing.
    setWindowTitle(tr("Add Map"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Picture"), this), 0, 0);
    m_filepath = new QLineEdit(this);
    m_filepath->setObjectName(QStringLiteral("filepath"));
    // Typing is off, so the user can change the path only through the Browse button.
    m_filepath->setReadOnly(true);
    m_filepath->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(m_filepath, 0, 1, 1, 3);
    m_browse = new QPushButton(tr("Browse"), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    grid->addWidget(m_browse, 0, 4);
    grid->addWidget(new QLabel(tr("Name"), this), 1, 0);
    m_mapName = new QLineEdit(this);
    m_mapName->setObjectName(QStringLiteral("mapName"));
    m_mapName->setMaxLength(16);
    m_mapName->setMaximumWidth(150);
    m_mapName->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(m_mapName, 1, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addWidget(m_cancel);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(buttons, 2, 0, 1, 5);
    // Wires clicks by name: the child called "ok" finds on_ok_clicked(). It must run after the
    // children exist and have their object names; renaming a button or its slot alone leaves that
    // button without effect.
    QMetaObject::connectSlotsByName(this);
}

void CEditMapSources::setPicturePath(const QString& path)
{
    m_filepath->setText(path);
}

void CEditMapSources::on_ok_clicked()
{
    const QString path = m_filepath->text();
    const QString name = m_mapName->text();
    if (path.isEmpty()) {
        FancyMessageBox::showMessage(tr("The path of picture is empty!"));
        return;
    }
    if (name.isEmpty()) {
        FancyMessageBox::showMessage(tr("The name of picture is empty!"));
        return;
    }
    // Stored before the signal, so a receiver that reads picturePath() or mapName() already gets
    // the accepted values. A cancel leaves both as they were.
    m_path = path;
    m_name = name;
    emit addMap(path, name);
    accept();
}

void CEditMapSources::on_cancel_clicked()
{
    reject();
}

void CEditMapSources::on_browse_clicked()
{
    m_filepath->setText(ChooseMapPicture(this));
}

namespace {

QToolButton* PanelButton(QWidget* panel, const char* name, const QRect& place)
{
    auto* b = new QToolButton(panel);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    b->setFocusPolicy(Qt::NoFocus);
    // The name doubles as the picture name, so "up" loads :/images/up.png. A 16x16 button gets a
    // 14x14 icon, which leaves one pixel on each side for the border.
    b->setIcon(QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))));
    b->setIconSize(place.size() - QSize(2, 2));
    return b;
}

}  // namespace

void ContralPanel::setupUi(QWidget* panel)
{
    panel->setObjectName(QStringLiteral("ContralPanel"));
    panel->resize(56, 218);
    panel->setStyleSheet(QStringLiteral("QToolButton{border:1px solid rgb(102, 136, 204);border-radius:4px;}\n"
                                        "QToolButton:pressed{border-style:inset;}"));
    up = PanelButton(panel, "up", QRect(20, 0, 16, 16));
    left = PanelButton(panel, "left", QRect(10, 20, 16, 16));
    right = PanelButton(panel, "right", QRect(30, 20, 16, 16));
    down = PanelButton(panel, "down", QRect(20, 40, 16, 16));
    larger = PanelButton(panel, "larger", QRect(20, 59, 16, 16));
    slider = new QSlider(Qt::Vertical, panel);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setGeometry(18, 72, 21, 131);
    slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:vertical{width:10px;background-image:url(:/images/groove.png);margin:3px;}"
        "QSlider::handle:vertical{border-image:url(:/images/block.png);width:20px;height:9px;margin:0px -3;}"));
    smaller = PanelButton(panel, "smaller", QRect(20, 200, 16, 16));
    retranslateUi(panel);
}

void ContralPanel::retranslateUi(QWidget*)
{
    // There is nothing to translate: the texts are emptied and the icons stay.
    for (QToolButton* b : {up, left, right, down, larger, smaller})
        b->setText(QString());
}
