#include "support/build_paths.h"
#include "support/leftover_guard.h"
#include "support/not_applicable.h"
#include "support/own_mounts.h"

#include <gtest/gtest.h>

#ifdef CORVASTA_GUI_TESTS
#include "foundation/forms/gui_helpers.h"

#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A skipped test fails, naming what it lacks, unless it was marked as one
// that cannot apply here or the person running it let it skip by name
// (support/not_applicable.h). A skip that stands is said on a line of its
// own, since ctest would otherwise take gtest's "[  SKIPPED ]" line for a
// skip even where the test failed.
class SkipsFail : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        const ::testing::TestResult* result = info.result();
        if (!result->Skipped()) return;
        const std::string name = std::string(info.test_suite_name()) + "." + info.name();
        for (int i = 0; i < result->total_part_count(); ++i) {
            const ::testing::TestPartResult& part = result->GetTestPartResult(i);
            if (!part.skipped()) continue;
            const char* message = part.message();
            if (!std::strstr(message, corvasta::testing::kNotApplicable) && !corvasta::testing::SkipAllowed(name)) {
                ADD_FAILURE() << "Not run, and every tool, server, device and right it needs must be there: " << message
                              << "\n(" << corvasta::testing::kAllowSkip << "=" << name << " lets it skip)";
                return;
            }
            std::printf("%s%s\n", corvasta::testing::kSkipStands, message);
            std::fflush(stdout);
            return;
        }
    }
};

// Every test program works in a home of its own: nothing it or the program
// it starts writes (settings, the file chooser's history, the trash, the
// lock folder) reaches the machine's user or a test running beside it.
// A program started by another test keeps the home it was given.
class PrivateHome {
public:
    PrivateHome()
    {
        if (std::getenv(Marker)) return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvasta-test-home-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("the test's home folder");
            std::exit(2);
        }
        root_ = pattern;
        const struct {
            const char* variable;
            const char* folder;
        } places[] = {{"HOME", ""},
                      {"XDG_CONFIG_HOME", "/.config"},
                      {"XDG_STATE_HOME", "/.local/state"},
                      {"XDG_CACHE_HOME", "/.cache"},
                      {"XDG_DATA_HOME", "/.local/share"},
                      {"XDG_RUNTIME_DIR", "/run"},
                      // The temporary folders too: they go with the home at
                      // the end, also those holding names that are no text
                      // (which the tests' own clean-up cannot remove), and
                      // a folder browser open on one lists only this
                      // program's.
                      {"TMPDIR", "/tmp"}};
        for (const auto& place : places) {
            const std::string path = root_ + place.folder;
            std::error_code error;
            std::filesystem::create_directories(path, error);
            // The runtime folder must be its owner's alone, or programs
            // refuse it. The temporary folders are open to all as /tmp is
            // (tests run the program as another user there), and the home
            // can be passed through to reach them.
            const bool temporary = std::strcmp(place.variable, "TMPDIR") == 0;
            const mode_t mode = temporary ? 01777 : *place.folder ? 0700 : 0711;
            if (error || ::chmod(path.c_str(), mode) != 0) {
                std::fprintf(stderr, "the test's home folder %s cannot be made\n", path.c_str());
                std::exit(2);
            }
            setenv(place.variable, path.c_str(), 1);
        }
        // The machine's session bus lives in its runtime folder; a test
        // that needs a bus starts its own.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv(Marker, root_.c_str(), 1);
    }
    ~PrivateHome()
    {
        if (root_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // Also when the program is killed, what it started and made goes
    // (support/leftover_guard.h).
    void Guard() const
    {
        if (!root_.empty()) corvasta::testing::GuardLeftovers(Marker, root_);
    }

private:
    static constexpr const char* Marker = "CORVASTA_TEST_HOME";
    std::string root_;
};

// Run as root, the program moves into a mount namespace of its own
// (support/own_mounts.h) whose mounts reach no other namespace. Threads
// keep the namespace they were started in, so this comes before any.
// There the account's home, as the account database names it (where the
// program keeps the locks every session of the account shares, whatever
// HOME says), is a folder of the test's home: nothing the tests do is left
// in the real one.
void EnterOwnMounts()
{
    unsetenv(corvasta::testing::kOwnMountsVariable);
    if (geteuid() != 0) return;
    struct stat st {};
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        stat("/proc/self/ns/mnt", &st) != 0) {
        std::perror("a mount namespace of the test program's own");
        std::exit(2);
    }
    setenv(corvasta::testing::kOwnMountsVariable, std::to_string(st.st_ino).c_str(), 1);
    const passwd* account = getpwuid(geteuid());
    const char* home = std::getenv("CORVASTA_TEST_HOME");
    struct stat real {};
    if (!account || !account->pw_dir || account->pw_dir[0] != '/' || std::strcmp(account->pw_dir, "/") == 0 || !home ||
        stat(account->pw_dir, &real) != 0 || !S_ISDIR(real.st_mode))
        return;
    // A test's home inside the account's would be hidden by it.
    if (std::string(home).rfind(std::string(account->pw_dir) + "/", 0) == 0) return;
    const std::string own = std::string(home) + "/account-home";
    if ((mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) ||
        mount(own.c_str(), account->pw_dir, nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "the account's home %s cannot be the test's own %s: %s\n", account->pw_dir, own.c_str(),
                     std::strerror(errno));
        std::exit(2);
    }
}

}  // namespace

namespace corvasta::testing {

QString ProgramFile() { return QStringLiteral(CORVASTA_BINARY); }
QString SourceDir() { return QStringLiteral(CORVASTA_SOURCE_DIR); }
QString LocaleDir() { return QStringLiteral(CORVASTA_LOCALE_DIR); }

}  // namespace corvasta::testing

// Every test program gets a Qt application object, since timers, processes
// and events need one; the windows' test programs get one that can show
// widgets.
int main(int argc, char** argv)
{
    // Tests compare the English source texts whatever the caller's language;
    // tests of other languages switch explicitly.
    setenv("LANGUAGE", "en", 1);
    PrivateHome home;
    // The guardian stays in the machine's mount namespace: the program's
    // own goes with the program.
    home.Guard();
    EnterOwnMounts();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkipsFail);
#ifdef CORVASTA_GUI_TESTS
    // The windows are tested on the offscreen platform, also when ctest
    // lists the tests and when a program is started by hand; an explicit
    // choice of platform stays.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // A modal window no test awaits fails its test at once, instead of
    // holding it until the run's time-out.
    GuardUnexpectedWindows();
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
