#include "unLocalFiles.h"

void TLocalFileReads::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // fetch() and XMLHttpRequest alike; a page on the network cannot ask for a file anyway.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeXhr &&
        info.requestUrl().isLocalFile())
        info.block(true);
}
