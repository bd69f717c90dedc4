#include "app/forms/app_window_list.h"

namespace corvasta {

TWindowList AppWindows()
{
    return {
    };
}

}  // namespace corvasta
