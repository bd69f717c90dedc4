/*
 * Words a system error code for display, always keeping the code in hex beside or in place of the
 * system's text, and swaps the separators of a path.
 */
#include "foundation/system_errors.h"

#include "foundation/safe_format.h"
#include "platform/translation.h"

namespace corvasta {

QString SystemErrorMessage(SysError code)
{
    if (auto text = SysErrorText(code)) return *text + SafeFormat(QStringLiteral(" (0x%.8x)"), code);
    return Tr("Error code") + SafeFormat(QStringLiteral(" = 0x%.8x"), code);
}

QString SlashesToBackslashes(QString text)
{
    return text.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString BackslashesToSlashes(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

}  // namespace corvasta
