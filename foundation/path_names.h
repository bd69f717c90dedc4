#pragma once
// Path names as strings: trailing delimiters, extensions and name suffixes,
// joining, tests for roots, full paths and containment, relative and
// absolute forms, the common leading folder of two paths, the nearest
// existing folder, shortening for display and file-name validity.
//
// Path rules of this system: "/" is the delimiter, a full path begins with
// "/", the root is "/", a local path has no drive part, and paths are equal
// only when they are equal character for character (names differing in case
// are different files). Only FindExistingDir, ExpandRelativePath (which
// reads the current folder for a relative base) and MatchesFileMask (which
// raises on a bad mask) do more than look at the text.
#include "foundation/exceptions.h"
#include "foundation/upload_parts.h"

#include <QString>

namespace corvasta {

inline constexpr char16_t PathDelim = u'/';

// A mask that cannot be read: "'%s' is an invalid mask at (%d)".
class EMaskException : public Exception {
public:
    using Exception::Exception;
};

// The platform's standard path functions the routines below build on.
QString IncludeTrailingPathDelimiter(const QString& path);  // "" gives "/"
QString ExcludeTrailingPathDelimiter(const QString& path);  // "/" gives ""
QString ExtractFileName(const QString& path);               // after the last "/"
QString ExtractFilePath(const QString& path);               // up to and with the last "/"
QString ExtractFileDir(const QString& path);                // as ExtractFilePath, without a trailing "/" except for "/"
QString ExtractFileDrive(const QString& path);              // always empty: local paths have no drive part
// The full path of path (relative ones are taken from the current folder)
// with "." and ".." resolved as text; links are not resolved.
QString ExpandFileName(const QString& path);

// Delimiters and extensions
QString AddPathDelimiter(const QString& dir);  // an empty dir stays empty
QString ExtractExt(const QString& fileName);
QString DeleteExt(const QString& fileName);
QString ChangeExt(const QString& fileName, const QString& ext);
// Mode 0: keep a name that already has ext (compared without regard to
// case), else as mode 2; mode 1: replace the extension; mode 2 (and any
// other): drop a trailing "." and append ext.
QString AddExt(const QString& fileName, const QString& ext, int mode);
QString AddNameSuffixExt(const QString& fileName, const QString& suffix, const QString& ext);
QString AddNameSuffix(const QString& fileName, const QString& suffix);

// Joining and splitting
QString JoinPath(const QString& dir, const QString& name);
QString MakeFullFileName(const QString& dir, const QString& name, const QString& defExt);
// "/a/b" gives "/a", "/a" gives "/", "/" and "abc" stay as they are.
QString GetParentDir(const QString& path);
QString GetLastDirName(const QString& path);
// The path below the root: "/a/b" gives "a/b", "/" gives ""; a relative
// path is returned as it is.
QString RemoveDrive(const QString& path);
// Stored paths with a drive letter ("C:\x") get drive's first character in
// its place; paths of this system have no drive letter and stay as they are.
QString ChangeDriveLetter(const QString& path, const QString& drive);

// Tests
bool SameDir(const QString& a, const QString& b);
bool DirsEqual(const QString& a, const QString& b);
bool IsInDir(const QString& dir, const QString& path);
bool IsRootDir(const QString& path);  // "/" (and an empty path)
bool IsFullPath(const QString& path);  // begins with "/"
// The rule for names a user types for a destination, which may lie on a
// file system that refuses control characters and " * / : < > ? \ |. Names
// found in a source folder may contain any of them but "/" and are handled
// as they are.
bool IsValidFileName(const QString& name);
bool IsSubDirName(const QString& name);
bool IsSubDirNameEx(const QString& name, const QString& exclude);
// "*" any run, "?" one character, "[a-z]" / "[!a-z]" a set; letters match
// without regard to case. Raises EMaskException for a bad mask.
bool MatchesFileMask(const QString& mask, const QString& fileName);

// Conversions
QString ReplaceInvalidChars(const QString& name, QChar ch);
QString MakeRelativePath(const QString& baseDir, const QString& path);
QString MakeAbsolutePath(const QString& baseDir, const QString& path);
QString ExpandRelativePath(const QString& baseDir, const QString& path);
QString GetCommonPath(const QString& a, const QString& b);
QString FindExistingDir(const QString& dir, const QString& defaultDir);
// For display: folders in the middle replaced by "...". The result can be
// one character longer than maxLen when even "/.../name" does not fit.
QString ShortenPath(const QString& path, int maxLen);

}  // namespace corvasta
