#pragma once
// Tells when a file was written, by this program or another one: the
// control panel shows what runs wrote into the settings file and the task
// files while it stays open, and an open log shows what runs add to it.
//
// The files are replaced whole (written beside, then renamed), which ends
// a watch on the file itself; the folder is watched too, and a change
// counts only when the file's identity, size or time moved, so that the
// other files of the folder (logs, locks) call nothing.
#include <QFileSystemWatcher>
#include <QString>

#include <cstdint>
#include <functional>

namespace corvasta {

class TFileChangeWatch {
public:
    // Changed is called on this thread's event loop after each change.
    explicit TFileChangeWatch(std::function<void()> changed);

    // Watches File from now on (empty: nothing); a file not there yet is
    // seen when it comes.
    void Watch(const QString& file);
    const QString& File() const { return file_; }

private:
    struct TStamp {
        bool Exists = false;
        uint64_t Device = 0, Inode = 0;
        int64_t Size = 0, ModifiedNs = 0;
        friend bool operator==(const TStamp&, const TStamp&) = default;
    };
    static TStamp StampOf(const QString& file);
    void Check();

    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QString file_;
    TStamp stamp_;
};

}  // namespace corvasta
