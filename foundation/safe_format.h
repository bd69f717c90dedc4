#pragma once
// Formatting of messages from a pattern and arguments. Patterns use the
// classic syntax every translated message is written in:
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with index, width and precision as digits or "*" (taken from the next
// argument), and the types d, u, x (upper-case hex), s, n (thousands
// separators), f, e, g, m and p; "%%" is a percent sign.
#include "foundation/exceptions.h"

#include <QChar>
#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace corvasta {

class FormatArg {
public:
    enum class Kind { Int32, Int64, UInt32, UInt64, Float, Text, Pointer };

    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>)
    FormatArg(T v)
    {
        if constexpr (std::is_signed_v<T>) {
            kind_ = sizeof(T) <= 4 ? Kind::Int32 : Kind::Int64;
            int_ = static_cast<int64_t>(v);
        } else {
            kind_ = sizeof(T) <= 4 ? Kind::UInt32 : Kind::UInt64;
            uint_ = static_cast<uint64_t>(v);
        }
    }
    FormatArg(bool) = delete;
    FormatArg(double v) : kind_(Kind::Float), float_(v) {}
    FormatArg(float v) : kind_(Kind::Float), float_(v) {}
    FormatArg(long double v) : kind_(Kind::Float), float_(static_cast<double>(v)) {}
    FormatArg(const QString& v) : kind_(Kind::Text), text_(v) {}
    FormatArg(QStringView v) : kind_(Kind::Text), text_(v.toString()) {}
    FormatArg(QLatin1StringView v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), text_(QString::fromUtf8(v)) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), text_(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()))) {}
    FormatArg(char v) : kind_(Kind::Text), text_(QChar::fromLatin1(v)) {}
    FormatArg(QChar v) : kind_(Kind::Text), text_(v) {}
    FormatArg(const void* v) : kind_(Kind::Pointer), uint_(reinterpret_cast<uintptr_t>(v)) {}

    Kind kind() const { return kind_; }
    bool isInteger() const { return kind_ != Kind::Float && kind_ != Kind::Text && kind_ != Kind::Pointer; }
    int64_t asInt() const { return (kind_ == Kind::Int32 || kind_ == Kind::Int64) ? int_ : static_cast<int64_t>(uint_); }
    uint64_t asUnsigned() const;
    double asFloat() const;
    const QString& text() const { return text_; }
    uint64_t pointer() const { return uint_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double float_ = 0;
    QString text_;
};

// Formats or raises EConvertError (missing argument, wrong type, malformed
// placeholder).
QString FormatText(const QString& pattern, std::span<const FormatArg> args);

// Never raises: a pattern that cannot be formatted gives "Format error: "
// followed by the pattern itself (the arguments are left out).
QString SafeFormatList(const QString& pattern, std::span<const FormatArg> args);

template <class... Args>
QString SafeFormat(const QString& pattern, const Args&... args)
{
    const std::vector<FormatArg> list{FormatArg(args)...};
    return SafeFormatList(pattern, list);
}

inline QString SafeFormat(const QString& pattern)
{
    return SafeFormatList(pattern, {});
}

}  // namespace corvasta
