#pragma once

// What the tests of the browser control's own behaviour share: running script in a page,
// clicking in it as a person would, and prompts that answer the control's questions in place
// of its dialogs.

#include "unBrowserProfile.h"
#include "unPopupWindow.h"
#include "unWindowFixture.h"

#include <QPointF>
#include <QPrinter>
#include <QRegularExpression>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

namespace enginetest {

// The script's result, once the page has run it; invalid if it never answered.
inline QVariant Evaluate(QWebEnginePage *page, const QString &script)
{
    // Shared with the callback, which may still come after we stopped waiting.
    struct TAnswer
    {
        QVariant result;
        bool done = false;
    };
    const auto answer = std::make_shared<TAnswer>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->result = value;
        answer->done = true;
    });
    if (!WaitUntil([&] { return answer->done; }))
        qWarning("script did not answer: %s", qPrintable(script));
    return answer->result;
}

// A handler misspelt in a form's connections shows up as a connect warning: called from a
// test's init(), any such warning fails the test.
inline void FailOnConnectWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QObject::connect|connectSlotsByName")));
}

// The element's centre in the view, in pixels (the tests run at 96 dpi and zoom 1).
inline std::optional<QPoint> ElementCentre(QWebEngineView *view, const QString &selector)
{
    const QVariantList centre =
        Evaluate(view->page(), u"(() => { const e = document.querySelector('" + selector +
                                   u"'); if (!e) return null; const r = "
                                   u"e.getBoundingClientRect(); return [r.left + r.width / 2, "
                                   u"r.top + r.height / 2]; })()")
            .toList();
    if (centre.size() != 2)
        return std::nullopt;
    return QPointF(centre.at(0).toDouble(), centre.at(1).toDouble()).toPoint();
}

// A real click on the element, which the engine counts as the person's gesture.
[[nodiscard]] inline bool ClickElement(QWebEngineView *view, const QString &selector,
                                       Qt::MouseButton button = Qt::LeftButton)
{
    const std::optional<QPoint> centre = ElementCentre(view, selector);
    if (!centre || !view->focusProxy())
        return false;
    QTest::mouseClick(view->focusProxy(), button, {}, *centre);
    return true;
}

// Until the page of that title has loaded.
[[nodiscard]] inline bool WaitForLoad(QWebEngineView *view, const QString &title)
{
    return WaitUntil([&] { return view->title() == title && !view->page()->isLoading(); });
}

// One button that runs whatever window.ask holds, so each request comes from a click, and
// a box to do things with. Scripts report with done(result).
inline QByteArray AskingPage(const QByteArray &title)
{
    return "<!doctype html><html><head><title>" + title +
           "</title></head><body style=\"margin:0\">"
           "<button id=\"ask\" style=\"display:block;width:300px;height:60px\" "
           "onclick=\"window.ask()\">ask</button>"
           "<div id=\"box\" style=\"width:100px;height:50px;background:teal\"></div>"
           "<script>window.done = r => { window.result = String(r); };</script>"
           "</body></html>";
}

// Sets what the asking page's button does, clicks it, and returns what the page reported.
inline QString AskByClick(QWebEngineView *view, const QString &script)
{
    Evaluate(view->page(), u"window.result = undefined; window.ask = () => { " + script + u" }");
    if (!ClickElement(view, QStringLiteral("#ask")))
        return QStringLiteral("(no button)");
    const auto result = [&] {
        return Evaluate(view->page(),
                        QStringLiteral("window.result === undefined ? null : window.result"))
            .toString();
    };
    if (!WaitUntil([&] { return !result().isEmpty(); }))
        return QStringLiteral("(no answer)");
    return result();
}

// Answers in place of the person and opens in place of the desktop, with answers the test
// sets beforehand, and remembers every question.
class TTestPrompts final : public TPrompts
{
public:
    explicit TTestPrompts(QObject *parent = nullptr) : TPrompts(parent) {}

    // Sign-in answers in order; once they run out, every request is cancelled.
    QList<std::optional<TCredentials>> SignInAnswers;
    bool AllowPermissions = false;
    TPageAnswer PageAnswer{true, {}, false};
    // The PDF file a print goes to; none cancels printing.
    QString PrintTo;
    TRunAnswer RunAnswer = TRunAnswer::Cancel;

    QList<TSignInRequest> SignInsAsked;
    QList<QPair<QUrl, QWebEnginePage::Feature>> PermissionsAsked;
    // Whom sign-in and permission questions were modal to.
    QList<QWidget *> Parents;
    QList<TPageQuestion> PagesAsked;
    QList<QWidget *> PageParents;
    QList<QWidget *> PrintParents;
    QList<TRunQuestion> RunsAsked;
    QList<QUrl> Opened;

    bool AskSignIn(QWidget *parent, const TSignInRequest &request,
                   TCredentials &credentials) override
    {
        SignInsAsked.append(request);
        Parents.append(parent);
        const std::optional<TCredentials> answer =
            SignInAnswers.isEmpty() ? std::nullopt : SignInAnswers.takeFirst();
        if (answer)
            credentials = *answer;
        return answer.has_value();
    }

    bool AskPermission(QWidget *parent, const QUrl &origin,
                       QWebEnginePage::Feature feature) override
    {
        PermissionsAsked.append({origin, feature});
        Parents.append(parent);
        return AllowPermissions;
    }

    TPageAnswer AskPage(QWidget *parent, const TPageQuestion &question) override
    {
        PagesAsked.append(question);
        PageParents.append(parent);
        return PageAnswer;
    }

    bool AskPrint(QWidget *parent, QPrinter &printer) override
    {
        PrintParents.append(parent);
        if (PrintTo.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PrintTo);
        return true;
    }

    TRunAnswer AskToRun(QWidget *, const TRunQuestion &question) override
    {
        RunsAsked.append(question);
        return RunAnswer;
    }

    void Open(const QUrl &url) override { Opened.append(url); }
};

// The windows a page of owner's opened, in the order they came.
inline QList<TfrmPopup *> Popups(const QWidget *owner)
{
    return owner->findChildren<TfrmPopup *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace enginetest
