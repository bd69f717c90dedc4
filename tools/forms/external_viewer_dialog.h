#pragma once
// The external viewer and compare program a confirmation window uses for
// a backed-up file, with the compare program's extra options.
//
// Object names: gbViewer with lbViewerNote, edViewer, btViewer; gbCompare
// with lbCompareNote, edCompare, btCompare, lbOptions, edOptions; OK and
// Cancel; the dialog itself is "ExternalViewerDialog". The file chooser
// the browse buttons open is "OpenProgram".
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ExternalViewerDialog;
}

namespace corvasta {

class TExternalViewerDialog : public QDialog {
public:
    explicit TExternalViewerDialog(QWidget* parent = nullptr);
    ~TExternalViewerDialog() override;

    // Shows the three values; on OK they take the edited ones and the
    // result is true, otherwise they stay as they were.
    bool Execute(QString& ViewProg, QString& CompProg, QString& CompOpt);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The program the user picked, or empty when none was.
    QString ChooseProgram(const QString& Title, const QString& Current);

    std::unique_ptr<Ui::ExternalViewerDialog> ui;
};

bool SelectExternalPrograms(QString& ViewProg, QString& CompProg, QString& CompOpt);

}  // namespace corvasta
