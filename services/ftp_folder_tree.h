#pragma once
// The folders of an FTP server below a base folder, for choosing a task's
// server folder: one connection, one walk, disconnected again.
#include "services/ftp_connection.h"

#include <QString>
#include <QStringList>

namespace corvasta {

struct TFtpFolderTree {
    QString Root;         // the base folder as the server names it
    QStringList Folders;  // paths below Root ("a", "a/b"), each after its parent, in listed order
};

// Connects with one attempt, enters ftpPar.Directory (levels that are
// missing are made; empty: the login folder) and reads every folder below
// it. False with the server's answer in error when no connection or folder
// came about; a password the user was asked for and refused leaves error
// empty. A walk that fails below the base folder keeps what it read.
bool ReadFtpFolderTree(const TFtpParams& ftpPar, const TFtpOpenOptions& options, TFtpFolderTree& tree,
                       QString& error);

}  // namespace corvasta
