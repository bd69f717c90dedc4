#include "app/command_line.h"
#include "app/program_start.h"
#include "app/start_dispatcher.h"
#include "foundation/system_info.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace corvasta;
    PrepareDisplay();
    QCoreApplication app(argc, argv);

    QStringList params = QCoreApplication::arguments();
    params.removeFirst();
    const TParsedCommandLine command = StartProgram(params);
    const TCommandLineOptions& o = command.Options;

    if (o.ForceTask) return RunBatchBackups(command);
    if (o.RestTask || o.VerifyTask || o.CleanTask || o.ProtTask || o.StartTask) return ReportUnavailableStart();

    std::printf("%s\n%s\n", ProgramTitle().toUtf8().constData(), WindowsVersionText().toUtf8().constData());
    return 0;
}
