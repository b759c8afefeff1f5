#pragma once

#include <QObject>

#include <functional>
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
    // Lets the user set up the printer; false cancels printing. Replaceable, so a caller
    // can answer it without a dialog.
    using TPrintDialog = std::function<bool(QPrinter &printer, QWidget *parent)>;

    explicit TPrinting(QWebEngineView &view);
    ~TPrinting() override;

    // Dots per inch of a page printed into a PDF file.
    static constexpr int PdfResolution = 300;

    void Print();
    void SetPrintDialog(TPrintDialog dialog) { m_printDialog = std::move(dialog); }
    bool Printing() const { return m_printer != nullptr; }

private:
    void PrintFinished(bool success);

    QWebEngineView &m_view;
    TPrintDialog m_printDialog;
    std::unique_ptr<QPrinter> m_printer;
    bool m_asking = false;
};
