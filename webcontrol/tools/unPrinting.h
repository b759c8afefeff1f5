#pragma once

#include <QObject>

#include "unPrompts.h"

#include <memory>

QT_BEGIN_NAMESPACE
class QPrinter;
class QWebEngineView;
QT_END_NAMESPACE

// Prints the page, on Ctrl+P or when the page asks to, one page at a time.
class TPrinting final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPrinting)

public:
    // The prompts let the person set up the printer.
    TPrinting(QWebEngineView &view, TPromptsSource prompts);
    ~TPrinting() override;

    // Dots per inch of a page printed into a PDF file.
    static constexpr int PdfResolution = 300;

    void Print();
    bool Printing() const { return m_printer != nullptr; }

private:
    void PrintFinished(bool success);

    QWebEngineView &m_view;
    TPromptsSource m_prompts;
    std::unique_ptr<QPrinter> m_printer;
    bool m_asking = false;
};
