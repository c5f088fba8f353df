#pragma once

#include <QImage>

#include <functional>

namespace test_support {

// How many pixels of the image pass the test, read as 32-bit RGB whatever the image's format.
inline int countPixels(const QImage &image, const std::function<bool(QRgb)> &test)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += test(line[x]) ? 1 : 0;
    }
    return count;
}

} // namespace test_support
