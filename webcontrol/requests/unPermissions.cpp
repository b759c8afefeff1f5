#include "unPermissions.h"
#include "ui_unPermissions.h"

#include "unAddresses.h"

TfrmPermission::TfrmPermission(const QUrl &origin, QWebEnginePage::Feature feature, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmPermission>())
{
    ui->setupUi(this);
    connect(ui->btnAllow, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(ui->btnBlock, &QAbstractButton::clicked, this, &QDialog::reject);
    // The origin as the person is shown addresses, and never read as markup.
    ui->lblQuestion->setTextFormat(Qt::PlainText);
    ui->lblQuestion->setText(
        tr("%1 wants to %2.").arg(DisplayAddress(SiteOf(origin)), Describe(feature)));
    // Spoken as the dialog opens: "Permission" alone does not say what is asked.
    setAccessibleDescription(ui->lblQuestion->text());
    // Blocking is the safe answer to a stray Enter.
    ui->btnBlock->setDefault(true);
    ui->btnBlock->setFocus(Qt::OtherFocusReason);
}

TfrmPermission::~TfrmPermission() = default;

QString TfrmPermission::Describe(QWebEnginePage::Feature feature)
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
