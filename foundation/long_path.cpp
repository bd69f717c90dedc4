/*
 * Gives file and folder operations one entry layer: a routine passes its path through
 * AddLongPathPrefix and hands it to the matching lower-level routine, whose result comes back as
 * it is. Moves, deletions and folder removal add steps of their own. A move tries a plain rename
 * first and turns to copying when the two names lie on different file systems; a deletion can
 * clear the read-only attribute beforehand. No state is kept between calls, and a copying move
 * that fails takes back what it had put in place.
 */
#include "foundation/long_path.h"

#include "foundation/ext_file_stream.h"
#include "foundation/file_attributes.h"
#include "foundation/links_and_folders.h"
#include "foundation/path_names.h"
#include "platform/extended_attributes.h"
#include "platform/file_security.h"
#include "platform/posix_file.h"

#include <vector>

namespace corvasta {

namespace {

// A move to another file system: the copy is made under a temporary name
// beside the target, with the times, permission bits, ACLs and streams of
// the original, put in place without replacing anything, and only then is
// the original removed. A symlink moves as a symlink.
SysError MoveAcrossFileSystems(const QString& oldName, const QString& newName)
{
    // Looks at the link itself and not at what it points to; otherwise a symlink would be copied
    // as the file behind it.
    TPosixStat st;
    if (const SysError err = PosixStat(oldName, false, st)) return err;
    // Spares a long copy when the target is already there. A target that appears while the copy
    // runs is caught later by the rename that does not replace.
    TPosixStat existing;
    if (PosixStat(newName, false, existing) == ERROR_SUCCESS) return ERROR_ALREADY_EXISTS;

    if (st.IsSymlink()) {
        QString target;
        if (const SysError err = PosixReadLink(oldName, target)) return err;
        // Creating a symlink reports an occupied name with a different code than the check above,
        // so it is translated and callers have one value to test for.
        if (const SysError err = PosixSymlink(target, newName)) return err == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : err;
        // If the old link cannot be removed, the new one is taken away again, so a failed move
        // does not leave two links.
        if (const SysError err = PosixUnlink(oldName)) {
            PosixUnlink(newName);
            return err;
        }
        return ERROR_SUCCESS;
    }
    // Folders and special files are not copied here; the caller gets the same error that the plain
    // rename gave.
    if (!st.IsRegular()) return ERROR_NOT_SAME_DEVICE;

    int src = -1;
    if (const SysError err = PosixOpenFile(oldName, 0, src)) return err;
    int dst = -1;
    QString temp;
    // The temporary file lies in the target's own folder, which keeps the final rename within one
    // file system.
    SysError err = PosixCreateTempFile(ExtractFileDir(newName), ExtractFileName(newName), dst, temp);
    if (err == ERROR_SUCCESS) {
        std::vector<char> buffer(0x40000);
        for (;;) {
            int64_t got = 0, written = 0;
            err = PosixReadFully(src, buffer.data(), static_cast<int64_t>(buffer.size()), got);
            if (err == ERROR_SUCCESS && got > 0) err = PosixWriteFully(dst, buffer.data(), got, written);
            // A read that does not fill the buffer marks the end of the file. With the buffer of
            // 256 KiB, a file of 600 KiB takes reads of 256, 256 and 88; one of exactly 256 KiB
            // needs a second read that gets 0 bytes and writes nothing.
            if (err != ERROR_SUCCESS || got < static_cast<int64_t>(buffer.size())) break;
        }
        // The times are set after the last write, since each write would move the modification
        // time again.
        if (err == ERROR_SUCCESS) err = PosixSetTimesFd(dst, st.AccessTimeNs, st.WriteTimeNs);
        // Closing can be the first moment a delayed write error shows, so its result counts, but
        // an earlier error keeps precedence.
        const SysError closeErr = PosixClose(dst);
        if (err == ERROR_SUCCESS) err = closeErr;
    }
    PosixClose(src);
    if (err == ERROR_SUCCESS) {
        // Permissions and streams go onto the temporary file, so the file already carries them
        // when it appears under its final name.
        CopyPosixPermissions(oldName, temp);
        CopyAlternateStreams(oldName, temp);
        err = PosixRenameNoReplace(temp, newName);
    }
    if (err != ERROR_SUCCESS) {
        // An empty name means there is no temporary file to clear away.
        if (!temp.isEmpty()) PosixUnlink(temp);
        return err;
    }
    // The original goes last. If it cannot be removed, the finished copy is deleted and the error
    // returned, so the file stays at its old place alone.
    if (const SysError removeErr = PosixUnlink(oldName)) {
        PosixUnlink(newName);
        return removeErr;
    }
    return ERROR_SUCCESS;
}

}  // namespace

QString AddLongPathPrefix(const QString& path)
{
    return path;
}

bool XlForceDirectories(const QString& dir)
{
    // An empty name is refused here and never reaches the folder creation.
    return !dir.isEmpty() && PosixMakeDirs(AddLongPathPrefix(dir)) == ERROR_SUCCESS;
}

SysError XlRemoveDir(const QString& dir)
{
    const QString path = AddLongPathPrefix(dir);
    TPosixStat st;
    // A trailing delimiter would make the system resolve the link even when asked not to follow
    // it, so it is cut off. The root consists of nothing but its delimiter and is left as it is.
    const QString link = IsRootDir(path) ? path : ExcludeTrailingPathDelimiter(path);
    if (PosixStat(link, false, st) == ERROR_SUCCESS && st.IsSymlink()) {
        TPosixStat target;
        // Unlinking removes the link and leaves the folder behind it with its contents. A link
        // whose target is missing or is no folder goes on to the ordinary folder removal.
        if (PosixStat(link, true, target) == ERROR_SUCCESS && target.IsDirectory()) return PosixUnlink(link);
    }
    return PosixRemoveDir(path);
}

SysError XlRemoveDirEx(const QString& dir, bool clearReadOnly)
{
    // The attribute is changed without following a link. If that fails, the folder is not touched
    // further and the error is returned.
    if (clearReadOnly) {
        if (const SysError err = XlChangeFileAttr(dir, faReadOnly, true, false)) return err;
    }
    return XlRemoveDir(dir);
}

bool XlDirectoryExists(const QString& dir, bool followLink)
{
    return DirectoryExists(AddLongPathPrefix(dir), followLink);
}

bool XlIsEmptyDir(const QString& dir)
{
    return IsEmptyDir(AddLongPathPrefix(dir));
}

bool XlFileExists(const QString& fileName, bool followLink)
{
    return FileExists(AddLongPathPrefix(fileName), followLink);
}

bool XlPathNotFound(const QString& path)
{
    return PathNotFound(AddLongPathPrefix(path));
}

SysError XlDeleteFile(const QString& fileName, bool clearReadOnly)
{
    if (clearReadOnly) {
        if (const SysError err = XlChangeFileAttr(fileName, faReadOnly, true, false)) return err;
    }
    return PosixUnlink(AddLongPathPrefix(fileName));
}

SysError XlDeleteFileIfExists(const QString& fileName, bool clearReadOnly)
{
    // Absence has to be tested first, because XlDeleteFile reports a missing file as an error
    // while here it counts as success.
    if (!XlFileExists(fileName, true)) return ERROR_SUCCESS;
    return XlDeleteFile(fileName, clearReadOnly);
}

bool XlDeleteFileOk(const QString& fileName, bool clearReadOnly)
{
    return XlDeleteFile(fileName, clearReadOnly) == ERROR_SUCCESS;
}

SysError XlMoveFile(const QString& oldName, const QString& newName)
{
    const QString from = AddLongPathPrefix(oldName);
    const QString to = AddLongPathPrefix(newName);
    const SysError err = PosixRenameNoReplace(from, to);
    // Success and every other error end the move here; just the "different file systems" error
    // leads to the copy.
    if (err != ERROR_NOT_SAME_DEVICE) return err;
    return MoveAcrossFileSystems(from, to);
}

// The sign tells which step failed: 5 means the move failed with error 5, while -5 means the file
// already stands at newName and its attributes could not be set. Repeating the whole move after a
// negative result would not find the old name.
int XlMoveFileSetAttr(const QString& oldName, const QString& newName, int attr)
{
    if (const SysError err = XlMoveFile(oldName, newName)) return static_cast<int>(err);
    if (const SysError err = XlFileSetAttr(newName, attr, true)) return -static_cast<int>(err);
    return 0;
}

bool XlGetFileInfo(const QString& path, TFileInfo& info)
{
    return GetFileInfo(AddLongPathPrefix(path), info, false);
}

bool XlFindFileData(const QString& path, TFindData& findData)
{
    return FindFileData(AddLongPathPrefix(path), findData);
}

int64_t XlFileSize(const QString& fileName)
{
    return GetFileSize64(AddLongPathPrefix(fileName));
}

int XlFileGetAttr(const QString& fileName, bool followLink)
{
    return FileGetAttr(AddLongPathPrefix(fileName), followLink);
}

SysError XlFileSetAttr(const QString& fileName, int attr, bool followLink)
{
    return FileSetAttr(AddLongPathPrefix(fileName), attr, followLink);
}

SysError XlChangeFileAttr(const QString& fileName, int bits, bool clear, bool followLink)
{
    return ChangeFileAttr(AddLongPathPrefix(fileName), bits, clear, followLink);
}

FILETIME XlGetFileLastWriteTime(const QString& fileName)
{
    return GetFileLastWriteTime(AddLongPathPrefix(fileName));
}

TDateTime XlFileAge(const QString& fileName, bool followLink)
{
    return GetFileAge(AddLongPathPrefix(fileName), followLink);
}

TDateTime XlFileAgeDef(const QString& fileName, TDateTime defaultValue)
{
    TFileAttributeData data;
    TDateTime dt;
    // Both steps can fail, reading the attributes and converting the time, and either one gives
    // the caller's default.
    if (GetFileAttributesData(AddLongPathPrefix(fileName), data, false) != ERROR_SUCCESS
        || !FileTimeToLocalDateTime(data.LastWriteTime, dt))
        return defaultValue;
    return dt;
}

SysError XlSetFileDate(const QString& fileName, int32_t fileDate, bool followLink)
{
    return SetFileDate(AddLongPathPrefix(fileName), fileDate, followLink);
}

SysError XlSetLocalFileTime(const QString& fileName, FILETIME localFt, bool followLink)
{
    return SetLocalFileTime(AddLongPathPrefix(fileName), localFt, followLink);
}

TDateTime XlDirectoryAge(const QString& dir, bool)
{
    return DirectoryAge(AddLongPathPrefix(dir));
}

TFileTimestamps XlGetDirTimestamps(const QString& dir, bool followLink)
{
    return GetDirTimestamps(AddLongPathPrefix(dir), followLink);
}

SysError XlSetFileTimestamps(const QString& fileName, const TFileTimestamps& ts, bool checkFuture, bool setAll,
                             bool followLink)
{
    return SetFileTimestamps(AddLongPathPrefix(fileName), ts, checkFuture, setAll, followLink);
}

SysError XlSetDirTimestamps(const QString& dir, const TFileTimestamps& ts, bool checkFuture, bool setAll)
{
    // The times of a root folder are left alone, and this counts as success so that callers need
    // no special case.
    if (IsRootDir(dir)) return ERROR_SUCCESS;
    return SetFileTimestamps(AddLongPathPrefix(dir), ts, checkFuture, setAll, false);
}

bool XlIsReparsePoint(const QString& path)
{
    return IsReparsePoint(AddLongPathPrefix(path));
}

SysError XlCreateJunction(const QString& junctionDir, const QString& target)
{
    return CreateJunction(AddLongPathPrefix(junctionDir), AddLongPathPrefix(target));
}

void XlCopyFile(const QString& source, const QString& dest, int attr, int bufSize)
{
    CopyFileBuffered(AddLongPathPrefix(source), AddLongPathPrefix(dest), attr, bufSize);
}

SysError XlCopyFilePermissions(const QString& source, const QString& dest)
{
    return CopyFilePermissions(AddLongPathPrefix(source), AddLongPathPrefix(dest));
}

SysError XlCopyAlternateStreams(const QString& source, const QString& dest)
{
    return CopyAlternateStreams(AddLongPathPrefix(source), AddLongPathPrefix(dest));
}

int XlDeleteOlderFiles(const QString& dir, const QString& mask, TDateTime before)
{
    // The mask is a pattern for names and not a path, so it does not pass through
    // AddLongPathPrefix.
    return DeleteOlderFiles(AddLongPathPrefix(dir), mask, before);
}

bool XlCanAccessDir(const QString& dir, SysError& err)
{
    return CanAccessDirectoryEx(AddLongPathPrefix(dir), err);
}

SysError XlFindFirst(const QString& path, int attr, TSearchRec& searchRec)
{
    return FindFirst(AddLongPathPrefix(path), attr, searchRec);
}

}  // namespace corvasta
