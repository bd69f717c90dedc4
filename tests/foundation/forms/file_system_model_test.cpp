// The folder trees' dates of change name the months in the language the
// windows speak, not in the system's.
#include "foundation/forms/file_system_model.h"
#include "foundation/format_settings.h"
#include "foundation/language_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvasta;

namespace {

// The day and month names in use, given back when the test ends.
class KeptFormatSettings {
public:
    KeptFormatSettings() : kept_(FormatSettings()) {}
    ~KeptFormatSettings() { FormatSettings() = kept_; }

private:
    TFormatSettings kept_;
};

}  // namespace

TEST(FileSystemModel, TheDateOfChangeFollowsTheWindowsLanguage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2025, 12, 15), QTime(8, 12)), QFileDevice::FileModificationTime));
    file.close();

    const KeptFormatSettings kept;
    TFileSystemModel model;
    model.setRootPath(dir.path());
    QModelIndex index;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        index = model.index(file.fileName(), 3);
        return index.isValid() && model.lastModified(index).isValid();
    }));
    for (const auto& [language, month] : {std::pair{"de", "Dez"}, std::pair{"en", "Dec"}}) {
        UseLanguageNames(FormatSettings(), QString::fromLatin1(language));
        const QString shown = model.data(index).toString();
        EXPECT_TRUE(shown.contains(QLatin1String("2025")) || shown.contains(QLatin1String("25"))) << shown.toStdString();
        // A month named in words is named in the windows' language.
        static const QRegularExpression english(QStringLiteral("\\b(Dec|December)\\b"));
        if (QString::fromLatin1(language) == QLatin1String("de")) {
            EXPECT_FALSE(english.match(shown).hasMatch()) << shown.toStdString();
        }
        if (FormatSettings().ShortDateFormat.contains(QLatin1String("mmm"))) {
            EXPECT_TRUE(shown.contains(QLatin1String(month))) << language << ": " << shown.toStdString();
        }
    }
}
