/*
 * Shows the lines of a scan in a table whose rows are built when the view asks for them. Prepare()
 * keeps a pointer to the caller's lines, not a copy, and Rebuild() gives the model that pointer
 * with the line numbers that ShownLines() picks for the checked folder choice. The search works on
 * positions in that same selection. The lines must outlive their display, so Execute() drops both
 * pointers after the modal loop. Init() runs before it to restore the window's place, which the
 * destructor writes back.
 */
#include "task/forms/show_file_preview.h"

#include "ui_show_file_preview.h"

#include "foundation/exceptions.h"
#include "foundation/forms/form_geometry.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/forms/window_utils.h"
#include "foundation/path_names.h"
#include "foundation/unicode_ini_file.h"
#include "platform/translation.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QHeaderView>
#include <QStyle>

#include <cstdio>

namespace corvasta {

namespace {

const QString PreviewSection = QStringLiteral("Preview");

// Empty until SetPreviewIni() is called; Init() ignores an empty name, and then no place is read
// or stored.
QString& PreviewIni()
{
    static QString name;
    return name;
}

}  // namespace

// The rows of the list: formatted from their stored line when the view asks.
class TPreviewModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void Set(const std::vector<TScanLine>* lines, std::vector<int> shown, bool notExcluded, bool created)
    {
        beginResetModel();
        lines_ = lines;
        shown_ = std::move(shown);
        notExcluded_ = notExcluded;
        created_ = created;
        endResetModel();
    }
    const std::vector<int>& Shown() const { return shown_; }
    // Needs lines_ to be set and p to lie between 0 and rowCount() - 1. data() tests the row
    // before it calls this; a caller of TShowFilePreview::Row() has to keep to the range itself.
    TPreviewItem Item(int p) const
    {
        return PreviewItem((*lines_)[static_cast<size_t>(shown_[static_cast<size_t>(p)])], notExcluded_);
    }
    // headerData() looks its texts up at each request, so signals are enough to renew them. With
    // no rows there is no last index to name, and dataChanged is left out.
    void Retranslate()
    {
        emit headerDataChanged(Qt::Horizontal, 0, 2);
        if (!shown_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 2));
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The rows have no children, so a valid parent must report none; otherwise the tree view
        // would take each row for a branch holding the whole list again.
        return parent.isValid() || !lines_ ? 0 : static_cast<int>(shown_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::TextAlignmentRole && section == 2) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (section) {
        case 0: return Tr("Name");
        case 1: return created_ ? Tr("Created") : Tr("Modified");
        default: return Tr("Size");
        }
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const TPreviewItem item = Item(index.row());
        switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) return item.Caption;
            if (item.Image == piFile) return index.column() == 1 ? item.Time : item.Size;
            // A folder's count or the reason spans the other columns' place
            // in the size column's text.
            return index.column() == 1 ? item.Size : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == 2 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        case Qt::ForegroundRole:
            if (item.Image == piFolder) return QColor(0, 0x70, 0xA0);
            if (item.Image == piNotListed || item.Image == piUnreadable) return QColor(Qt::red);
            return {};
        case Qt::DecorationRole:
            if (index.column() != 0) return {};
            switch (item.Image) {
            case piFolder: return QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
            case piNotListed: return QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
            case piUnreadable: return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
            default: return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            }
        default: return {};
        }
    }

private:
    const std::vector<TScanLine>* lines_ = nullptr;
    std::vector<int> shown_;
    bool notExcluded_ = false;
    bool created_ = false;
};

void SetPreviewIni(const QString& iniName)
{
    PreviewIni() = iniName;
}

TShowFilePreview::TShowFilePreview(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ShowFilePreview>()), model_(new TPreviewModel(this))
{
    ui->setupUi(this);
    ui->lvwFiles->setModel(model_);
    // resizeEvent() sets all three widths itself; a stretched last section would override the one
    // meant for the sizes.
    ui->lvwFiles->header()->setStretchLastSection(false);
    Tell = [this](const QString& text) { InfoDialogAt(TopRightPos(ui->FindNextBtn), text); };
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->FindBtn, &QPushButton::clicked, this, [this] { FindFirst(); });
    connect(ui->FindNextBtn, &QPushButton::clicked, this, [this] { FindNext(); });
    // A change of choice sends toggled twice, once for the button going off and once for the one
    // going on. Only the second rebuilds the list.
    for (QRadioButton* rb : {ui->rbDirsAll, ui->rbDirsSelected, ui->rbDirsNotEmpty})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) Rebuild(false);
        });
}

