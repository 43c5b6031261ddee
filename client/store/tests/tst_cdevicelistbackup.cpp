#include <QTest>

#include "cdevicelistbackup.h"
#include "devicestoretestkit.h"

using namespace devicestoretest;

namespace {

const QByteArray kHead =
    "insert into Devices(ID,GroupID,Name,Address,Port,CloudID,MAC,UserName,Password,AnalogChan,DigitalChan,"
    "AlarmChan,DeviceType,LoginType,Vendor,AlarmInputChan)";

QByteArray GoodLine(int id)
{
    return kHead + " values(" + QByteArray::number(id) + ",0,'good " + QByteArray::number(id)
        + "','10.0.0.1',80,'','','admin','',1,0,0,2,0,0,0);";
}

QByteArray ReadFile(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString& file, const QByteArray& content)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Rows as comparable texts; NULL stays distinct from an empty text.
QStringList RowTexts()
{
    QStringList texts;
    for (const QVariantList& row : Rows()) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        texts << cells.join('|');
    }
    return texts;
}

}  // namespace

class TestCDeviceListBackup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exportLineFormat();
    void roundTrip();
    void acceptedForms_data();
    void acceptedForms();
    void hostileFilesRefused_data();
    void hostileFilesRefused();
    void missingFileOrFolder();
    void unusableDatabase();

private:
    QTemporaryDir m_suite;
};

void TestCDeviceListBackup::initTestCase()
{
    qputenv("TORVIK_HOME", m_suite.path().toLocal8Bit());
    CWriteLogThread::GetInstance();
    OpenFailures::Install();
}

void TestCDeviceListBackup::exportLineFormat()
{
    CCaseHome home;
    home.LogIn();
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), 0);
    QCOMPARE(ReadFile(home.Path() + "/devices.backup"), QByteArray());  // an empty table, an empty file

    Kalvo_DeviceInfo a = Device("first"), b = Device("O'Brien's cam", "secret", "10.0.0.2"), c = Device("third");
    SetText(b.CloudID, 64, "SN'1");
    SetText(b.MAC, 32, "00:11");
    b.AnalogChan = 4;
    b.AlarmChan = 1;
    b.AlarmInputChan = 2;
    b.GroupID = 3;
    QVERIFY(Store()->AddDevice(&a) && Store()->AddDevice(&b) && Store()->AddDevice(&c));
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), 0);

    const QByteArray file = ReadFile(home.Path() + "/devices.backup");
    QVERIFY(file.endsWith(");\n"));
    const QList<QByteArray> lines = file.chopped(1).split('\n');
    QCOMPARE(lines.size(), 3);
    for (const QByteArray& line : lines) {
        QVERIFY(line.startsWith(kHead + " values("));
        QVERIFY(line.endsWith(");"));
    }
    const QByteArray cipher = Rows().value(1).value(8).toString().toLatin1();
    QCOMPARE(lines[1], kHead + " values(2,3,'O''Brien''s cam','10.0.0.2',34567,'SN''1','00:11','admin','" + cipher
                           + "',4,0,1,2,0,0,2);");
    QVERIFY(!file.contains("secret"));
}

