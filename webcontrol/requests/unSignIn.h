#pragma once

#include "unPrompts.h"

#include <QDialog>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmSignIn;
}
QT_END_NAMESPACE

// Asks for a user name and password for a site or a proxy that wants them.
class TfrmSignIn final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmSignIn)

public:
    explicit TfrmSignIn(const TSignInRequest &request, QWidget *parent = nullptr);
    ~TfrmSignIn() override;

    QString UserName() const;
    QString Password() const;
    const Ui::TfrmSignIn &Controls() const { return *ui; }

private:
    std::unique_ptr<Ui::TfrmSignIn> ui;
};
