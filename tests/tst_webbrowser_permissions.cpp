// What a page may use of the computer: the control asks the person once per origin, feature
// and profile, and refuses notifications without asking.
//
// The engine asks for a camera or a microphone only when it finds one, so it runs here with
// its stand-in devices (--use-fake-device-for-media-stream); the answer still comes from the
// control. Pages come from 127.0.0.1, which the engine counts as a secure origin.

#include "ui_unPermissions.h"
#include "unControlFixture.h"
#include "unPermissions.h"
#include "unWebBrowser.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineProfile>

using namespace Qt::StringLiterals;
using enginetest::AskByClick;
using enginetest::AskingPage;
using enginetest::Evaluate;
using enginetest::TTestPrompts;
using enginetest::WaitForLoad;

namespace {

// A control of its own profile, with the asking page loaded.
struct TAskingBrowser
{
    // The prompts are set and the control attached before the page loads, so whatever the page
    // asks finds them in place. The outcome goes into Ready because a QVERIFY here would only
    // leave the constructor, and the test would run on. The profile and prompts are not owned: the
    // tests declare them first, so the browser is destroyed before them.
    TAskingBrowser(TBrowserProfile &profile, TPrompts *prompts, const QUrl &page)
    {
        profile.SetPrompts(prompts);
        profile.Attach(Browser);
        Browser.resize(640, 400);
        Browser.show();
        Browser.load(page);
        // The window has to be on screen before the tests click in it. If it never is, the load is
        // not waited for and Ready stays false.
        Ready = QTest::qWaitForWindowExposed(&Browser) && WaitForLoad(&Browser, u"Ask"_s);
    }

    TWebBrowser Browser;
    // Each test checks this before anything else; the clicks mean nothing without a shown window
    // and a loaded page.
    bool Ready = false;
};

} // namespace

class TestWebBrowserPermissions final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void permissionDialog();
    void askedOncePerOriginAndFeature_data();
    void askedOncePerOriginAndFeature();
    void answersBelongToTheProfile();
    void notificationsAreRefusedWithoutAsking();

private:
    QUrl AskingUrl() const { return m_server.url(u"/ask"_s); }
    // The form in which the prompts are given the origin: scheme, host, port and a bare slash,
    // without the "/ask" of the page that asked.
    QUrl Origin() const { return m_server.url(u"/"_s); }

    // Shared by the tests, so their pages have one origin throughout. Only a fresh profile keeps
    // the answer of one test from reaching the next.
    TTestServer m_server;
};

void TestWebBrowserPermissions::initTestCase()
{
    QVERIFY(m_server.start());
    // Before the first profile starts the engine.
    enginetest::SetEngineFlags("--disable-gpu --use-fake-device-for-media-stream");
    m_server.setPage(u"/ask"_s, AskingPage("Ask"));
}

void TestWebBrowserPermissions::permissionDialog()
{
    enginetest::FailOnConnectWarnings();
    TfrmPermission dialog(QUrl(u"https://maps.test:8443/where?x=1"_s), QWebEnginePage::Geolocation);
    const auto &ui = dialog.Controls();
    QCOMPARE(ui.lblQuestion->text(), u"https://maps.test:8443 wants to know your location."_s);
    QVERIFY(dialog.isModal());
    QVERIFY(ui.btnBlock->isDefault()); // a stray Enter blocks
    QSignalSpy finished(&dialog, &QDialog::finished);
    // open() returns at once, unlike exec(), so the test can go on to click. The same dialog is
    // opened twice, which is why the spy counts 1 and then 2, and the last entry is the one read.
    dialog.open();
    QTest::mouseClick(ui.btnAllow, Qt::LeftButton);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.constLast().constFirst().toInt(), int(QDialog::Accepted));
    dialog.open();
    QTest::mouseClick(ui.btnBlock, Qt::LeftButton);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.constLast().constFirst().toInt(), int(QDialog::Rejected));
}

void TestWebBrowserPermissions::askedOncePerOriginAndFeature_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QWebEnginePage::Feature>("feature");
    QTest::addColumn<bool>("allow");

    // %1 is the method and %2 what it is asked for, so camera becomes getUserMedia({video: true}).
    // A refusal rejects the promise with the name NotAllowedError, which done() hands back to the
    // test.
    const QString media = u"navigator.mediaDevices.%1(%2).then(() => done('granted'), "
                          u"e => done(e.name));"_s;
    // Allowed, a position may still be unknown: only code 1 is a refusal.
    const QString location = u"navigator.geolocation.getCurrentPosition(() => done('granted'), "
                             u"e => done(e.code == 1 ? 'NotAllowedError' : 'granted'));"_s;
    // The lock is reported here through two events on the document. They are turned into the same
    // two words as the other scripts, so one test body can judge every row.
    const QString pointer = u"document.onpointerlockchange = () => done('granted'); "
                            u"document.onpointerlockerror = () => done('NotAllowedError'); "
                            u"document.getElementById('box').requestPointerLock();"_s;
    const struct
    {
        const char *name;
        QString script;
        QWebEnginePage::Feature feature;
    } cases[] = {
        {"location", location, QWebEnginePage::Geolocation},
        {"camera", media.arg(u"getUserMedia"_s, u"{video: true}"_s),
         QWebEnginePage::MediaVideoCapture},
        {"microphone", media.arg(u"getUserMedia"_s, u"{audio: true}"_s),
         QWebEnginePage::MediaAudioCapture},
        {"camera and microphone", media.arg(u"getUserMedia"_s, u"{video: true, audio: true}"_s),
         QWebEnginePage::MediaAudioVideoCapture},
        {"screen", media.arg(u"getDisplayMedia"_s, u"{video: true}"_s),
         QWebEnginePage::DesktopVideoCapture},
        {"screen and sound", media.arg(u"getDisplayMedia"_s, u"{video: true, audio: true}"_s),
         QWebEnginePage::DesktopAudioVideoCapture},
        {"mouse lock", pointer, QWebEnginePage::MouseLock},
    };
    // Seven cases, each allowed and blocked, make 14 rows, named like "camera, blocked".
    for (const auto &c : cases) {
        for (const bool allow : {true, false}) {
            QTest::addRow("%s, %s", c.name, allow ? "allowed" : "blocked")
                << c.script << c.feature << allow;
        }
    }
}

