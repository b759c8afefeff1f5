#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QWebEngineView;
QT_END_NAMESPACE

// The address of the link under the pointer, at the bottom left of the page, as plain text.
class TLinkStatus final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLinkStatus)

public:
    explicit TLinkStatus(QWebEngineView &view);

    // How an address is shown to the person; as the engine reports it until set.
    void SetAddressForm(std::function<QString(const QUrl &)> form) { m_form = std::move(form); }

    // The link now under the pointer, empty for none: shown while the pointer is on the page.
    void LinkHovered(const QString &url);
    // Lays itself out in the view above the given bottom edge, out of the pointer's way.
    void Place(int bottom);

signals:
    // Shown or hidden: the overlays' places change.
    void Changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWebEngineView &m_view;
    QString m_url;
    std::function<QString(const QUrl &)> m_form;
};
