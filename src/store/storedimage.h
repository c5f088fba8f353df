#pragma once

#include <QByteArray>
#include <QImage>

// Custom images of records are kept and drawn at most this many pixels either way, so a huge
// picture costs neither the store nor the views its full size.
constexpr int maxStoredImageSide = 512;

// The image in the bytes, scaled down to maxSide while it is read where the format allows it;
// null for bytes that are no image (or too large for the decoder to hold).
QImage decodeStoredImage(const QByteArray &bytes, int maxSide = maxStoredImageSide);

// The bytes to store for an image attribute: PNG of the image scaled down to maxStoredImageSide
// when it is larger; bytes within the limit, and bytes that are no image, are kept as they are.
// Empty when a larger image cannot be decoded.
QByteArray storedImageBytes(const QByteArray &bytes);
// PNG bytes of the image, scaled down to maxStoredImageSide when larger; empty for a null image.
QByteArray storedImageBytes(const QImage &image);
