/*
 * Builds the basic settings form, fills it from the stored settings each time it is shown, and
 * stores it again when Apply is clicked. Values come from and go to several places: the logged-in
 * user's config.ini, AppSettings, the auto-start entry and CGlobalLogic's two folders. Edits stay
 * in the controls until onApply, which tries every setting, gathers the names of those that failed
 * and only then deals with a changed language. Handlers on the login check boxes keep auto start
 * from being ticked without the two options it relies on.
 */
#include "csystemconfigwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolButton>

#include "appfolder.h"
#include "appsettings.h"
#include "cautocapture.h"
#include "cautostart.h"
#include "ccappedintvalidator.h"
#include "cdesktopseams.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmaintabbar.h"
#include "cmessagebox.h"
#include "csqllogmanager.h"
#include "fancymessagebox.h"
#include "recordtext.h"
#include "passwordcipher.h"
#include "userdatafolder.h"

namespace {

// The position in this array is the row in the combo box: the constructor adds the rows in this
// order, IndexOf turns a stored value into a row and onApply turns the row back into a value. The
// count 3 and the top row 2 are written out in load and onApply, so a new entry needs those
// changed too.
constexpr int kDays[] = {30, 60, 90};
// Tied to its combo box rows in the same way as kDays. The rows show the bare number, and
// onSettingDefault converts the row text back with toInt, so the text must stay plain digits.
constexpr int kAlarms[] = {30000, 60000, 90000};
// Longest download folder accepted from the folder dialog, counted in QString characters: 170
// passes, 171 is refused.
constexpr int kMaxDownloadPath = 170;

// Language names that only a translation file names; marked so the files carry them.
[[maybe_unused]] constexpr const char* kLanguageNames[] = {
    QT_TRANSLATE_NOOP("CSysBaseConfig", "SimpChinese"), QT_TRANSLATE_NOOP("CSysBaseConfig", "Russian"),
    QT_TRANSLATE_NOOP("CSysBaseConfig", "TradChinese"), QT_TRANSLATE_NOOP("CSysBaseConfig", "Portugues(Br)")};

// The record starts zeroed, so a field that the call does not fill reads as empty.
Kalvo_UserInfo LoggedInUser()
{
    Kalvo_UserInfo user{};
    CGlobalLogic::instance()->getLoginedUser(&user);
    return user;
}

// "data/users/<name>" of the logged-in user, also for a cloud account; empty when
// the name cannot name a folder.
QString UserFolder()
{
    const Kalvo_UserInfo user = LoggedInUser();
    return torvik::UserDataFolder(recordtext::Text(user.Name), 0);
}

// An empty folder gives an empty path rather than "/config.ini"; load and WriteUserKey both test
// for that.
QString UserFile()
{
    const QString folder = UserFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/config.ini");
}

// Accepts both spellings of a flag: "true" in any letter case, or a number other than 0. So "TRUE"
// and "1" are on, while "0", "yes" and a missing key are off.
bool ReadFlag(const CIniSettings& s, const QString& key)
{
    const QVariant v = s.Value(key, false);
    return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.toInt() != 0;
}

// Writes one key of the logged-in user's file; true when the file took it.
bool WriteUserKey(const QString& key, const QVariant& value)
{
    const QString file = UserFile();
    // The user's folder may not exist yet, so it is created before the file is opened.
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    CIniSettings s(file);
    s.SetValue(key, value);
    // Sync comes before Status because a failure to write shows up only once the data goes to the
    // file.
    s.Sync();
    return s.Status() == QSettings::NoError;
}

// A value not in the list gives row 0, so the combo box always gets a valid row. With kDays, 60
// gives 1, while 45 or a missing setting read as 0 gives 0, which is 30 days.
int IndexOf(const int* values, int count, int value)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == value)
            return i;
    return 0;
}

QLabel* Label(const QString& text, QWidget* parent, int minWidth = 0)
{
    auto* l = new QLabel(text, parent);
    if (minWidth > 0)
        l->setMinimumWidth(minWidth);
    return l;
}

