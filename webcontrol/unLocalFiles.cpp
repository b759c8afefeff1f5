#include "unLocalFiles.h"

void TLocalFileReads::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // A page on the network cannot ask for a file anyway.
    if (!info.requestUrl().isLocalFile())
        return;
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeXhr: // fetch() and XMLHttpRequest alike
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
        info.block(true);
        break;
    default:
        break;
    }
}
