#pragma once
// Stand-in for the translation layer: GNU gettext catalogues. Every
// user-visible text is looked up at the moment it is shown, so a change of
// language takes effect for every later text.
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

// Adds a domain to the search list (once) and binds it to UTF-8 output.
void AddTextDomain(const QString& domain);

}  // namespace corvasta
