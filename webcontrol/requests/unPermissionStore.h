#pragma once

#include <QHash>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

// The person's answers to the pages' permission requests, per origin and feature, for as
// long as the profile lives.
class TPermissionStore final
{
public:
    // Features the person is asked about; any other is refused without asking.
    static bool IsAsked(QWebEnginePage::Feature feature);

    std::optional<bool> Answer(const QUrl &origin, QWebEnginePage::Feature feature) const;
    void Remember(const QUrl &origin, QWebEnginePage::Feature feature, bool allowed);

private:
    static QString Key(const QUrl &origin, QWebEnginePage::Feature feature);

    QHash<QString, bool> m_answers;
};
