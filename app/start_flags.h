#pragma once
// The start class of a run, read from the command line before anything
// else: whether the start is one of the kinds that run beside any other
// (batch runs, a settings file of their own, editing, ending a batch run)
// or an interactive start, of which one per user runs at a time.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvasta {

enum TStartFlag : uint8_t {
    sfBatch = 0x01,     // force, clean, restore, verify, showlog or directory:<value>
    sfAuto = 0x02,      // auto
    sfSettings = 0x04,  // ini:<value> or portable
    sfRunHere = 0x08,   // a second start runs its task itself
    sfEnd = 0x10,       // end:<value>
    sfEdit = 0x20,      // edit
    sfElevate = 0x40,   // elevate
};

// The flags one parameter adds. One option can add two (a batch keyword and
// one of the others).
uint8_t ClassifyOption(const QString& param);

// The flags of all items of a command line (option files expanded).
uint8_t CollectStartFlags(const QStringList& items);

// Interactive starts: one per user. Batch, settings, edit and end starts
// run beside them.
inline bool IsSingleInstanceStart(uint8_t flags)
{
    return (flags & (sfBatch | sfEdit | sfEnd | sfSettings)) == 0;
}

// The items a start restarted with more rights passes on: all but the
// elevate options, each kept whole (never split at its blanks).
QStringList ElevationParams(const QStringList& items);

}  // namespace corvasta
