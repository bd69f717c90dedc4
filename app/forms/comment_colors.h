#pragma once
// The colours of comment lines in the task lists, as the program settings
// choose them.
#include "foundation/program_vocabulary.h"

#include <QColor>

namespace corvasta {

struct TCommentColors {
    QColor Background;
    QColor Text;
};

TCommentColors CommentLineColors(const TQxViewSettings& view);
QColor ColorOfValue(int value);
int ValueOfColor(const QColor& color);

}  // namespace corvasta
