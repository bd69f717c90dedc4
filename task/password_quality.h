#pragma once
// How strong a password looks, as the percentage the password dialogs'
// quality bar shows, and the check a dialog asking for a new password twice
// makes before it closes.
#include <QString>

#include <cstdint>

namespace corvasta {

// Counts of what a password is made of; positions are those of the text
// without its blanks.
struct TPasswordTraits {
    int32_t Length = 0;
    int32_t Upper = 0;
    int32_t Lower = 0;
    int32_t Digits = 0;
    int32_t Symbols = 0;
    int32_t Middle = 0;  // digits and symbols neither first nor last
    int32_t Requirements = 0;
    int32_t LettersOnly = 0;
    int32_t NumbersOnly = 0;
    int32_t Unique = 0;
    int32_t Repeats = 0;
    double RepeatWeight = 0;
    int32_t ConsecUpper = 0;
    int32_t ConsecLower = 0;
    int32_t ConsecDigits = 0;
    int32_t ConsecSymbols = 0;
    int32_t ConsecTotal = 0;
    int32_t SeqLetters = 0;
    int32_t SeqDigits = 0;
    int32_t SeqSymbols = 0;
    int32_t SeqTotal = 0;
};

TPasswordTraits CountPasswordTraits(const QString& Pwd);
// The score 0 .. 500 of the traits turned into a percentage up to 99
// (0 or -1 for the weakest passwords).
int RatePasswordTraits(const TPasswordTraits& Traits);
// -1 for an empty password.
int PasswordQuality(const QString& Pwd);

// What the quality bar shows: a password shorter than the minimum length
// reads 0 whatever it is made of.
int QualityBarValue(const QString& Pwd, int MinLen);

enum class TNewPasswordCheck { Ok, TooShort, Mismatch };

// A new password typed twice may be taken when both are equal and it is
// empty (no password) or at least MinLen characters long.
TNewPasswordCheck CheckNewPassword(const QString& Pwd, const QString& Repeated, int MinLen);

}  // namespace corvasta
