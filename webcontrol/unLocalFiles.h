#pragma once

#include <QWebEngineUrlRequestInterceptor>

// What a page's scripts may not read: a file, by fetch or XMLHttpRequest, from its own page,
// its frames or its workers. Pictures, style sheets, scripts, fonts and frames beside a page
// opened from a file still load.
//
// Qt 6.4 has no setting for this: with LocalContentCanAccessFileUrls off a page opened from
// a file loads no file at all, not even the pictures beside it. Nor does this reach all the
// way: the engine shows no interceptor what a shared worker loads, and as it counts all files
// as one origin, a page opened from a file may still read another file that it shows in a
// frame.
class TLocalFileReads final : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLocalFileReads)

public:
    explicit TLocalFileReads(QObject *parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
