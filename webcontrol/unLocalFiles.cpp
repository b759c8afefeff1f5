#include "unLocalFiles.h"

#include <QFileInfo>

#include <algorithm>

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

} // namespace

bool TLocalFileReads::IsBesidePage(const QUrl &page, const QUrl &file)
{
    if (!page.isLocalFile() || !file.isLocalFile())
        return false;
    const QString folder =
        QFileInfo(QFileInfo(page.toLocalFile()).absolutePath()).canonicalFilePath();
    const QString target = QFileInfo(file.toLocalFile()).canonicalFilePath();
    if (folder.isEmpty() || target.isEmpty())
        return false;
    const QString inside = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!target.startsWith(inside, PathCase))
        return false;
    const QStringList steps = target.sliced(inside.size()).split(u'/');
    return std::none_of(steps.begin(), steps.end(),
                        [](const QString &step) { return step.startsWith(u'.'); });
}

void TLocalFileReads::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // A page on the network cannot ask for a file anyway.
    if (!info.requestUrl().isLocalFile())
        return;
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        break; // a file opened as a page of its own, by the person or a link
    case QWebEngineUrlRequestInfo::ResourceTypeXhr: // fetch() and XMLHttpRequest alike
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
        info.block(true);
        break;
    default:
        // Pictures, style sheets, scripts (module and JSON imports too), fonts, media.
        if (!IsBesidePage(info.firstPartyUrl(), info.requestUrl()))
            info.block(true);
        break;
    }
}
