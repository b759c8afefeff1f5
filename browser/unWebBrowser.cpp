#include "unWebBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineProfile>

TWebBrowser::TWebBrowser(QWidget *parent) : QWebEngineView(parent) {}

QString TWebBrowser::ExpandUserDataFolder(const QString &folder)
{
    static const QRegularExpression variable(QStringLiteral("%([^%]+)%"));
    QString expanded;
    qsizetype last = 0;
    for (auto it = variable.globalMatch(folder); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        QString value = qEnvironmentVariable(name.toLocal8Bit().constData());
#ifndef Q_OS_WIN
        if (value.isEmpty() && name.compare(u"LOCALAPPDATA", Qt::CaseInsensitive) == 0)
            value = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
        expanded += folder.sliced(last, match.capturedStart() - last);
        expanded += value.isEmpty() ? match.captured(0) : value;
        last = match.capturedEnd();
    }
    expanded += folder.sliced(last);
#ifndef Q_OS_WIN
    expanded.replace(u'\\', u'/');
#endif
    return QDir::cleanPath(expanded);
}

QWebEngineProfile *TWebBrowser::CreateProfile(const QString &userDataFolder, QObject *owner)
{
    const QString folder = ExpandUserDataFolder(userDataFolder);
    // Cookies and logins live here: keep them the owner's alone.
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    auto *profile = new QWebEngineProfile(QFileInfo(folder).fileName(), owner);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + u"/Cache");
    return profile;
}

void TWebBrowser::SetProfile(QWebEngineProfile *profile)
{
    if (m_page)
        return;
    m_page = new QWebEnginePage(profile, this);
    setPage(m_page);
    connect(m_page, &QWebEnginePage::titleChanged, this, &TWebBrowser::DocumentTitleChanged);
}

void TWebBrowser::Navigate(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (!m_page || trimmed.isEmpty())
        return;
    const QUrl url = QUrl::fromUserInput(trimmed);
    if (url.isValid())
        m_page->load(url);
}

void TWebBrowser::GoBack()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Back);
}

void TWebBrowser::GoForward()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Forward);
}

void TWebBrowser::Stop()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Stop);
}

void TWebBrowser::Refresh()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

QString TWebBrowser::LocationURL() const
{
    if (!m_page)
        return {};
    const QString location = m_page->url().toString();
    return location.compare(u"about:blank", Qt::CaseInsensitive) == 0 ? QString() : location;
}

void TWebBrowser::SetFocus()
{
    setFocus(Qt::OtherFocusReason);
}
