#pragma once
// What a tool window makes of its task after a test acted on it, as one
// text two ways of acting can be compared by.
#include "foundation/forms/reader_actions.h"
#include "tools/forms/tool_dialog.h"
#include "tools/forms/tool_window_fixtures.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvasta::testing {

// The keys it saves into a file beside taskFile, whether it counts as
// changed, what it asked through prompts, and its controls.
inline QString ToolWindowOutcome(TToolDialog& window, const QString& taskFile, const TRecordedPrompts& prompts)
{
    const QString states = NamedControlStates(&window);
    // Read before the save below, which marks the window saved.
    const bool changed = window.EditStatus() == esChanged;
    const QString saved = taskFile + QStringLiteral(".saved");
    QFile::remove(saved);
    EXPECT_TRUE(window.WriteTaskFile(saved));
    QStringList keys;
    const QMap<QString, QString> all = IniKeys(saved);
    for (auto it = all.cbegin(); it != all.cend(); ++it) keys << it.key() + QLatin1Char('=') + it.value();
    return keys.join(QLatin1Char(' ')) + QStringLiteral(" | changed: %1 | asked: %2 %3 %4 | ")
                                             .arg(changed)
                                             .arg(prompts.Questions.join(QLatin1Char(',')))
                                             .arg(prompts.Errors.join(QLatin1Char(',')))
                                             .arg(prompts.FileAsked) +
           states;
}

}  // namespace corvasta::testing
