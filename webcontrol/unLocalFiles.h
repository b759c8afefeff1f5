#pragma once

#include <QWebEngineUrlRequestInterceptor>

// What a page opened from a file may not read: another file, by fetch or XMLHttpRequest from
// the page or its workers, nor one it shows in a frame or an object, whose document it could
// read as the engine counts all files as one origin. Pictures, style sheets, scripts and
// fonts beside the page still load.
//
// Qt 6.4 has no setting for this: with LocalContentCanAccessFileUrls off a page opened from
// a file loads no file at all, not even the pictures beside it. What a shared worker loads
// reaches no interceptor: the profile turns shared workers off.
class TLocalFileReads final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLocalFileReads)

public:
    explicit TLocalFileReads(QObject *parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
