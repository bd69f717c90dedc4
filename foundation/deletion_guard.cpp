/*
 * Keeps one process-wide table of folders that a delete must not take and answers whether a given
 * path would take one. Scope objects add and erase their own entry, and the query compares
 * link-resolved paths on both sides. One mutex guards the table and the id counter; disk lookups
 * are done outside it, so a slow volume does not hold up other threads.
 */
#include "foundation/deletion_guard.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace corvasta {

namespace {

struct TProtected {
    QStringList Sources;
    QString Destination;
};

std::mutex& Lock()
{
    static std::mutex m;
    return m;
}

std::map<int, TProtected>& Scopes()
{
    static std::map<int, TProtected> scopes;
    return scopes;
}

int& NextId()
{
    static int id = 0;
    return id;
}

// The path with its links resolved as far as it exists; the part that does
// not exist (yet) is kept as written.
QString RealPath(const QString& path)
{
    QString clean = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QString tail;
    QString head = clean;
    // With only "/a/link" existing, "/a/link/new/x" collects the tail "new/x" and joins it to the
    // link's target. When nothing below "/" exists, the cleaned path comes back.
    while (!head.isEmpty()) {
        const QFileInfo info(head);
        const QString real = info.exists() ? info.canonicalFilePath() : QString();
        if (!real.isEmpty()) return tail.isEmpty() ? real : QDir::cleanPath(real + QLatin1Char('/') + tail);
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) break;
        tail = tail.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + QLatin1Char('/') + tail;
        head = head.left(slash);
    }
    return clean;
}

// dir is path or one of its parents.
bool Holds(const QString& dir, const QString& path)
{
    if (dir.isEmpty() || path.isEmpty()) return false;
    if (dir == path) return true;
    // The added slash keeps "/data" from claiming "/database"; "/" already ends with one.
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return path.startsWith(prefix);
}

}  // namespace

TDeletionGuardScope::TDeletionGuardScope(const QStringList& sources)
{
    TProtected p;
    for (const QString& s : sources)
        if (!s.isEmpty()) p.Sources << RealPath(s);
    const std::lock_guard<std::mutex> lock(Lock());
    id_ = ++NextId();
    Scopes()[id_] = std::move(p);
}

TDeletionGuardScope::~TDeletionGuardScope()
{
    const std::lock_guard<std::mutex> lock(Lock());
    Scopes().erase(id_);
}

void TDeletionGuardScope::SetDestination(const QString& dir)
{
    const QString real = dir.isEmpty() ? QString() : RealPath(dir);
    const std::lock_guard<std::mutex> lock(Lock());
    Scopes()[id_].Destination = real;
}

bool DeletionForbidden(const QString& path, bool contentsOnly)
{
    {
        const std::lock_guard<std::mutex> lock(Lock());
        if (Scopes().empty()) return false;
    }
    const QString real = RealPath(path);
    const std::lock_guard<std::mutex> lock(Lock());
    for (const auto& [id, p] : Scopes()) {
        for (const QString& s : p.Sources)
            if (Holds(real, s)) return true;
        // Before SetDestination the destination is empty, and Holds answers false for an empty
        // path.
        if (!contentsOnly && Holds(real, p.Destination)) return true;
    }
    return false;
}

}  // namespace corvasta
