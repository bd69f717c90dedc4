/*
 * Turns the integer colours of the settings into QColor and back.
 */
#include "app/forms/comment_colors.h"

#include "app/settings_rules.h"

namespace corvasta {

QColor ColorOfValue(int value)
{
    return QColor::fromRgb(static_cast<QRgb>(RgbOfColorValue(value)));
}

int ValueOfColor(const QColor& color)
{
    // QColor::rgb() sets the top byte to 0xFF; masked, 0xFF102030 becomes 0x102030.
    return ColorValueOfRgb(color.rgb() & 0xFFFFFFu);
}

TCommentColors CommentLineColors(const TQxViewSettings& view)
{
    return {ColorOfValue(view.ComBgCol), ColorOfValue(view.ComFgCol)};
}

}  // namespace corvasta
