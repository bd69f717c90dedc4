#pragma once
// The surroundings a task file is read and written in, fixed for tests.
#include "foundation/date_format.h"
#include "task/task_file.h"
#include "task/time_period.h"

namespace corvasta::testing {

// Sources are taken as they stand: no placeholders, every folder there,
// and a new task's period counts from a fixed day.
inline TTaskFileEnv PlainTaskFileEnv()
{
    TTaskFileEnv env = TTaskFileEnv::Default();
    env.NewPeriod = DefaultNewPeriod(EncodeDate(2024, 6, 1));
    env.ExpandPath = [](const QString& p) { return p; };
    env.DirExists = [](const QString&) { return true; };
    env.CheckSource = [](TExtensionList&) { return 0; };
    return env;
}

}  // namespace corvasta::testing
