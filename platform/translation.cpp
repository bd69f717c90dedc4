#include "platform/translation.h"

#include "platform/posix_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// GNU gettext keeps the translations it found in a cache; raising this
// counter after a change of LANGUAGE makes it look them up again.
extern "C" int _nl_msg_cat_cntr;

namespace corvasta {

namespace {

// The language variables as the process found them, before any switch.
struct StartEnvironment {
    std::optional<QString> language;
    QString lcAll;
    QString lcMessages;
    QString lang;

    StartEnvironment()
    {
        if (const char* v = std::getenv("LANGUAGE")) language = QString::fromLocal8Bit(v);
        lcAll = QString::fromLocal8Bit(std::getenv("LC_ALL"));
        lcMessages = QString::fromLocal8Bit(std::getenv("LC_MESSAGES"));
        lang = QString::fromLocal8Bit(std::getenv("LANG"));
    }
};

const StartEnvironment& Started()
{
    static const StartEnvironment environment;
    return environment;
}

// Taken while the unit is initialised, before main can switch anything.
[[maybe_unused]] const StartEnvironment& startedAtLoad = Started();

struct Catalogues {
    std::mutex lock;
    std::vector<std::string> searchList{DefaultTextDomain};
    std::set<std::string> bound;
    std::string folder;  // empty: gettext's compiled-in default
    QString language;

    void Bind(const std::string& domain)
    {
        if (!folder.empty()) bindtextdomain(domain.c_str(), folder.c_str());
        bind_textdomain_codeset(domain.c_str(), "UTF-8");
        bound.insert(domain);
    }

    void EnsureBound(const std::string& domain)
    {
        if (!bound.count(domain)) Bind(domain);
    }

    // gettext ignores LANGUAGE while the messages locale is "C" or "POSIX".
    // A chosen language must still work there (a bare container, a cron job),
    // so the messages category is moved to C.UTF-8, which changes nothing else.
    // Checked at every lookup: the application object applies the environment's
    // locale once more when it is created, possibly after the switch.
    static void EnsureMessagesLocale()
    {
        const char* language = std::getenv("LANGUAGE");
        if (!language || !*language) return;
        const char* current = std::setlocale(LC_MESSAGES, nullptr);
        if (!current || (std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0)) return;
        if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "en_US.UTF-8");
        ++_nl_msg_cat_cntr;
    }

    Catalogues() { Bind(DefaultTextDomain); }
};

Catalogues& State()
{
    static Catalogues state;
    return state;
}

QString FirstListEntry(const QString& list)
{
    for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (!entry.trimmed().isEmpty()) return entry.trimmed();
    return QString();
}

}  // namespace

void AddTextDomain(const QString& domain)
{
    const std::string name = domain.toStdString();
    if (name.empty()) return;
    auto& state = State();
    std::lock_guard guard(state.lock);
    state.EnsureBound(name);
    for (const auto& n : state.searchList)
        if (n == name) return;
    state.searchList.push_back(name);
}

QString TrDomain(const char* domain, const char* msgid)
{
    if (!msgid || !*msgid) return QString();
    if (!domain || !*domain) domain = DefaultTextDomain;
    auto& state = State();
    std::lock_guard guard(state.lock);
    state.EnsureBound(domain);
    Catalogues::EnsureMessagesLocale();
    return QString::fromUtf8(dgettext(domain, msgid));
}

QString Tr(const char* msgid)
{
    if (!msgid || !*msgid) return QString();
    auto& state = State();
    std::lock_guard guard(state.lock);
    Catalogues::EnsureMessagesLocale();
    for (const auto& name : state.searchList) {
        const char* text = dgettext(name.c_str(), msgid);
        if (text != msgid) return QString::fromUtf8(text);
    }
    return QString::fromUtf8(msgid);
}

void SetCatalogueFolder(const QString& folder)
{
    auto& state = State();
    std::lock_guard guard(state.lock);
    state.folder = EncodeFileName(folder).toStdString();
    const auto domains = state.bound;
    for (const auto& domain : domains) state.Bind(domain);
    ++_nl_msg_cat_cntr;
}

QString CatalogueFolder()
{
    auto& state = State();
    std::lock_guard guard(state.lock);
    QString folder;
    DecodeFileName(QByteArray::fromStdString(state.folder), folder);
    return folder;
}

QString DefaultCatalogueFolder(const QString& programFolder)
{
    const QDir program(programFolder);
    const QString beside = program.filePath(QStringLiteral("locale"));
    if (QFileInfo(beside).isDir()) return QDir::cleanPath(beside);
    return QDir::cleanPath(program.filePath(QStringLiteral("../share/locale")));
}

void SetTranslationLanguage(const QString& code)
{
    const StartEnvironment& start = Started();
    {
        auto& state = State();
        std::lock_guard guard(state.lock);
        // LANGUAGE is set, never removed: replacing the value of a variable
        // that exists leaves the environment's table in place for other
        // threads reading it. The environment's own language is its LANGUAGE,
        // or the code its locale variables give.
        QString value = code;
        if (value.isEmpty()) value = start.language.value_or(QString());
        if (value.isEmpty()) value = LanguageCodeFromEnvironment(QString(), start.lcAll, start.lcMessages, start.lang);
        setenv("LANGUAGE", value.toLocal8Bit().constData(), 1);
        state.language = code;
        ++_nl_msg_cat_cntr;
        Catalogues::EnsureMessagesLocale();
    }
    // Windows retranslate themselves on this event.
    if (auto* app = QCoreApplication::instance()) {
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(app, &event);
    }
}

QString TranslationLanguage()
{
    auto& state = State();
    std::lock_guard guard(state.lock);
    return state.language;
}

QString LanguageCodeFromEnvironment(const QString& language, const QString& lcAll, const QString& lcMessages,
                                    const QString& lang)
{
    QString value = FirstListEntry(language);
    for (const QString* next : {&lcAll, &lcMessages, &lang}) {
        if (!value.isEmpty()) break;
        value = next->trimmed();
    }
    if (value.isEmpty() || value == QLatin1String("C") || value == QLatin1String("POSIX") ||
        value.startsWith(QLatin1String("C.")))
        return QStringLiteral("en");
    return value.left(2).toLower();
}

QString EnvironmentLanguageCode()
{
    const StartEnvironment& start = Started();
    return LanguageCodeFromEnvironment(start.language.value_or(QString()), start.lcAll, start.lcMessages, start.lang);
}

}  // namespace corvasta
