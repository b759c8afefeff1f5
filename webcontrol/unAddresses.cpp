/*
 * Both functions work on adjusted copies, so the caller's address keeps its user name and path.
 */
#include "unAddresses.h"

QString DisplayAddress(const QUrl &url)
{
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo);
    if (shown.host().isEmpty())
        return shown.toDisplayString();
    // The host's ASCII form, set as such: the rest keeps its readable form.
    const QString ace = shown.host(QUrl::EncodeUnicode);
    QString text = shown.toDisplayString();
    const QString host = shown.host(QUrl::FullyDecoded);
    if (ace == host)
        return text;
    const qsizetype at = text.indexOf(host);
    // If the readable text spells the host differently, the whole address is given encoded, so its
    // host is still ASCII.
    return at < 0 ? shown.toString(QUrl::EncodeUnicode) : text.replace(at, host.size(), ace);
}

QUrl SiteOf(const QUrl &address)
{
    const bool wrapped = address.scheme() == u"blob" || address.scheme() == u"filesystem";
    return (wrapped ? QUrl(address.path()) : address)
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo);
}
