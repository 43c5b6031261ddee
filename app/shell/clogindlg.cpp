/*
 * Asks for a user name and password and logs in through the library facade. The constructor builds
 * the form and fills it from the settings, so that loginAtStart can try an automatic login on the
 * hidden dialog before it shows anything. The Login button, Enter and the automatic login all end
 * in onAccept, which checks the input, logs in and, when the dialog is visible, stores what is to
 * be remembered. The account type comes from a combo box that stays hidden but still decides the
 * type and the server.
 */
#include "clogindlg.h"

#include <QBitmap>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QToolButton>

#include <cstring>

#include "appsettings.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "fancymessagebox.h"
#include "passwordcipher.h"

namespace {

// Entry texts of the account types, by bit of the library's platform capabilities.
const QStringList& AccountTypeTexts()
{
    // Built once, on the first call, so the texts keep the language that was active then. The
    // position in the list is the capability bit and also the account type, so the order must not
    // change.
    static const QStringList texts{CLoginDlg::tr("Local"), CLoginDlg::tr("Cloud"), CLoginDlg::tr("Platform"),
                                   CLoginDlg::tr("ARSP")};
    return texts;
}

QLineEdit* FormEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    QFont font = edit->font();
    font.setPointSize(10);
    edit->setFont(font);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // The limit also applies to setText: a remembered name or password longer than 32 characters
    // is cut when it is filled in.
    edit->setMaxLength(32);
    edit->setMinimumHeight(30);
    return edit;
}

QToolButton* FormButton(const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("CommonToolButton"));
    button->setMinimumSize(85, 33);
    button->setText(text);
    return button;
}

}  // namespace

