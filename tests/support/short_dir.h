#pragma once
// A folder for the sockets of the servers a test starts (a bus, Samba),
// right below /tmp whatever TMPDIR is: a socket's path must fit in 108
// bytes, which a temporary folder of a hundred characters with the test's
// home below it does not leave. Removed with the object; a leftovers
// command (support/leftover_guard.h) removes it also when the test
// program is killed.
#include "support/leftover_guard.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>

namespace corvasta::testing {

class ShortDir {
public:
    ShortDir()
    {
        std::string pattern = "/tmp/corvasta-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        path_ = QString::fromLocal8Bit(pattern.c_str());
        if (const char* home = std::getenv("CORVASTA_TEST_HOME")) {
            const QString leftovers = QFile::decodeName(home) + QLatin1String(kLeftoversFolder);
            QDir().mkpath(leftovers);
            undo_ = leftovers + QStringLiteral("/remove") + path_.mid(path_.lastIndexOf(QLatin1Char('-')));
            QFile command(undo_);
            if (command.open(QIODevice::WriteOnly)) command.write("rm -rf '" + QFile::encodeName(path_) + "'\n");
        }
    }
    ~ShortDir()
    {
        if (path_.isEmpty()) return;
        QDir(path_).removeRecursively();
        if (!undo_.isEmpty()) QFile::remove(undo_);
    }
    ShortDir(const ShortDir&) = delete;
    ShortDir& operator=(const ShortDir&) = delete;

    bool IsValid() const { return !path_.isEmpty(); }
    QString Path() const { return path_; }
    QString FilePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

private:
    QString path_;
    QString undo_;
};

}  // namespace corvasta::testing
