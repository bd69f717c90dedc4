#pragma once
// A 16 × 16 table of the characters 0 to 255 in a given font, from which one
// is picked.
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class TCharTableDialog;
}

namespace corvasta {

class TCharTableDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCharTableDialog(QWidget* parent = nullptr);
    ~TCharTableDialog() override;

    void SetGridFontName(const QString& Name);
    // The code of the selected cell.
    int SelectedCode() const;
    void SelectCode(int Code);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Fill();
    void ValueTyped(const QString& Text);

    std::unique_ptr<Ui::TCharTableDialog> ui;
};

// The code of the chosen character, 0 when none was chosen.
int SelectChar(QPoint APos, const QString& FontName);

}  // namespace corvasta
