// The alarm sounds the installation carries.
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>

class TestCAlarmSoundPlayer : public QObject
{
    Q_OBJECT
private slots:
    void everyLanguageHasTheFourSounds_data();
    void everyLanguageHasTheFourSounds();
};

void TestCAlarmSoundPlayer::everyLanguageHasTheFourSounds_data()
{
    QTest::addColumn<QString>("file");
    for (const char* language : {"English", "SimpChinese"})
        for (const char* sound : {"lost.wav", "outAlarm.wav", "motion.wav", "cover.wav"})
            QTest::addRow("%s/%s", language, sound)
                << qEnvironmentVariable("TORVIK_TEST_BIN") + "/sound/" + language + "/" + sound;
}

void TestCAlarmSoundPlayer::everyLanguageHasTheFourSounds()
{
    QFETCH(QString, file);
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    // The sound facility reads it as a sound: it loads, it is not refused.
    QSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(file));
    QTRY_VERIFY(effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error);
    QCOMPARE(effect.status(), QSoundEffect::Ready);
}

QTEST_MAIN(TestCAlarmSoundPlayer)
#include "tst_calarmsoundplayer.moc"
