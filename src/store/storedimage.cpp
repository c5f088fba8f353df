/*
 * Shrinks pictures to a side limit, for use on screen and for the store. Both paths that start
 * from bytes ask the reader for the size before decoding pixels; bytes to be stored that exceed
 * the limit are decoded small and passed on to the QImage overload, which encodes PNG.
 */
#include "store/storedimage.h"

#include <QBuffer>
#include <QImageReader>

namespace {

bool oversized(QSize size, int maxSide)
{
    return size.width() > maxSide || size.height() > maxSide;
}

} // namespace

QImage decodeStoredImage(const QByteArray &bytes, int maxSide)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The floor of one pixel keeps very thin pictures: 10000 x 5 at 512 works out as 512 x 0 and
    // becomes 512 x 1.
    if (size.isValid() && oversized(size, maxSide))
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    // Catches pictures whose size the reader could not tell beforehand.
    if (!image.isNull() && oversized(image.size(), maxSide))
        return image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray storedImageBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // An unknown size is -1 x -1, which passes as within the limit, so those bytes come back
    // untouched.
    if (!oversized(QImageReader(&buffer).size(), maxStoredImageSide))
        return bytes;
    return storedImageBytes(decodeStoredImage(bytes));
}

QByteArray storedImageBytes(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage kept = oversized(image.size(), maxStoredImageSide)
        ? image.scaled(maxStoredImageSide, maxStoredImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!kept.save(&buffer, "PNG"))
        return {};
    return png;
}
