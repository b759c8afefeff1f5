/*
 * Turns numbered PNG files into icons for toolbar buttons: ShowIn reads a button's index, Icon
 * makes the path from it, and PngIcon loads the picture.
 */
#include "unImageList.h"

#include <QAbstractButton>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

namespace toolkit {

QImage ReadPngPicture(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon PngIcon(const QString &file)
{
    QIcon icon(QPixmap::fromImage(ReadPngPicture(file)));
    // QIcon itself looks for the denser form only at the density of the screens at hand now.
    QString dense = file;
    dense.insert(dense.lastIndexOf(u'.'), u"@2x");
    // A denser form that cannot be read gives a null picture, and the plain one serves alone.
    if (const QImage picture = ReadPngPicture(dense); !picture.isNull())
        icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

} // namespace toolkit

QIcon TImageList::Icon(int index) const
{
    return toolkit::PngIcon(m_folder + u'/' + QString::number(index) + u".png");
}

void TImageList::ShowIn(QWidget &toolbar) const
{
    for (QAbstractButton *button : toolbar.findChildren<QAbstractButton *>()) {
        // Tests for presence, not value, so index 0 counts and buttons without the property keep
        // their icon.
        if (const QVariant index = button->property("ImageIndex"); index.isValid())
            button->setIcon(Icon(index.toInt()));
    }
}
