#pragma once
// Writes below a run's destination never pass through a symbolic link
// planted inside it (platform/folder_links.h); this is how a run meets the
// folders it writes to, one after the other.
#include <QSet>
#include <QString>

namespace corvasta {

// The folders one run writes to below its destination, checked as they
// come: the folder passed last is not looked at again, and each link met is
// named once. Without a root every folder passes.
class TFolderLinkGuard {
public:
    void SetRoot(const QString& root);
    // False for a folder behind a link; message then names the link the
    // first time it is met, else stays empty. Other errors pass: making
    // the folder or the file reports them.
    bool Passes(const QString& dir, QString& message);

private:
    QString root_;
    QString passed_;
    QSet<QString> named_;
};

}  // namespace corvasta
