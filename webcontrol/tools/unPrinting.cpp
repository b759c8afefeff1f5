#include "unPrinting.h"

#include "unDialogs.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEngineView>

namespace {

bool AskPrinter(QPrinter &printer, QWidget *parent)
{
    toolkit::TModalDialog<QPrintDialog> dialog(&printer, parent);
    return dialog.Exec();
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
    if (m_printer || m_asking)
        return; // one page at a time
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // While the dialog is open, the page may close its window and take the view and this
    // with it; the dialog callable is copied for the same reason.
    const QPointer<TPrinting> self(this);
    const TPrintDialog ask = m_printDialog;
    m_asking = true;
    const bool chosen = ask && ask(*printer, m_view.window());
    if (!self)
        return;
    m_asking = false;
    if (!chosen)
        return;
    // The engine hands a printer each page as a picture at the printer's resolution: into a
    // file at the 1200 dpi of a high-resolution PDF, a page took megabytes and seconds.
    // 300 dpi prints text sharply; a real printer keeps its own.
    if (printer->outputFormat() == QPrinter::PdfFormat)
        printer->setResolution(PdfResolution);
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
