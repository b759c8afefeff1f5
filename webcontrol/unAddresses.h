#pragma once

#include <QString>
#include <QUrl>

// An address as it is shown to the person: without a user name or password, and with a host
// of non-ASCII characters in its ASCII form ("xn--..."), as the engine itself reports page
// addresses, so a lookalike host cannot pass for the real one.
QString DisplayAddress(const QUrl &url);

// The site of an address, as the person is told who asks: its scheme, host and port, never a
// user name or password; for a blob: or filesystem: address, the site of the page inside it.
QUrl SiteOf(const QUrl &address);
