#include "app/forms/desktop_open.h"

#include "foundation/forms/manual_window.h"
#include "foundation/forms/message_dialogs.h"
#include "foundation/safe_format.h"
#include "platform/process.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

namespace corvasta {

namespace {

// The handler QDesktopServices calls by the name of its slot.
class TDesktopOpener : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Schemes[] = {"file", "http", "https"};
    ~TDesktopOpener() override
    {
        for (const char* scheme : Schemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
public slots:
    void Open(const QUrl& url) { OpenOrTell(url); }
};

}  // namespace

void InstallDesktopOpener()
{
    auto* opener = new TDesktopOpener;
    opener->setParent(QCoreApplication::instance());
    for (const char* scheme : TDesktopOpener::Schemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), opener, "Open");
}

QString DesktopOpenerFailure(int exitCode)
{
    switch (exitCode) {
    case 2: return Tr("the file was not found");
    case 3: return Tr("no program on this system opens this kind of file (a web browser for the manual)");
    case 4: return Tr("the program that opens this kind of file failed");
    default: return SafeFormat(Tr("xdg-open ended with exit code %d"), exitCode);
    }
}

void OpenWithDesktop(const QUrl& url, const std::function<void(const QString& reason)>& failed)
{
    const QString opener = FindProgram(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed(Tr("xdg-open, which hands files and addresses to the desktop's programs, is not installed"));
        return;
    }
    // Owned by the application, so that it outlives the window that asked.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({url.toString()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        failed(SafeFormat(Tr("xdg-open could not be started: %s"), process->errorString()));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit) failed(Tr("xdg-open ended abnormally"));
                         else if (exitCode != 0) failed(DesktopOpenerFailure(exitCode));
                     });
    // A browser started in the foreground outlives the program: its opener
    // is left running rather than killed with the program's objects.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process, [process] {
        process->disconnect();
        process->setParent(nullptr);
    });
    process->start();
}

bool OpenOrTell(const QUrl& url)
{
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
    OpenWithDesktop(url, [url, shown](const QString& reason) {
        // The manual's pages are read in the program's own window then:
        // a desktop without a browser is no reason to go without them.
        if (IsLocalWebPage(url)) ShowManualPage(url);
        else ErrorDialog(SafeFormat(Tr("Cannot open \"%s\": %s"), shown, reason));
    });
    return true;
}

}  // namespace corvasta

#include "desktop_open.moc"
