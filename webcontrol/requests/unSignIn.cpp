#include "unSignIn.h"
#include "ui_unSignIn.h"

TfrmSignIn::TfrmSignIn(const TSignInRequest &request, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmSignIn>())
{
    ui->setupUi(this);
    connect(ui->btnOk, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Names from the network are shown as they are, never read as markup.
    ui->lblSite->setTextFormat(Qt::PlainText);
    ui->lblRealm->setTextFormat(Qt::PlainText);
    ui->lblSite->setText(request.proxy ? tr("The proxy %1 asks you to sign in.").arg(request.site)
                                       : tr("The site %1 asks you to sign in.").arg(request.site));
    ui->lblRealm->setText(tr("Realm: %1").arg(request.realm));
    ui->lblRealm->setVisible(!request.realm.isEmpty());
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
