#pragma once
// Colours as a window really painted them: the pixels of a grabbed widget
// that a test asks about.
#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>

namespace corvasta::testing {

// How many pixels of Area (all of Image when empty) satisfy Wanted.
inline int CountPixels(const QImage& image, const std::function<bool(const QColor&)>& wanted, QRect area = QRect())
{
    if (area.isEmpty()) area = image.rect();
    area &= image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (wanted(image.pixelColor(x, y))) ++count;
    return count;
}

inline std::function<bool(const QColor&)> Exactly(const QColor& colour)
{
    return [colour](const QColor& c) { return c.rgb() == colour.rgb(); };
}

}  // namespace corvasta::testing
