#pragma once
// The names uploads stand under until they are complete, and how the
// program tells what its own uploads left from a user's files.
#include <QByteArray>
#include <QString>

namespace corvasta {

// The name an upload stands under until it is complete: beside the file,
// "<name>.<16 hex digits>.part", unique per upload. It is not hidden, since
// some servers list no hidden files, and what cannot be seen can neither
// be removed nor told apart from a rename that went through.
//
// Any name can be a source file's, so the form alone proves nothing: the
// second half of the digits is a mark of the first, keyed by a secret of
// this user (PartMarkKey). Only a name that carries the mark is taken for a
// leftover of an upload; a user's "report.txt.0123456789abcdef.part" is a
// file like any other, backed up, restored and never removed as a leftover.
// The mark covers the digits alone, so a leftover a server stored under a
// name of its own still carries it.
QString PartNameFor(const QString& name);
QString PartNameFor(const QString& name, const QByteArray& key);
// Whether candidate is a part name this user's uploads give name.
bool IsPartNameOf(const QString& candidate, const QString& name);
// The name a leftover of an upload stands for: candidate without its one
// or two part suffixes (two where an upload to a part name was staged
// under a part name of its own); empty for any other name.
QString PartNameBase(const QString& candidate);
// Whether candidate ends in a part suffix of this user's uploads, whatever
// stands before it.
bool HasOwnPartSuffix(const QString& candidate);

// The secret that marks this user's part names: read from the program's
// state folder, made there on first use. Where it can be neither read nor
// made, a key of this process alone: leftovers of other runs are then left
// alone, never taken for files of the program's own.
QByteArray PartMarkKey();
// The key kept in folder (with "/"), made there when missing and
// create; empty when there is none.
QByteArray PartMarkKeyIn(const QString& folder, bool create);

}  // namespace corvasta
