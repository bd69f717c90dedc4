#pragma once
// The control panel's tests in the home of their own that the slot tests
// use: the settings file there, read as the program start reads it, and
// the program's settings and window state given back after each test.
#include "app/program_records_scope.h"
#include "app/program_settings.h"
#include "e2e/slot_support.h"

#include <optional>

#include <gtest/gtest.h>

#include <QByteArray>

namespace corvasta::testing {

class PanelSettingsFixture : public ::testing::Test, public SlotFixture {
protected:
    void SetUp() override
    {
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("home/.config")).toUtf8());
        records_.emplace();
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", oldConfig_);
        records_.reset();
    }
    // The program's records read from the settings file, as at a start;
    // false when the file could not be read.
    bool Load()
    {
        TSettingsLoadContext ctx;
        ctx.DefTaskDir = Path(QString()) + QLatin1Char('/');
        ctx.DefaultTempDir = Path(QStringLiteral("tmp/"));
        const bool read = ProgramSettingsStore().LoadFromIni(SettingsFile(), ctx);
        ProgramSettingsStore().TakeProblems();
        return read;
    }

private:
    QByteArray oldConfig_;
    std::optional<ProgramRecordsScope> records_;
};

}  // namespace corvasta::testing