// A folder shown, not typed: only its "Browse" button changes it.
QLineEdit* PathField(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    // Disabled as well as read-only, so the field takes no focus; setText from code still works.
    e->setEnabled(false);
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

QToolButton* Button(const QString& text, QWidget* parent, const QSize& minimum)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setMinimumSize(minimum);
    // Every button made here gets this same object name, so the name cannot be used to find a
    // single one.
    b->setObjectName(QStringLiteral("CommonToolButton"));
    return b;
}

}  // namespace

CSysBaseConfig::CSysBaseConfig(QWidget* parent) : QWidget(parent)
{
    resize(807, 455);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);

    comboBoxLogRetentionTime = new QComboBox(this);
    comboBoxLogRetentionTime->setObjectName(QStringLiteral("comboBoxLogRetentionTime"));
    comboBoxLogRetentionTime->setFixedWidth(120);
    comboBoxAlarmInfoNum = new QComboBox(this);
    comboBoxAlarmInfoNum->setObjectName(QStringLiteral("comboBoxAlarmInfoNum"));
    comboBoxLanguage = new QComboBox(this);
    comboBoxLanguage->setObjectName(QStringLiteral("comboBoxLanguage"));
    comboBoxLanguage->setFixedWidth(120);
    grid->addWidget(Label(tr("Log Saved Time"), this, 120), 0, 0);
    grid->addWidget(comboBoxLogRetentionTime, 0, 1);
    grid->addWidget(Label(tr("Alarm infomation number"), this), 0, 2);
    grid->addWidget(comboBoxAlarmInfoNum, 0, 3);
    grid->addWidget(Label(tr("Language"), this, 120), 1, 0);
    grid->addWidget(comboBoxLanguage, 1, 1);

    lineEditPicturePath = PathField(QStringLiteral("lineEditPicturePath"), this);
    lineEditPicturePath->setMinimumWidth(400);
    toolButtonBrowse = Button(tr("Browse"), this, QSize(80, 25));
    grid->addWidget(Label(tr("Picture Path"), this, 120), 2, 0);
    grid->addWidget(lineEditPicturePath, 2, 1, 1, 3);
    grid->addWidget(toolButtonBrowse, 2, 4);

    lineEditDownloadPath = PathField(QStringLiteral("lineEditDownloadPath"), this);
    toolButtonDownloadBrowse = Button(tr("Browse"), this, QSize(80, 25));
    grid->addWidget(Label(tr("Download Path"), this), 3, 0);
    grid->addWidget(lineEditDownloadPath, 3, 1, 1, 3);
    grid->addWidget(toolButtonDownloadBrowse, 3, 4);

    checkBoxAutoCapture = new QCheckBox(tr("Auto capture"), this);
    lineEditAutoCapture = new QLineEdit(this);
    lineEditAutoCapture->setMaximumSize(70, 20);
    auto* capture = new QHBoxLayout;
    capture->addWidget(checkBoxAutoCapture);
    capture->addWidget(lineEditAutoCapture);
    capture->addWidget(Label(tr("second"), this));
    capture->addStretch();
    grid->addLayout(capture, 4, 0, 1, 4);

    checkBoxRememberPassword = new QCheckBox(tr("Remember login password"), this);
    checkBoxAutoLogin = new QCheckBox(tr("Auto login"), this);
    checkBoxAutoStartApp = new QCheckBox(tr("Auto start application"), this);
    checkBoxAutoSelectStream = new QCheckBox(tr("Auto Switching between Sub Stream and Main Stream"), this);
    checkBoxResumeLastPreviewStatus = new QCheckBox(tr("Resume the last preview status"), this);
    checkBoxShowWizard = new QCheckBox(tr("Show Start Up Wizard"), this);
    QCheckBox* boxes[] = {checkBoxRememberPassword, checkBoxAutoLogin,
                          checkBoxAutoStartApp,     checkBoxAutoSelectStream,
                          checkBoxResumeLastPreviewStatus, checkBoxShowWizard};
    // The six boxes take grid rows 5 to 10, directly above the spacer in row 11 and the buttons in
    // row 12. Another box needs a higher loop limit and both of those moved down.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(boxes[i], 5 + i, 0, 1, 4);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 11, 0);

    toolButtonApply = Button(tr("Apply"), this, QSize(80, 35));
    toolButtonDefault = Button(tr("Default"), this, QSize(80, 35));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(toolButtonApply);
    buttons->addWidget(toolButtonDefault);
    buttons->addStretch();
    grid->addLayout(buttons, 12, 0, 1, 5);

    for (int d : kDays)
        comboBoxLogRetentionTime->addItem(tr("%1days").arg(d));
    for (int a : kAlarms)
        comboBoxAlarmInfoNum->addItem(QString::number(a));
    fillLanguages();
    // The line edit owns the validator. onApply tests the lower limit again but not the upper one,
    // so within this class the 6000 is held here alone.
    lineEditAutoCapture->setValidator(new CCappedIntValidator(30, 6000, lineEditAutoCapture));

    connect(toolButtonApply, &QToolButton::clicked, this, &CSysBaseConfig::onApply);
    connect(toolButtonDefault, &QToolButton::clicked, this, &CSysBaseConfig::onSettingDefault);
    connect(toolButtonBrowse, &QToolButton::clicked, this, &CSysBaseConfig::onOpenFilePath);
    connect(toolButtonDownloadBrowse, &QToolButton::clicked, this, &CSysBaseConfig::onOpenDownloadFilePath);
    connect(checkBoxRememberPassword, &QCheckBox::stateChanged, this, &CSysBaseConfig::onCheckRememberPswStateChanged);
    connect(checkBoxAutoLogin, &QCheckBox::stateChanged, this, &CSysBaseConfig::onCheckAutoLoginStateChanged);
    connect(checkBoxAutoStartApp, &QCheckBox::stateChanged, this, &CSysBaseConfig::onCheckAutoStartAppStateChanged);
    connect(checkBoxAutoCapture, &QCheckBox::stateChanged, this, &CSysBaseConfig::onAutoCaptureStateChanged);
    // Carries the values from onApply straight to the shared CAutoCapture object.
    connect(this, &CSysBaseConfig::sig_autoCapture, CAutoCapture::instance(), &CAutoCapture::onAutoCapture);

    // The box is only hidden: load still sets it and onApply still stores it, so an Apply without
    // Default in between writes back the value that was loaded.
    if (AppSettings::getLoginInfo().type != 0)
        checkBoxShowWizard->hide();
}

