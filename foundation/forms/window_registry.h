#pragma once
// The windows a forms library offers to the shared window walk: each with
// a name and a way to make it (parent may be null), so that the walk can
// build every window, use it and build it again without knowing its class.
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace corvasta {

struct TRegisteredWindow {
    QString name;
    std::function<QWidget*(QWidget* parent)> make;
};
using TWindowList = std::vector<TRegisteredWindow>;

}  // namespace corvasta
