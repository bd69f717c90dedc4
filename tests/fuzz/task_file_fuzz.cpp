// Fuzz target of the task file: any bytes as a ".buj" file, read the way the
// program reads it (the ini file's decoding of UTF-16, UTF-8 or Windows-1252
// bytes, then every key into the task's settings), as a whole task and as an
// import of its sources. Reading must end in a result, never a crash, a
// sanitizer report or an exception; and what is saved of a task that was
// read must read back as itself.
#include "foundation/date_format.h"
#include "fuzz_support.h"
#include "task/task_file.h"

#include <QByteArray>

using namespace corvasta;
using namespace corvasta::fuzzing;

namespace {

// Sources as they stand, on a fixed day, no system asked: a source's path
// chooses what checking it gives, so that every answer is reached.
TTaskFileEnv FuzzEnv()
{
    TTaskFileEnv env;
    env.NewPeriod = DefaultNewPeriod(EncodeDate(2024, 6, 1));
    env.ExpandPath = [](const QString& p) { return p; };
    env.DirExists = [](const QString& p) { return !p.contains(QLatin1String("gone")); };
    env.CheckSource = [](TExtensionList& s) {
        if (s.SPath.contains(QLatin1String("skip"))) return SourceCheckSkipped;
        if (s.SPath.contains(QLatin1String("cancel"))) return SourceCheckCancelled;
        return s.SPath.contains(QLatin1String("missing")) ? 3 : 0;
    };
    return env;
}

// Saves the task the way the program does (in the task file's encoding;
// without the atomic replace, which costs a flush to disk per input) and
// reads it back.
bool SaveAndRead(const TTaskSettings& task, TTaskSettings& back, const TTaskFileEnv& env)
{
    TMemIniFile saved;
    saved.SetEncoding(TIniEncoding::ieUtf16LE);
    WriteTaskIni(saved, task, nullptr, false, env);
    const QByteArray bytes = saved.ToBytes();
    const QString file = WorkDir() + QStringLiteral("saved.buj");
    if (!PutFile(file, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())))
        return false;
    return ReadTaskFile(file, back, {}, env).Ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TTaskFileEnv env = FuzzEnv();
    const QString file = WorkDir() + QStringLiteral("input.buj");
    if (!PutFile(file, data, size)) return 0;

    TTaskSettings task;
    const TTaskFileResult whole = ReadTaskFile(file, task, {}, env);
    // Stopped at a source: no error of the file's.
    FUZZ_CHECK(whole.Stopped ? !whole.Ok && whole.Error.isEmpty() : whole.Ok == whole.Error.isEmpty());

    TTaskSettings imported = NewTaskSettings(env.Settings);
    TTaskReadOptions import;
    import.Full = false;
    const TTaskFileResult sources = ReadTaskFile(file, imported, import, env);
    FUZZ_CHECK(sources.Ok == whole.Ok && sources.Stopped == whole.Stopped);

    // Saved and read back, a task is stable: saving it again changes
    // nothing. (The first save may tidy what was read - a damaged list, the
    // list the source's mode does not use, a password not to be kept - and
    // a task without sources is saved in its reduced form.)
    if (whole.Ok && !whole.Stopped && !task.Sources.empty()) {
        TTaskSettings once;
        FUZZ_CHECK(SaveAndRead(task, once, env));
        TTaskSettings twice;
        FUZZ_CHECK(SaveAndRead(once, twice, env));
        FUZZ_CHECK(SameTaskSettings(once, twice));
    }
    return 0;
}
