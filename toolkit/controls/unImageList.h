#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <utility>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace toolkit {

// A picture read as PNG outright: left to tell the format itself, Qt's reader first loads every
// picture format's plugin (and the SVG library with them) to ask each whether it is theirs. A
// name ending in @2x gives a picture for twice the pixel density.
QImage ReadPngPicture(const QString &file);

// A PNG picture and its form for twice the density beside it (name@2x.png), as one icon that
// stays sharp on whichever screen its window is shown. Each is read when first drawn.
QIcon PngIcon(const QString &file);

} // namespace toolkit

// A picture list: pictures of one size, addressed by index, kept as <folder>/<index>.png with
// their @2x forms.
class TImageList final
{
public:
    explicit TImageList(QString folder) : m_folder(std::move(folder)) {}

    QIcon Icon(int index) const;
    // Gives every button in the toolbar that names a picture of the list (its ImageIndex
    // property) that picture.
    void ShowIn(QWidget &toolbar) const;

private:
    QString m_folder;
};
