#pragma once
// The program's own window for the user manual, for a desktop where no
// program opens its pages: one page at a time, its links to other pages and
// to places in a page followed in the window, Back and Forward as a browser
// has them. Addresses of other kinds go to the desktop's opener.
// Object names (the window "ManualWindow"): btnBack, btnForward, txtManual,
// btnClose.
#include <QDialog>
#include <QUrl>

#include <memory>

namespace Ui {
class ManualWindow;
}

namespace corvasta {

class TManualWindow : public QDialog {
public:
    explicit TManualWindow(QWidget* parent = nullptr);
    ~TManualWindow() override;

    // Shows the page (a local file's address; its fragment, the place in
    // it). A page that is not there is told in a box naming its file, and
    // the page shown stays: false.
    bool ShowPage(const QUrl& page);
    QUrl Page() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Follow(const QUrl& link);
    void ShowTitle();

    std::unique_ptr<Ui::ManualWindow> ui;
    // The layout's title, for a page without one.
    QString untitled_;
};

// A web page among local files (a page of the manual), by its name.
bool IsLocalWebPage(const QUrl& url);

// Shows page in the one manual window of the program, made at the first
// call and brought to the front at every one; while a modal window is open,
// the manual's window is that window's own (made anew for it).
void ShowManualPage(const QUrl& page);

}  // namespace corvasta
