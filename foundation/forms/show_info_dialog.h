#pragma once
// An information text with an icon, "Close" and an optional "Control Panel"
// button, placed near a corner of the screen (the list of scheduled
// automatic backups).
#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class TShowInfoDialog;
}

namespace corvasta {

class TShowInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit TShowInfoDialog(QWidget* parent = nullptr);
    ~TShowInfoDialog() override;

    // Sets texts, size and place without showing the window.
    void Prepare(const QString& Titel, const QString& InfoText, QPoint APos, bool ABottomRight,
                 bool AShowDesktopBtn);
    // True only for "Control Panel".
    bool Execute(const QString& Titel, const QString& InfoText, QPoint APos, bool ABottomRight,
                 bool AShowDesktopBtn);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TShowInfoDialog> ui;
    QString title_;
    int defaultWidth_ = 0;
    QPoint pos_{-1, -1};
    bool bottomRight_ = false;
};

bool ShowInfoText(const QString& Titel, const QString& InfoText, QPoint APos, bool ABottomRight,
                  bool AShowDesktopBtn);

}  // namespace corvasta
