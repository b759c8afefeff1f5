#pragma once

#include "unForms.h"

#include <QPointer>
#include <QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmInfo;
}
QT_END_NAMESPACE

class TfrmInfo;

// The about window while one is open; empty otherwise. Set and cleared only here and by
// the toolbar's Info button that opens it.
extern QPointer<TfrmInfo> frmInfo;

// The always-on-top "Info.." window: artwork, version and slogan, closed by its caption.
class TfrmInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmInfo)

public:
    explicit TfrmInfo(QWidget *parent);
    ~TfrmInfo() override;

public slots:
    void Label1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // From the keyboard as from its caption: Esc or Enter close it.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormClose(QObject *Sender, toolkit::TCloseAction &Action);

    std::unique_ptr<Ui::TfrmInfo> ui;
};
