#pragma once
// "Corvasta update": a newer version was found; download it now (Yes),
// later (Later, Escape, or the self-closing timer of an automatic start),
// or never (No, offered to automatic checks only). The choice of deleting
// earlier downloads and of the verification goes with Yes.
//
// Object names: the dialog "UpdateDialog"; laHinweis, laQuestion, cbdelete,
// rgHashAlgo with rbHashNone, rbHashMd5, rbHashSha256; btnOk, btnCancel,
// btnNo; the timer tmAutoClose.
#include <QDialog>
#include <QString>

#include <memory>

class QTimer;

namespace Ui {
class UpdateDialog;
}

namespace corvasta {

class TUpdateDialog : public QDialog {
public:
    explicit TUpdateDialog(QWidget* parent = nullptr);
    ~TUpdateDialog() override;

    // Fills the dialog without showing it.
    void Prepare(const QString& AVersion, bool ShowNeg, bool AutoClose, bool CleanDownload, int CheckHash);
    // Shows it modally; with Yes, CleanDownload and CheckHash take the
    // dialog's values. Returns the modal result (6 Yes, 2 Later, 7 No).
    int Execute(const QString& AVersion, bool ShowNeg, bool AutoClose, bool& CleanDownload, int& CheckHash);

    bool CleanDownload() const;
    int CheckHash() const;

protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void ShowAnnouncement();

    std::unique_ptr<Ui::UpdateDialog> ui;
    QTimer* tmAutoClose_;
    QString version_;
};

// Brings an open update dialog to the front (for the program's activation,
// so that it never stays hidden behind the main window); false when none
// is open.
bool BringUpdateDialogToFront();

int ShowUpdateDialog(QWidget* parent, const QString& AVersion, bool ShowNeg, bool AutoClose, bool& CleanDownload,
                     int& CheckHash);

}  // namespace corvasta
