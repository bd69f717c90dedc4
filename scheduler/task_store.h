#pragma once
// The registered tasks of the task service: one XML file per task in a
// folder of the settings tree, and beside each a small run-state file that
// runs write, so that a run never rewrites the definition.
#include "foundation/time_types.h"
#include "platform/sys_errors.h"
#include "scheduler/task_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvasta {

struct TTaskRunState {
    TDateTime LastRunTime = 0;
    int32_t LastResult = 0x41303;  // "has not yet run"
    int32_t MissedRuns = 0;
    bool RunRequested = false;  // a start the user asked for, not yet let through
    // Why the last start the gate took up did not run (LastResult then says
    // so too); empty when it ran. Newer than what the service manager knows
    // of the task's last run.
    QString Refused{};
};

class TTaskStore {
public:
    // folder: where the task files lie (created on the first write).
    explicit TTaskStore(QString folder);

    // The folder of the user's own store: "scheduler" in the settings folder.
    static QString DefaultFolder();

    const QString& Folder() const { return folder_; }
    // Names of the stored tasks, sorted without regard to case.
    QStringList Names() const;
    // The stored name that equals name without regard to case, else empty.
    QString Find(const QString& name) const;
    bool Exists(const QString& name) const { return !Find(name).isEmpty(); }

    // The task's XML text; an empty text when it cannot be read.
    QString ReadXml(const QString& name) const;
    // Reads and parses; false with a message.
    bool Read(const QString& name, TTaskDefinitionData& task, QString& error) const;
    // Writes atomically; 0 or a system error code.
    SysError Write(const QString& name, const TTaskDefinitionData& task) const;
    SysError Remove(const QString& name) const;

    TTaskRunState ReadState(const QString& name) const;
    SysError WriteState(const QString& name, const TTaskRunState& state) const;

    // Paths of a task's two files.
    QString XmlPath(const QString& name) const;
    QString StatePath(const QString& name) const;

    // A file-name form of a task name that any name survives (names may
    // hold blanks, "/" and other characters a file name cannot).
    static QString EncodeName(const QString& name);
    static QString DecodeName(const QString& fileName);
    // The file name (without suffix) a new entry for name gets: its encoded
    // form where that fits a file name with room for every suffix; else the
    // encoded beginning that fits, "~" and a hash of the whole name, which
    // is kept beside it in a ".name" file.
    static QString EntryName(const QString& name);

private:
    struct TEntry {
        QString Name;
        QString File;  // without suffix
    };
    QList<TEntry> Entries() const;
    std::optional<TEntry> Lookup(const QString& name) const;
    // The entry's path without suffix; a new entry's where none is stored.
    QString FileBase(const QString& name) const;

    QString folder_;
};

}  // namespace corvasta
