#pragma once
// The user-interface languages the program offers, read from the
// language-name file "Language.cfg" beside the program: lines of
// "code=Name # comment". Display names in the current language come from a
// copy of that file beside the catalogues of that language
// (<path>locale/<code>/LC_MESSAGES/Language.cfg).
//
// This is the list; the language menu of the main window derives from it and
// builds its items in RebuildMenu and CheckMenuItem.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvasta {

// A language code as a short string of at most two characters ("" = the
// system default).
using TLangCodeString = QString;

// The first two characters of a text, as a language code.
TLangCodeString LangCodeOf(const QString& text);

// The integer a code is kept as (first character in the low byte).
int PackLangCode(const TLangCodeString& code);

class TLanguageList {
public:
    // APath: the folder of the language-name file; Filename: its name.
    TLanguageList(const QString& APath, const QString& Filename);
    virtual ~TLanguageList() = default;

    // Reads the base file again; false (and the list unchanged) when it is missing.
    bool ReloadLanguageFile();

    // Reloads, takes the display names of LangCode's translated file when it
    // exists (result true), and selects LangCode. An empty code does nothing.
    bool LoadLanguageNames(const TLangCodeString& LangCode);

    int Count() const { return static_cast<int>(entries_.size()); }
    QString Name(int Index) const;
    TLangCodeString GetLangCode(int Index) const;
    int IndexOfCode(const TLangCodeString& Code) const;

    TLangCodeString SelectedLanguageCode() const { return langCode_; }
    // Selects the language; a code not in the list changes nothing.
    void SetSelectedLanguageCode(const TLangCodeString& Code);
    QString CurrentLanguage() const { return currentLanguage_; }

    // The menu calls this when the user picks entry Index; it reports the
    // entry's code to OnLanguageItemClick.
    void LanguageItemClick(int Index);
    std::function<void(const TLangCodeString&)> OnLanguageItemClick;

protected:
    // The list changed: the menu rebuilds its items in list order, checking
    // the one whose code equals SelectedLanguageCode.
    virtual void RebuildMenu() {}
    // The entry Index was selected: the menu checks its item.
    virtual void CheckMenuItem(int) {}

private:
    struct Entry {
        QString name;
        int code = 0;
    };
    static std::vector<std::pair<QString, QString>> ReadNameFile(const QString& fileName, bool* exists);
    void Sort();

    QString path_;
    QString name_;
    std::vector<Entry> entries_;
    TLangCodeString langCode_;
    QString currentLanguage_;
};

}  // namespace corvasta
