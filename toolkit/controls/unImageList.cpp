#include "unImageList.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace toolkit {

QImage ReadPngPicture(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

namespace {

// A PNG picture and its form for twice the density as one icon, read when first drawn and only
// at the density drawn: a screen of normal density never reads the denser file, and nothing
// is read while the window is still being built.
class TPngIconEngine final : public QIconEngine
{
public:
    TPngIconEngine(QString file, QSize size) : m_file(std::move(file)), m_size(size) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        const qreal scale = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * scale, mode, state, scale));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    // size is in the device's pixels.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        const bool dense =
            scale > 1 || size.width() > m_size.width() || size.height() > m_size.height();
        return Pictures(dense).pixmap(size / std::max<qreal>(scale, 1), std::max<qreal>(scale, 1),
                                      mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        return size.width() < m_size.width() || size.height() < m_size.height()
                   ? m_size.scaled(size, Qt::KeepAspectRatio)
                   : m_size;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {m_size}; }
    QIconEngine *clone() const override { return new TPngIconEngine(*this); }
    QString key() const override { return QStringLiteral("TPngIconEngine"); }
    bool isNull() override { return m_size.isEmpty(); }

private:
    // The pictures read so far; the denser one added when first asked for.
    const QIcon &Pictures(bool dense)
    {
        if (!m_plainRead) {
            m_pictures.addPixmap(QPixmap::fromImage(ReadPngPicture(m_file)));
            m_plainRead = true;
        }
        if (dense && !m_denseRead) {
            QString denseFile = m_file;
            denseFile.insert(denseFile.lastIndexOf(u'.'), u"@2x");
            if (const QImage picture = ReadPngPicture(denseFile); !picture.isNull())
                m_pictures.addPixmap(QPixmap::fromImage(picture));
            m_denseRead = true;
        }
        return m_pictures;
    }

    QString m_file;
    QSize m_size;
    QIcon m_pictures;
    bool m_plainRead = false;
    bool m_denseRead = false;
};

} // namespace

QIcon PngIcon(const QString &file)
{
    // The size alone, from the picture's header.
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(new TPngIconEngine(file, reader.size()));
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
