#include "app/autostart_entry.h"

#include "app/program_settings.h"

#include "foundation/display_texts.h"
#include "foundation/program_identity.h"
#include "foundation/safe_format.h"
#include "foundation/system_errors.h"
#include "platform/desktop_links.h"
#include "platform/known_folders.h"
#include "platform/translation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvasta {

QString AutostartEntryFile()
{
    return UserFolderPath(UserFolder::Autostart) + QLatin1Char('/') + ProgramBaseName() + QStringLiteral(".desktop");
}

QString UpdateAutostartEntry(const TAutostartWish& wish, const QString& fileName)
{
    if (!wish.AutoActive && !wish.SysTray) {
        if (!QFileInfo::exists(fileName) || QFile::remove(fileName)) return {};
        return SafeFormat(Tr("Error deleting \"%s\""), fileName);
    }
    QStringList arguments{QStringLiteral("/auto")};
    if (!wish.AutoActive) arguments << QStringLiteral("/stay");
    // The options are compared too: an entry left with /stay after slots
    // became active (or without it after they were all switched off) would
    // start the program for the wrong stay.
    //
    // Whether the program starts at logon is the program's own switch, and
    // the entry's Hidden key (the entry counts as deleted) is the program's
    // too: a rewrite, which follows a change of that switch or of the start
    // options, drops it. An entry that fits as it is stays untouched, Hidden
    // included: this runs at every logon start and every save of the slots,
    // and would otherwise undo at once what the user chose on the desktop
    // after the last change made here. The desktop's own keys (such as
    // X-GNOME-Autostart-enabled) are the desktop's and are kept.
    DesktopLink existing;
    if (ReadDesktopLink(fileName, existing) == ERROR_SUCCESS && existing.target == wish.Program &&
        existing.arguments == arguments && !existing.runAsAdmin)
        return {};
    DesktopLink link;
    link.name = ProgramNameText(false);
    link.target = wish.Program;
    link.arguments = arguments;
    link.workDir = QDir::homePath();
    link.description = ProgramNameText(true);
    link.icon = QStringLiteral("corvasta");
    QDir().mkpath(QFileInfo(fileName).path());
    const SysError error = UpdateDesktopLink(fileName, link);
    if (error == ERROR_SUCCESS) return {};
    return SafeFormat(Tr("Error writing to \"%s\""), fileName) + QStringLiteral(": ") + SystemErrorMessage(error);
}

QString RefreshAutostartEntry(const TMainWindowState& state)
{
    return UpdateAutostartEntry({state.AutoActive, state.SysTray, ProgramFilePath()});
}

}  // namespace corvasta
