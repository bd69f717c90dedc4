#pragma once
// What goes wrong on a line session. The kinds decide what the protocol
// clients do next: a lost connection is repaired and the work tried again,
// a time-out or a refused certificate is reported, a reply that makes no
// sense ends the session.
#include "foundation/exceptions.h"

namespace corvasta {

class ELineSession : public Exception {
public:
    enum Kind {
        Socket,          // the connection could not be made or broke
        Closed,          // the peer closed the connection
        ConnectTimeout,  // no connection within the connect time-out
        ReadTimeout,     // no data within the read time-out
        Tls,             // handshake failed or the certificate was refused
        Cancelled,       // Cancel() from another thread
        BadReply,        // a reply or line that breaks the protocol
    };
    ELineSession(Kind kind, QString message) : Exception(std::move(message)), kind_(kind) {}
    Kind ErrorKind() const noexcept { return kind_; }
    // The connection is gone, and a new one may do better.
    bool IsConnectionLost() const noexcept { return kind_ == Socket || kind_ == Closed; }

private:
    Kind kind_;
};

}  // namespace corvasta
