#pragma once
// The picker of single files for a source that backs up chosen files of
// one folder: the choice becomes the source's name filter, "all files
// except the selected" its exclude mode.
//
// Object names: lePath, lbFiles (chosen), FileListBox (in the folder),
// btnAdd, btnRemove, cbInvert, OKBtn, CancelBtn; the dialog itself is
// "SelectFilesDialog".
#include "foundation/text_filter.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class SelectFilesDialog;
}

namespace corvasta {

class TSelectFilesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSelectFilesDialog(QWidget* parent = nullptr);
    ~TSelectFilesDialog() override;

    void Prepare(const QString& dir, const TTextFilter& filter);
    QStringList Chosen() const;
    // The filter of the choice (the filter given, with its text and mode).
    TTextFilter Result(const TTextFilter& filter) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Add();
    void Remove();

    std::unique_ptr<Ui::SelectFilesDialog> ui;
};

// Edits filter (a files source's name filter) with the files of dir; true
// for OK, and only then the filter changes. A negative coordinate centres.
bool SelectFiles(QPoint pos, const QString& dir, TTextFilter& filter);
bool SelectFilesCentered(const QString& dir, TTextFilter& filter);

}  // namespace corvasta
