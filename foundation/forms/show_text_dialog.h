#pragma once
// The one shared text viewer: a file shown read-only in a fixed-pitch font,
// mostly one of the program's logs, with the tools the caller offers: open
// another file and reload, font, code page, print all or the selected
// lines, delete the file or a selected piece, search, and jumps to the
// previous or next section or error line by the markers the caller gives.
// It is shown modeless, staying beside other windows and reused by later
// calls, or modal. Its place, size and font live in the [View] section of
// the file printer settings were last loaded from or saved to.
//
// Object names (the window "ShowTextDialog"): OpenBtn, UpdateBtn, FontBtn,
// EncBtn, PrintBtn, DeleteBtn, SearchBtn, PrevSectBtn, NextSectBtn,
// PrevErrBtn, NextErrBtn, EndeBtn; Memo; the search bar pnFind with edFind,
// cbMatchCase, cbWholeWord, cbUp, btnFindNext, btnFindClose; the status
// panels lbPosition and lbNavigation; the code-page list "ListSelectDialog".
#include "foundation/forms/message_dialogs.h"
#include "foundation/program_vocabulary.h"
#include "foundation/text_view.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QPrinter;

namespace Ui {
class ShowTextDialog;
}

namespace corvasta {

class TFileChangeWatch;
class TListSelectDialog;

enum TShowDlgBtn : uint8_t { sbOpen, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage };
using TShowDlgButtons = TSet<TShowDlgBtn>;
enum TShowDlgType : uint8_t { stShow, stModal };

// The position that keeps the window where the [View] section put it.
inline constexpr QPoint ViewSettingsPos{0, -1};

// What the viewer is asked to show, and how.
struct TShowTextRequest {
    QString Title;
    QString TextDatei;          // the file
    QString PrevCap1, NextCap1; // hints of the section buttons
    QString SrchText1;          // the section marker
    QString PrevCap2, NextCap2; // hints of the error buttons
    QString SrchText2;          // the error marker
    QString Filter;             // of the open dialog: pairs "description|mask"
    QPoint APos = CenterPos;
    int Line = 0;               // 1-based line shown first; 0 or less: the end
    TShowDlgType DlgType = stShow;
    TShowDlgButtons Buttons;
    TPrinterSettings PrtSettings;
    int CodePage = 0;
    // The file is shown anew whenever it is written (a log a run adds to).
    bool Follow = false;
};

class TShowTextDialog : public QDialog {
public:
    explicit TShowTextDialog(QWidget* parent = nullptr);
    ~TShowTextDialog() override;

    // Reads the window's place and size and the font from [View] of
    // IniName, when that file exists.
    void LoadViewSettings(const QString& AIniName);

    // Shows the request's file (see ShowTextFile). A visible viewer only
    // loads the file given and comes to the front. A missing file gives
    // an error box and no window. Modal: returns when the window closes.
    void Execute(const TShowTextRequest& Request);

    // Loads the file shown again when the viewer is visible.
    void ReloadText();

    // Loads FileName and puts the caret on the line asked for.
    void LoadText(const QString& FileName);
    // Loads FileName; false when it cannot be read.
    bool LoadFile(const QString& FileName);

    // Searches Text from the selection (see the search bar's options);
    // Reverse turns the direction. True on a match, which is selected.
    bool SearchMemo(bool ScrollAhead, const QString& Text, bool Down, bool Reverse);
    // F3 / Shift+F3: the search bar's text; a miss says so in a box.
    void FindNext(bool Reverse);
    // The jump buttons.
    void PrevSection();
    void NextSection();
    void PrevError();
    void NextError();
    void SetCodePage(int CodePage);

    // Prints the text (or the lines of the selection) with the viewer's
    // printer settings; unless PrintNow, the print dialog asks first.
    // PrintTo, when given, prints there without asking (a test's PDF).
    bool PrintText(bool PrintNow, bool SelectionOnly, QPrinter* PrintTo = nullptr);

    QString TextName() const { return textName_; }
    int CodePage() const { return codePage_; }
    TPrinterSettings PrinterSettings;

    // The question the Delete button and key ask, and the print question;
    // tests answer them without a box. Null: the program's message boxes.
    std::function<bool(const QString& question)> Confirm;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void LayOutButtons(TShowDlgButtons Buttons);
    void UpdatePosition();
    void SetNavigation(const QString& Text);
    void Jump(const QString& Marker, bool Down, bool ScrollAhead, bool NoMatchScrolls, const char* NoMatch);
    void ShowFindBar();
    void HideFindBar();
    void OpenClick();
    void FontClick();
    void EncClick();
    // Print only with a printer; greyed, the button's tip says why.
    void OfferPrint();
    void PrintClick();
    void DeleteClick();
    void DeleteSelection();
    bool Ask(const QString& Question) const;
    void SaveViewSettings() const;
    void RetranslateHints();
    // The followed file was written: shown anew, the end kept in view when
    // it was, else the line the caret was on.
    void FileChanged();

    std::unique_ptr<Ui::ShowTextDialog> ui;
    TListSelectDialog* ListSelectDialog_;
    QString title_;
    QString textName_;
    QString filter_;
    QString sectText_;
    QString errText_;
    QString hints_[4];  // previous/next section, previous/next error, as the caller gave them
    int lPos_ = 0;
    TShowDlgType dlgType_ = stShow;
    int codePage_ = 0;
    TViewerText read_;   // how the shown text was read (for writing it back)
    QString iniName_;
    bool posFromIni_ = false;
    int lWidth_ = 0;
    bool follow_ = false;
    std::unique_ptr<TFileChangeWatch> watch_;
};

// The entry: creates the shared viewer when there is none (reading its
// [View] section unless APos is ViewSettingsPos), hands it the printer
// settings and runs it. A modal showing frees it afterwards.
void ShowTextFile(const TShowTextRequest& Request);
// Without markers, hints and filter; the end of the text or its start.
void ShowPlainTextFile(const QString& Title, const QString& TextDatei, QPoint APos, TShowDlgType DlgType,
                       TShowDlgButtons Buttons, const TPrinterSettings& PrtSettings, bool AtEnd, int CodePage);
// The shared viewer; null when none exists.
TShowTextDialog* SharedTextViewer();
// Closes and frees the shared viewer.
void FreeSharedTextViewer();

}  // namespace corvasta
