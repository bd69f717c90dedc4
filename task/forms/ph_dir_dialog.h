#pragma once
// The folder of a source that may hold placeholders, edited with the
// folder browser and the placeholder dialog at hand.
//
// Object names: laHint, edFolder, bbDirMode, bbPlaceholder, OKBtn,
// CancelBtn; the dialog itself is "PhDirDialog".
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class PhDirDialog;
}

namespace corvasta {

// Where the folder browser opens for the field's text: the nearest existing
// folder of it with its folder placeholders replaced, else the user's
// documents.
QString PlaceholderDirBrowseStart(const QString& Text);

class TPhDirDialog : public QDialog {
public:
    explicit TPhDirDialog(QWidget* parent = nullptr);
    ~TPhDirDialog() override;

    // True with Dir the field's text on OK. An empty hint takes no room.
    bool Execute(QPoint Pos, const QString& Hint, QString& Dir);

protected:
    void changeEvent(QEvent* event) override;

private:
    void BrowseClick();
    void PlaceholderClick();
    void ApplyToolTipSetting();

    std::unique_ptr<Ui::PhDirDialog> ui;
};

bool EditPlaceholderDir(QPoint Pos, const QString& Hint, QString& Dir);

}  // namespace corvasta
