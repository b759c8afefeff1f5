#include "unPageDialogs.h"

#include "unAccessible.h"
#include "unAddresses.h"
#include "unDialogs.h"
#include "unForms.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The engine asks whether to leave a page (beforeunload) as a confirm() of these words.
bool IsLeavingQuestion(const QString &text)
{
    return text == QCoreApplication::translate("QWebEnginePage",
                                               "Are you sure you want to leave this page? "
                                               "Changes that you made may not be saved.");
}

} // namespace

TfrmPageDialog::TfrmPageDialog(const TPageQuestion &question, QWidget *parent)
    : QDialog(parent), m_text(new QLabel(this)), m_value(new QLineEdit(this)),
      m_stop(new QCheckBox(tr("Don't let this page open more dialogs"), this))
{
    using TKind = TPageQuestion::TKind;
    setWindowTitle(toolkit::LiteralCaption(question.site));
    // The caption names the site only; a reader also hears what kind of dialog it is and,
    // as it opens, the page's words.
    setAccessibleName(question.kind == TKind::Leave   ? tr("Leave this page?")
                      : question.kind == TKind::Alert ? tr("Message from %1").arg(question.site)
                                                      : tr("Question from %1").arg(question.site));
    setAccessibleDescription(question.text);
    setMinimumWidth(360); // room for the site in the caption
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setText(question.text);
    m_value->setAccessibleName(tr("Answer"));
    m_value->setText(question.value);
    m_value->setVisible(question.kind == TKind::Prompt);
    m_stop->setVisible(question.offerToStop);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *answer = nullptr;
    if (question.kind == TKind::Leave) {
        // As desktop browsers have it: Enter leaves, Esc stays.
        answer = buttons->addButton(tr("Leave"), QDialogButtonBox::AcceptRole);
        buttons->addButton(tr("Stay"), QDialogButtonBox::RejectRole);
    } else {
        answer = buttons->addButton(QDialogButtonBox::Ok);
        if (question.kind != TKind::Alert)
            buttons->addButton(QDialogButtonBox::Cancel);
    }
    answer->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    toolkit::ShowAs(buttons, QAccessible::Client); // lays out the buttons, says nothing

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_value);
    layout->addWidget(m_stop);
    layout->addWidget(buttons);
    if (question.kind == TKind::Prompt)
        m_value->setFocus(Qt::OtherFocusReason);
    else
        answer->setFocus(Qt::OtherFocusReason);
    if (parent)
        parent->installEventFilter(this);
}

TfrmPageDialog::~TfrmPageDialog() = default;

void TfrmPageDialog::Run()
{
    // Qt refuses the window manager's close for a window under a modal dialog; so the
    // window's contents are blocked rather than the window, whose close button then closes
    // it, and this with it.
    QList<QPointer<QWidget>> blocked;
    if (QWidget *window = parentWidget()) {
        for (QWidget *child :
             window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow() && child->isEnabled()) {
                child->setEnabled(false);
                blocked.append(child);
            }
        }
    }
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    // This may be gone by now: only what is local is touched.
    for (const QPointer<QWidget> &child : std::as_const(blocked)) {
        if (child)
            child->setEnabled(true);
    }
}

TPageAnswer TfrmPageDialog::Answer() const
{
    return {result() == QDialog::Accepted, m_value->text(), m_stop->isChecked()};
}

bool TfrmPageDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The window closed under its dialog (a minimised window's hide is spontaneous).
    if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous())
        reject();
    return false;
}

TPageDialogs::TPageDialogs(QWidget &view, TPromptsSource prompts, QObject *parent)
    : QObject(parent), m_view(view), m_prompts(std::move(prompts))
{
    view.installEventFilter(this);
}

TPageDialogs::~TPageDialogs() = default;

TPageAnswer TPageDialogs::Ask(TPageQuestion::TKind kind, const QUrl &origin, const QString &text,
                              const QString &value)
{
    QWidget *window = m_view.window();
    const bool leaving = kind == TPageQuestion::TKind::Confirm && IsLeavingQuestion(text);
    // Blocked by the person, or nobody would see it (the window is closing): cancelled at
    // once, though the page may still be left.
    if (m_blocked || !window->isVisible())
        return {leaving, {}, false};
    if (!leaving)
        ++m_inRow;
    const TPageQuestion question{leaving ? TPageQuestion::TKind::Leave : kind,
                                 DisplayAddress(SiteOf(origin)), text, value,
                                 !leaving && m_inRow >= OfferToStopFrom};
    // The page, and this with it, may go while the person is asked; the prompts are the
    // profile's, which stays.
    const QPointer<TPageDialogs> self(this);
    const TPageAnswer answer = m_prompts().AskPage(window, question);
    if (!self)
        return {};
    m_blocked = answer.stop && question.offerToStop;
    if (leaving && !answer.accepted)
        emit LeaveRefused();
    return answer;
}

void TPageDialogs::Navigated()
{
    m_inRow = 0;
    m_blocked = false;
}

bool TPageDialogs::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The engine's widgets inside the view, which get the page's input.
        if (watched == &m_view) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        m_inRow = 0; // the person acted in the page
        break;
    default:
        break;
    }
    return false;
}
