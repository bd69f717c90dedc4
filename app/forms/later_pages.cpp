/*
 * Puts the command's name, in quotes, into the translated sentence saying it is unavailable.
 */
#include "app/forms/later_pages.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

QString NotAvailableText(const QString& what)
{
    return SafeFormat(Tr("\"%s\" is not available yet in this version."), what);
}

}  // namespace corvasta
