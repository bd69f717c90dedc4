#include "foundation/forms/qt_translator.h"

#include "foundation/forms/header_fit.h"

#include "foundation/language_names.h"
#include "platform/translation.h"

#include <QCoreApplication>

#include <cstring>

namespace corvasta {

namespace {

// The layouts of the generic dialogs (their .ui class names).
constexpr const char* DialogsContexts[] = {
    "ShowTextDialog",
    "frmShow",
};

TGettextTranslator*& Installed()
{
    static TGettextTranslator* translator = nullptr;
    return translator;
}

}  // namespace

bool IsDialogsContext(const char* context)
{
    if (!context) return false;
    for (const char* c : DialogsContexts)
        if (std::strcmp(c, context) == 0) return true;
    return false;
}

QString TGettextTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!sourceText || !*sourceText) return QString();
    // Qt reads the text direction of the language from this entry; the
    // catalogues have none, and an answer would turn every window over.
    if (std::strcmp(sourceText, "QT_LAYOUT_DIRECTION") == 0) return QString();
    const QString source = QString::fromUtf8(sourceText);
    QString text = IsDialogsContext(context) ? TrDomain("dialogs", sourceText) : Tr(sourceText);
    // A layout of foundation/forms not (yet) listed above still finds its
    // texts in the domain its layout is extracted to.
    if (text == source) text = TrDomain("dialogs", sourceText);
    return text == source ? QString() : text;
}

void InstallGettextTranslator()
{
    if (Installed()) return;
    Installed() = new TGettextTranslator(QCoreApplication::instance());
    QCoreApplication::installTranslator(Installed());
    // The header texts it gives may be longer than the layout's columns.
    KeepColumnHeadersWhole();
}

void SwitchWindowLanguage(const QString& code)
{
    SetTranslationLanguage(code);
    // Dates the windows show again name their days in the new language.
    UseLanguageNames(FormatSettings(), code);
    InstallGettextTranslator();
    // Installing a translator again is Qt's way of sending every window a
    // LanguageChange event.
    QCoreApplication::removeTranslator(Installed());
    QCoreApplication::installTranslator(Installed());
}

}  // namespace corvasta
