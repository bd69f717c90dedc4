#pragma once
// The directory search: the entries of one folder whose names match a mask,
// one at a time. Entries are reported as they are (links not followed);
// "." and ".." are never reported.
//
//   SysError err = FindFirst(dir + "/*", faAnyFile, sr);
//   while (err == ERROR_SUCCESS) { ...; err = FindNext(sr); }
//   FindClose(sr);
//
// FindFirst gives ERROR_PATH_NOT_FOUND (3) when the folder cannot be found
// and ERROR_FILE_NOT_FOUND (2) when nothing matches; FindNext gives
// ERROR_NO_MORE_FILES (18) at the end.
//
// Masks: "*" any run, "?" one character, compared case-sensitively; "*" and
// "*.*" take every entry. A last path part without wildcards names one
// entry. Hidden, system and directory entries are reported only when attr
// asks for them (faAnyFile asks for all).
//
// Names that are not UTF-8 come back with their other bytes as U+DC80-
// U+DCFF, which address the same file again (see EncodeFileName). Should a
// name ever not come back to its bytes, it is still reported, with
// NameError = ERROR_INVALID_NAME: its Name cannot address the file, and the
// caller must report it, never skip it silently.
#include "foundation/file_attributes.h"

#include <memory>

namespace corvasta {

struct TSearchState;

struct TSearchRec {
    TDateTime TimeStamp = 0;  // last write, local
    int64_t Size = 0;
    int Attr = 0;
    QString Name;
    int ExcludeAttr = 0;
    TFindData FindData;
    SysError NameError = ERROR_SUCCESS;
    std::shared_ptr<TSearchState> Handle;
};

SysError FindFirst(const QString& path, int attr, TSearchRec& searchRec);
// FindFirst for a walk over many entries (a count of a source's files):
// each entry's status is read through the folder held open, not by its
// whole path, and a regular file's archive mark only with fileMarks;
// without, faArchive reads set, as it does for a name that cannot address
// its file. Everything else is as FindFirst gives it; FindNext goes on the
// same way.
SysError FindFirstInFolder(const QString& path, int attr, bool fileMarks, TSearchRec& searchRec);
SysError FindNext(TSearchRec& searchRec);
void FindClose(TSearchRec& searchRec);

}  // namespace corvasta
