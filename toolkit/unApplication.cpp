#include "unApplication.h"

#include "unImageList.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QVariant>

namespace toolkit {

namespace {
constexpr char TitleProperty[] = "toolkit.applicationTitle";
}

void SetApplicationTitle(const QString &title)
{
    // With no application object yet the title is dropped, not kept for later.
    if (auto *app = QCoreApplication::instance())
        app->setProperty(TitleProperty, title);
}

QString ApplicationTitle()
{
    const auto *app = QCoreApplication::instance();
    const QString title = app ? app->property(TitleProperty).toString() : QString();
    // An unset property converts to an empty string, so a title never set and one set empty both
    // give the application name.
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void SetApplicationIcon(const QString &pngFile)
{
    QApplication::setWindowIcon(PngIcon(pngFile));
}

void InstallFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"),
                                                           QStringLiteral("Bitstream Vera Sans")});
}

} // namespace toolkit
