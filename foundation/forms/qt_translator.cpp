#include "foundation/forms/qt_translator.h"

#include "foundation/forms/header_fit.h"
#include "foundation/forms/view_names.h"

#include "foundation/language_names.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>

#include <cstring>

namespace corvasta {

namespace {

// The layouts of the generic dialogs (their .ui class names).
constexpr const char* DialogsContexts[] = {
    "ShowTextDialog",
    "frmShow",
    "ManualWindow",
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

QString TGettextTranslator::translate(const char* context, const char* sourceText, const char* disambiguation,
                                      int n) const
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
    if (text != source) return text;
    std::lock_guard guard(qtLock_);
    return qtTexts_ ? qtTexts_->translate(context, sourceText, disambiguation, n) : QString();
}

void TGettextTranslator::FollowLanguage()
{
    QString code = TranslationLanguage();
    if (code.isEmpty()) code = EnvironmentLanguageCode();
    if (code == qtLanguage_) return;
    std::unique_ptr<QTranslator> texts;
    // English is the language Qt's texts are written in. A system without
    // Qt's catalogue for the language shows Qt's texts in English beside the
    // program's own, as it did before: nothing to tell the user about.
    if (code != QLatin1String("en")) {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        texts = std::make_unique<QTranslator>();
        if (!texts->load(QStringLiteral("qtbase_") + code, folder) && !texts->load(QStringLiteral("qt_") + code, folder))
            texts.reset();
    }
    {
        std::lock_guard guard(qtLock_);
        qtTexts_.swap(texts);
    }
    qtLanguage_ = code;
}

bool TGettextTranslator::eventFilter(QObject* watched, QEvent* event)
{
    // Every switch of the language reaches the application as this event
    // (the core's switch included), before the windows hear of it.
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance()) FollowLanguage();
    return QTranslator::eventFilter(watched, event);
}

void InstallGettextTranslator()
{
    if (Installed()) return;
    Installed() = new TGettextTranslator(QCoreApplication::instance());
    Installed()->FollowLanguage();
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(Installed());
    QCoreApplication::installTranslator(Installed());
    // The header texts it gives may be longer than the layout's columns.
    KeepColumnHeadersWhole();
    // Lists, trees and tables are read by the words of their labels, in the
    // language shown.
    NameItemViewsByTheirLabels();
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
