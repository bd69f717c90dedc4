#include "corvasta_version.h"
#include "foundation/program_identity.h"
#include "foundation/system_info.h"
#include "foundation/translation_setup.h"

#include <cstdio>

int main(int, char**)
{
    using namespace corvasta;
    // Every text from here on is shown in the chosen language.
    InitTranslation(QStringLiteral("Vellbrin6"), QStringLiteral("Vellbrin.cfg"), ProgramTextDomains());

    QString title, dateText;
    InitProgramInfo(QString::fromLatin1(ProgramName), QString::fromLatin1(VersionText), QString(), 3, title, dateText);
    std::printf("%s\n%s\n", title.toUtf8().constData(), WindowsVersionText().toUtf8().constData());
    return 0;
}
