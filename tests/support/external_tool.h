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

// An empty env runs the tool in the test's own environment.
inline ToolResult RunTool(const QString& program, const QStringList& args, const QString& workDir = QString(),
                          int timeoutMs = 120000, const QProcessEnvironment& env = QProcessEnvironment())
{
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    if (!env.isEmpty()) p.setProcessEnvironment(env);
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
