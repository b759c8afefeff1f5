#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What the person answers when a download that can run code is to be opened.
enum class TRunAnswer
{
    Open,
    ShowInFolder,
    Cancel
};

// What the person is told about a download that can run code.
struct TRunQuestion
{
    QString fileName;
    // What kind of file it is, as the desktop calls it ("shell script").
    QString type;
    // Where it came from, as addresses are shown to the person.
    QString site;
    // Marked executable.
    bool executable = false;
};

// The person and the desktop as the download list meets them: the program asks with its own
// dialog and opens with the desktop's programs; tests answer and open in their place.
class TDownloadDesktop : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDownloadDesktop)

public:
    explicit TDownloadDesktop(QObject *parent = nullptr) : QObject(parent) {}

    // Before a download that can run code is opened.
    virtual TRunAnswer AskToRun(QWidget *parent, const TRunQuestion &question) = 0;
    // Hands a file or folder to the desktop's program for it.
    virtual void Open(const QUrl &url) = 0;
};

// A modal question with "Open", "Show in folder" (the default) and "Cancel" (Esc), and
// QDesktopServices.
class TSystemDesktop final : public TDownloadDesktop
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSystemDesktop)

public:
    explicit TSystemDesktop(QObject *parent = nullptr) : TDownloadDesktop(parent) {}

    TRunAnswer AskToRun(QWidget *parent, const TRunQuestion &question) override;
    void Open(const QUrl &url) override;
};

// Who a download list and its rows ask: looked up each time, since it may be set later.
using TDesktopSource = std::function<TDownloadDesktop &()>;

// Where a download came from, as the person is told: the scheme, host and port of its
// address (of the page's, for a blob: address), as DisplayAddress shows them; the scheme
// alone for an address without a host ("data:").
QString DownloadSite(const QUrl &address);
