#include "platform/translation.h"

#include <libintl.h>

#include <mutex>
#include <string>
#include <vector>

namespace corvasta {

namespace {

struct DomainList {
    std::mutex lock;
    std::vector<std::string> names{DefaultTextDomain};
    DomainList() { bind_textdomain_codeset(DefaultTextDomain, "UTF-8"); }
};

DomainList& Domains()
{
    static DomainList list;
    return list;
}

}  // namespace

void AddTextDomain(const QString& domain)
{
    const std::string name = domain.toStdString();
    auto& list = Domains();
    std::lock_guard guard(list.lock);
    for (const auto& n : list.names)
        if (n == name) return;
    bind_textdomain_codeset(name.c_str(), "UTF-8");
    list.names.push_back(name);
}

QString TrDomain(const char* domain, const char* msgid)
{
    if (!msgid || !*msgid) return QString();
    return QString::fromUtf8(dgettext(domain, msgid));
}

QString Tr(const char* msgid)
{
    if (!msgid || !*msgid) return QString();
    std::vector<std::string> names;
    {
        auto& list = Domains();
        std::lock_guard guard(list.lock);
        names = list.names;
    }
    for (const auto& name : names) {
        const char* text = dgettext(name.c_str(), msgid);
        if (text != msgid) return QString::fromUtf8(text);
    }
    return QString::fromUtf8(msgid);
}

}  // namespace corvasta
