#pragma once
#include <QString>
#include <functional>
#include <vector>
class QWidget;
namespace corvasta {
struct TRegisteredWindow { QString name; std::function<QWidget*(QWidget* parent)> make; };
using TWindowList = std::vector<TRegisteredWindow>;
}
