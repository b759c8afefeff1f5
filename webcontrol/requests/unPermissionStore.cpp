/*
 * Decides which features are put to the person and remembers the answers in a memory-only hash.
 * Lookup and storing build the same key, so an answer is found again only for the same site and
 * feature.
 */
#include "unPermissionStore.h"

#include "unAddresses.h"

bool TPermissionStore::IsAsked(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Geolocation:
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
    case QWebEnginePage::MouseLock:
        return true;
    // Refused without a question, like any value not listed here.
    case QWebEnginePage::Notifications:
        break;
    }
    return false;
}

QString TPermissionStore::Key(const QUrl &origin, QWebEnginePage::Feature feature)
{
    return QString::number(int(feature)) + u' ' + SiteOf(origin).toString();
}

std::optional<bool> TPermissionStore::Answer(const QUrl &origin,
                                             QWebEnginePage::Feature feature) const
{
    const auto it = m_answers.constFind(Key(origin, feature));
    // No answer yet differs from a remembered refusal: only the former should lead to a question.
    if (it == m_answers.cend())
        return std::nullopt;
    return *it;
}

void TPermissionStore::Remember(const QUrl &origin, QWebEnginePage::Feature feature, bool allowed)
{
    // A later answer replaces the earlier one under the same key.
    m_answers.insert(Key(origin, feature), allowed);
}
