#include "unPrinting.h"

#include "unDialogs.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {

bool AskPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

TPrinting::TPrinting(QWebEngineView &view)
    : QObject(&view), m_view(view), m_printDialog(&AskPrinter)
{
    // window.print() arrives from inside the engine: the dialog's own event loop waits.
    connect(&view, &QWebEngineView::printRequested, this, &TPrinting::Print, Qt::QueuedConnection);
    connect(&view, &QWebEngineView::printFinished, this, &TPrinting::PrintFinished);
}

TPrinting::~TPrinting() = default;

void TPrinting::Print()
{
    if (m_printer)
        return; // one page at a time
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_printDialog || !m_printDialog(*printer, m_view.window()))
        return;
    // The engine prints on the printer after this returns: it lives until printFinished.
    m_printer = std::move(printer);
    m_view.print(m_printer.get());
}

void TPrinting::PrintFinished(bool success)
{
    const bool ours = m_printer != nullptr;
    m_printer.reset();
    if (ours && !success)
        toolkit::ShowError(tr("The page could not be printed."));
}
