#pragma once

// The fixture of the window tests: a local server that the engine reaches as the maker's
// host, an off-the-record profile that outlives every window, and a fresh working folder per
// test, so the history file of one test never leaks into another.

#include "ui_unKelmPreviewBrowser.h"
#include "unApplication.h"
#include "unBrowserProfile.h"
#include "unEngineTest.h"
#include "unKelmPreviewBrowser.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>

#include <sys/stat.h>

namespace enginetest {

inline constexpr int LoadTimeout = 20000;

// Until the condition holds, the event loop running all the while. (QTest::qWaitFor sleeps
// between its passes, and the engine, whose work arrives through the event loop, crawls.)
template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition, int timeout = LoadTimeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

class TWindowFixture final
{
public:
    // initTestCase: before any profile exists.
    bool Start(QObject *owner)
    {
        if (!Server.start())
            return false;
        RouteHostsTo(Server);
        toolkit::SetApplicationTitle(QStringLiteral("Tamberly Preview Browser"));
        Profile = new TBrowserProfile(TBrowserProfile::TStorage::OffTheRecord, owner);
        m_startFolder = QDir::currentPath();
        return true;
    }

    // init: a new, empty working folder, and a server log that starts from nothing.
    bool EnterNewFolder()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        Server.clear();
        return m_folder->isValid() && QDir::setCurrent(m_folder->path());
    }

    // cleanup
    void LeaveFolder() { QDir::setCurrent(m_startFolder); }

    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindow() const
    {
        auto window = std::make_unique<TfrmKelmPreviewBrowser>(*Profile, HomeHost);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("window did not become active");
        return window;
    }

    // Opened, once its start page (titled "Start") has loaded; a warning where it did not.
    std::unique_ptr<TfrmKelmPreviewBrowser> OpenWindowOnStartPage() const
    {
        auto window = OpenWindow();
        const QWebEngineView *browser = window->Controls().WebBrowser;
        if (!WaitUntil([&] {
                return browser->title() == QStringLiteral("Start") && !browser->page()->isLoading();
            }))
            qWarning("start page did not load");
        return window;
    }

    QString Folder() const { return m_folder->path(); }
    QString HistoryPath() const { return m_folder->filePath(QStringLiteral("adressen.txt")); }
    // Makes the history unreadable at start: a pipe where the file should be. A folder would
    // not do: the window starts as with no history then.
    bool BlockHistory() const
    {
        return ::mkfifo(QFile::encodeName(HistoryPath()).constData(), 0600) == 0;
    }
    // An address of the server that needs no host mapping.
    QString Local(const QString &path) const { return Server.url(path).toString(); }

    TTestServer Server{{HomeHost.toString()}};
    TBrowserProfile *Profile = nullptr;

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_startFolder;
};

// The documents a page asks for, in order, each noted before its request goes out. The engine
// asks in the order the loads were started: once the next command's request has reached the
// server, a request that an earlier command should not have made is here, however late it
// would have reached the server.
class TAskedPages final : public QWebEngineUrlRequestInterceptor
{
public:
    explicit TAskedPages(QWebEnginePage *page) : m_page(page)
    {
        page->setUrlRequestInterceptor(this);
    }
    ~TAskedPages() override
    {
        if (m_page)
            m_page->setUrlRequestInterceptor(nullptr);
    }
    Q_DISABLE_COPY_MOVE(TAskedPages)

    const QList<QUrl> &Urls() const { return m_urls; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            m_urls.append(info.requestUrl());
    }

private:
    QPointer<QWebEnginePage> m_page;
    QList<QUrl> m_urls;
};

// Types into the address box as a person would, after clicking it empty; true when the box
// holds the text afterwards.
[[nodiscard]] inline bool TypeAddress(TfrmKelmPreviewBrowser &window, const QString &text)
{
    QComboBox *box = window.Controls().cmbAdres;
    box->setFocus(Qt::MouseFocusReason);
    if (!QTest::qWaitFor([&] { return box->hasFocus(); }))
        return false;
    box->lineEdit()->clear();
    QTest::keyClicks(QApplication::focusWidget(), text);
    return box->currentText() == text;
}

inline QByteArray Page(const QByteArray &title, const QByteArray &script = {})
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><h1>" + title + "</h1><script>" + script +
           "</script></body></html>";
}

} // namespace enginetest
