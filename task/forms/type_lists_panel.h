#pragma once
// The "File types" page beside the editor's pages: named file-type lists.
// The choice of types of the selected source is kept under a name, put on
// other sources, saved to and loaded from ".but" files, and kept in the
// program settings file across tasks.
//
// Object names: FilterListe, FilterTyp, TypenListe, NeuFilterBtn,
// UpdateFilterBtn, UseFilterBtn, DelFilterBtn, LoadFilterBtn,
// SaveFilterBtn; the panel itself is "TypeListsPanel".
#include "foundation/unicode_ini_file.h"
#include "task/type_list_file.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TypeListsPanel;
}

namespace corvasta {

class TSourcesPage;

// The questions and file choosers of the panel; tests answer them.
struct TTypeListsDialogs {
    std::function<bool(QString& name)> AskName;
    std::function<bool(const QString& question)> Confirm;
    std::function<QString()> OpenFile;                     // empty: cancelled
    std::function<QString(const QString& name)> SaveFile;  // empty: cancelled
    std::function<void(const QString& text)> Error;
};

class TTypeListsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TTypeListsPanel(QWidget* parent = nullptr);
    ~TTypeListsPanel() override;

    QString Title() const;
    void Attach(TSourcesPage* page);
    void SetDialogs(TTypeListsDialogs dialogs);
    // Where the file choosers start (the task's folder).
    void SetStartFolder(const QString& folder) { startFolder_ = folder; }

    const QList<TNamedTypeList>& Lists() const { return lists_; }
    void SetLists(QList<TNamedTypeList> lists);
    // The lists of the program settings file.
    void LoadFromIni(const TMemIniFile& ini);
    void SaveToIni(const QString& settingsFile) const;

    void New();
    void Update();
    void Apply();
    void Remove();
    void Load();
    void Save();

protected:
    void changeEvent(QEvent* event) override;

private:
    void Fill(int select);
    void ShowSelected();
    int Selected() const;
    int IndexOf(const QString& name) const;
    int Put(const TNamedTypeList& list);

    std::unique_ptr<Ui::TypeListsPanel> ui;
    TTypeListsDialogs dialogs_;
    TSourcesPage* page_ = nullptr;
    QList<TNamedTypeList> lists_;  // sorted by name, without regard to case
    QString startFolder_;
};

TTypeListsDialogs DefaultTypeListsDialogs(QWidget* panel);

}  // namespace corvasta
