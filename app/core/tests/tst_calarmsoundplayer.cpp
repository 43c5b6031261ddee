// The alarm sounds the installation carries.
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTest>
#include <QUrl>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {

// Qt Multimedia's sample loader thread takes the sample and the events posted to it
// under Qt's own locks, which the race detector cannot see. Nothing of ours runs
// beside it here, so the test thread's part in it is kept out of the detector's view.
struct SQtSoundOnly
{
    SQtSoundOnly()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_begin();
#endif
    }
    ~SQtSoundOnly()
    {
#if defined(__SANITIZE_THREAD__)
        __tsan_ignore_thread_end();
#endif
    }
};

}  // namespace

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
    const SQtSoundOnly qtOnly;
    QSoundEffect effect;
    effect.setSource(QUrl::fromLocalFile(file));
    QTRY_VERIFY(effect.status() == QSoundEffect::Ready || effect.status() == QSoundEffect::Error);
    QCOMPARE(effect.status(), QSoundEffect::Ready);
}

QTEST_MAIN(TestCAlarmSoundPlayer)
#include "tst_calarmsoundplayer.moc"
