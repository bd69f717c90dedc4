#pragma once
// "Download file": where an installer comes from and goes to, and how far
// its transfer got. The transfer runs on the window's thread in its own
// event loop, so the window stays responsive; Cancel (or Escape, or
// closing the window) breaks a transfer off, which matters most when the
// server stalls.
//
// Object names: the window "DownloadWindow"; edURL, edFilename,
// pbDownload, btnCancel.
#include "app/update_check.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class DownloadWindow;
}

namespace corvasta {

// The transfer the window shows: reports its percentage to Progress, hands
// its client to Started (for Cancel), false with Error on failure.
using TDownloadWork = std::function<bool(const std::function<void(int percent)>& Progress,
                                         const std::function<void(TExtHttp& client)>& Started, QString& Error)>;

class TDownload : public QDialog {
public:
    explicit TDownload(QWidget* parent = nullptr);
    ~TDownload() override;

    void Prepare(const QString& ATitle, const QString& AUrl, const QString& AFilename);
    // Shows the window, runs Work and closes the window; true only for a
    // complete (and, when asked, verified) download.
    bool Execute(const QString& ATitle, const QString& AUrl, const QString& AFilename, const TDownloadWork& Work,
                 QString& ErrorMsg);

protected:
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::DownloadWindow> ui;
    TExtHttp* client_ = nullptr;
    bool cancelled_ = false;
};

bool RunDownloadWindow(QWidget* parent, const QString& ATitle, const QString& AUrl, const QString& AFilename,
                       const TDownloadWork& Work, QString& ErrorMsg);

}  // namespace corvasta