// Offers one language per translation file, plus English, which needs none. "Russian.qm" becomes a
// row that shows the translated word and carries "Russian" as its data, while "Russian_Qt.qm" is
// skipped. The data is what load and onApply compare with the stored language, so it must stay
// untranslated.
void CSysBaseConfig::fillLanguages()
{
    const QDir folder(torvik::InProgramFolder(QStringLiteral("translations")));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (QString name : files) {
        if (name.contains(QLatin1String("_Qt")) || !name.contains(QLatin1String(".qm")))
            continue;
        name.remove(QStringLiteral(".qm"));
        comboBoxLanguage->addItem(tr(name.toUtf8().constData()), name);
    }
    comboBoxLanguage->addItem(tr("English"), QStringLiteral("English"));
}

// Every show loads the stored settings over the form, so edits left without Apply are replaced.
void CSysBaseConfig::showEvent(QShowEvent* event)
{
    if (event->type() == QEvent::Show)
        load();
    QWidget::showEvent(event);
}

void CSysBaseConfig::load()
{
    const int language = comboBoxLanguage->findData(AppSettings::getLanguage());
    // A stored language with no row here leaves the current selection as it is.
    if (language >= 0)
        comboBoxLanguage->setCurrentIndex(language);
    const QString userFile = UserFile();
    // Without a user file, a path that is not expected to exist stands in, so the reads below give
    // their defaults: row 0 for the days and unticked flags.
    const CIniSettings user(userFile.isEmpty() ? QStringLiteral("/nonexistent/config.ini") : userFile);
    comboBoxLogRetentionTime->setCurrentIndex(IndexOf(kDays, 3, user.Value(QStringLiteral("System/LogSavingdays"), 0).toInt()));
    comboBoxAlarmInfoNum->setCurrentIndex(IndexOf(kAlarms, 3, AppSettings::getMaxAlarmInfoNum()));
    // Ticked only when the entry is exactly the one onApply would write; an entry with other
    // content shows as off.
    checkBoxAutoStartApp->setChecked(CAutoStart::entry(QCoreApplication::applicationName()) ==
                                     CAutoStart::expectedEntry());
    CGlobalLogic* logic = CGlobalLogic::instance();
    lineEditPicturePath->setText(logic->getCapturePath());
    lineEditDownloadPath->setText(logic->getDownloadPath());
    checkBoxAutoSelectStream->setChecked(ReadFlag(user, QStringLiteral("Monitor/AutoStream")));
    checkBoxResumeLastPreviewStatus->setChecked(ReadFlag(user, QStringLiteral("Monitor/ResumePreview")));
    checkBoxShowWizard->setChecked(AppSettings::getShowWizard());
    // Auto login and remember password are set after auto start on purpose. Ticking auto start
    // ticks both of them, and these calls then put the stored values back. If the entry exists but
    // auto login is stored as off, unticking it here also unticks auto start, so the form never
    // shows auto start alone.
    checkBoxAutoLogin->setChecked(AppSettings::getAutoLogin());
    checkBoxRememberPassword->setChecked(AppSettings::getSavePassword());
    checkBoxAutoCapture->setChecked(AppSettings::getAutoCapture());
    // Set directly because stateChanged fires only on a change: on a first load with capture off
    // the box is already unticked, no signal comes, and the field would stay enabled.
    lineEditAutoCapture->setEnabled(AppSettings::getAutoCapture());
    lineEditAutoCapture->setText(QString::number(AppSettings::getAutoCaptureTime()));
}

