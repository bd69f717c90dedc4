#pragma once
// One name filter (foundation/text_filter.h): off, or the names that match
// or do not match a list of masks or one regular expression; with a
// history of the texts used, shared by every caller.
//
// Object names: gbFilter with NoMaskBtn, IncMaskBtn, ExcMaskBtn, lbMask,
// cbFilter (the history), btnEditMask; rgEval with rbOr, rbAnd; RegExpCB;
// OK and Cancel; the dialog itself is "FilterDialog".
#include "foundation/text_filter.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class FilterDialog;
}

class QButtonGroup;

namespace corvasta {

class TFilterDialog : public QDialog {
public:
    explicit TFilterDialog(QWidget* parent = nullptr);
    // Writes the history back when it was loaded from a file.
    ~TFilterDialog() override;

    // The history from the keys "History0" ... of the section; no history is
    // kept unless both are given.
    void LoadFromIni(const QString& IniName, const QString& IniSection);

    // Shows AFilter for editing; True on OK with AFilter changed. A text
    // that is no filter is refused and the dialog stays open.
    bool Execute(QPoint APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                 TTextFilter& AFilter);

protected:
    void changeEvent(QEvent* event) override;

private:
    TFilterMode ChosenMode() const;
    void ApplyMode();
    void RegularClicked();
    void EvaluationClicked();
    void HistoryChosen(int index);
    void EditList();
    void TryAccept();

    std::unique_ptr<Ui::FilterDialog> ui;
    QButtonGroup* modes_;
    // The caller's filter while Execute runs; a dialog shown without one
    // edits a filter of its own.
    TTextFilter ownFilter_;
    TTextFilter* filter_ = &ownFilter_;
    QString title_;
    QString desc_;
    bool showing_ = false;  // the filter given is shown, not chosen
};

// Where the history of every filter dialog lives (the program settings file
// and section "FileFilter"); until it is set, none is kept.
void SetFilterDialogIni(const QString& IniName, const QString& IniSection);

// Creates the dialog with the history, runs it and frees it. A point with a
// negative coordinate centres it on the main window.
bool EditTextFilter(QPoint APos, const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                    TTextFilter& AFilter);
bool EditTextFilterCentered(const QString& Titel, const QString& Desc, bool ShowRegular, bool ShowListBtn,
                            TTextFilter& AFilter);

}  // namespace corvasta
