#pragma once

#include <QDialog>
#include <QHash>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
namespace Ui {
class TfrmPermission;
}
class QWebEngineProfile;
QT_END_NAMESPACE

// The person's answers to the pages' permission requests, per origin and feature, for as
// long as the profile lives: one store per profile, owned by it.
class TPermissionStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPermissionStore)

public:
    explicit TPermissionStore(QWebEngineProfile *profile);
    static TPermissionStore &ForProfile(QWebEngineProfile *profile);

    // Features the person is asked about; any other is refused without asking.
    static bool IsAsked(QWebEnginePage::Feature feature);
    // What the page wants, as the end of "<origin> wants to ...".
    static QString Describe(QWebEnginePage::Feature feature);

    std::optional<bool> Answer(const QUrl &origin, QWebEnginePage::Feature feature) const;
    void Remember(const QUrl &origin, QWebEnginePage::Feature feature, bool allowed);

private:
    static QString Key(const QUrl &origin, QWebEnginePage::Feature feature);

    QHash<QString, bool> m_answers;
};

// "<origin> wants to ...": Allow or Block.
class TfrmPermission final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmPermission)

public:
    TfrmPermission(const QUrl &origin, QWebEnginePage::Feature feature, QWidget *parent = nullptr);
    ~TfrmPermission() override;

    const Ui::TfrmPermission &Controls() const { return *ui; }

private:
    std::unique_ptr<Ui::TfrmPermission> ui;
};
