// The task editor's frame with a page of the test's own (the task's note
// in one line): opening, saving, the question before changes are lost, the
// file commands and the start, as a user meets them. The boxes the editor
// shows are answered as they appear.
#include "task/forms/backup_form.h"

#include "foundation/date_format.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/shell_dir_dialog.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/history_list.h"
#include "foundation/forms/show_text_dialog.h"
#include "support/build_paths.h"
#include "support/file_fixtures.h"
#include "support/task_file_env.h"
#include "task/time_period.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvasta {
namespace {

using testing::IsRoot;
using testing::ReadBytes;

// The task's note; the note "bad" is refused by the page's check.
class TNotePage : public TTaskPage {
public:
    explicit TNotePage(QWidget* parent = nullptr) : TTaskPage(parent), edit_(new QLineEdit(this))
    {
        edit_->setObjectName(QStringLiteral("edNote"));
        connect(edit_, &QLineEdit::textEdited, this, &TTaskPage::Changed);
    }
    QString Title() const override { return QStringLiteral("Note"); }
    void ShowTask(const TTaskSettings& task, const TTaskEditContext&) override { edit_->setText(task.Note); }
    void TakeTask(TTaskSettings& task) const override { task.Note = edit_->text(); }
    QString Check(const TTaskSettings& task) const override
    {
        return task.Note == QLatin1String("bad") ? QStringLiteral("The note must not be bad") : QString();
    }
    QLineEdit* edit_;
};

// What the editor said, in order, and how each box was answered.
struct TAnswers {
    std::vector<QString> Texts;
};

// Answers the next message boxes in turn with these buttons ("Yes",
// "No", "Cancel", "OK"), noting their texts.
void Answer(std::shared_ptr<TAnswers> seen, QStringList buttons)
{
    if (buttons.isEmpty()) return;
    WhenShown(QStringLiteral("MessageForm"), [seen, buttons](QWidget* box) {
        if (auto* label = box->findChild<QWidget*>(QStringLiteral("Message")))
            seen->Texts.push_back(label->property("text").toString());
        QStringList rest = buttons;
        const QString button = rest.takeFirst();
        auto* b = box->findChild<QAbstractButton*>(button);
        if (b) b->click();
        else ADD_FAILURE() << "no button " << button.toStdString();
        Answer(seen, rest);
    });
}

class BackupFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        timersBefore = QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(Path("src"));
        page = new TNotePage;
        form = std::make_unique<TBackupForm>(std::vector<TEditorPage>{{page, epMain}}, nullptr);
        services.FileEnv = testing::PlainTaskFileEnv();
        services.SelectSaveFile = [this](const QString&, const QString&, const QString&) { return saveAs; };
        services.SelectOpenFile = [this](const QString&, const QString&) { return openName; };
        services.ReportFailure = [this](const QString& text) { reported.push_back(text); };
        form->SetServices(services);
    }
    void TearDown() override
    {
        // An editor left with changes would ask on its way out.
        if (form) form->SetEditStatus(esSaved);
        // An answer still waiting is a box that never came; left waiting,
        // it would answer the next test's box.
        int waiting = 0;
        for (QTimer* t : QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
            if (timersBefore.contains(t)) continue;
            // A stopped one has answered and waits to be deleted.
            if (t->isActive()) ++waiting;
            delete t;
        }
        EXPECT_EQ(waiting, 0) << "a box the test meant to answer was not shown";
    }

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A plain task: one source, a destination beside it.
    QString SaveTask(const char* name, const QString& note = QStringLiteral("first"))
    {
        TTaskSettings t = NewTaskSettings();
        t.Destination = Path("dst");
        TExtensionList src;
        src.VPath = src.SPath = Path("src");
        t.Sources.push_back(src);
        t.Note = note;
        const QString file = Path(name);
        EXPECT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
        return file;
    }

    TTaskSettings ReadBack(const QString& file)
    {
        TTaskSettings t;
        EXPECT_TRUE(ReadTaskFile(file, t, {}, services.FileEnv).Ok) << file.toStdString();
        return t;
    }

    void TypeNote(const QString& text)
    {
        page->edit_->selectAll();
        QTest::keyClicks(page->edit_, text);
    }

    QToolButton* Button(const char* name) { return form->findChild<QToolButton*>(QString::fromLatin1(name)); }
    QString TitleLabel() { return form->findChild<QLabel*>(QStringLiteral("laTaskTitle"))->text(); }

    QList<QTimer*> timersBefore;
    QTemporaryDir dir;
    TNotePage* page = nullptr;
    std::unique_ptr<TBackupForm> form;
    TEditorServices services;
    QString saveAs;
    QString openName;
    std::shared_ptr<TAnswers> seen = std::make_shared<TAnswers>();
    // What the editor told its caller besides its boxes.
    std::vector<QString> reported;
};

TEST_F(BackupFormTest, AFixtureOpenedAndSavedUnchangedKeepsItsBytes)
{
    // Every key the program knows, at values other than the defaults, with
    // a task password and the deletion of source files (asked about).
    TTaskSettings full;
    ASSERT_TRUE(
        ReadTaskFile(testing::SourceDir() + QStringLiteral("/tests/task/fixtures/full.buj"), full, {}, services.FileEnv)
            .Ok);
    const QString file = Path("full.buj");
    ASSERT_TRUE(WriteTaskFile(file, full, nullptr, false, services.FileEnv).Ok);
    const QByteArray before = ReadBytes(file);

    ASSERT_TRUE(form->OpenTask(file));
    form->show();
    EXPECT_EQ(form->EditStatus(), esSaved);
    EXPECT_FALSE(Button("sbSaveTask")->isEnabled());
    // The fixture synchronises.
    EXPECT_EQ(TitleLabel(), QStringLiteral("Backup task: full (S)"));
    EXPECT_EQ(page->edit_->text(), full.Note);

    // Saving asks to confirm the deleting option, then the task password.
    Answer(seen, {QStringLiteral("Yes")});
    WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("edtPwd")), QStringLiteral("task-secret"));
        d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    });
    form->SaveTaskItemClick();
    EXPECT_EQ(form->EditStatus(), esSaved);
    EXPECT_EQ(ReadBytes(file), before);
}

