// Measures a program with windows from inside, for bench/run-peers: loaded
// into the program by LD_PRELOAD, so the program is the one users start,
// with nothing of its own changed. It notes when its first window (of any
// kind: a start screen counts) and the window whose title holds
// CORVASTA_PROBE_TITLE are first exposed (from CORVASTA_PROBE_T0, the
// starter's CLOCK_MONOTONIC in nanoseconds), and the peak resident size by
// each. With CORVASTA_PROBE_RUN=1 it then clicks the control panel's
// "Start backup" and, while the run goes on, records the longest gap
// between two ticks of a 10 ms timer on the window thread: how long the
// window could not answer. The run is over when the progress window offers
// "Done"; the probe closes it and ends the program. The figures go to
// CORVASTA_PROBE_OUT as "name value" lines; "error" names what went wrong.
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int TickMs = 10;
// A run that has not ended by then is reported, never waited for.
constexpr int64_t RunLimitNs = int64_t{600} * 1000 * 1000 * 1000;

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

// VmHWM of this process, in KiB.
long PeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

class Probe : public QObject {
public:
    Probe()
        : title_(qEnvironmentVariable("CORVASTA_PROBE_TITLE")),
          out_(qEnvironmentVariable("CORVASTA_PROBE_OUT")),
          run_(qEnvironmentVariable("CORVASTA_PROBE_RUN") == QLatin1String("1")),
          t0_(qEnvironmentVariable("CORVASTA_PROBE_T0").toLongLong())
    {
        ticks_.setTimerType(Qt::PreciseTimer);
        ticks_.setInterval(TickMs);
        connect(&ticks_, &QTimer::timeout, this, [this] { Tick(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (visibleNs_ == 0 && event->type() == QEvent::Expose && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            if (firstNs_ == 0 && window->isExposed()) {
                firstNs_ = MonotonicNs() - t0_;
                firstPeak_ = PeakKiB();
            }
            if (window->isExposed() && window->title().contains(title_)) {
                visibleNs_ = MonotonicNs() - t0_;
                visiblePeak_ = PeakKiB();
                QTimer::singleShot(0, this, [this] { run_ ? StartRun() : End(QString()); });
            }
        }
        return false;
    }

private:
    static QAbstractButton* Find(const char* name)
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* button = top->findChild<QAbstractButton*>(QLatin1String(name))) return button;
        return nullptr;
    }

    void StartRun()
    {
        QAbstractButton* start = Find("bbBuStart");
        if (!start || !start->isEnabled()) return End(QStringLiteral("no enabled Start backup button"));
        startNs_ = lastTickNs_ = MonotonicNs();
        ticks_.start();
        // The click runs the backup in nested event loops, as the user's
        // does; the ticks go on in them.
        QTimer::singleShot(0, start, &QAbstractButton::click);
    }

    // The progress window's button once the run is over (the window is a
    // dialog of the program's own, known by what it offers then).
    static QPushButton* DoneButton()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !qobject_cast<QDialog*>(top)) continue;
            for (QPushButton* button : top->findChildren<QPushButton*>())
                if (button->isVisible() && button->isEnabled() && button->text().startsWith(QLatin1String("Done")))
                    return button;
        }
        return nullptr;
    }

    void Tick()
    {
        const int64_t now = MonotonicNs();
        maxGapNs_ = std::max(maxGapNs_, now - lastTickNs_);
        lastTickNs_ = now;
        ++tickCount_;
        if (QPushButton* done = DoneButton()) {
            ticks_.stop();
            runNs_ = now - startNs_;
            QTimer::singleShot(0, done, &QAbstractButton::click);
            QTimer::singleShot(0, this, [this] { End(QString()); });
        } else if (now - startNs_ > RunLimitNs) {
            ticks_.stop();
            End(QStringLiteral("the run did not end within the limit"));
        }
    }

    void End(const QString& error)
    {
        if (ended_) return;
        ended_ = true;
        QFile out(out_);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QByteArray text;
            text += "first_ms " + QByteArray::number(firstNs_ / 1e6, 'f', 1) + '\n';
            text += "first_peak_kib " + QByteArray::number(static_cast<qlonglong>(firstPeak_)) + '\n';
            text += "visible_ms " + QByteArray::number(visibleNs_ / 1e6, 'f', 1) + '\n';
            text += "visible_peak_kib " + QByteArray::number(static_cast<qlonglong>(visiblePeak_)) + '\n';
            if (run_) {
                text += "run_ms " + QByteArray::number(runNs_ / 1e6, 'f', 1) + '\n';
                text += "max_gap_ms " + QByteArray::number(maxGapNs_ / 1e6, 'f', 1) + '\n';
                text += "ticks " + QByteArray::number(static_cast<qlonglong>(tickCount_)) + '\n';
            }
            if (!error.isEmpty()) text += "error " + error.toUtf8() + '\n';
            out.write(text);
        }
        QCoreApplication::exit(error.isEmpty() ? 0 : 3);
    }

    QString title_;
    QString out_;
    bool run_;
    int64_t t0_;
    QTimer ticks_;
    int64_t firstNs_ = 0;
    long firstPeak_ = 0;
    int64_t visibleNs_ = 0;
    long visiblePeak_ = 0;
    int64_t startNs_ = 0;
    int64_t lastTickNs_ = 0;
    int64_t maxGapNs_ = 0;
    int64_t runNs_ = 0;
    int64_t tickCount_ = 0;
    bool ended_ = false;
};

// Runs as the application object is made: only then are there windows to watch.
void InstallProbe()
{
    if (qEnvironmentVariableIsEmpty("CORVASTA_PROBE_OUT")) return;
    auto* probe = new Probe;
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
