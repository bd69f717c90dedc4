#pragma once
// Certificates made once for every test program of a build. Each test runs
// as a process of its own, and each process that made its own RSA keys spent
// about a second and a half on them: a sixth of the processor time of the
// whole test run.
#include <cstdio>
#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "support/build_paths.h"

namespace corvasta::testing {

// The folder of the set named Set in the build's folder, made by Make the
// first time. Make fills a folder of its own, which is then moved in place
// whole, so that tests started side by side never see half a set: the first
// to finish puts its set there, the others keep the one they find. A set
// made differently needs a new name. Empty when Make failed.
inline QString SharedCertificates(const QString& Set, const std::function<bool(const QString&)>& Make)
{
    const QString parent = QFileInfo(ProgramFile()).absolutePath() + QStringLiteral("/test-certificates");
    const QString kept = parent + QLatin1Char('/') + Set;
    if (QFileInfo(kept).isDir()) return kept;
    if (!QDir().mkpath(parent)) return QString();
    QTemporaryDir made(parent + QLatin1Char('/') + Set + QStringLiteral("-XXXXXX"));
    if (!made.isValid() || !Make(made.path())) return QString();
    if (std::rename(QFile::encodeName(made.path()).constData(), QFile::encodeName(kept).constData()) == 0) {
        made.setAutoRemove(false);
        return kept;
    }
    return QFileInfo(kept).isDir() ? kept : QString();
}

}  // namespace corvasta::testing