// Who may read what the editor writes: a task file made new is its owner's
// alone, a mode the user gave a file stays when it is saved again, looser
// or stricter, but a file that holds a stored password is never left
// readable by others.
TEST_F(BackupFormTest, TheModesOfTheFilesItWrites)
{
    const auto mode = [](const QString& file) {
        struct stat st{};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    form->show();
    const QString model = SaveTask("model.buj");
    EXPECT_EQ(mode(model), 0600);
    ASSERT_TRUE(form->OpenTask(model));
    saveAs = Path("new.buj");
    TypeNote(QStringLiteral("a copy"));
    ASSERT_TRUE(form->SaveTaskAs(false));
    EXPECT_EQ(mode(saveAs), 0600) << "a new task file";

    // A fixed password is kept only with encryption on: without it, the
    // file would be read, and saved, without one.
    TTaskSettings stored = ReadBack(model);
    stored.Encrypt = 1;
    stored.FixPassword = true;
    stored.Password = QStringLiteral("zip-secret");
    const QString secret = Path("secret.buj");
    ASSERT_TRUE(WriteTaskFile(secret, stored, nullptr, false, services.FileEnv).Ok);
    const struct {
        QString file;
        int given;
        int kept;
    } cases[] = {
        {model, 0644, 0644},   // a looser mode the user chose, no password
        {model, 0400, 0400},   // a stricter one
        {secret, 0644, 0600},  // a stored password: not for others
        {secret, 0640, 0600},
        {secret, 0400, 0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.file).arg(c.given, 0, 8).toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), static_cast<mode_t>(c.given)), 0);
        ASSERT_TRUE(form->OpenTask(c.file));
        TypeNote(QStringLiteral("changed %1").arg(c.given));
        form->SaveTaskItemClick();
        ASSERT_EQ(form->EditStatus(), esSaved);
        EXPECT_EQ(ReadBack(c.file).Note, QStringLiteral("changed %1").arg(c.given));
        EXPECT_EQ(mode(c.file), c.kept);
    }
}

TEST_F(BackupFormTest, AWrongTaskPasswordWritesNothing)
{
    const QString file = Path("guarded.buj");
    TTaskSettings t = ReadBack(SaveTask("guarded.buj"));
    t.TaskPwd = QStringLiteral("secret");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
    const QByteArray before = ReadBytes(file);
    ASSERT_TRUE(form->OpenTask(file));
    form->show();
    TypeNote(QStringLiteral("changed"));
    WhenShown(QStringLiteral("PasswordDialog"), [](QWidget* d) {
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("edtPwd")), QStringLiteral("Secret"));
        d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
        Answer(std::make_shared<TAnswers>(), {QStringLiteral("OK")});
    });
    form->SaveTaskItemClick();
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_EQ(ReadBytes(file), before);
}

TEST_F(BackupFormTest, AChangeMarksTheTaskAndLeavingAsksToSaveIt)
{
    const struct {
        const char* answer;
        bool stillOpen;
        const char* noteInFile;
        TEditStatus status;
    } cases[] = {
        {"Cancel", true, "first", esChanged},
        {"No", false, "first", esSaved},
        {"Yes", false, "second", esSaved},
    };
    for (const auto& c : cases) {
        const QString file = SaveTask("task.buj");
        ASSERT_TRUE(form->OpenTask(file));
        form->show();
        TypeNote(QStringLiteral("second"));
        EXPECT_EQ(form->EditStatus(), esChanged);
        EXPECT_TRUE(Button("sbSaveTask")->isEnabled());

        seen->Texts.clear();
        Answer(seen, {QString::fromLatin1(c.answer)});
        form->reject();
        ASSERT_EQ(seen->Texts.size(), 1u) << c.answer;
        EXPECT_EQ(seen->Texts[0], QStringLiteral("Save changed task to \"task.buj\"?"));
        EXPECT_EQ(form->isVisible(), c.stillOpen) << c.answer;
        EXPECT_EQ(ReadBack(file).Note, QString::fromLatin1(c.noteInFile)) << c.answer;
        EXPECT_EQ(form->EditStatus(), c.status) << c.answer;
        form->SetEditStatus(esSaved);
        form->hide();
    }
}

TEST_F(BackupFormTest, ANewTaskDeclinedStaysChangedAndTellsTheCaller)
{
    form->show();
    EXPECT_EQ(TitleLabel(), QStringLiteral("New backup task"));
    TypeNote(QStringLiteral("draft"));
    Answer(seen, {QStringLiteral("No")});
    EXPECT_EQ(form->QuerySaveChanges(), 1);
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Save new backup task?")});
    EXPECT_EQ(form->EditStatus(), esChanged);
}

TEST_F(BackupFormTest, APageThatRefusesItsValueStopsTheSave)
{
    const QString file = SaveTask("task.buj");
    ASSERT_TRUE(form->OpenTask(file));
    form->show();
    TypeNote(QStringLiteral("bad"));
    Answer(seen, {QStringLiteral("OK")});
    form->SaveTaskItemClick();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("The note must not be bad")});
    EXPECT_EQ(ReadBack(file).Note, QStringLiteral("first"));
    EXPECT_EQ(form->EditStatus(), esChanged);
}

TEST_F(BackupFormTest, ADestinationInsideASourceOrTheReverseIsRefused)
{
    const struct {
        const char* what;
        QString destination;
        QString source;
        TDestMode mode;
    } cases[] = {
        {"destination in the source", Path("src/backup"), Path("src"), dmOrigin},
        {"source in the destination", Path("dst"), Path("dst/docs"), dmOrigin},
    };
    for (const auto& c : cases) {
        TTaskSettings t = NewTaskSettings();
        t.Destination = c.destination;
        t.DestMode = c.mode;
        TExtensionList src;
        src.VPath = src.SPath = c.source;
        t.Sources.push_back(src);
        const QString file = Path("overlap.buj");
        ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
        ASSERT_TRUE(form->OpenTask(file));
        form->show();
        TypeNote(QStringLiteral("changed"));
        seen->Texts.clear();
        Answer(seen, {QStringLiteral("OK")});
        form->SaveTaskItemClick();
        // Both folders are named: the person sees which source is meant.
        EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Overlapping of source and destination directories "
                                                                   "is not allowed! Source: \"%1\", destination: \"%2\"")
                                                        .arg(c.source, c.destination)})
            << c.what;
        EXPECT_TRUE(ReadBack(file).Note.isEmpty()) << c.what;
        form->SetEditStatus(esSaved);
    }
}