CLoginDlg::CLoginDlg(QWidget* parent)
    : CFramelessDialog(parent, FramelessChrome::Login)
{
    AccountTypeTexts();
    setObjectName(QStringLiteral("LoginDlg"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QString());
    setMinimumSize(500, 300);
    setMaximumSize(500, 310);
    resize(500, 300);

    auto* grid = new QGridLayout(this);
    // The large top margin leaves room for the logo, which is placed by hand outside the grid.
    grid->setContentsMargins(10, 75, 10, 30);
    m_accountTypeLabel = new QLabel(tr("Account Type:"), this);
    m_accountTypeLabel->setObjectName(QStringLiteral("labelAccountType"));
    m_accountType = new QComboBox(this);
    m_accountType->setObjectName(QStringLiteral("comboBoxAccountType"));
    m_accountType->setMinimumWidth(80);
    m_accountType->setMaximumWidth(100);
    grid->addWidget(m_accountTypeLabel, 0, 1);
    grid->addWidget(m_accountType, 0, 2, 1, 3);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 1);

    auto* userLabel = new QLabel(tr("UserName:"), this);
    userLabel->setObjectName(QStringLiteral("label"));
    m_userName = FormEdit(QStringLiteral("UserName"), this);
    m_userName->setMinimumWidth(160);
    auto* passwordLabel = new QLabel(tr("Password:"), this);
    passwordLabel->setObjectName(QStringLiteral("label_2"));
    m_password = FormEdit(QStringLiteral("Password"), this);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 0);
    grid->addWidget(userLabel, 2, 1);
    grid->addWidget(m_userName, 2, 2, 1, 3);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 5);
    grid->addWidget(passwordLabel, 3, 1);
    grid->addWidget(m_password, 3, 2, 1, 3);

    auto* rememberRow = new QHBoxLayout;
    m_remember = new QCheckBox(tr("Remember Password"), this);
    m_remember->setObjectName(QStringLiteral("CommonCheckButton"));
    m_remember->setLayoutDirection(Qt::LeftToRight);
    rememberRow->addWidget(m_remember);
    rememberRow->addStretch();
    grid->addLayout(rememberRow, 4, 1, 1, 5);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 1);

    auto* accountRow = new QHBoxLayout;
    m_noAccount = new QLabel(tr("Don't have an account?"), this);
    m_noAccount->setObjectName(QStringLiteral("labelNoAccount"));
    m_noAccount->setEnabled(false);
    m_noAccount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_register = new QLabel(this);
    m_register->setObjectName(QStringLiteral("labelRegister"));
    m_register->setCursor(Qt::PointingHandCursor);
    m_register->setMouseTracking(true);
    m_register->setStyleSheet(QStringLiteral("color:blue; text-decoration: underline; "));
    m_register->setOpenExternalLinks(true);
    m_register->setTextFormat(Qt::RichText);
    // Both arguments go into one arg() call so that the inserted address is not scanned again:
    // with chained calls, a %2F in it would be taken for the place of the link text. Escaping
    // keeps quotes and ampersands from breaking the markup.
    m_register->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(AppSettings::getCloudRegisterUrl().toHtmlEscaped(), tr("Register").toHtmlEscaped()));
    accountRow->addStretch();
    accountRow->addWidget(m_noAccount);
    accountRow->addWidget(m_register);
    grid->addLayout(accountRow, 6, 0, 1, 6);
    m_noAccount->hide();
    m_register->hide();

    auto* buttons = new QGridLayout;
    buttons->setContentsMargins(20, 0, 0, 0);
    buttons->setHorizontalSpacing(20);
    buttons->setVerticalSpacing(15);
    m_login = FormButton(tr("Login"), this);
    m_exit = FormButton(tr("Exit"), this);
    m_licence = new QLabel(AppSettings::getLoginLicence(), this);
    m_licence->setObjectName(QStringLiteral("Licence"));
    m_licence->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(m_login, 0, 0);
    buttons->addWidget(m_exit, 0, 1);
    buttons->setColumnStretch(2, 1);
    buttons->addWidget(m_licence, 0, 3);
    grid->addLayout(buttons, 7, 1, 1, 5);

    // The logo sits in the band; its transparent parts show the band through.
    const QPixmap logo(getSkinPath() + QStringLiteral("/logos/logo_top_login.png"));
    m_logo = new QFrame(this);
    m_logo->setGeometry(QRect(QPoint(0, 0), logo.size()));
    if (!logo.isNull()) {
        QPalette palette = m_logo->palette();
        palette.setBrush(QPalette::Window, QBrush(logo));
        m_logo->setPalette(palette);
        m_logo->setAutoFillBackground(true);
        m_logo->setMask(logo.mask());
    } else {
        m_logo->resize(0, 0);
    }

    connect(m_login, &QToolButton::clicked, this, &CLoginDlg::onAccept);
    connect(m_exit, &QToolButton::clicked, this, &CLoginDlg::onCancel);
    // Connected before the box is filled, so the first entry and the remembered choice already set
    // whether the register row is visible.
    connect(m_accountType, &QComboBox::currentIndexChanged, this, &CLoginDlg::onAccountTypeChanged);
    connect(m_password, &QLineEdit::returnPressed, this, &CLoginDlg::onAccept);

    const LoginInfo remembered = AppSettings::getLoginInfo();
    m_userName->setText(remembered.username);
    m_remember->setChecked(AppSettings::getSavePassword());
    // Without the remembered flag the field stays empty, and an automatic login then runs with an
    // empty password.
    if (m_remember->isChecked())
        m_password->setText(decipheredText(remembered.password));

    // The bit is kept as item data because a skipped bit shifts the positions: with a mask of 2,
    // Cloud is the only entry, at index 0 with data 1. onAccept and onAccountTypeChanged therefore
    // read the data, not the index.
    const int caps = CGlobalLogic::instance()->getPlatformCap();
    for (int bit = 0; bit < 4; ++bit)
        if (caps & (1 << bit))
            m_accountType->addItem(AccountTypeTexts()[bit], bit);
    if (m_accountType->count() <= 1)
        m_accountType->setCurrentIndex(0);
    else
        m_accountType->setCurrentIndex(remembered.type);
    // Hidden from the operator, yet onAccept still reads the current entry.
    m_accountTypeLabel->hide();
    m_accountType->hide();

    // Fades the window in from 70% opacity over half a second. The animation deletes itself at the
    // end; the dialog as its parent deletes it if it goes first.
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(500);
    fade->setStartValue(0.7);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

