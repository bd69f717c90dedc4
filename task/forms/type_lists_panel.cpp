/*
 * Keeps named lists of file types, lets the user pick one, and exchanges its types with the source
 * selected on the attached sources page. The lists are held sorted by name without regard to case,
 * and the combo box mirrors them, so that its index is also the index into lists_. Actions that
 * alter the lists therefore end in Fill, which rebuilds the box and shows the selected list.
 * Changes stay in memory until SaveToIni is called. Questions, file choosers and error messages go
 * through a set of functions that can be replaced.
 */
#include "task/forms/type_lists_panel.h"

#include "ui_type_lists_panel.h"

#include "foundation/forms/text_dialog.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/translation.h"
#include "task/forms/sources_page.h"

#include <QFileDialog>

#include <algorithm>
#include <cstdio>

namespace corvasta {

// The functions returned hold the panel's bare pointer and must not be called after it is gone.
TTypeListsDialogs DefaultTypeListsDialogs(QWidget* panel)
{
    TTypeListsDialogs d;
    // Gives the screen position of a button's lower left corner, so that a question opens beneath
    // it; a name not found gives (-1, -1).
    auto below = [panel](const char* name) {
        QWidget* w = panel->findChild<QWidget*>(QLatin1String(name));
        return w ? w->mapToGlobal(QPoint(0, w->height())) : QPoint(-1, -1);
    };
    d.AskName = [panel, below](QString& name) {
        return EnterText(below("NeuFilterBtn"), panel->window()->windowTitle(), Tr("Name of type list:"), name);
    };
    d.Confirm = [below](const QString& q) { return ConfirmDialogAt(below("DelFilterBtn"), q); };
    const QString filter = SafeFormat(Tr("Type lists|*.%s|all|*.*"), QStringLiteral("but"));
    // The program's filter form "text|mask|text|mask" in the chooser's form.
    auto chooserFilter = [filter] {
        const QStringList parts = filter.split(QLatin1Char('|'));
        QStringList out;
        // Texts and masks are joined in pairs: "Type lists|*.but|all|*.*" becomes "Type lists
        // (*.but);;all (*.*)". An odd part left over at the end is dropped.
        for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i] + QLatin1String(" (") + parts[i + 1] + QLatin1Char(')');
        return out.join(QLatin1String(";;"));
    };
    d.OpenFile = [panel, chooserFilter] {
        return QFileDialog::getOpenFileName(panel, Tr("Load type list from file"),
                                            panel->property("startFolder").toString(), chooserFilter());
    };
    d.SaveFile = [panel, chooserFilter](const QString& name) {
        QFileDialog dialog(panel, Tr("Save type list to file"), panel->property("startFolder").toString(), chooserFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("but"));
        dialog.selectFile(name);
        // An empty string stands for Cancel, and Save then writes nothing.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                       : QString();
    };
    d.Error = [](const QString& text) { ErrorDialog(text); };
    return d;
}

TTypeListsPanel::TTypeListsPanel(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TypeListsPanel>())
{
    ui->setupUi(this);
    dialogs_ = DefaultTypeListsDialogs(this);
    connect(ui->FilterListe, &QComboBox::currentIndexChanged, this, [this] { ShowSelected(); });
    connect(ui->NeuFilterBtn, &QPushButton::clicked, this, [this] { New(); });
    connect(ui->UpdateFilterBtn, &QPushButton::clicked, this, [this] { Update(); });
    connect(ui->UseFilterBtn, &QPushButton::clicked, this, [this] { Apply(); });
    connect(ui->DelFilterBtn, &QPushButton::clicked, this, [this] { Remove(); });
    connect(ui->LoadFilterBtn, &QPushButton::clicked, this, [this] { Load(); });
    connect(ui->SaveFilterBtn, &QPushButton::clicked, this, [this] { Save(); });
    Fill(-1);
}

TTypeListsPanel::~TTypeListsPanel() = default;

QString TTypeListsPanel::Title() const
{
    return Tr("File types");
}

void TTypeListsPanel::Attach(TSourcesPage* page)
{
    // The pointer is not owned. It may be null, in which case the actions that need a source do
    // nothing.
    page_ = page;
}

void TTypeListsPanel::SetDialogs(TTypeListsDialogs dialogs)
{
    dialogs_ = std::move(dialogs);
}

void TTypeListsPanel::SetLists(QList<TNamedTypeList> lists)
{
    lists_.clear();
    for (const TNamedTypeList& l : lists)
        if (!l.Name.isEmpty() && lists_.size() < MaxTypeLists) Put(l);
    Fill(lists_.isEmpty() ? -1 : 0);
}

void TTypeListsPanel::LoadFromIni(const TMemIniFile& ini)
{
    SetLists(ReadTypeLists(ini));
}

