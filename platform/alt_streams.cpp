/*
 * Fetches all attribute names of a file as one block, then splits it, keeps the foreign user.*
 * names and asks the size of each.
 */
#include "platform/alt_streams.h"

#include <QFile>

#include <cerrno>

#include <sys/xattr.h>

namespace corvasta {

SysError ListAltStreams(const QString& path, std::vector<AltStream>& streams)
{
    streams.clear();
    const QByteArray name = QFile::encodeName(path);
    std::vector<char> names;
    for (;;) {
        // Without a buffer listxattr only tells the size needed; the loop asks again when the list
        // outgrows it before the second call.
        const ssize_t size = listxattr(name.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return ERROR_SUCCESS;
            return LastSysError();
        }
        names.resize(static_cast<size_t>(size));
        if (size == 0) return ERROR_SUCCESS;
        const ssize_t got = listxattr(name.constData(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) return LastSysError();  // ERANGE: the list grew meanwhile
    }
    static constexpr char user[] = "user.";
    static constexpr char own[] = "user.corvasta.";
    for (size_t i = 0; i < names.size();) {
        const std::string attribute(names.data() + i);
        // Each name ends with a zero byte: "user.a" takes 7 bytes, so the next starts at i + 7.
        i += attribute.size() + 1;
        if (attribute.rfind(user, 0) != 0 || attribute.rfind(own, 0) == 0) continue;
        const ssize_t size = getxattr(name.constData(), attribute.c_str(), nullptr, 0);
        if (size < 0) continue;  // removed meanwhile
        // sizeof counts the closing zero, so 6 - 1 = 5 characters go and "user.note" becomes
        // "note".
        streams.push_back({QString::fromLocal8Bit(attribute.substr(sizeof user - 1).c_str()), static_cast<int64_t>(size)});
    }
    return ERROR_SUCCESS;
}

}  // namespace corvasta
