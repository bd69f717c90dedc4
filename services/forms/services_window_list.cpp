#include "services/forms/services_window_list.h"

namespace corvasta {

TWindowList ServicesWindows()
{
    return {
    };
}

}  // namespace corvasta