// Stores the whole form. Only a bad capture interval stops it early, before anything is written;
// later failures are collected so that one setting that cannot be saved does not hold back the
// others.
void CSysBaseConfig::onApply()
{
    const Kalvo_UserInfo user = LoggedInUser();
    const bool capture = checkBoxAutoCapture->isChecked();
    bool number = false;
    int seconds = lineEditAutoCapture->text().toInt(&number, 10);
    if (!number)
        seconds = 0;
    // Text that is not a number counts as 0 and is refused like 29, while 30 passes. The test
    // applies even when auto capture is unticked.
    if (seconds < 30) {
        FancyMessageBox::showMessage(tr("Auto capture time interval must be more than 30 seconds"));
        return;
    }
    // What did not take its value; "Success!" only when nothing is here.
    QStringList failed;
    // The single & makes both setters run; with && a failure of the first would leave the interval
    // unsaved.
    if (!(AppSettings::setAutoCapture(capture) & AppSettings::setAutoCaptureTime(seconds)))
        failed << tr("Auto capture");
    emit sig_autoCapture(capture, seconds);

    // currentIndex is -1 when no row is selected; the clamp turns that into row 0, 30 days,
    // instead of reading outside the array.
    const int days = kDays[std::clamp(comboBoxLogRetentionTime->currentIndex(), 0, 2)];
    if (!WriteUserKey(QStringLiteral("System/LogSavingdays"), days))
        failed << tr("Log Saved Time");
    // The log manager is told separately, since the line above only writes the user's file.
    CSqlLogManager::instance()->setLogSavingDays(days);
    if (!AppSettings::setMaxAlarmInfoNum(kAlarms[std::clamp(comboBoxAlarmInfoNum->currentIndex(), 0, 2)]))
        failed << tr("Alarm infomation number");
    if (!WriteUserKey(QStringLiteral("Monitor/ResumePreview"), checkBoxResumeLastPreviewStatus->isChecked()))
        failed << tr("Resume the last preview status");

    const QString name = QCoreApplication::applicationName();
    // An unticked box removes the entry, and a failed removal is reported just like a failed
    // write.
    const bool autoStart = checkBoxAutoStartApp->isChecked() ? CAutoStart::write(name, CAutoStart::expectedEntry())
                                                              : CAutoStart::remove(name);
    if (!autoStart)
        failed << tr("Auto start application");

    CGlobalLogic* logic = CGlobalLogic::instance();
    QString picture = lineEditPicturePath->text();
    // Folders are handed on with forward slashes, so "D:\pics" becomes "D:/pics"; the field keeps
    // the text it had.
    picture.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (logic->setCapturePath(picture) != 1)
        failed << tr("Picture Path");
    QString download = lineEditDownloadPath->text();
    download.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (logic->setDownloadPath(download) != 1)
        failed << tr("Download Path");
    if (!WriteUserKey(QStringLiteral("Monitor/AutoStream"), checkBoxAutoSelectStream->isChecked()))
        failed << tr("Auto Switching between Sub Stream and Main Stream");

    if (!AppSettings::setShowWizard(checkBoxShowWizard->isChecked()))
        failed << tr("Show Start Up Wizard");
    if (!AppSettings::setAutoLogin(checkBoxAutoLogin->isChecked()))
        failed << tr("Auto login");
    bool login = AppSettings::setSavePassword(checkBoxRememberPassword->isChecked());
    if (checkBoxRememberPassword->isChecked()) {
        char cipher[256] = {};
        // The earlier result stands last in the chain so that encrypting and storing still run
        // when setSavePassword failed; placed first, it would skip them. If encrypting fails,
        // setLoginInfo is not called, so no unfinished text is stored as the password.
        login = blowfishEncryptHex(user.Password, cipher) &&
                AppSettings::setLoginInfo(recordtext::Text(user.Name), QString::fromLatin1(cipher), user.AccountType) &&
                login;
    }
    if (!login)
        failed << tr("Remember login password");
    // Gives one message for all failures, such as "Not saved: Picture Path, Auto login", and then
    // carries on: a changed language is still stored.
    if (!failed.isEmpty())
        FancyMessageBox::showMessage(tr("Not saved: %1").arg(failed.join(QStringLiteral(", "))));

    const QString language = comboBoxLanguage->currentData().toString();
    // With the same language there is nothing to restart for, so the method ends here. After a
    // language change, the restart question takes the place of "Success!".
    if (language == AppSettings::getLanguage()) {
        if (failed.isEmpty())
            FancyMessageBox::showMessage(tr("Success!"));
        return;
    }
    if (!AppSettings::setLanguage(language)) {
        FancyMessageBox::showMessage(tr("Not saved: %1").arg(tr("Language")));
        return;
    }
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Do you want to restart this application immediately?"), tr("Yes"),
                                             tr("No"), QString(), 0, -1);
    // Only the "Yes" button restarts; "No", Escape and closing the box leave it for the next start.
    if (answer != 0)
        return;
    // Both the live view state and the preview have to be stored before quit, which therefore
    // comes last.
    CMainTabBar::storeLiveViewState();
    const QString folder = UserFolder();
    // Reads the flag back from the file instead of the check box, so the preview is saved only if
    // the option was really stored.
    if (!folder.isEmpty() && ReadFlag(CIniSettings(folder + QStringLiteral("/config.ini")),
                                      QStringLiteral("Monitor/ResumePreview")))
        CGlobalData::instance()->savePreviewXml(folder);
    CDesktopSeams::quit(799);
}

