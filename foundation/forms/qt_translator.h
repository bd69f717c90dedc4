#pragma once
// Qt asks its translators for the texts of the .ui layouts (retranslateUi)
// and of its own dialogs. This one answers from the program's gettext
// catalogues, so those stay the one source of texts: a generic dialog's
// layout from the "dialogs" domain, every other layout like Tr(). A text
// without translation gets an empty answer, so that Qt keeps its source
// text; Qt's layout direction is never answered.
//
// Qt's own texts (standard buttons, the file dialog, a field's context
// menu) come from Qt's catalogue for the language shown, asked after the
// program's: without it they stay English in a German window.
#include <QString>
#include <QTranslator>

#include <memory>
#include <mutex>

namespace corvasta {

class TGettextTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

    // Loads Qt's catalogue for the language shown now, unless it is loaded.
    void FollowLanguage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Texts are asked for from any thread; the catalogue changes on the
    // window thread.
    mutable std::mutex qtLock_;
    std::unique_ptr<QTranslator> qtTexts_;
    QString qtLanguage_;
};

// Whether the layout of that class (the context Qt passes) is one of the
// generic dialogs, whose texts live in the "dialogs" domain.
bool IsDialogsContext(const char* context);

// Installs the program's translator once; call it before any window exists.
void InstallGettextTranslator();

// Switches the language of every later text (SetTranslationLanguage) and
// tells every window, which then translates its texts again.
void SwitchWindowLanguage(const QString& code);

}  // namespace corvasta
