#pragma once
// Why a run ended as it did, kept with the task so that whoever looks at
// it later is told in the language chosen then, not in the one the run
// had: a code and its values, made into words anew each time.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

struct TRunReason {
    QString Code;        // empty: none kept (the run's own words stand alone)
    QStringList Values;  // what the words name (counts, folders)

    bool IsEmpty() const { return Code.isEmpty(); }
    bool operator==(const TRunReason&) const = default;
    // The words in the language chosen now; empty for a code this program
    // does not know (written by a later one).
    QString Text() const;
    // The values as one text for a settings file, and back.
    QString StoredValues() const;
    static QStringList ValuesFromStored(const QString& stored);
};

// A cancel: the person's, or the time limit of the scheduled task that
// stopped the program.
TRunReason CanceledReason();
// The errors (with the bytes not backed up), else the warnings, of a run
// ("3 errors during backup (1.20 MiB)").
TRunReason CountsReason(int64_t errors, int64_t warnings, int64_t failedBytes);
// One catalogue text whose placeholders are all "%s", with its values.
TRunReason MessageReason(const char* msgid, const QStringList& values);

}  // namespace corvasta