TEST_F(BackupFormTest, SavingWhereNothingCanBeWrittenSaysSoAndKeepsTheEdits)
{
    // The superuser writes into any folder with its permissions: /proc takes
    // no new files from anybody.
    QString folder = Path("locked");
    if (IsRoot()) {
        folder = QStringLiteral("/proc");
    } else {
        QDir().mkpath(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    const QString file = folder + QStringLiteral("/task.buj");
    form->show();
    const QString source = SaveTask("model.buj");
    ASSERT_TRUE(form->OpenTask(source));
    saveAs = file;
    TypeNote(QStringLiteral("keep me"));
    seen->Texts.clear();
    Answer(seen, {QStringLiteral("OK")});
    EXPECT_FALSE(form->SaveTaskAs(false));
    ASSERT_EQ(seen->Texts.size(), 1u);
    EXPECT_TRUE(seen->Texts[0].startsWith(QStringLiteral("Error saving task \"") + file)) << seen->Texts[0].toStdString();
    // Told to the caller too, which puts it where the program was started.
    EXPECT_EQ(reported, seen->Texts);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_EQ(form->ActTaskName(), source);
    EXPECT_EQ(form->Task().Note, QStringLiteral("keep me"));
    EXPECT_EQ(page->edit_->text(), QStringLiteral("keep me"));
    if (!IsRoot()) ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST_F(BackupFormTest, AFileThatCannotBeReadOpensNothingAndSaysWhy)
{
    const QString shown = SaveTask("shown.buj", QStringLiteral("shown"));
    ASSERT_TRUE(form->OpenTask(shown));
    const QString junk = Path("junk.buj");
    testing::WriteBytes(junk, "this is no task file\n");
    Answer(seen, {QStringLiteral("OK")});
    EXPECT_FALSE(form->OpenTask(junk));
    ASSERT_EQ(seen->Texts.size(), 1u);
    EXPECT_EQ(seen->Texts[0], QStringLiteral("\"%1\" is not a backup task file").arg(junk));
    EXPECT_EQ(form->ActTaskName(), shown);
    EXPECT_EQ(page->edit_->text(), QStringLiteral("shown"));

    // From outside: the editor is not shown at all.
    seen->Texts.clear();
    Answer(seen, {QStringLiteral("OK")});
    bool opened = true;
    EXPECT_TRUE(form->EditBackupTask(junk, 0, &opened).isEmpty());
    EXPECT_FALSE(opened);
    EXPECT_EQ(seen->Texts.size(), 1u);
    // Both times told to the caller as well, with the box's text.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1], seen->Texts[0]);
}

TEST_F(BackupFormTest, KeysOfANewerVersionSurviveASave)
{
    const QString file = SaveTask("newer.buj");
    {
        TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(file, false);
        ini.WriteString(QStringLiteral("Global"), QStringLiteral("CloudTier"), QStringLiteral("archive"));
        ini.WriteString(QStringLiteral("Cloud"), QStringLiteral("Bucket"), QStringLiteral("photos"));
        ini.UpdateFile();
    }
    ASSERT_TRUE(form->OpenTask(file));
    form->show();
    TypeNote(QStringLiteral("second"));
    form->SaveTaskItemClick();
    EXPECT_EQ(form->EditStatus(), esSaved);
    const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(file);
    EXPECT_EQ(saved.ReadString(QStringLiteral("Global"), QStringLiteral("Note"), QString()), QStringLiteral("second"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Global"), QStringLiteral("CloudTier"), QString()), QStringLiteral("archive"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Cloud"), QStringLiteral("Bucket"), QString()), QStringLiteral("photos"));
}

TEST_F(BackupFormTest, SaveAsMovesTheSlotsAndLeavesTheTaskPasswordBehind)
{
    const QString old = Path("daily.buj");
    TTaskSettings t = ReadBack(SaveTask("daily.buj"));
    t.TaskPwd = QStringLiteral("secret");
    ASSERT_TRUE(WriteTaskFile(old, t, nullptr, false, services.FileEnv).Ok);
    const QByteArray oldBytes = ReadBytes(old);

    std::vector<int> moved;
    QString movedTo;
    services.SlotsOfTask = [old](const QString& file) { return file == old ? std::vector<int>{0, 3} : std::vector<int>{}; };
    services.MoveSlots = [&](const std::vector<int>& slotList, const QString& file) {
        moved = slotList;
        movedTo = file;
    };
    QStringList listed;
    services.TaskSaved = [&listed](const QString& file) { listed << file; };
    form->SetServices(services);
    ASSERT_TRUE(form->OpenTask(old));
    form->show();
    saveAs = Path("weekly.buj");
    Answer(seen, {QStringLiteral("Yes")});
    ASSERT_TRUE(form->SaveTaskAs(true));
    ASSERT_EQ(seen->Texts.size(), 1u);
    EXPECT_TRUE(seen->Texts[0].contains(QStringLiteral("automatic backup 1,4."))) << seen->Texts[0].toStdString();
    EXPECT_EQ(moved, (std::vector<int>{0, 3}));
    EXPECT_EQ(movedTo, saveAs);
    EXPECT_EQ(listed, QStringList{saveAs});
    EXPECT_EQ(form->ActTaskName(), saveAs);
    EXPECT_EQ(TitleLabel(), QStringLiteral("Backup task: weekly"));
    EXPECT_TRUE(ReadBack(saveAs).TaskPwd.isEmpty());
    EXPECT_EQ(ReadBytes(old), oldBytes);
    EXPECT_EQ(form->TaskList()[0], saveAs);
}

TEST_F(BackupFormTest, ImportAddsTheSourcesAndExportWritesTheChosenOnes)
{
    const QString file = SaveTask("task.buj");
    TTaskSettings other = ReadBack(SaveTask("other.buj"));
    TExtensionList second;
    second.VPath = second.SPath = Path("more");
    other.Sources.push_back(second);
    ASSERT_TRUE(WriteTaskFile(Path("other.buj"), other, nullptr, false, services.FileEnv).Ok);
    ASSERT_TRUE(form->OpenTask(file));
    form->show();

    openName = Path("other.buj");
    form->ImportItemClick();
    ASSERT_EQ(form->Task().Sources.size(), 3u);
    EXPECT_EQ(form->Task().Sources[2].VPath, Path("more"));
    EXPECT_EQ(form->EditStatus(), esChanged);

    // The third source alone into a new file; the editor's task stays.
    WhenShown(QStringLiteral("SelectListItemsDialog"), [this](QWidget* d) {
        auto* list = d->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == Path("more")) list->item(i)->setCheckState(Qt::Checked);
        d->findChild<QAbstractButton*>(QStringLiteral("OKBtn"))->click();
    });
    saveAs = Path("export.buj");
    form->ExportItemClick();
    const TTaskSettings exported = ReadBack(saveAs);
    ASSERT_EQ(exported.Sources.size(), 1u);
    EXPECT_EQ(exported.Sources[0].VPath, Path("more"));
    EXPECT_EQ(form->ActTaskName(), file);
    EXPECT_EQ(form->Task().Sources.size(), 3u);
}

TEST_F(BackupFormTest, StartRunsWhatTheWindowShows)
{
    QStringList runs, notes, standsFor;
    std::vector<bool> copies;
    services.RunTask = [&](const TEditorRun& run) {
        const QString file = run.TaskFile;
        runs << file;
        standsFor << run.StandsFor;
        copies.push_back(run.ShownCopy);
        // The run writes its counters into the file.
        TTaskSettings t;
        TTaskFileEnv env = testing::PlainTaskFileEnv();
        EXPECT_TRUE(ReadTaskFile(file, t, {}, env).Ok);
        notes << t.Note;
        EXPECT_TRUE(UpdateTaskFile(file, t, EncodeDate(2026, 1, 2)).Ok);
        return 0;
    };
    form->SetServices(services);
    form->show();

    // A task never saved, declined: the window's task runs from a copy
    // named as the task, which goes with the run.
    SaveTask("draft.buj", QStringLiteral("draft"));
    ASSERT_TRUE(form->OpenTask(Path("draft.buj")));
    QFile::remove(Path("draft.buj"));
    Answer(seen, {QStringLiteral("No")});
    form->StartDirectBackup();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Save new backup task?")});
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(notes, QStringList{QStringLiteral("draft")});
    EXPECT_EQ(QFileInfo(runs[0]).fileName(), QStringLiteral("draft.buj"));
    EXPECT_NE(runs[0], Path("draft.buj"));
    EXPECT_FALSE(QFileInfo::exists(runs[0])) << "the copy goes with the run";
    EXPECT_FALSE(QFileInfo::exists(Path("draft.buj")));
    EXPECT_GT(form->Task().BackupCount, 1) << "the editor takes the run's counters";
    EXPECT_TRUE(copies.back()) << "the run is told it runs a copy";

    // A changed task, declined: the change runs, the file stays as it was,
    // and the editor still holds the change (with the run's counters).
    const QString file = SaveTask("task.buj");
    ASSERT_TRUE(form->OpenTask(file));
    const QByteArray before = ReadBytes(file);
    TypeNote(QStringLiteral("changed"));
    seen->Texts.clear();
    Answer(seen, {QStringLiteral("No")});
    form->StartDirectBackup();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Save changed task to \"task.buj\"?")});
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(notes.back(), QStringLiteral("changed"));
    EXPECT_EQ(standsFor.back(), file);
    EXPECT_TRUE(copies.back());
    EXPECT_NE(runs.back(), file);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_EQ(page->edit_->text(), QStringLiteral("changed"));
    EXPECT_EQ(form->Task().BackupCount, 2);

    // Cancel runs nothing.
    Answer(seen, {QStringLiteral("Cancel")});
    form->StartDirectBackup();
    EXPECT_EQ(runs.size(), 2);

    // A changed task: saved first, then run; the editor takes the counters.
    ASSERT_TRUE(form->OpenTask(SaveTask("task.buj")));
    TypeNote(QStringLiteral("second"));
    seen->Texts.clear();
    Answer(seen, {QStringLiteral("Yes")});
    form->StartDirectBackup();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Save changed task to \"task.buj\"?")});
    EXPECT_EQ(runs.back(), file);
    EXPECT_TRUE(standsFor.back().isEmpty());
    EXPECT_FALSE(copies.back()) << "the saved file itself runs";
    EXPECT_EQ(ReadBack(file).Note, QStringLiteral("second"));
    EXPECT_EQ(form->Task().BackupCount, ReadBack(file).BackupCount);
    EXPECT_GT(form->Task().BackupCount, 1);
    EXPECT_EQ(form->EditStatus(), esSaved);
}

