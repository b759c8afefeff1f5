#include "unSignIn.h"
#include "ui_unSignIn.h"

#include "unAddresses.h"

namespace {

// Who asks, shown as addresses are shown to the person. A site comes as an address
// ("scheme://host:port"), a proxy as its host, perhaps with a port.
QString ShownSite(const QString &site)
{
    QUrl url(site);
    if (url.host().isEmpty())
        url = QUrl(u"//" + site);
    if (!url.isValid() || url.host().isEmpty())
        return site;
    const QString shown = DisplayAddress(url);
    return shown.startsWith(u"//") ? shown.sliced(2) : shown;
}

} // namespace

TfrmSignIn::TfrmSignIn(const TSignInRequest &request, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSignIn>())
{
    ui->setupUi(this);
    connect(ui->btnOk, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Names from the network are shown as they are, never read as markup.
    ui->lblSite->setTextFormat(Qt::PlainText);
    ui->lblRealm->setTextFormat(Qt::PlainText);
    const QString site = ShownSite(request.site);
    ui->lblSite->setText(request.proxy ? tr("The proxy %1 asks you to sign in.").arg(site)
                                       : tr("The site %1 asks you to sign in.").arg(site));
    ui->lblRealm->setText(tr("Realm: %1").arg(request.realm));
    ui->lblRealm->setVisible(!request.realm.isEmpty());
    // A reader speaks who asks as the dialog opens, not only when it reaches the labels.
    setAccessibleDescription(request.realm.isEmpty()
                                 ? ui->lblSite->text()
                                 : ui->lblSite->text() + u' ' + ui->lblRealm->text());
    ui->edtUser->setFocus(Qt::OtherFocusReason);
}

TfrmSignIn::~TfrmSignIn() = default;

QString TfrmSignIn::UserName() const
{
    return ui->edtUser->text();
}

QString TfrmSignIn::Password() const
{
    return ui->edtPassword->text();
}
