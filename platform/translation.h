#pragma once
// Stand-in for the translation layer: GNU gettext catalogues. Every
// user-visible text is looked up at the moment it is shown, so a change of
// language takes effect for every later text.
//
// Catalogues lie as <folder>/<language>/LC_MESSAGES/<domain>.mo; the folder
// is "locale" beside the program (the build tree) or share/locale of the
// installation, unless SetCatalogueFolder names another.
#include <QString>

namespace corvasta {

// Resource strings: searched in the program's default domain first, then in
// the domains added with AddTextDomain, in the order they were added.
QString Tr(const char* msgid);

// A text of one named domain (the generic dialogs use "dialogs").
QString TrDomain(const char* domain, const char* msgid);

// Marks a text for the catalogue extractor where it is translated later.
#define N_(text) text

// The program's default text domain.
inline constexpr const char* DefaultTextDomain = "corvasta";

// Adds a domain to the search list (once) and binds it to UTF-8 output and
// the catalogue folder.
void AddTextDomain(const QString& domain);

// The folder the catalogues are read from; every domain is bound to it.
void SetCatalogueFolder(const QString& folder);
QString CatalogueFolder();

// The catalogue folder found from the program's own location: "locale" beside
// the program when it exists, else "../share/locale" of the installation.
QString DefaultCatalogueFolder(const QString& programFolder);

// Switches the language of every later text. A two-letter code ("de");
// empty returns to the language of the environment the program started in.
void SetTranslationLanguage(const QString& code);

// The code last given to SetTranslationLanguage (empty: the environment's).
QString TranslationLanguage();

// The language of the environment the program was started in: the first of
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set, cut to its two-letter
// code; "C" and "POSIX" (and nothing at all) mean "en". Reads the values the
// process started with, not those the language switch set.
QString EnvironmentLanguageCode();

// The same rule over given values, for callers that hold them.
QString LanguageCodeFromEnvironment(const QString& language, const QString& lcAll, const QString& lcMessages,
                                    const QString& lang);

}  // namespace corvasta
