#pragma once
// Stand-in for the system's code-page list: the Windows code pages a text
// may be written in, each with the name of the converter (iconv) that reads
// it here. Only code pages whose converter is installed count as supported.
#include <QByteArray>
#include <QString>

#include <vector>

namespace corvasta {

struct CodePage {
    unsigned number = 0;     // the Windows code-page number (1252, 850, 65001 ...)
    QString description;     // "ANSI - Latin I"
    QByteArray converter;    // the iconv name ("CP1252")
};

// Every known code page whose converter is available, in the order of the
// code-page numbers.
std::vector<CodePage> SupportedCodePages();

// The iconv name of a code page; empty when the code page is unknown or its
// converter is not installed.
QByteArray CodePageConverter(unsigned number);

// Bytes in a code page as text, and text into a code page. False when the
// code page has no converter here; a byte (or character) the code page
// cannot carry becomes a replacement character ("?" when encoding).
bool DecodeFromCodePage(const QByteArray& bytes, unsigned number, QString& text);
bool EncodeToCodePage(const QString& text, unsigned number, QByteArray& bytes);

}  // namespace corvasta
