#pragma once
// Numbers as the program shows and reads them: integers in decimal,
// hexadecimal, octal and binary with digit groups, values with significant
// digits and SI prefixes or engineering exponents, and byte counts with
// binary (KiB, MiB, GiB) or decimal (kB, MB, GB) units.
//
// A decimal separator argument that is null (QChar()) stands for the
// separator of FormatSettings().
#include "foundation/exceptions.h"

#include <QChar>
#include <QString>

#include <cstdint>

namespace corvasta {

// The notation of an integer text (the numeric edit controls choose by it).
enum class TNumMode : uint8_t { nmDecimal, nmHex, nmOctal, nmBin, nmZeroDec };

// Prefix index 6 means no prefix; 1 ... 10 are f p n µ m - k M G T.
inline constexpr int NoPrefix = 6;
// The letter of a prefix index (a blank for index 6, empty outside 1-10).
QString PrefixLetter(int index);

// Width 0: the plain text; otherwise right-aligned with blanks (never cut).
QString IntToStrWidth(int64_t value, int width);
// At least `digits` digits, zero-padded after a "-".
QString IntToStrZero(int64_t value, int digits);
QString IntToDecStr(int64_t value, int width, int group, bool zeroPad);
// Upper-case hexadecimal, octal and binary digits of the 32-bit pattern,
// at least `digits` of them, grouped with blanks every `group` characters.
QString IntToHexStr(int32_t value, int digits, int group);
QString IntToOctStr(int32_t value, int digits, int group);
QString IntToBinStr(int32_t value, int digits, int group);
// Inserts sep so that, counted from the right end, every group has n
// characters; every character counts (a sign or padding too).
QString GroupDigits(const QString& s, int n, QChar sep);
QString PadLeftChar(const QString& s, QChar ch, int len);

// "$" hexadecimal (the "$" may be left out), "%" octal, "!" binary, each
// with an optional "-" in front; blanks are ignored. Hexadecimal text longer
// than 64 bits fails; octal and binary wrap around.
bool TryHexToInt64(const QString& s, int64_t& value);
bool TryOctToInt64(const QString& s, int64_t& value);
bool TryBinToInt64(const QString& s, int64_t& value);
// The same, raising EConvertError ("%s is not a valid hex value" ...).
int64_t HexToInt64(const QString& s);
int64_t OctToInt64(const QString& s);
int64_t BinToInt64(const QString& s);

// A floating-point text with the given decimal separator: optional blanks
// and sign, digits with at most one separator, an optional exponent. No
// thousands separators.
bool TryTextToFloat(const QString& s, double& value, QChar decSep = QChar());

// Scales x into the range of a prefix (values that would round up to 1000
// move to the next one) and returns the prefix index.
int ScaleToPrefix(double& x);
// x scaled, with 2 to 8 significant digits.
void FormatSignificant(double x, int digits, QString& text, int& prefix, QChar decSep = QChar());
// Digits 1: the rounded integer; 0: four digits without trailing zeros;
// then "E" and the exponent (1.5E3) unless no prefix was needed.
QString FloatToExpStr(double x, int digits, QChar decSep = QChar());
// The same with sep and the prefix letter (1.23 k).
QString FloatToPrefixStr(double x, int digits, QChar sep, QChar decSep = QChar());
// A number, optionally followed by a prefix letter (blanks between allowed);
// an empty text is 0.
bool TryPrefixStrToFloat(const QString& s, double& value, QChar decSep = QChar());

// "1023 B", "1.50 KiB", "10.0 KiB", "2.00 GiB" (or kB, MB, GB in steps of
// 1000); with dropDecimals a value that is nearly whole loses its decimals.
QString ByteSizeText(int64_t bytes, bool decimal, bool dropDecimals, QChar decSep = QChar());
// "10 KB" (10000), "1.5 KiB" (1536), "2T", "650 MiB"; false for anything else.
bool TryStrToByteSize(const QString& s, int64_t& value, QChar decSep = QChar());
bool IsNearlyWhole(double v, int decimals);

// 2^n for 0 <= n < 64; 1 for negative n; INT64_MIN from 64 on.
int64_t PowerOfTwo(int n);

}  // namespace corvasta
