#pragma once
// Runs the command-line tools that check our files from the outside (gzip,
// unzip, 7zz, bsdtar ...): a test fails on the tool's verdict, never hangs
// on it.
#include "support/not_applicable.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace corvasta::testing {

struct ToolResult {
    int ExitCode = -1;  // -1: did not start, crashed or timed out
    QString Output;     // standard output and error, as the tool wrote them
};

// The environment a tool runs in: env (empty: the test's own), in a
// UTF-8 locale unless env names one. In the caller's locale a tool would
// read and write the names and passwords our files hold (UTF-8) as
// whatever that locale says, and where none is set (a bare container,
// "env -i") as ASCII alone.
inline QProcessEnvironment ToolEnvironment(const QProcessEnvironment& env = QProcessEnvironment())
{
    QProcessEnvironment tool = env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
    if (!env.contains(QStringLiteral("LC_ALL"))) tool.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return tool;
}

inline ToolResult RunTool(const QString& program, const QStringList& args, const QString& workDir = QString(),
                          int timeoutMs = 120000, const QProcessEnvironment& env = QProcessEnvironment())
{
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.setProcessEnvironment(ToolEnvironment(env));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000)) return r;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Output = QString::fromUtf8(p.readAll());
    return r;
}

// The exit code (-1 as above); the standard output alone, as bytes, into out
// (for data a tool extracts to stdout).
inline int RunToolForData(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                          int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(ToolEnvironment());
    p.start(program, args);
    if (!p.waitForStarted(10000)) return -1;
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A tool a test cannot do without: its absence fails the test unless the
// test is let skip by name (support/not_applicable.h).
#define CORVASTA_REQUIRE_TOOL(tool) \
    CORVASTA_REQUIRE(!QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty(), tool)

}  // namespace corvasta::testing
