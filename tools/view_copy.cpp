/*
 * Turns one row of a transfer list into a file that a viewer or compare program can open, and
 * starts those programs. Make passes a plain copy through by its own path; an archive entry is
 * extracted in place, and other stored copies are decoded by a worker thread. Both write below one
 * temporary folder, created on first need and shared until Clear. The password is likewise kept
 * between calls. The start functions return an empty string on success.
 */
#include "tools/view_copy.h"

#include "engine/aes_stream.h"
#include "engine/copy_error_msg.h"
#include "engine/restore_threads.h"
#include "engine/zip_read.h"
#include "foundation/path_names.h"
#include "foundation/safe_format.h"
#include "tools/backup_walk_parts.h"
#include "platform/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace corvasta {

namespace {

constexpr int ZipViewBuffer = 524288;

QString InvalidPasswordText(const QString& source)
{
    return Tr("The password entered for file:") + QLatin1Char('\n') + source + QLatin1Char('\n') + Tr("is invalid!");
}

// Only the low byte is compared, so whatever the higher bits of the code carry does not matter
// here.
bool WrongPassword(int code) { return (code & 0xFF) == errDecrypt; }

}  // namespace

// Defined here, like the destructor, because the header only forward-declares QTemporaryDir and
// unique_ptr needs the full type to delete it.
TViewCopies::TViewCopies() = default;

TViewCopies::~TViewCopies() { Clear(); }

void TViewCopies::SetPassword(const QString& password, int keyMode)
{
    cryptPwd_ = password;
    keyMode_ = keyMode;
}

void TViewCopies::Clear()
{
    // The list's size numbers the subfolders, so it is emptied together with the folder and
    // numbering restarts at 0. The password stays.
    copies_.clear();
    // QTemporaryDir removes the folder with all it holds, also a copy a
    // viewer still has open.
    dir_.reset();
}

QString TViewCopies::TempFolder()
{
    if (!dir_) {
        // The user's runtime folder is private and never outlives the
        // session; without one, the temporary folder.
        QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
        dir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/corvasta-view-XXXXXX"));
        // An unusable folder is dropped, so the next call tries again instead of returning a bad
        // path.
        if (!dir_->isValid()) {
            dir_.reset();
            return QString();
        }
    }
    return dir_->path();
}

bool TViewCopies::AskPassword(const TFileTransferInfo& e, const TAsk& Ask)
{
    // One known password serves all later encrypted entries without a prompt.
    if (!cryptPwd_.isEmpty()) return true;
    if (!Ask) return false;
    const std::optional<QString> pwd =
        Ask(Tr("To view encrypted file:") + QLatin1Char('\n') + ShortenPath(e.FSource, 50) + QLatin1Char('\n') +
            Tr("requires a password!"));
    if (!pwd || pwd->isEmpty()) return false;
    cryptPwd_ = *pwd;
    return true;
}

