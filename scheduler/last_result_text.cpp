#include "scheduler/last_result_text.h"

#include "foundation/display_texts.h"
#include "foundation/system_errors.h"

namespace corvasta {

QString LastResultText(int32_t result)
{
    // An exit code is one byte; the service's own codes and the system's
    // lie outside it.
    if (result > 0 && result < 256) return BackupErrorText(result);
    return SystemErrorMessage(static_cast<SysError>(result));
}

}  // namespace corvasta