void TestCDeviceListBackup::roundTrip()
{
    CCaseHome home("source");
    home.LogIn();
    Kalvo_DeviceInfo d[3] = {Device("it's \"quoted\", (1)", "p'1"), Device("two\nlines", "x"),
                             Device("K\xc3\xa4mera", QByteArray(63, 'q'))};
    d[0].GroupID = 7;  // a group that the target does not have
    for (auto& x : d)
        QVERIFY(Store()->AddDevice(&x));
    // A row with NULL integers, as an import of a shorter line leaves.
    QVERIFY(Store()->Database().Run("INSERT INTO Devices (ID,GroupID,Name,Address,Port,CloudID,MAC,UserName,"
                                    "Password,LoginType) VALUES (40,0,'sparse','',1,'','','admin','',0)"));
    const QStringList source = RowTexts();
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), 0);
    // The same database already has every ID: nothing changes.
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), 0);
    QCOMPARE(RowTexts(), source);

    Login("target", 0);
    Reopen();
    QVERIFY(Store()->LoadAllDevices());
    Kalvo_DeviceInfo own = Device("own device");
    QVERIFY(Store()->AddDevice(&own));
    QCOMPARE(own.ID, 1);  // clashes with the first imported row: the stored one stays
    const QString ownRow = RowTexts().value(0);
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), 0);
    QStringList expected = source;
    expected[0] = ownRow;
    QCOMPARE(RowTexts(), expected);
    // The memory table is left alone until the next load.
    QCOMPARE(Store()->GetDeviceCount(), 1);
    QVERIFY(Store()->LoadAllDevices());
    QCOMPARE(Store()->GetDeviceCount(), 4);
    for (int i : {1, 2}) {
        const std::optional<Kalvo_DeviceInfo> loaded = Stored(d[i].ID);
        QVERIFY(loaded);
        QCOMPARE(Text(loaded->Name, 64), Text(d[i].Name, 64));
        QCOMPARE(Text(loaded->Password, 64), Text(d[i].Password, 64));
    }
    QVERIFY(Store()->HasDevice(40));
}

void TestCDeviceListBackup::acceptedForms_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty file") << QByteArray() << 0;
    QTest::newRow("CR LF") << GoodLine(1) + "\r\n" + GoodLine(2) + "\r\n" << 2;
    QTest::newRow("no final line break") << GoodLine(1) + "\n" + GoodLine(2) << 2;
    QTest::newRow("blank lines") << "\n" + GoodLine(1) + "\n  \n\n" << 1;
    QTest::newRow("no semicolon") << QByteArray(GoodLine(1)).chopped(1) + "\n" << 1;
    QTest::newRow("blanks and letter case")
        << QByteArray("INSERT  Into\tDevices ( ID , GroupID,Name,Port,UserName,LoginType ) VALUES "
                      "( 5 , 0 , 'x' , -80 , 'admin',0 ) ; \n")
        << 1;
    QTest::newRow("null and empty integer")
        << QByteArray("insert into Devices(ID,GroupID,Name,Port,UserName,LoginType,CloudID,Vendor) values(6,0,'n',1,"
                      "'admin',0,null,);\n")
        << 1;
    QTest::newRow("line break inside a text")
        << QByteArray("insert into Devices(ID,GroupID,Name,Port,UserName,LoginType) values(7,0,'a\n-- b;',1,"
                      "'admin',0);\n")
        << 1;
}

void TestCDeviceListBackup::acceptedForms()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    CCaseHome home;
    home.LogIn();
    WriteFile(home.Path() + "/devices.backup", content);
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), 0);
    QCOMPARE(Rows().size(), rows);
}

void TestCDeviceListBackup::hostileFilesRefused_data()
{
    QTest::addColumn<QByteArray>("line");
    const QByteArray cols = "insert into Devices(ID,GroupID,Name,Port,UserName,LoginType)";
    QTest::newRow("second statement") << GoodLine(12).chopped(1) + "; DELETE FROM Devices;";
    QTest::newRow("second insert") << GoodLine(12) + GoodLine(13);
    QTest::newRow("another table") << QByteArray("insert into Groups(ID,Name) values(9,'x');");
    QTest::newRow("sqlite table") << QByteArray("insert into sqlite_sequence(name,seq) values('Devices',99);");
    QTest::newRow("table name case") << QByteArray("insert into devices(ID,GroupID,Name,Port,UserName,LoginType) "
                                                   "values(12,0,'x',1,'admin',0);");
    QTest::newRow("unknown column")
        << QByteArray("insert into Devices(ID,GroupID,Name,Port,UserName,LoginType,Evil) values(12,0,'x',1,'a',0,1);");
    QTest::newRow("duplicate column") << cols.chopped(1) + ",Port) values(12,0,'x',1,'a',0,2);";
    QTest::newRow("comment line") << QByteArray("-- DROP TABLE Devices");
    QTest::newRow("comment after") << GoodLine(12) + " -- note";
    QTest::newRow("block comment") << "/* x */ " + GoodLine(12);
    QTest::newRow("subselect") << cols + " values(12,0,(SELECT Password FROM Devices),1,'a',0);";
    QTest::newRow("expression") << cols + " values(12,0,'x',1+1,'a',0);";
    QTest::newRow("binary literal") << cols + " values(12,0,E'00ff',1,'a',0);";
    QTest::newRow("upper-case hex") << cols + " values(12,0,E'00FF',1,'a',0);";
    QTest::newRow("unterminated text") << cols + " values(12,0,'x,1,'a',0);";
    QTest::newRow("text for an integer") << cols + " values(12,0,'x','80','a',0);";
    QTest::newRow("number for a text") << cols + " values(12,0,5,80,'a',0);";
    QTest::newRow("empty text place") << cols + " values(12,0,,80,'a',0);";
    QTest::newRow("value missing") << cols + " values(12,0,'x',80,'a');";
    QTest::newRow("number too large") << cols + " values(99999999999999999999,0,'x',80,'a',0);";
    QTest::newRow("select instead of values") << cols + " select 12,0,'x',1,'a',0;";
    QTest::newRow("or replace") << QByteArray("insert or replace into Devices(ID,GroupID,Name,Port,UserName,LoginType) "
                                              "values(1,0,'x',1,'a',0);");
    QTest::newRow("not SQL") << QByteArray("\xff\xfe garbage");
}