void TTypeListsPanel::SaveToIni(const QString& settingsFile) const
{
    TMemIniFile changes;
    WriteTypeLists(changes, lists_);
    try {
        UpdateIniFileInPlace(settingsFile, changes, StaleTypeListKeys(lists_));
    } catch (const Exception& e) {
        // A failed write is reported on stderr and not passed on; the lists in memory stay as they
        // are.
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
}

int TTypeListsPanel::IndexOf(const QString& name) const
{
    for (int i = 0; i < lists_.size(); ++i)
        if (lists_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Replaces the list of the same name or inserts a new one at its sorted place, and returns the
// index for Fill to select. It checks neither the limit nor an empty name; the callers do that.
int TTypeListsPanel::Put(const TNamedTypeList& list)
{
    const int at = IndexOf(list.Name);
    if (at >= 0) {
        lists_[at] = list;
        return at;
    }
    // The search relies on lists_ being sorted by the same comparison. With "Audio" and "Video"
    // present, "Music" goes to index 1.
    const auto pos = std::lower_bound(lists_.begin(), lists_.end(), list, [](const TNamedTypeList& a, const TNamedTypeList& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    // Worked out before the insertion, which can make the iterator invalid.
    const qsizetype place = pos - lists_.begin();
    lists_.insert(place, list);
    return static_cast<int>(place);
}

int TTypeListsPanel::Selected() const
{
    return ui->FilterListe->currentIndex();
}

void TTypeListsPanel::Fill(int select)
{
    // Clearing and filling the box would emit index changes and run ShowSelected on a half-built
    // box. The signals are held back and ShowSelected is called once at the end.
    const QSignalBlocker block(ui->FilterListe);
    ui->FilterListe->clear();
    for (const TNamedTypeList& l : lists_) ui->FilterListe->addItem(l.Name);
    ui->FilterListe->setCurrentIndex(select < lists_.size() ? select : -1);
    ShowSelected();
}

void TTypeListsPanel::ShowSelected()
{
    ui->TypenListe->clear();
    const int i = Selected();
    if (i < 0) {
        ui->FilterTyp->clear();
        return;
    }
    const TNamedTypeList& l = lists_[i];
    // Just the display is translated; the stored list keeps its marker for files without an
    // extension.
    for (const QString& t : l.Types) ui->TypenListe->addItem(t == QLatin1String(NoExtensionText) ? Tr("<none>") : t);
    ui->FilterTyp->setText(l.Mode == buInclude ? Tr("only these file types") : Tr("all except these file types"));
}

void TTypeListsPanel::New()
{
    const TExtensionList* src = page_ ? page_->SelectedSource() : nullptr;
    if (!src) return;
    QString name;
    if (!dialogs_.AskName(name) || name.trimmed().isEmpty()) return;
    // A name already there (in any case) is that list, taken over anew.
    const int at = IndexOf(name.trimmed());
    // An existing list keeps its name as first spelt: entering "music" renews "Music". The limit
    // below applies to new names, since renewing adds no entry.
    const QString kept = at >= 0 ? lists_[at].Name : name.trimmed();
    if (at < 0 && lists_.size() >= MaxTypeLists) {
        dialogs_.Error(SafeFormat(Tr("No more than %d file type lists can be kept."), MaxTypeLists));
        return;
    }
    Fill(Put(TypeListOf(*src, kept)));
}

void TTypeListsPanel::Update()
{
    const int i = Selected();
    // With nothing selected there is no list to renew, so the user is asked for a name instead.
    if (i < 0) {
        New();
        return;
    }
    const TExtensionList* src = page_ ? page_->SelectedSource() : nullptr;
    if (!src) return;
    lists_[i] = TypeListOf(*src, lists_[i].Name);
    // The name is unchanged, so the order holds and i is still the right index.
    Fill(i);
}

void TTypeListsPanel::Apply()
{
    if (!page_) return;
    const int i = Selected();
    TExtensionList* src = page_->SelectedSource();
    if (src && i >= 0) ApplyTypeList(*src, lists_[i]);
    page_->SourceTypesReplaced();
}

void TTypeListsPanel::Remove()
{
    const int i = Selected();
    if (i < 0) return;
    if (!dialogs_.Confirm(SafeFormat(Tr("Delete file type list:\r\n\"%s\"?"), lists_[i].Name))) return;
    const bool last = i == lists_.size() - 1;
    lists_.removeAt(i);
    // The entry before the deleted one is selected next: deleting index 2 of three selects 1, and
    // deleting index 0 leaves nothing selected.
    Fill(last ? static_cast<int>(lists_.size()) - 1 : i - 1);
}

void TTypeListsPanel::Load()
{
    // The file chooser reads its folder from this property, so it is set before the call.
    setProperty("startFolder", startFolder_);
    const QString file = dialogs_.OpenFile();
    if (file.isEmpty()) return;
    const int at0 = Selected();
    const TTypeListRead r = ReadTypeListFile(file, buExclude);
    if (!r.Ok) {
        dialogs_.Error(r.Error);
        Fill(at0);
        return;
    }
    const int at = IndexOf(r.List.Name);
    if (at >= 0) {
        if (!dialogs_.Confirm(Tr("Overwrite existing type list?"))) {
            Fill(at0);
            return;
        }
        TNamedTypeList l = r.List;
        // The name already kept wins over the spelling in the file, so the list holds its place in
        // the order.
        l.Name = lists_[at].Name;
        Fill(Put(l));
        return;
    }
    // Stored lists have names, so an empty one is not found above and ends up here.
    if (r.List.Name.isEmpty()) {
        dialogs_.Error(SafeFormat(Tr("The file type list \"%s\" has no name."), file));
        Fill(at0);
        return;
    }
    // Checked after the search for the name, so a full set still lets a file replace an existing
    // list.
    if (lists_.size() >= MaxTypeLists) {
        dialogs_.Error(SafeFormat(Tr("No more than %d file type lists can be kept."), MaxTypeLists));
        Fill(at0);
        return;
    }
    Fill(Put(r.List));
}

void TTypeListsPanel::Save()
{
    const int i = Selected();
    if (i < 0) return;
    setProperty("startFolder", startFolder_);
    const QString file = dialogs_.SaveFile(lists_[i].Name);
    if (file.isEmpty()) return;
    // An empty result means that the file was written.
    const QString error = WriteTypeListFile(file, lists_[i]);
    if (!error.isEmpty()) dialogs_.Error(error);
}

void TTypeListsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The mode text and the entry for files without an extension are set in code, so
        // retranslateUi does not renew them.
        ShowSelected();
    }
    QWidget::changeEvent(event);
}

}  // namespace corvasta
