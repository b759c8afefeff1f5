#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

QT_BEGIN_NAMESPACE
class QPrinter;
class QWidget;
QT_END_NAMESPACE

// Who asks to sign in: a site (its origin) or a proxy (its host), and under which realm.
struct TSignInRequest
{
    QString site;
    QString realm;
    bool proxy = false;
};

struct TCredentials
{
    QString user;
    QString password;
};

// What a page's alert(), confirm() or prompt() puts to the person.
struct TPageQuestion
{
    enum class TKind
    {
        Alert,
        Confirm,
        Prompt,
        // Whether to leave a page that asked to be kept (beforeunload): Leave or Stay.
        Leave
    };
    TKind kind = TKind::Alert;
    QString site;  // the page's origin, as addresses are shown
    QString text;  // the page's own words
    QString value; // what a prompt's field starts with
    // The page keeps opening dialogs: the person may stop it.
    bool offerToStop = false;
};

struct TPageAnswer
{
    bool accepted = false; // OK rather than Cancel or closed
    QString value;         // a prompt's field
    bool stop = false;     // no more dialogs from this page
};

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

// Everything the browser asks the person, and the desktop's programs that open files. The
// program answers with its own dialogs; tests answer in the person's place. Each question is
// modal to parent and may run an event loop in which the one asking goes.
class TPrompts : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPrompts)

public:
    explicit TPrompts(QObject *parent = nullptr) : QObject(parent) {}
    ~TPrompts() override;

    // False when the person cancels; the credentials are filled in only on true.
    virtual bool AskSignIn(QWidget *parent, const TSignInRequest &request,
                           TCredentials &credentials) = 0;
    // True to allow the origin the feature.
    virtual bool AskPermission(QWidget *parent, const QUrl &origin,
                               QWebEnginePage::Feature feature) = 0;
    // A page's alert(), confirm(), prompt() or leave question; cancelled when the dialog
    // goes with its window.
    virtual TPageAnswer AskPage(QWidget *parent, const TPageQuestion &question) = 0;
    // Sets up the printer; false cancels printing.
    virtual bool AskPrint(QWidget *parent, QPrinter &printer) = 0;
    // Before a download that can run code is opened.
    virtual TRunAnswer AskToRun(QWidget *parent, const TRunQuestion &question) = 0;
    // Hands a file or folder to the desktop's program for it.
    virtual void Open(const QUrl &url) = 0;
};

// Who asks, looked up at each question: a test may put its stand-in in after the control
// was attached.
using TPromptsSource = std::function<TPrompts &()>;