void TestCDeviceListBackup::hostileFilesRefused()
{
    QFETCH(QByteArray, line);
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo kept = Device("kept", "k");
    QVERIFY(Store()->AddDevice(&kept));
    const QStringList before = RowTexts();
    // Good lines around the bad one: none of them may be imported.
    WriteFile(home.Path() + "/devices.backup", GoodLine(10) + "\n" + line + "\n" + GoodLine(11) + "\n");
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), -1);
    QCOMPARE(RowTexts(), before);
    QStringList tables;
    Store()->Database().Run("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", {},
                            [&](const QSqlQuery& q) { tables << q.value(0).toString(); });
    QCOMPARE(tables, QStringList({"Devices", "Groups", "sqlite_sequence"}));
    QTRY_VERIFY(LogText().contains("import devices failed, line 2 of devices.backup is not a device row"));
}

void TestCDeviceListBackup::missingFileOrFolder()
{
    CCaseHome home;
    home.LogIn();
    Kalvo_DeviceInfo d = Device("cam");
    QVERIFY(Store()->AddDevice(&d));
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), -1);
    QCOMPARE(Store()->ExportDevicesDB(home.Path() + "/no such folder"), -1);
    QVERIFY(!QFile::exists(home.Path() + "/no such folder"));
    // The path is the folder text and "/devices.backup", nothing more.
    QCOMPARE(CDeviceListBackup::FilePath("/x/y/"), QString("/x/y//devices.backup"));
    QDir().mkpath(home.Path() + "/dir/devices.backup");
    QCOMPARE(Store()->ExportDevicesDB(home.Path() + "/dir"), -1);
    QCOMPARE(Store()->ImportDevicesDB(home.Path() + "/dir"), -1);
}

void TestCDeviceListBackup::unusableDatabase()
{
    CCaseHome home("broken");
    QDir().mkpath(QFileInfo(home.DatabaseFile()).path());
    WriteFile(home.DatabaseFile(), QByteArray(4096, 'Z'));
    const QByteArray earlier = GoodLine(3) + "\n";
    WriteFile(home.Path() + "/devices.backup", earlier);
    home.LogIn();
    QCOMPARE(OpenFailures::Take().size(), 1);
    // An empty backup of a database that cannot be read would replace a good one.
    QCOMPARE(Store()->ExportDevicesDB(home.Path()), -1);
    QCOMPARE(ReadFile(home.Path() + "/devices.backup"), earlier);
    QCOMPARE(Store()->ImportDevicesDB(home.Path()), -1);
    QCOMPARE(ReadFile(home.DatabaseFile()), QByteArray(4096, 'Z'));
}

QTEST_GUILESS_MAIN(TestCDeviceListBackup)
#include "tst_cdevicelistbackup.moc"