// A run into one archive: a task without an archive name asks for one (it
// serves this run only), an archive already there is replaced only when the
// user says so.
// The task menu and the source list offer the previews of what the next
// backup takes only where the destination layout lets them differ from the
// selection, and follow a task opened later.
TEST_F(BackupFormTest, TheBackupPreviewsFollowTheOpenedTask)
{
    const auto task = [this](TDestMode mode) {
        TTaskSettings t = NewTaskSettings();
        t.Destination = Path("dst");
        t.DestMode = mode;
        TExtensionList src;
        src.VPath = src.SPath = Path("src");
        t.Sources.push_back(src);
        const QString file = Path("preview.buj");
        EXPECT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
        return file;
    };
    QDir().mkpath(Path("dst"));
    // The program's own pages, the source list among them.
    form = std::make_unique<TBackupForm>(nullptr);
    form->SetServices(services);
    form->show();
    auto* info = form->findChild<QAction*>(QStringLiteral("pmiBackupInfo"));
    auto* fromList = form->findChild<QAction*>(QStringLiteral("pmiBackupPreview"));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(fromList, nullptr);
    for (const TDestMode mode : {dmRoot, dmOneZip, dmRoot}) {
        SCOPED_TRACE(int(mode));
        ASSERT_TRUE(form->OpenTask(task(mode)));
        EXPECT_EQ(info->isVisible(), mode == dmOneZip);
        EXPECT_EQ(fromList->isVisible(), mode == dmOneZip);
    }
}