TShowFilePreview::~TShowFilePreview()
{
    if (iniName_.isEmpty()) return;
    TMemIniFile changes;
    const QRect g = geometry();
    changes.WriteInteger(PreviewSection, QStringLiteral("Top"), g.top());
    changes.WriteInteger(PreviewSection, QStringLiteral("Left"), g.left());
    changes.WriteInteger(PreviewSection, QStringLiteral("Height"), g.height());
    changes.WriteInteger(PreviewSection, QStringLiteral("Width"), g.width());
    // An exception that leaves a destructor ends the program, so a failed write has to be caught
    // here.
    try {
        UpdateIniFileInPlace(iniName_, changes);
    } catch (const Exception& e) {
        // The place of a window is a convenience: a settings file that
        // cannot take it is told, and nothing else changes.
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
}

void TShowFilePreview::Init(const QString& iniName)
{
    // The first name given stays. It is stored before the file is read, so even after a failed
    // read the destructor knows where to write the place.
    if (!iniName_.isEmpty() || iniName.isEmpty()) return;
    iniName_ = iniName;
    try {
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
        // The present geometry is the default for each value, so an entry missing from the file
        // leaves that side as it is.
        const QRect g = geometry();
        const int top = ini.ReadInteger(PreviewSection, QStringLiteral("Top"), g.top());
        const int left = ini.ReadInteger(PreviewSection, QStringLiteral("Left"), g.left());
        const int height = ini.ReadInteger(PreviewSection, QStringLiteral("Height"), g.height());
        const int width = ini.ReadInteger(PreviewSection, QStringLiteral("Width"), g.width());
        // Stored sizes have a lower limit: a width of 50 becomes 200 and a height of 100 becomes
        // 150, while larger values pass unchanged.
        setGeometry(left, top, std::max(width, 200), std::max(height, 150));
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toUtf8().constData());
    }
}

void TShowFilePreview::Prepare(const QString& title, const QString& base, const QString& hint, int options,
                               const std::vector<TScanLine>& lines)
{
    setWindowTitle(title);
    ui->lblBase->setText(ShortenPath(base, 45));
    ui->lblHinweis1->setText(hint);
    // The options are bits that add up: 10 is poNotEmpty + poCreated, which checks rbDirsNotEmpty
    // and heads the time column "Created".
    showCrTm_ = options & poCreated;
    if (options & poFilesOnly) {
        ui->rgDirs->hide();
        // The button is checked although its group is hidden, because Dirs() reads the choice from
        // the buttons alone.
        ui->rbDirsNotEmpty->setChecked(true);
    } else {
        ui->rgDirs->show();
        (options & poNotEmpty ? ui->rbDirsNotEmpty : ui->rbDirsSelected)->setChecked(true);
    }
    findIndex_ = 0;
    notExcluded_ = options & poNotExcluded;
    lines_ = &lines;
    // Called outright, because a button that was already checked sends no signal, and one that
    // changed above did so before lines_ and notExcluded_ were set.
    Rebuild(true);
}

void TShowFilePreview::Execute(const QString& title, const QString& base, const QString& hint, int options,
                               const std::vector<TScanLine>& lines)
{
    Prepare(title, base, hint, options, lines);
    exec();
    lines_ = nullptr;
    model_->Set(nullptr, {}, false, false);
}

TPreviewDirs TShowFilePreview::Dirs() const
{
    if (ui->rbDirsAll->isChecked()) return pdAll;
    return ui->rbDirsNotEmpty->isChecked() ? pdNotEmpty : pdSelected;
}

void TShowFilePreview::Rebuild(bool scroll)
{
    if (!lines_) return;
    model_->Set(lines_, ShownLines(*lines_, Dirs()), notExcluded_, showCrTm_);
    if (scroll && model_->rowCount() > 0) ui->lvwFiles->scrollTo(model_->index(0, 0));
}

bool TShowFilePreview::FindFirst()
{
    findIndex_ = 0;
    return FindNext();
}

// findIndex_ is the row position where the next search starts. A match in row 4 sets it to 5, so
// that the same row is not found again. A miss sets it to the number of rows, behind the last one,
// until FindFirst() goes back to 0.
bool TShowFilePreview::FindNext()
{
    const int p = lines_ ? FindPreviewLine(*lines_, model_->Shown(), findIndex_, ui->edSearch->text()) : -1;
    if (p < 0) {
        findIndex_ = static_cast<int>(model_->Shown().size());
        if (Tell) Tell(Tr("No more matches found!"));
        return false;
    }
    findIndex_ = p + 1;
    const QModelIndex index = model_->index(p, 0);
    ui->lvwFiles->setCurrentIndex(index);
    ui->lvwFiles->scrollTo(index);
    return true;
}

TPreviewItem TShowFilePreview::Row(int p) const
{
    return model_->Item(p);
}

int TShowFilePreview::RowCount() const
{
    return model_->rowCount();
}

int TShowFilePreview::CurrentRow() const
{
    return ui->lvwFiles->currentIndex().isValid() ? ui->lvwFiles->currentIndex().row() : -1;
}

void TShowFilePreview::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        model_->Retranslate();
    }
    QDialog::changeEvent(event);
}

void TShowFilePreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int time = ScaleByFormDpi(120, this);
    const int size = ScaleByFormDpi(70, this);
    QHeaderView* header = ui->lvwFiles->header();
    header->resizeSection(1, time);
    header->resizeSection(2, size);
    // The name column takes what the other two leave. Where scaling changes nothing, a view 500
    // wide gives it 310; one 250 wide would leave 60, so it keeps 100 and the columns are wider
    // than the view.
    header->resizeSection(0, std::max(ui->lvwFiles->viewport()->width() - time - size, ScaleByFormDpi(100, this)));
}

void ShowBackupPreview(const QString& title, const QString& base, const QString& hint, int options,
                       const std::vector<TScanLine>& lines)
{
    TShowFilePreview preview(QApplication::activeWindow());
    preview.Init(PreviewIni());
    preview.Execute(title, base, hint, options, lines);
}

}  // namespace corvasta
