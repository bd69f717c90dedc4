#pragma once
// How the program tells the names of its own temporaries from a user's
// files of the same form. Any name can be a source file's, so the form
// alone proves nothing: the random digits of such a name carry a mark,
// keyed by a secret of this user, that no name typed or copied without the
// key carries (but for one chance in four thousand million).
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace corvasta {

inline constexpr qsizetype OwnMarkedDigitCount = 16;

// The key the marks are made and checked with: the one set, else one of
// this process alone (whose marks no later process takes for its own:
// what such a name left stays, never removed as the program's).
QByteArray OwnMarkKey();
// Set once the user's kept key is read (foundation/upload_parts).
void SetOwnMarkKey(const QByteArray& key);

// 16 lower-case hex digits: 8 random ones, then the mark of those.
QString OwnMarkedDigits(const QByteArray& key);
// Whether digits are such digits with the mark key gives them.
bool IsOwnMarkedDigits(QStringView digits, const QByteArray& key);

}  // namespace corvasta