TEST_F(BackupFormTest, AStartIntoOneArchiveAsksForItsNameOrBeforeReplacingIt)
{
    std::vector<TEditorRun> runs;
    services.RunTask = [&runs](const TEditorRun& run) {
        runs.push_back(run);
        return 0;
    };
    form->SetServices(services);
    form->show();
    QDir().mkpath(Path("dst"));
    const auto zipTask = [this](const char* zipName) {
        TTaskSettings t = NewTaskSettings();
        t.Destination = Path("dst");
        t.DestMode = dmOneZip;
        t.ZipName = QString::fromLatin1(zipName);
        TExtensionList src;
        src.VPath = src.SPath = Path("src");
        t.Sources.push_back(src);
        const QString file = Path("zip.buj");
        EXPECT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
        return file;
    };
    const auto answerName = [](const QString& name) {
        WhenShown(QStringLiteral("InputTextDialog"), [name](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Backup to zip archive"));
            w->findChild<QComboBox*>(QStringLiteral("TextFeld"))->setCurrentText(name);
            w->findChild<QAbstractButton*>(name.isEmpty() ? QStringLiteral("CancelBtn") : QStringLiteral("OKBtn"))
                ->click();
        });
    };

    ASSERT_TRUE(form->OpenTask(zipTask("")));
    answerName(QString());
    form->StartDirectBackup();
    EXPECT_TRUE(runs.empty());
    answerName(QStringLiteral("weekly"));
    form->StartDirectBackup();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ZipName, QStringLiteral("weekly"));
    // The name was for that run: the task still has none.
    EXPECT_TRUE(ReadBack(Path("zip.buj")).ZipName.isEmpty());

    runs.clear();
    ASSERT_TRUE(form->OpenTask(zipTask("set")));
    form->StartDirectBackup();  // no archive yet: nothing to ask
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].ZipName.isEmpty());
    ASSERT_TRUE(testing::WriteBytes(Path("dst/set.zip"), "PK"));
    Answer(seen, {QStringLiteral("No"), QStringLiteral("Yes")});
    form->StartDirectBackup();
    form->StartDirectBackup();
    EXPECT_EQ(seen->Texts, std::vector<QString>(2, QStringLiteral("Archive \"set.zip\" already exists.\r\n"
                                                                  "Do you want to replace it?")));
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(BackupFormTest, HelpShowsItsPageOrSaysThereIsNoneAndTheShortcutTakesTheSavedTask)
{
    QStringList topics;
    bool helpThere = false;
    services.ShowHelp = [&](const QString& topic) {
        topics << topic;
        return helpThere;
    };
    form->SetServices(services);
    form->show();
    Answer(seen, {QStringLiteral("OK")});
    auto* overview = form->findChild<QAction*>(QStringLiteral("itmHelpOverview"));
    ASSERT_NE(overview, nullptr);
    overview->trigger();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Help is not available on this system!")});
    helpThere = true;
    // F1 pressed in the editor opens the manual at the editor's page.
    auto* context = form->findChild<QAction*>(QStringLiteral("itmHelpBackup"));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_F2)}));
    ASSERT_TRUE(ShowActive(form.get()));
    QTest::keyClick(FocusIn(form.get()), Qt::Key_F1);
    EXPECT_EQ(topics, (QStringList{QStringLiteral("index.html"), QStringLiteral("qx-editor.html")}));
    // The home page is offered only where there is one, asked each time
    // the menu opens.
    bool homePage = false;
    int homePageOpened = 0;
    services.HomePageOffered = [&homePage] { return homePage; };
    services.OpenHomePage = [&homePageOpened] { ++homePageOpened; };
    form->SetServices(services);
    auto* homepage = form->findChild<QAction*>(QStringLiteral("HomepageItem"));
    ASSERT_NE(homepage, nullptr);
    auto* help = qobject_cast<QMenu*>(overview->parent());
    ASSERT_NE(help, nullptr);
    for (const bool offered : {false, true}) {
        homePage = offered;
        emit help->aboutToShow();
        EXPECT_EQ(homepage->isVisible(), offered);
    }
    homepage->trigger();
    EXPECT_EQ(homePageOpened, 1);

    // The shortcut starts the task file: a task never saved has none.
    auto* shortcut = form->findChild<QToolButton*>(QStringLiteral("bbShortcut"));
    ASSERT_NE(shortcut, nullptr);
    shortcut->click();  // a new task: nothing is asked
    const QString file = SaveTask("daily.buj");
    ASSERT_TRUE(form->OpenTask(file));
    QString tasks;
    WhenShown(QStringLiteral("DesktopIconDialog"), [&tasks](QWidget* w) {
        tasks = w->findChild<QLineEdit*>(QStringLiteral("edTasks"))->text();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Create Desktop shortcut to start backups"));
        w->findChild<QAbstractButton*>(QStringLiteral("CancelBtn"))->click();
    });
    shortcut->click();
    EXPECT_TRUE(tasks.contains(file)) << tasks.toStdString();
}

