#include "foundation/folder_link_guard.h"

#include "foundation/safe_format.h"
#include "platform/folder_links.h"
#include "platform/translation.h"

namespace corvasta {

void TFolderLinkGuard::SetRoot(const QString& root)
{
    root_ = root;
    passed_.clear();
}

bool TFolderLinkGuard::Passes(const QString& dir, QString& message)
{
    message.clear();
    if (root_.isEmpty() || dir == passed_) return true;
    QString linkAt;
    const SysError err = CheckFolderBelow(root_, dir, linkAt);
    if (linkAt.isEmpty()) {
        if (err == ERROR_SUCCESS) passed_ = dir;
        return true;
    }
    if (!named_.contains(linkAt)) {
        named_.insert(linkAt);
        message = SafeFormat(Tr("Symbolic link in place of a folder, left alone: \"%s\""), linkAt);
    }
    return false;
}

}  // namespace corvasta
