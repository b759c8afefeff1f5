#include "unPrinting.h"

#include "unDialogs.h"

#include <QPointer>
#include <QPrinter>
#include <QWebEngineView>

TPrinting::TPrinting(QWebEngineView &view, TPromptsSource prompts)
    : QObject(&view), m_view(view), m_prompts(std::move(prompts))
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
    // with it; the prompts are the profile's, which stays.
    const QPointer<TPrinting> self(this);
    TPrompts &prompts = m_prompts();
    m_asking = true;
    const bool chosen = prompts.AskPrint(m_view.window(), *printer);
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
