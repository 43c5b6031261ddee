/*
 * Opens the library state window on a temporary home folder, checks that it reports a started
 * library and can save its picture, then waits for an error log after it has closed.
 */
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include "clibrarystatewindow.h"

class TestCLibraryStateWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsStartedLibrary();

private:
    QTemporaryDir m_home;
};

void TestCLibraryStateWindow::initTestCase()
{
    // Set before the window exists, so that the library starts in the temporary folder.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
}

void TestCLibraryStateWindow::showsStartedLibrary()
{
    {
        CLibraryStateWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.IsLibraryStarted());
        QCOMPARE(w.findChild<QLabel*>("libraryState")->text(), QString("started"));
        CLibraryStateWindow::SaveScreenshots(m_home.filePath("shots"));
        QVERIFY(QFile::exists(m_home.filePath("shots/LibraryStateWindow.png")));
    }
    // Closing the window stopped the library; the run's error log stays behind.
    QTRY_VERIFY(!QDir(m_home.filePath("ErrorLog")).entryList(QDir::Files).isEmpty());
}

QTEST_MAIN(TestCLibraryStateWindow)
#include "tst_clibrarystatewindow.moc"
