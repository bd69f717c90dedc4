#pragma once
// A port on 127.0.0.1 where nothing listens, for a connection that must be
// refused. The port is held by a socket bound to it that never listens: a
// connection to it is refused, and a server another test starts meanwhile
// cannot be given it (a port merely found free and let go can be).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvasta::testing {

// The same port for the whole test program, held until it ends.
inline int ClosedPort()
{
    struct THeld {
        THeld()
        {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof addr;
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0)
                port = ntohs(addr.sin_port);
        }
        ~THeld()
        {
            if (fd >= 0) ::close(fd);
        }
        int fd = -1;
        int port = 0;
    };
    static const THeld held;
    return held.port;
}

}  // namespace corvasta::testing