TEST_F(BackupFormTest, TheRecentListOpensItsTasksAndForgetsMissingOnes)
{
    const QString a = SaveTask("a.buj", QStringLiteral("a"));
    const QString b = SaveTask("b.buj", QStringLiteral("b"));
    ASSERT_TRUE(form->OpenTask(a));
    ASSERT_TRUE(form->OpenTask(b));
    EXPECT_EQ(form->TaskList().Strings(), (QStringList{b, a}));
    form->show();
    form->LoadFromList(a);
    EXPECT_EQ(page->edit_->text(), QStringLiteral("a"));
    QFile::remove(b);
    Answer(seen, {QStringLiteral("OK")});
    form->LoadFromList(b);
    ASSERT_EQ(seen->Texts.size(), 1u);
    EXPECT_TRUE(seen->Texts[0].contains(QStringLiteral("not found!")));
    EXPECT_EQ(form->TaskList().Strings(), QStringList{a});
}

TEST_F(BackupFormTest, TheLayoutAndRecentTasksGoIntoTheSettingsFile)
{
    const QString settings = Path("settings.ini");
    {
        TMemIniFile ini;
        ini.WriteInteger(QStringLiteral("MainWindow"), QStringLiteral("Width"), 500);
        ini.WriteString(QStringLiteral("MainWindow"), QStringLiteral("AutoWidth"), QStringLiteral("350\u2030"));
        ini.WriteString(QStringLiteral("Other"), QStringLiteral("Keep"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("RecentBuTasks"), QStringLiteral("Count"), QStringLiteral("0"));
        testing::WriteBytes(settings, ini.ToBytes());
    }
    form->LoadFromIni(settings);
    const QString file = SaveTask("task.buj");
    ASSERT_TRUE(form->OpenTask(file));
    form->SaveToIni(settings);
    const TUnicodeIniFile saved = TUnicodeIniFile::CreateForRead(settings);
    // Too narrow for the window: its design width.
    EXPECT_EQ(saved.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("Width"), 0), 871);
    EXPECT_EQ(saved.ReadString(QStringLiteral("MainWindow"), QStringLiteral("AutoWidth"), QString()),
              QStringLiteral("350\u2030"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("Other"), QStringLiteral("Keep"), QString()), QStringLiteral("1"));
    TBackupForm again(std::vector<TEditorPage>{}, nullptr);
    again.LoadFromIni(settings);
    EXPECT_EQ(again.TaskList().Strings(), QStringList{file});
}

// The editor hands the folder browser the program's settings: the folders
// chosen are there for the next start, whichever window opens it then.
TEST_F(BackupFormTest, TheFolderBrowserKeepsItsFoldersWithTheSettings)
{
    const QString settings = Path("settings.ini");
    const QString chosen = Path("picked");
    ASSERT_TRUE(QDir().mkpath(chosen));
    form->LoadFromIni(settings);
    WhenShown(QStringLiteral("ShellDirDialog"), [&](QWidget* w) {
        auto* combo = Child<QComboBox>(w, "cbxSelectedDir");
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), chosen);
        PressKey(combo->lineEdit(), Qt::Key_Return);
    });
    QString dir = Path("");
    ASSERT_TRUE(BrowseDirectory(QStringLiteral("Destination"), false, false, QString(), dir));
    EXPECT_EQ(TMemIniFile(settings).ReadString(QStringLiteral("Directories"), QStringLiteral("History0"), QString()),
              chosen);

    // A new start: the browser made afresh from the settings file.
    SetDirDialogIni(QString(), QString());
    TBackupForm again(std::vector<TEditorPage>{}, nullptr);
    again.LoadFromIni(settings);
    QStringList offered;
    WhenShown(QStringLiteral("ShellDirDialog"), [&](QWidget* w) {
        auto* combo = Child<QComboBox>(w, "cbxSelectedDir");
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        PressKey(FocusIn(w), Qt::Key_Escape);
    });
    EXPECT_FALSE(BrowseDirectory(QString(), false, false, QString(), dir));
    EXPECT_EQ(offered, QStringList{chosen});
}

TEST_F(BackupFormTest, DefaultSizeGivesTheDesignSizeBack)
{
    form->show();
    const QSize design = form->size();
    form->resize(design.width() + 300, design.height() + 200);
    QCoreApplication::processEvents();
    form->DefaultSizeClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), design);
}

}  // namespace
}  // namespace corvasta

