#pragma once

#include <QPointer>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QWebEnginePage;
class QWebEngineView;
QT_END_NAMESPACE

// The developer tools of one page, in a small window of their own. The window belongs to the
// window of the page's control and closes with it; closing detaches the tools from the page
// and frees them.
class TfrmDevTools final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDevTools)

public:
    // The tools' page uses the inspected page's profile, which outlives both.
    TfrmDevTools(QWebEnginePage &inspected, QWidget *owner);
    ~TfrmDevTools() override;

    QWebEnginePage *ToolsPage() const { return m_toolsPage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateCaption();

    QPointer<QWebEnginePage> m_inspected;
    QWebEngineView *m_toolsView;
    QWebEnginePage *m_toolsPage;
};