TViewFile TViewCopies::Make(const TFileTransferList& List, int Index, const TAsk& Ask)
{
    TViewFile r;
    const TFileTransferInfo& e = List.GetFileTransferInfo(Index);
    // Other row types give a result with Ok false and no error text.
    if (e.FType != ftFile && e.FType != ftLink) return r;
    r.OrigName = e.FDest;
    if (!e.FromZip && !e.Encrypted && !e.Compressed) {
        r.ViewName = e.FSource;
        r.Ok = true;
        return r;
    }
    int zipAt = -1;
    if (e.FromZip) {
        // An entry belongs to the nearest archive row above it: with archive rows at 0 and 5,
        // Index 7 starts at 6 and stops at 5.
        for (int i = Index - 1; i >= 0 && zipAt < 0; --i)
            if (List.GetFileType(i) == ftZipName) zipAt = i;
        if (zipAt < 0) return r;
    }
    if (e.Encrypted && !AskPassword(e, Ask)) return r;
    if (e.FromZip && !e.Encrypted) cryptPwd_.clear();
    const QString folder = TempFolder();
    if (folder.isEmpty()) {
        r.Error = Tr("No temporary folder for the copy");
        return r;
    }
    // Two entries of one name get their own places; the name the viewer
    // shows stays the file's.
    const QString sub = QString::number(copies_.size());
    QDir(folder).mkpath(sub);
    // For an archive entry only the last path part is used, so docs/a.txt becomes a.txt directly
    // in the numbered subfolder.
    const QString name = e.FromZip ? QFileInfo(e.FDest).fileName() : DeleteExt(QFileInfo(e.FSource).fileName());
    const QString copy = folder + QLatin1Char('/') + sub + QLatin1Char('/') + name;
    QFile::remove(copy);
    int code = 0;
    QString detail;
    if (e.FromZip) {
        try {
            TZipRead zip(List.GetFileTransferInfo(zipAt).FSource, PasswordBytes(cryptPwd_), keyMode_, ZipViewBuffer);
            zip.ReadDirectory();
            zip.ExtractToFile(e.DirIndex, copy, false);
        } catch (const EZipError& z) {
            // Code 0 means success below, so an exception without a code of its own must get a
            // nonzero one.
            code = z.ZipError != 0 ? z.ZipError : EngineCode(errError, errRead);
            detail = z.SysErrorMsg;
        } catch (const Exception& x) {
            code = EngineCode(errError, errRead);
            detail = x.Message();
        }
    } else {
        const std::shared_ptr<TEncryption> key =
            e.Encrypted ? std::make_shared<TEncryption>(PasswordBytes(cryptPwd_), 0, CopyBufferSize()) : nullptr;
        std::unique_ptr<TCopyThread> worker;
        // Compression is tested first because those workers also take the key; what remains is
        // encrypted only, as plain copies returned earlier.
        if (e.Compressed && e.ZipCompressed)
            worker = std::make_unique<TUnZipThread>(e.FSource, copy, key, CopyBufferSize());
        else if (e.Compressed) worker = std::make_unique<TGUnZipThread>(e.FSource, copy, key, CopyBufferSize());
        else worker = std::make_unique<TDecryptThread>(e.FSource, copy, key, CopyBufferSize());
        worker->SetCopyAttr(false);
        worker->SetOverwrite(true);
        worker->Start();
        // The window that asked keeps answering while a large copy is made.
        worker->WaitUntilDone({}, 10, [] { QCoreApplication::processEvents(); });
        code = worker->ErrorCode();
        detail = worker->SysErrorMsg();
    }
    if (code != 0) {
        // A failed run may leave a partial file, which must not stay behind as if it were
        // readable.
        QFile::remove(copy);
        if (WrongPassword(code)) {
            cryptPwd_.clear();
            r.Error = InvalidPasswordText(e.FSource);
        } else {
            r.Error = GetCopyErrorMsg(code & 0xFFF) + QStringLiteral(":\n") + e.FSource;
            if (!detail.isEmpty()) r.Error += QStringLiteral(" (") + detail + QStringLiteral(")");
        }
        return r;
    }
    copies_ << copy;
    r.ViewName = copy;
    r.Ok = true;
    return r;
}

QString StartViewer(const QString& ViewProg, const QString& File)
{
    const QString program = ViewProg.isEmpty() ? QStringLiteral("xdg-open") : ViewProg;
    // The file is passed as a single argument, so spaces in its name need no quoting. Success
    // means only that the program started.
    if (QProcess::startDetached(program, {File}, QFileInfo(File).path())) return QString();
    return SafeFormat(Tr("Could not start \"%s\""), program);
}

QString StartCompare(const QString& CompProg, const QString& CompOpt, const QString& Orig, const QString& Copy)
{
    if (!QFileInfo(Orig).isFile()) return Tr("Original file not found: ") + QStringLiteral("\"") + Orig + QStringLiteral("\"");
    // The two files come first, then the options: -a "x y" adds the two arguments -a and x y.
    const QStringList args = QStringList{Orig, Copy} + QProcess::splitCommand(CompOpt);
    if (QProcess::startDetached(CompProg, args, QFileInfo(Copy).path())) return QString();
    return SafeFormat(Tr("Could not start \"%s\""), CompProg);
}

// An empty setting is enough because StartViewer then falls back to xdg-open; comparing has no
// such fallback.
bool ViewEnabled(const QString& ViewProg) { return ViewProg.isEmpty() || QFileInfo(ViewProg).isFile(); }

bool CompareEnabled(const QString& CompProg, bool CompareAllowed)
{
    return CompareAllowed && !CompProg.isEmpty() && QFileInfo(CompProg).isFile();
}

}  // namespace corvasta