namespace corvasta {
namespace {

// New: the wizard's task is made from its record, written under its name
// and put into its slot; "Configure task" gives an empty task, Cancel
// leaves the editor, and with the wizard off New is an empty task.
TEST_F(BackupFormTest, NewTasksThroughTheWizard)
{
    const bool useWizard = ProgramSettings.OtherSettings.UseWizard;
    ProgramSettings.OtherSettings.UseWizard = true;
    QDir().mkpath(Path("src2"));
    const QString opened = SaveTask("model.buj");
    ASSERT_TRUE(form->OpenTask(opened));

    TBackupTask made;
    made.NewTaskName = Path("new.buj");
    made.TargetDir = Path("dst");
    made.DirList = ListToCommaText({Path("src"), Path("src2")});
    made.TargetMode = dmOneZip;
    made.ZipName = QStringLiteral("all");
    made.Options = boVerify;
    made.AutoNr = 2;
    made.AutoMode = asDailyAt;
    int result = WizardDone;
    QStringList startedFrom;
    std::vector<TBackupTask> slotted;
    services.RunWizard = [&](TBackupTask& t) {
        startedFrom << t.TargetDir;
        if (result == WizardDone) t = made;
        return result;
    };
    services.SetAutoTask = [&](const TBackupTask& t) { slotted.push_back(t); };
    form->SetServices(services);

    form->NewTaskItemClick();
    EXPECT_EQ(startedFrom, QStringList{Path("dst")}) << "the wizard starts from the task's destination";
    EXPECT_EQ(form->ActTaskName(), made.NewTaskName);
    const TTaskSettings t = ReadBack(made.NewTaskName);
    ASSERT_EQ(t.Sources.size(), 2u);
    EXPECT_EQ(t.Sources[1].VPath, Path("src2"));
    EXPECT_EQ(t.DestMode, dmOneZip);
    EXPECT_EQ(t.ZipName, QStringLiteral("all"));
    EXPECT_TRUE(t.Verify);
    EXPECT_EQ(t.Destination, Path("dst"));
    ASSERT_EQ(slotted.size(), 1u);
    EXPECT_EQ(slotted[0].NewTaskName, made.NewTaskName);

    // A task that cannot be written takes no slot.
    made.NewTaskName = Path("missing/x.buj");
    Answer(seen, {QStringLiteral("OK")});
    form->NewTaskItemClick();
    EXPECT_EQ(slotted.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(made.NewTaskName));

    ASSERT_TRUE(form->OpenTask(opened));
    result = WizardCancelled;
    form->NewTaskItemClick();
    EXPECT_EQ(form->ActTaskName(), opened);
    EXPECT_EQ(form->Task().Sources.size(), 1u);

    result = WizardByHand;
    form->NewTaskItemClick();
    EXPECT_TRUE(form->ActTaskName().isEmpty());
    EXPECT_TRUE(form->Task().Sources.empty());

    ProgramSettings.OtherSettings.UseWizard = false;
    ASSERT_TRUE(form->OpenTask(opened));
    startedFrom.clear();
    form->NewTaskItemClick();
    EXPECT_TRUE(startedFrom.isEmpty());
    EXPECT_TRUE(form->ActTaskName().isEmpty());
    ProgramSettings.OtherSettings.UseWizard = useWizard;
}

// "Time schedule" acts on a saved task only: without a slot it asks the
// program for a new one (with its question); a task with a slot offers to
// add another (without it) or to show the one it has. Either closes the
// editor once done; Cancel, or a slot not taken, leaves it open.
TEST_F(BackupFormTest, TheTimeScheduleGivesTheSavedTaskASlot)
{
    std::vector<int> taskSlots;
    QStringList asked;
    std::vector<int> shown;
    bool taken = true;
    services.SlotsOfTask = [&taskSlots](const QString&) { return taskSlots; };
    services.ScheduleTask = [&](const QString& file, QPoint, bool ask) {
        asked << QFileInfo(file).fileName() + (ask ? QStringLiteral(" ask") : QStringLiteral(" add"));
        return taken;
    };
    services.ShowAutoSlot = [&shown](int slot) { shown.push_back(slot); };
    form->SetServices(services);
    form->show();

    // A new task has no file to start.
    TypeNote(QStringLiteral("new"));
    Button("sbAuto")->click();
    EXPECT_TRUE(asked.isEmpty());
    form->SetEditStatus(esSaved);

    const QString file = SaveTask("task.buj");
    ASSERT_TRUE(form->OpenTask(file));
    // A change declined with Cancel: nothing is scheduled.
    TypeNote(QStringLiteral("second"));
    Answer(seen, {QStringLiteral("Cancel")});
    Button("sbAuto")->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(form->isVisible());

    // Saved first, then a new slot after the program's question.
    Answer(seen, {QStringLiteral("Yes")});
    taken = false;
    Button("sbAuto")->click();
    EXPECT_EQ(asked, QStringList{QStringLiteral("task.buj ask")});
    EXPECT_EQ(ReadBack(file).Note, QStringLiteral("second"));
    EXPECT_TRUE(form->isVisible()) << "no slot taken: the editor stays";
    taken = true;
    Button("sbAuto")->click();
    EXPECT_FALSE(form->isVisible());

    // A task with slot 3 (index 2): Add, Edit, Cancel.
    taskSlots = {2, 5};
    const struct {
        const char* button;
        const char* added;
        int shownSlot;
        bool open;
    } cases[] = {{"Answer0", "task.buj add", -1, false}, {"Answer1", nullptr, 2, false}, {"CancelBtn", nullptr, -1, true}};
    for (const auto& c : cases) {
        asked.clear();
        shown.clear();
        form->show();
        QString caption;
        WhenShown(QStringLiteral("SelectDialog"), [&c, &caption](QWidget* question) {
            caption = question->windowTitle();
            Child<QPushButton>(question, c.button)->click();
        });
        Button("sbAuto")->click();
        EXPECT_EQ(caption, QStringLiteral("Backup task: task.buj")) << c.button;
        EXPECT_EQ(asked, c.added ? QStringList{QString::fromLatin1(c.added)} : QStringList()) << c.button;
        EXPECT_EQ(shown, c.shownSlot >= 0 ? std::vector<int>{c.shownSlot} : std::vector<int>()) << c.button;
        EXPECT_EQ(form->isVisible(), c.open) << c.button;
    }
}

// "View log" on a task that writes no log offers its log settings first;
// the Logs menu deletes the task's log and shows another one; a log open
// beside the editor shows what a run started there added to it.
TEST_F(BackupFormTest, TheLogCommands)
{
    QStringList calls;
    services.ShowLog = [&calls](const QString& file) { calls << QStringLiteral("show ") + QFileInfo(file).fileName(); };
    services.ShowOtherLog = [&calls] { calls << QStringLiteral("other"); };
    services.DeleteLog = [&calls](const QString& file) { calls << QStringLiteral("delete ") + QFileInfo(file).fileName(); };
    const QString log = Path("task.log");
    QFile::remove(log);
    services.RunTask = [&log](const TEditorRun&) {
        QFile f(log);
        EXPECT_TRUE(f.open(QIODevice::Append));
        f.write("second run\n");
        return 0;
    };
    form->SetServices(services);
    form->show();
    TTaskSettings t = ReadBack(SaveTask("task.buj"));
    t.LogFile = 0;
    ASSERT_TRUE(WriteTaskFile(Path("task.buj"), t, nullptr, false, services.FileEnv).Ok);
    ASSERT_TRUE(form->OpenTask(Path("task.buj")));

    // Declined: the log as it is.
    Answer(seen, {QStringLiteral("No")});
    Button("ProtBtn")->click();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Logging is disabled for opened task!\r\nChange settings?")});
    EXPECT_EQ(form->EditStatus(), esSaved);
    // Yes: the settings open at the short level; OK takes them.
    Answer(seen, {QStringLiteral("Yes")});
    bool short_ = false;
    WhenShown(QStringLiteral("LogDialog"), [&short_](QWidget* d) {
        short_ = Child<QRadioButton>(d, "rbModeShort")->isChecked();
        Child<QAbstractButton>(d, "OK")->click();
    });
    Button("ProtBtn")->click();
    EXPECT_TRUE(short_);
    EXPECT_EQ(form->Task().LogFile & 3, 1);
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("show task.buj"), QStringLiteral("show task.buj")}));
    // Logging on: nothing asked.
    seen->Texts.clear();
    Button("ProtBtn")->click();
    EXPECT_TRUE(seen->Texts.empty());

    calls.clear();
    form->findChild<QAction*>(QStringLiteral("ProtDelItem"))->trigger();
    form->findChild<QAction*>(QStringLiteral("ViewLogFileItem"))->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("delete task.buj"), QStringLiteral("other")}));

    // The viewer open beside the editor follows the run's log.
    form->SetEditStatus(esSaved);
    ASSERT_TRUE(form->OpenTask(Path("task.buj")));
    ASSERT_TRUE(testing::WriteBytes(log, "first run\n"));
    TShowTextRequest request;
    request.TextDatei = log;
    request.DlgType = stShow;
    ShowTextFile(request);
    ASSERT_NE(SharedTextViewer(), nullptr);
    auto* memo = SharedTextViewer()->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_FALSE(memo->toPlainText().contains(QStringLiteral("second run")));
    form->StartDirectBackup();
    EXPECT_TRUE(memo->toPlainText().contains(QStringLiteral("second run"))) << memo->toPlainText().toStdString();
    // Closing the editor closes the log shown beside it.
    form->reject();
    EXPECT_FALSE(SharedTextViewer() && SharedTextViewer()->isVisible());
    FreeSharedTextViewer();
}

