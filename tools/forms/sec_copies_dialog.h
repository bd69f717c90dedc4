#pragma once
// The security copies a backup made when it replaced or synchronised
// files, as a restore, verify or clean-up must know them: the folder
// prefix and file suffix of each kind, whether each is ignored or
// included, and the import of the names from a backup task.
//
// Object names: gbBak (edtBakPrefix, rgBakDir with rbBakDirIgnore and
// rbBakDirInclude, edtBakSuffix, btnFileDate, btnBuDate, btnBuTime,
// btnBuHist, rgBakFile with rbBakFileIgnore and rbBakFileInclude), gbSync
// (the same with Sync, without the history button), laHint, btnImport,
// OK, Cancel; the window itself is "RestBakDialog", its file dialog
// "ImportTask".
#include "foundation/program_vocabulary.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class RestBakDialog;
}

namespace corvasta {

class TRestBakDialog : public QDialog {
public:
    explicit TRestBakDialog(QWidget* parent = nullptr);
    ~TRestBakDialog() override;

    // True on OK: both records then hold what was edited (verify keeps its
    // selections); otherwise they stay as they were.
    bool Execute(TAction Action, const QString& Title, TSecSettings& BakSec, TSecSettings& SyncSec,
                 const QString& BuJobName);

    // Where the import dialog starts without a backup task.
    QString TaskFolder;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowHint();
    void Import();

    std::unique_ptr<Ui::RestBakDialog> ui;
    TAction action_ = taRestore;
    QString buJobName_;
};

bool EditRestSecSettings(TAction Action, const QString& Title, TSecSettings& BakSec, TSecSettings& SyncSec,
                         const QString& BuJobName);

}  // namespace corvasta
