#pragma once
// What the tests of the terminal's view share: task files written by hand
// as a user writes them, a source of two files and its destination, and a
// port where nothing listens.
#include "e2e_support.h"
#include "support/closed_port.h"
#include "slot_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvasta::testing {

class TerminalFixture : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        Write(QStringLiteral("src/a.txt"), "alpha");
        Write(QStringLiteral("src/sub/b.txt"), "beta");
        src = Path(QStringLiteral("src"));
        dst = Path(QStringLiteral("dst"));
    }

    // A hand-written task file (UTF-8, "\n").
    QString HandTask(const QString& name, const QByteArray& text)
    {
        Write(name, text);
        return Path(name);
    }
    QByteArray Minimal() const
    {
        return "[Global]\nDestination=" + dst.toUtf8() + "\nDestMode=1\nCompress=0\nDirCount=1\n\n[Dir000]\nSource=" +
               src.toUtf8() + "\nSelected=1\n";
    }

    QString src, dst;
};


}  // namespace corvasta::testing
