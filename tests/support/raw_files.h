#pragma once
// Files named by raw bytes, whatever the locale makes of them: names that
// are not UTF-8 cannot pass through QString unchanged.
#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace corvasta::testing
