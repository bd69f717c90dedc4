#pragma once
// A task file written by a newer version holds keys this one does not know.
// The editor reads them along with the task and writes them back when it
// saves, so that the newer version finds its settings again.
#include "task/task_file.h"

#include <QString>

#include <vector>

namespace corvasta {

struct TForeignKey {
    QString Section;
    QString Key;
    QString Value;
};
using TForeignKeys = std::vector<TForeignKey>;

// ReadTaskFile of the whole task; foreign receives the keys of sections
// other than the sources' that this version neither reads nor writes.
TTaskFileResult ReadTaskFileKeeping(const QString& fileName, TTaskSettings& task, TForeignKeys& foreign,
                                    const TTaskFileEnv& env = TTaskFileEnv::Default());

// WriteTaskFile of the whole task, with the foreign keys: each goes to the
// end of its section (a section of its own at the end of the file) unless
// this version wrote that key itself.
TTaskFileResult WriteTaskFileKeeping(const QString& fileName, const TTaskSettings& task, const TForeignKeys& foreign,
                                     bool skipUser = false, const TTaskFileEnv& env = TTaskFileEnv::Default());

}  // namespace corvasta
