#pragma once
// The mail report of a backup, restore, verify or clean-up run: its lines
// gathered while the run goes on, sent at the end to the task's recipients
// (always, or only when the run had errors) with the run's log attached as
// text or zipped when the task asks for it. A delivery that fails is
// written to the run's log and remembered, so that the exit status can
// say so, and in a run with windows shown in an error box; the run itself
// is not failed by it.
#include "run/log_service.h"
#include "run/run_interfaces.h"
#include "services/smtp_client.h"

#include <QString>

#include <memory>

namespace corvasta {

struct TMailReportEnv {
    QString LogDir;        // folder of "QxSmtp.log", with "/"
    bool ProtocolLog = false;
    QString UserName;      // "%username%"
    QString ComputerName;  // "%computername%", "%computer%"
    TTlsOptions Tls;       // CA file added to the system's for the server's certificate
    int TimeoutMs = 30000;
    // The running program's settings and names.
    static TMailReportEnv FromProgram();
};

class TMailReport : public IRunMailReport {
public:
    TMailReport(TLogService& log, TMailReportEnv env);

    void InitMail(TMailMode mode, TDateTime start, const QString& action, const QString& heading) override;
    void AddToMail(const QString& line) override;
    void SendMail(const TTaskSettings& task, TDateTime start, TDateTime end, const QString& taskName,
                  const QString& subject, const QString& body, const QString& status, bool isError,
                  TInteraction mode) override;
    bool DeliveryFailed() const override { return failed_; }
    QString DeliveryError() const override { return failed_ ? error_ : QString(); }
    // Any report since the last reset failed.
    bool AnyDeliveryFailed() const { return anyFailed_; }
    void ResetFailures() { anyFailed_ = failed_ = false; }

    TLogService& Log() { return log_; }

private:
    QString Subject(const TMailData& data, TDateTime start, TDateTime end, const QString& taskName,
                    const QString& subject, const QString& status) const;
    QString AttachLog(const TMailData& data);

    TLogService& log_;
    TMailReportEnv env_;
    TSendrix mailer_;
    TMailMode mode_ = mmNone;
    bool failed_ = false;
    bool anyFailed_ = false;
    QString error_;
    int64_t size_ = 0;
};

// Who shows the sending of a report in a run with windows: the status
// window "Sending mail" with the share of the message written, and the
// error box of a report that could not be delivered. Installed around the
// runs a window shows; the quiet modes, and runs without windows, tell
// nobody. Called on the thread that sends.
class IMailSendingView {
public:
    virtual ~IMailSendingView() = default;
    // MailSendingBegins shows the window with its bar at 0, 0 to 100 the
    // share written, MailSendingEnds hides it.
    virtual void Sending(int percent) = 0;
    // Returns when the box is closed; a mode that does not prompt on errors
    // must not wait for a click.
    virtual void DeliveryFailed(const QString& text, TInteraction mode) = 0;
};
inline constexpr int MailSendingBegins = -1;
inline constexpr int MailSendingEnds = 101;
// Returns the view installed before (null for none).
std::shared_ptr<IMailSendingView> InstallMailSendingView(std::shared_ptr<IMailSendingView> view);

// Replaces the subject placeholders (without regard to case, in the order
// of MailPlaceholders).
QString ExpandMailSubject(const QString& pattern, const QString& taskName, const QString& userName,
                          const QString& computerName, TDateTime start, TDateTime end, const QString& status);

}  // namespace corvasta