// Puts the defaults into the form. Only the log days and the alarm number are written at once; the
// check boxes, folders, language and interval wait for Apply, and showing the form again before
// that brings the stored values back.
void CSysBaseConfig::onSettingDefault()
{
    comboBoxLogRetentionTime->setCurrentIndex(0);
    comboBoxAlarmInfoNum->setCurrentIndex(0);
    WriteUserKey(QStringLiteral("System/LogSavingdays"), 30);
    WriteUserKey(QStringLiteral("System/MaxAlarmInfoNum"), comboBoxAlarmInfoNum->currentText().toInt());
    CSqlLogManager::instance()->setLogSavingDays(30);
    const QString folder = UserFolder();
    lineEditPicturePath->setText(folder + QStringLiteral("/pictures"));
    lineEditDownloadPath->setText(folder + QStringLiteral("/downloads"));
    int language = -1;
    for (int i = 0; i < comboBoxLanguage->count() && language < 0; ++i)
        if (comboBoxLanguage->itemText(i) == tr("SimpChinese"))
            language = i;
    // Without a row for that language the search leaves -1, and the first row is taken.
    comboBoxLanguage->setCurrentIndex(std::max(language, 0));
    for (QCheckBox* box : {checkBoxAutoCapture, checkBoxAutoStartApp, checkBoxResumeLastPreviewStatus,
                           checkBoxAutoSelectStream, checkBoxShowWizard, checkBoxAutoLogin, checkBoxRememberPassword})
        box->setChecked(false);
    lineEditAutoCapture->setText(QStringLiteral("60"));
}