// A new task takes the program's defaults: a log file of its own when the
// settings ask for task logs, zip archives as the compression when zip is
// the default method (gzip per file otherwise, none when off).
TEST_F(BackupFormTest, ANewTaskTakesTheLogFileAndCompressionOfTheSettings)
{
    const TQxSettings before = ProgramSettings;
    ProgramSettings.OtherSettings.UseWizard = false;
    const struct {
        int logMode;
        int compMode;
        const char* logName;
        bool compress;
        bool asZip;
    } cases[] = {
        {0x201, 1, "%taskname%.log", true, true},
        {0x001, 2, "", true, false},
        {0x202, 0, "%taskname%.log", false, false},
    };
    for (const auto& c : cases) {
        ProgramSettings.LogSettings.LogMode = c.logMode;
        ProgramSettings.CopySettings.CompMode = c.compMode;
        form->NewTaskItemClick();
        EXPECT_EQ(form->Task().LogName, QString::fromLatin1(c.logName)) << c.logMode;
        EXPECT_EQ(form->Task().LogFile, c.logMode & 0x47);
        EXPECT_EQ(form->Task().Compress, c.compress) << c.compMode;
        EXPECT_EQ(form->Task().CompressAsZip, c.asZip) << c.compMode;
    }
    ProgramSettings = before;
}

// Resetting the count is a change: the save button offers it and leaving
// asks about it; declining it keeps the count of the file.
TEST_F(BackupFormTest, AResetCountIsAChangeToSave)
{
    TTaskSettings t = ReadBack(SaveTask("task.buj"));
    t.BackupCount = 7;
    const QString file = Path("task.buj");
    ASSERT_TRUE(WriteTaskFile(file, t, nullptr, false, services.FileEnv).Ok);
    ASSERT_TRUE(form->OpenTask(file));
    form->show();

    Answer(seen, {QStringLiteral("No")});
    form->ResetCountItemClick();
    EXPECT_EQ(form->EditStatus(), esSaved);
    EXPECT_EQ(form->Task().BackupCount, 7);

    Answer(seen, {QStringLiteral("Yes")});
    form->ResetCountItemClick();
    EXPECT_EQ(form->Task().BackupCount, 1);
    EXPECT_EQ(form->EditStatus(), esChanged);
    EXPECT_TRUE(Button("sbSaveTask")->isEnabled());

    seen->Texts.clear();
    Answer(seen, {QStringLiteral("Yes")});
    form->reject();
    EXPECT_EQ(seen->Texts, std::vector<QString>{QStringLiteral("Save changed task to \"task.buj\"?")});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ReadBack(file).BackupCount, 1);
}

// The editor's verify and shortcut commands hand the saved task over: the
// verify window gets its file, the shortcut window its file in quotes and
// the slots that may be started instead.
TEST_F(BackupFormTest, VerifyAndShortcutHandTheSavedTaskOver)
{
    QStringList verified;
    services.VerifyBackup = [&verified](const QString& file) { verified << file; };
    services.AutoTaskSlots = [] { return QStringLiteral("\"2: Nightly\""); };
    form->SetServices(services);
    form->show();
    const QString file = SaveTask("task.buj");
    ASSERT_TRUE(form->OpenTask(file));

    // A change not saved: verifying would look at another backup; the
    // declined question leaves it.
    TypeNote(QStringLiteral("second"));
    Answer(seen, {QStringLiteral("Cancel")});
    form->findChild<QAction*>(QStringLiteral("itmVerifyBackup"))->trigger();
    EXPECT_TRUE(verified.isEmpty());
    Answer(seen, {QStringLiteral("Yes")});
    form->findChild<QAction*>(QStringLiteral("itmVerifyBackup"))->trigger();
    EXPECT_EQ(verified, QStringList{file});
    EXPECT_EQ(ReadBack(file).Note, QStringLiteral("second"));

    QStringList shown;
    WhenShown(QStringLiteral("DesktopIconDialog"), [&shown](QWidget* w) {
        shown << w->windowTitle() << Child<QLineEdit>(w, "edShortcut")->text() << Child<QLineEdit>(w, "edTasks")->text();
        Child<QPushButton>(w, "CancelBtn")->click();
    });
    Button("bbShortcut")->click();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Create Desktop shortcut to start backups"), QStringLiteral("Qx-Bu-task"),
                                  QLatin1Char('"') + file + QLatin1Char('"')}));
}

}  // namespace
}  // namespace corvasta