CLoginDlg::~CLoginDlg() = default;

bool CLoginDlg::loginAtStart()
{
    // The dialog is not visible yet, so onAccept works only with the fields filled by the
    // constructor. When that login fails, its message is shown and the operator gets the dialog
    // with the same values to correct.
    if (AppSettings::getAutoLogin() && onAccept())
        return true;
    return exec() == QDialog::Accepted;
}

bool CLoginDlg::onAccept()
{
    const QString user = m_userName->text();
    const QString password = m_password->text();
    if (user.isEmpty()) {
        FancyMessageBox::showMessage(tr("Identification failed: user is empty!"));
        return false;
    }
    // An empty box has index -1 and counts as type 0. A server address is passed only for type 1,
    // the cloud account.
    const int type = m_accountType->currentIndex() >= 0 ? m_accountType->currentData().toInt() : 0;
    const QString server = type == 1 ? AppSettings::getCloudUrl() : QString();
    const int32_t result = CGlobalLogic::instance()->userLogin(user, password, type, server);
    // Only 1 means success; any other result is turned into a message, and the dialog stays as it
    // is for another try.
    if (result != 1) {
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
        return false;
    }
    // An automatic login writes nothing and leaves the dialog to its caller.
    if (!isVisible())
        return true;
    if (m_remember->isChecked()) {
        QByteArray clear = password.toLocal8Bit();
        char cipher[256] = {};
        // A password the cipher cannot take is not remembered rather than kept in clear,
        // and the operator hears of it: the next start would otherwise log in without it.
        const bool enciphered = blowfishEncryptHex(clear.constData(), cipher);
        AppSettings::setLoginInfo(user, enciphered ? QString::fromLatin1(cipher) : QString(), type);
        // Has to follow setLoginInfo, whose argument is built from this buffer.
        std::memset(cipher, 0, sizeof cipher);
        clear.fill('\0');
        if (!enciphered) {
            // Clearing the box here makes the setSavePassword call below store false, so the next
            // start does not fill in a password that was never kept.
            m_remember->setChecked(false);
            FancyMessageBox::showMessage(tr("The password cannot be remembered; enter it at the next login"));
        }
    } else {
        // The name and type are still remembered; the empty text replaces a password stored
        // earlier.
        AppSettings::setLoginInfo(user, QString(), type);
    }
    AppSettings::setSavePassword(m_remember->isChecked());
    hide();
    accept();
    return true;
}

void CLoginDlg::onCancel()
{
    hide();
    reject();
}

void CLoginDlg::onAccountTypeChanged(int index)
{
    // An index of -1, for an empty box, has no data and reads as 0, so the register row is hidden.
    const bool cloud = m_accountType->itemData(index).toInt() == 1;
    m_noAccount->setVisible(cloud);
    m_register->setVisible(cloud);
}

// The base class is not called, so its own handling of the show event does not run for this
// dialog.
void CLoginDlg::showEvent(QShowEvent*)
{
}

// The keypad's Enter logs in from any field. A shortcut cannot carry it: under X11 the
// keypad modifier never takes part in shortcut matching.
void CLoginDlg::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the keypad key as Key_Enter and the main one as Key_Return, which goes on to the
    // base class. QLineEdit emits returnPressed for the keypad key as well and then lets the event
    // travel up to here, so without the focus check one key press in the password field would log
    // in twice.
    if (event->key() == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier)) {
        event->accept();
        // The password field logs in on its own Enter.
        if (focusWidget() != m_password)
            onAccept();
        return;
    }
    CFramelessDialog::keyPressEvent(event);
}
