#include "services/ftp_folder_tree.h"

namespace corvasta {

namespace {

// A link of a folder to itself or a parent would have the walk go on for
// ever; deeper trees are no place anybody picks a backup folder from.
constexpr int kMaxDepth = 32;

void ReadLevel(TExtFtp& ftp, const QString& root, const QString& path, int depth, QStringList& folders)
{
    if (depth > kMaxDepth) return;
    TDirectoryList list;
    if (!ftp.ChangeToDir(path.isEmpty() ? root : IncludeTrailingSlash(root) + path) || !ftp.GetDirList(&list)) return;
    const QStringList names = list.Names();
    for (const QString& name : names) {
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QString sub = JoinFtpPath(path, name);
        folders.append(sub);
        ReadLevel(ftp, root, sub, depth + 1, folders);
    }
}

}  // namespace

bool ReadFtpFolderTree(const TFtpParams& ftpPar, const TFtpOpenOptions& options, TFtpFolderTree& tree, QString& error)
{
    tree = TFtpFolderTree();
    TFtpParams par = ftpPar;
    par.ConnAttempts = 1;
    bool refused = false;
    TFtpOpenOptions asking = options;
    if (options.AskPassword)
        asking.AskPassword = [&options, &refused](const QString& title, const QString& prompt, QString& password) {
            refused = !options.AskPassword(title, prompt, password);
            return !refused;
        };
    std::unique_ptr<TExtFtp> ftp = OpenFtpConnection(par, asking, error);
    if (!ftp) {
        if (refused) error.clear();
        return false;
    }
    tree.Root = ftp->CurrentDir();
    ReadLevel(*ftp, tree.Root, QString(), 0, tree.Folders);
    ftp->Disconnect();
    return true;
}

}  // namespace corvasta
