/*
 * Keeps the person's answers about browser features and builds the dialog that asks for them. A
 * request passes IsAsked first and then Answer; only when no answer is stored is the person asked,
 * and the outcome goes to Remember. Answers are held in memory, so they are gone once the profile
 * is.
 */
#include "unPermissions.h"

#include "ui_unPermissions.h"
#include "unBrowserAsker.h"

#include <QWebEngineProfile>

TPermissionStore::TPermissionStore(QWebEngineProfile *profile) : QObject(profile) {}

TPermissionStore &TPermissionStore::ForProfile(QWebEngineProfile *profile)
{
    // The profile's own list of children serves as the registry, so no separate map has to be kept
    // in step with profiles that come and go.
    if (auto *store = profile->findChild<TPermissionStore *>(QString(), Qt::FindDirectChildrenOnly))
        return *store;
    // Parenting to the profile does two jobs: the next call finds the store, and the profile
    // deletes it.
    return *new TPermissionStore(profile);
}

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
    case QWebEnginePage::Notifications:
        break;
    }
    return false;
}

QString TPermissionStore::Describe(QWebEnginePage::Feature feature)
{
    switch (feature) {
    case QWebEnginePage::Geolocation:
        return tr("know your location");
    case QWebEnginePage::MediaAudioCapture:
        return tr("use your microphone");
    case QWebEnginePage::MediaVideoCapture:
        return tr("use your camera");
    case QWebEnginePage::MediaAudioVideoCapture:
        return tr("use your camera and microphone");
    case QWebEnginePage::DesktopVideoCapture:
        return tr("see your screen");
    case QWebEnginePage::DesktopAudioVideoCapture:
        return tr("see your screen and hear its sound");
    case QWebEnginePage::MouseLock:
        return tr("take over your mouse pointer");
    case QWebEnginePage::Notifications:
        return tr("show notifications");
    }
    return tr("use a feature of your computer");
}

QString TPermissionStore::Key(const QUrl &origin, QWebEnginePage::Feature feature)
{
    // The number cannot contain a space, so two different pairs never run together into one key.
    return QString::number(int(feature)) + u' ' + SiteOf(origin).toString();
}

std::optional<bool> TPermissionStore::Answer(const QUrl &origin,
                                             QWebEnginePage::Feature feature) const
{
    const auto it = m_answers.constFind(Key(origin, feature));
    // No entry differs from a stored false: a remembered refusal is returned as an answer, and the
    // person is not asked again.
    if (it == m_answers.cend())
        return std::nullopt;
    return *it;
}

void TPermissionStore::Remember(const QUrl &origin, QWebEnginePage::Feature feature, bool allowed)
{
    m_answers.insert(Key(origin, feature), allowed);
}

TfrmPermission::TfrmPermission(const QUrl &origin, QWebEnginePage::Feature feature, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmPermission>())
{
    ui->setupUi(this);
    // Without this the label would guess the format and could render markup contained in the
    // address.
    ui->lblQuestion->setTextFormat(Qt::PlainText);
    // Both values go into one arg call, so a "%2" inside the address is not itself replaced.
    ui->lblQuestion->setText(
        tr("%1 wants to %2.").arg(SiteOf(origin).toString(), TPermissionStore::Describe(feature)));
    // Blocking is the safe answer to a stray Enter.
    ui->btnBlock->setDefault(true);
    ui->btnBlock->setFocus(Qt::OtherFocusReason);
}

TfrmPermission::~TfrmPermission() = default;