void TestWebBrowserPermissions::askedOncePerOriginAndFeature()
{
    QFETCH(QString, script);
    QFETCH(QWebEnginePage::Feature, feature);
    QFETCH(bool, allow);

    // A profile of its own, so no answer of another row is remembered.
    TBrowserProfile profile(TBrowserProfile::TStorage::OffTheRecord);
    TTestPrompts prompts;
    prompts.AllowPermissions = allow;
    TAskingBrowser asking(profile, &prompts, AskingUrl());
    QVERIFY(asking.Ready);
    TWebBrowser *browser = &asking.Browser;

    // Asked from a click, because the browser gives screen capture and mouse lock only to a page
    // the person has just acted on.
    const QString first = AskByClick(browser, script);
    QCOMPARE(prompts.PermissionsAsked.size(), 1);
    QCOMPARE(prompts.PermissionsAsked.constFirst().first, Origin());
    QCOMPARE(prompts.PermissionsAsked.constFirst().second, feature);
    // The control is a window by itself here, so it is the parent the question is given.
    QCOMPARE(prompts.Parents.constFirst(), browser);
    // Allowed does not have to mean granted: the device or screen may still fail for a reason of
    // its own. Only the name of a refusal would show that the answer did not arrive.
    if (allow)
        QVERIFY2(first != u"NotAllowedError", qPrintable(first));
    else
        QCOMPARE(first, u"NotAllowedError"_s);

    // The answer holds: the page gets the same, and nobody is asked again.
    if (feature == QWebEnginePage::MouseLock)
        Evaluate(browser->page(), u"document.exitPointerLock()"_s);
    // The same script from a new click. The count staying at 1 shows that the first answer was
    // remembered, and the equal result that it was remembered rightly, for a block as much as for
    // a permission.
    const QString second = AskByClick(browser, script);
    QCOMPARE(prompts.PermissionsAsked.size(), 1);
    QCOMPARE(second, first);
}

void TestWebBrowserPermissions::answersBelongToTheProfile()
{
    const QString camera = u"navigator.mediaDevices.getUserMedia({video: true})"
                           u".then(() => done('granted'), e => done(e.name));"_s;
    // Two profiles share one prompts object, so a single count covers the three controls: 1 after
    // the first, still 1 for the second control of that profile, and 2 once the other profile
    // asks. The prompts are left at their starting answer, which refuses.
    TBrowserProfile first(TBrowserProfile::TStorage::OffTheRecord);
    TBrowserProfile second(TBrowserProfile::TStorage::OffTheRecord);
    TTestPrompts prompts;
    TAskingBrowser one(first, &prompts, AskingUrl());
    TAskingBrowser sameProfile(first, &prompts, AskingUrl());
    TAskingBrowser otherProfile(second, &prompts, AskingUrl());
    QVERIFY(one.Ready && sameProfile.Ready && otherProfile.Ready);

    QCOMPARE(AskByClick(&one.Browser, camera), u"NotAllowedError"_s);
    QCOMPARE(prompts.PermissionsAsked.size(), 1);
    QCOMPARE(AskByClick(&sameProfile.Browser, camera), u"NotAllowedError"_s);
    QCOMPARE(prompts.PermissionsAsked.size(), 1);
    QCOMPARE(AskByClick(&otherProfile.Browser, camera), u"NotAllowedError"_s);
    QCOMPARE(prompts.PermissionsAsked.size(), 2);
}

void TestWebBrowserPermissions::notificationsAreRefusedWithoutAsking()
{
    TBrowserProfile profile(TBrowserProfile::TStorage::OffTheRecord);
    TTestPrompts prompts;
    // Set to allow, so that the "denied" below cannot have come from the prompts.
    prompts.AllowPermissions = true;
    TAskingBrowser asking(profile, &prompts, AskingUrl());
    QVERIFY(asking.Ready);
    // The promise resolves with the state as a word even when refused, so done can take it
    // directly and no error branch is needed.
    QCOMPARE(AskByClick(&asking.Browser, u"Notification.requestPermission().then(done);"_s),
             u"denied"_s);
    QCOMPARE(prompts.PermissionsAsked.size(), 0);
}

TAMBERLY_ENGINE_TEST_MAIN(TestWebBrowserPermissions)
#include "tst_webbrowser_permissions.moc"
