#pragma once

#include <QDialog>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmPermission;
}
QT_END_NAMESPACE

// "<origin> wants to ...": Allow or Block.
class TfrmPermission final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPermission)

public:
    TfrmPermission(const QUrl &origin, QWebEnginePage::Feature feature, QWidget *parent = nullptr);
    ~TfrmPermission() override;

    // What the page wants, as the end of "<origin> wants to ...".
    static QString Describe(QWebEnginePage::Feature feature);

    const Ui::TfrmPermission &Controls() const { return *ui; }

private:
    std::unique_ptr<Ui::TfrmPermission> ui;
};
