#pragma once

#include <QFrame>
#include <QPointer>

#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TFindBar;
}
class QWebEngineFindTextResult;
class QWebEnginePage;
QT_END_NAMESPACE

// The browser control's find bar: finds text in the page with the engine's own find, which
// also highlights the matches, and shows which match is the current one ("n of m").
class TFindBar final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFindBar)

public:
    explicit TFindBar(QWidget *parent);
    ~TFindBar() override;

    // The page to search; the bar follows its find results.
    void SetPage(QWebEnginePage *page);
    // Shows the bar with the field focused and selected; a non-empty text replaces the
    // field's and is searched at once.
    void Open(const QString &text = {});
    // Hides the bar and drops the highlighting.
    void Close();
    void FindNext();
    void FindPrevious();
    // Forgets the last result, as a new page has none yet.
    void ResetMatches();

    QString Text() const;
    QString MatchesText() const;
    const Ui::TFindBar &Controls() const { return *ui; }

signals:
    // After the bar hid itself; the page takes the focus back if the bar had it.
    void Closed(bool hadFocus);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Find(bool backward);
    void MatchCaseToggled();
    void ShowResult(const QWebEngineFindTextResult &result);
    void ShowMatches(const QString &matches);

    std::unique_ptr<Ui::TFindBar> ui;
    QPointer<QWebEnginePage> m_page;
    QMetaObject::Connection m_results;
};
