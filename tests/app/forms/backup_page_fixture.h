#pragma once
// The backup tasks page's tests: task files in the test's task folder
// "tasks" that back up into its "dest", the program's records read from
// the test's settings file as a start reads them, and the page's list as it
// shows it.
#include "app/program_settings.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/program_vocabulary.h"
#include "support/task_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>

namespace corvasta::testing {

class BackupPageFixture : public ::testing::Test, public TaskFolderFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UseTaskFolder(QStringLiteral("tasks")));
        QDir(dir_.path()).mkpath(QStringLiteral("dest"));
    }

    // The task file name in the task folder, with a note when one is given.
    QString Task(const QString& name, const QString& note = QString()) const
    {
        QString text = QStringLiteral("[Global]\nDestination=%1\nDestMode=0\n").arg(dir_.filePath(QStringLiteral("dest")));
        if (!note.isEmpty()) text += QStringLiteral("Note=%1\n").arg(note);
        return Put(QStringLiteral("tasks/") + name, text.toUtf8());
    }

    // The program's settings and window state with the file they are kept in.
    struct Records {
        TQxSettings settings = SetDefaultSettings();
        TMainWindowState state;
        TProgramSettingsFile store{settings, state};
    };
    QString SettingsFile() const { return dir_.filePath(QStringLiteral("corvasta.ini")); }
    // Reads records from the settings file as a start does; the task folder
    // the load sets from the settings is the test's again afterwards.
    bool Load(Records& records) const
    {
        TSettingsLoadContext context;
        const bool read = records.store.LoadFromIni(SettingsFile(), context);
        TaskFolder = dir_.path() + QStringLiteral("/tasks/");
        return read;
    }

    static QStringList Rows(QWidget* w)
    {
        QStringList rows;
        auto* lb = Child<QListWidget>(w, "lbMyBackups");
        for (int i = 0; i < lb->count(); ++i) rows << lb->item(i)->text();
        return rows;
    }
    static void Select(QWidget* w, int row)
    {
        Child<QListWidget>(w, "lbMyBackups")->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }
};

}  // namespace corvasta::testing
