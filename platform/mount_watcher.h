#pragma once
// Tells when a volume is mounted or unmounted (a stick plugged in, a share
// connected), so that lists of folders can say again which are there. The
// kernel marks its mount table as changed for every reader that waits on it.
#include <QObject>

class QSocketNotifier;

namespace corvasta {

class TMountWatcher : public QObject {
    Q_OBJECT
public:
    explicit TMountWatcher(QObject* parent = nullptr);
    ~TMountWatcher() override;
    // False where the mount table cannot be watched; Changed then never comes.
    bool Watching() const { return fd_ >= 0; }

signals:
    void Changed();

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvasta
