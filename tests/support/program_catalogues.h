#pragma once
// The program's catalogues as the window tests read them: from the build's
// locale folder, every text domain the program uses, through the translator
// the program installs.
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "platform/translation.h"
#include "support/build_paths.h"

namespace corvasta::testing {

inline void UseProgramCatalogues()
{
    SetCatalogueFolder(LocaleDir());
    for (const QString& d : ProgramTextDomains()) AddTextDomain(d);
    AddTextDomain(QStringLiteral("dialogs"));
    InstallGettextTranslator();
}

}  // namespace corvasta::testing
