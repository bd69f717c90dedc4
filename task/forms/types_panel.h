#pragma once
// The "Types" tab of the source list: the file types found in the selected
// source with their counts, in two lists: "Back up only these file types"
// and "Never back up these file types". Types move between them; "Only
// these" makes the first list decide, "All except" the second; a filter on
// the type can decide instead. The lists are the source's own (Include,
// Exclude, InclMode, EFilter), which the run reads.
//
// Object names: IncludeRB, ExcludeRB, lvInclude, lvExclude, AnBtn, AusBtn,
// AlleAnBtn, AlleAusBtn, ExtFilterBtn, IncludeSumme, ExcludeSumme,
// btnTypesUpdate; the panel itself is "TypesPanel".
#include "foundation/text_filter.h"
#include "task/source_folder.h"

#include <QWidget>

#include <functional>
#include <memory>

class QTreeWidget;

namespace Ui {
class TypesPanel;
}

namespace corvasta {

class TTypesPanel : public QWidget {
    Q_OBJECT
public:
    explicit TTypesPanel(QWidget* parent = nullptr);
    ~TTypesPanel() override;

    // The filter dialog for the type filter; the default is the program's.
    void SetFilterDialog(std::function<bool(TTextFilter& filter)> edit);
    // Shows the source (nullptr: none); the panel changes it in place.
    void ShowSource(TExtensionList* source);
    void SetCountEnabled(bool enabled);
    // The types shown selected in a list.
    void SelectTypes(bool includeList, const QStringList& types);

signals:
    // The types moved or the deciding list changed: the totals change, no
    // recount is needed.
    void TypesChanged();
    // The type filter changed: the lists must be made again by a count.
    void FilterChanged();
    void CountClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Fill();
    void FillList(QTreeWidget* view, const TExtList& list);
    void Move(bool toInclude, bool all);
    void ModeClicked();
    void EditFilter();
    void ApplyEnabling();

    std::unique_ptr<Ui::TypesPanel> ui;
    std::function<bool(TTextFilter&)> editFilter_;
    TExtensionList* source_ = nullptr;
    bool filling_ = false;
};

}  // namespace corvasta
