#pragma once
// Files named by raw bytes, whatever the locale makes of them: names that
// are not UTF-8 cannot pass through QString unchanged.
#include <gtest/gtest.h>

#include <QByteArray>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace corvasta::testing {

inline void WriteRaw(const QByteArray& path, const QByteArray& data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, data.constData(), static_cast<size_t>(data.size())), data.size());
    ::close(fd);
}

// The file's bytes, or "<missing>" when it cannot be opened.
inline QByteArray ReadRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0) return QByteArray("<missing>");
    QByteArray data;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, n);
    ::close(fd);
    return data;
}

// What a walk by bytes finds of one entry: a file's contents ("<folder>"
// for a folder) and the permission bits.
struct RawEntry {
    QByteArray data;
    int mode;
    bool operator==(const RawEntry&) const = default;
};

// Every entry below root + rel by its name relative to root ("/a/b"), in
// bytes; links are not followed.
inline void WalkRaw(const QByteArray& root, const QByteArray& rel, std::map<QByteArray, RawEntry>& out)
{
    DIR* dir = ::opendir((root + rel).constData());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        const QByteArray entry = rel + "/" + name;
        struct stat st{};
        if (::lstat((root + entry).constData(), &st) != 0) continue;
        const int mode = static_cast<int>(st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            out[entry] = {"<folder>", mode};
            WalkRaw(root, entry, out);
        } else {
            out[entry] = {S_ISREG(st.st_mode) ? ReadRaw(root + entry) : QByteArray("<other>"), mode};
        }
    }
    ::closedir(dir);
}

inline std::map<QByteArray, RawEntry> RawTree(const QByteArray& root)
{
    std::map<QByteArray, RawEntry> out;
    WalkRaw(root, QByteArray(), out);
    return out;
}

// A restored tree got against the tree want it should be: the same names
// in bytes, the same contents, and the files' modes (a restore makes
// folders as new folders are made); nothing missing, nothing more.
inline void ExpectSameRawTree(const std::map<QByteArray, RawEntry>& got, const std::map<QByteArray, RawEntry>& want)
{
    for (const auto& [rel, entry] : want) {
        const auto it = got.find(rel);
        if (it == got.end()) {
            ADD_FAILURE() << "not restored: " << rel.toStdString();
            continue;
        }
        EXPECT_EQ(it->second.data, entry.data) << rel.toStdString();
        if (entry.data != "<folder>") {
            EXPECT_EQ(it->second.mode, entry.mode) << rel.toStdString();
        }
    }
    for (const auto& [rel, entry] : got)
        EXPECT_TRUE(want.count(rel)) << "restored though not in the source: " << rel.toStdString();
}

}  // namespace corvasta::testing
