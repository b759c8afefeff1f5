#pragma once

#include <QString>
#include <QUrl>

// An address as it is shown to the person: without a user name or password, and with a host
// of non-ASCII characters in its ASCII form ("xn--..."), as the engine itself reports page
// addresses, so a lookalike host cannot pass for the real one.
QString DisplayAddress(const QUrl &url);
