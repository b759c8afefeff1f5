#pragma once

#include <QWebEngineUrlRequestInterceptor>

// What a page opened from a file may load of other files. Qt 6.4 counts every file as one
// origin while LocalContentCanAccessFileUrls is on, and loads no file at all beside a page
// while it is off, so the page could read whatever it can load: a picture's pixels (canvas),
// a JSON file (module import), a script's text (its error message), a style sheet's rules.
// What it loads is therefore kept to its own folder and the folders below, hidden files and
// folders left out: pictures, style sheets, scripts and fonts there show and run, and are
// readable to the page as its own. Never loaded: another file by fetch or XMLHttpRequest
// (from the page or its workers), nor one shown in a frame or an object, whose document the
// page could read. What a shared worker loads reaches no interceptor: the profile turns
// shared workers off.
class TLocalFileReads final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLocalFileReads)

public:
    explicit TLocalFileReads(QObject *parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    // file lies in page's folder or a folder below it, with no hidden folder or file on the
    // way there; links are followed first.
    static bool IsBesidePage(const QUrl &page, const QUrl &file);
};