void CSysBaseConfig::onOpenFilePath()
{
    // The dialog opens in the folder shown now, or in /home when the field is empty. An empty
    // answer means that nothing was chosen and leaves the field alone.
    const QString start = lineEditPicturePath->text().isEmpty() ? QStringLiteral("/home") : lineEditPicturePath->text();
    const QString chosen = CDesktopSeams::chooseFolder(this, tr("Open Directory"), start);
    if (!chosen.isEmpty())
        lineEditPicturePath->setText(chosen);
}

void CSysBaseConfig::onOpenDownloadFilePath()
{
    const QString start =
        lineEditDownloadPath->text().isEmpty() ? QStringLiteral("/home") : lineEditDownloadPath->text();
    const QString chosen = CDesktopSeams::chooseFolder(this, tr("Open Directory"), start);
    // Tested before the field changes, so a refused folder leaves the previous one in place.
    if (chosen.size() > kMaxDownloadPath) {
        FancyMessageBox::showMessage(tr("Download path is too long, please reset the download path"));
        return;
    }
    if (!chosen.isEmpty())
        lineEditDownloadPath->setText(chosen);
}

// Auto login and auto start both depend on the remembered password, so they go off with it.
// Ticking this box again does not bring them back.
void CSysBaseConfig::onCheckRememberPswStateChanged(int state)
{
    if (state != Qt::Checked) {
        checkBoxAutoStartApp->setChecked(false);
        checkBoxAutoLogin->setChecked(false);
    }
}

// Auto start needs auto login, so it goes off too. Ticking auto login changes no other box.
void CSysBaseConfig::onCheckAutoLoginStateChanged(int state)
{
    if (state != Qt::Checked)
        checkBoxAutoStartApp->setChecked(false);
}

// Ticks the two options that auto start relies on. Their own handlers act only on unticking, so
// the three handlers cannot set each other off in a circle.
void CSysBaseConfig::onCheckAutoStartAppStateChanged(int state)
{
    if (state == Qt::Checked) {
        checkBoxRememberPassword->setChecked(true);
        checkBoxAutoLogin->setChecked(true);
    }
}

// The interval can be edited only while auto capture is on; its text is kept when the field is
// disabled.
void CSysBaseConfig::onAutoCaptureStateChanged(int state)
{
    lineEditAutoCapture->setEnabled(state == Qt::Checked);
}

CSystemConfigWidget::CSystemConfigWidget(QWidget* parent) : CDropWidget(parent)
{
    setObjectName(QStringLiteral("SystemConfigWidget"));
    // The selector names this one object, so the transparent background does not spread to the
    // child widgets. It has to match the object name set above; the form below follows the same
    // pattern.
    setStyleSheet(QStringLiteral("#SystemConfigWidget{background:transparent;}"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(35, 30, 35, 30);
    m_tabs = new QTabWidget(this);
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_form = new CSysBaseConfig(m_tabs);
    m_form->setObjectName(QStringLiteral("BasicConfig"));
    m_form->setStyleSheet(QStringLiteral("#BasicConfig{background:transparent;}"));
    m_form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tabs->addTab(m_form, tr("Basic Config"));
    grid->addWidget(m_tabs, 1, 1);
}
