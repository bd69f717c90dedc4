#include "task/build_ext_list_thread.h"

#include <QElapsedTimer>

namespace corvasta {

TBuildExtListThread::TBuildExtListThread(int index, const TExtensionList& source, TCountEnv env, QObject* parent)
    : QThread(parent), index_(index), source_(source), env_(std::move(env))
{
    env_.Cancel = &cancel_;
    connect(this, &QThread::finished, this, [this] { emit Counted(ok_ && !cancel_.load()); });
}

TBuildExtListThread::~TBuildExtListThread()
{
    // A thread still counting is told to stop and waited for: it touches
    // only its own copy, and stops at the next file.
    cancel_.store(true);
    wait();
}

void TBuildExtListThread::run()
{
    QElapsedTimer shown;
    shown.start();
    QString folder;
    int32_t files = 0;
    int64_t bytes = 0;
    // A look every 100 ms is enough for the eye, and keeps the window's
    // queue short on a source of many small folders.
    const auto show = [&] {
        if (shown.elapsed() < 100) return;
        shown.restart();
        emit Counting(folder, files, bytes);
    };
    env_.Progress = [&](const QString& f) {
        folder = f;
        show();
    };
    env_.Found = [&](int32_t f, int64_t b) {
        files = f;
        bytes = b;
        show();
    };
    ok_ = ScanSourceDir(source_, env_);
}

}  // namespace corvasta
