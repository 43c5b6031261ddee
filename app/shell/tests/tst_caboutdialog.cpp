/*
 * Runs the about dialog over a table of version files. For each row the test writes version.txt
 * into a folder of its own, points the program folder there while CAppVersionInfo is constructed,
 * builds the dialog from the installed version and compares which labels show and what they say.
 * initTestCase prepares the home folder and the skin that the rows rely on.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include "caboutdialog.h"
#include "cappversioninfo.h"
#include "shelltesthome.h"

// The about dialog over the version files an installation may have.
class TestCAboutDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowsFollowTheVersionFile_data();
    void rowsFollowTheVersionFile();

private:
    // Held for the whole run, because its temporary directory is removed when it is destroyed.
    std::unique_ptr<ShellTestHome> m_home;
};

void TestCAboutDialog::initTestCase()
{
    // The window title check expects this name.
    QCoreApplication::setApplicationName("torvik");
    m_home = std::make_unique<ShellTestHome>();
    m_home->applySkin();
}

void TestCAboutDialog::rowsFollowTheVersionFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("shown");   // value labels shown, by object name
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("date");
    // The ampersand in the home page's query lets the test see that the link is escaped as HTML.
    QTest::newRow("complete") << QByteArray("[info]\nappname=Torvik\nversion=V1.1.0.0.1\nreleasedate=20150609\n"
                                            "email=support@example.org\nhomepage=http://www.example.org/a?b=1&c=2\n")
                              << QStringList{"labelName", "labelVersion", "labelReleaseDate", "labelEmail", "labelHomePage"}
                              << "Torvik" << "20150609";
    // The name row shows even when empty; the others hide without a value.
    QTest::newRow("no keys") << QByteArray("[info]\n") << QStringList{"labelName"} << "" << "";
    QTest::newRow("no file") << QByteArray() << QStringList{"labelName"} << "" << "";
    // A date with dashes counts as no date: its row hides and its text stays empty.
    QTest::newRow("dashed date") << QByteArray("[info]\nappname=Torvik\nreleasedate=2015-06-09\n")
                                 << QStringList{"labelName"} << "Torvik" << "";
}

void TestCAboutDialog::rowsFollowTheVersionFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, shown);
    QFETCH(QString, name);
    QFETCH(QString, date);
    // version.txt is installed with the programs: a programs' folder of the test's own.
    const QString programs = m_home->filePath("programs");
    QDir().mkpath(programs);
    // The rows share the folder, so an earlier row's file must go, or "no file" would read it.
    QFile::remove(programs + "/version.txt");
    if (!file.isEmpty()) {
        QFile f(programs + "/version.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    torvik::SetProgramFolder(programs);
    CAppVersionInfo version;  // reads the file; never started, so it asks no service
    // Put back before the dialog is built, so the test's folder affects the reading of the version
    // alone.
    torvik::SetProgramFolder(ShellTestHome::builtAppFolder());
    CAboutDialog dialog(version.installedVersion());
    // Needed before the row checks: isVisible() is false for the children of a window not yet
    // shown.
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("torvik"));
    QCOMPARE(dialog.size(), QSize(316, 279));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    const QStringList all{"labelName", "labelVersion", "labelReleaseDate", "labelEmail", "labelHomePage"};
    for (const QString& row : all) {
        auto* value = dialog.findChild<QLabel*>(row);
        auto* tag = dialog.findChild<QLabel*>(row + "Tag");
        QVERIFY(value && tag);
        QCOMPARE(value->isVisible(), shown.contains(row));
        QCOMPARE(tag->isVisible(), shown.contains(row));
    }
    QCOMPARE(dialog.findChild<QLabel*>("labelName")->text(), name);
    QCOMPARE(dialog.findChild<QLabel*>("labelReleaseDate")->text(), date);
    auto* logo = dialog.findChild<QLabel*>("labelLogo");
    QVERIFY(!logo->pixmap().isNull());
    QVERIFY(logo->height() >= 80);
    if (shown.contains("labelHomePage")) {
        auto* home = dialog.findChild<QLabel*>("labelHomePage");
        QVERIFY(home->openExternalLinks());
        QVERIFY(home->text().contains("href=\"http://www.example.org/a?b=1&amp;c=2\""));
        auto* email = dialog.findChild<QLabel*>("labelEmail");
        QCOMPARE(email->textFormat(), Qt::PlainText);
        QVERIFY(email->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

// The test class is declared in this source file, so its moc output is included at the end.
QTEST_MAIN(TestCAboutDialog)
#include "tst_caboutdialog.moc"
