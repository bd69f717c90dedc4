#pragma once
// What the zip writer's two halves share: the one that adds entries in turn
// (zip_write.cpp) and the one that reads, deflates and encrypts them ahead
// on workers (zip_write_ahead.cpp). Not for other users of the writer.
#include "engine/aes_stream.h"
#include "engine/deflate_pool.h"
#include "engine/zip_write.h"
#include "foundation/file_times.h"
#include "foundation/stream.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>

namespace corvasta::zip_write_parts {

QString ExceptionText(const std::exception& e);
uint32_t DosTime(FILETIME utc);
QString DuplicateText(const QString& name);
QString EntryNumber(size_t count);

// The encryption of one entry added ahead, done on a deflate worker with
// key sets the writer took in file order: the data's stream and, with
// encrypted names, the name's. Byte for byte what the writer's own
// password object would have made of the same key sets.
struct TAheadCrypt {
    int Mode = 0;
    TKeySet Keys;
    bool NameWanted = false;
    TKeySet NameKeys;
    QByteArray NamePlain;

    bool Ok = false;
    QString Error;
    QByteArray Header;
    QByteArray Trailer;
    bool NameOk = false;
    QByteArray EncName;

    ~TAheadCrypt()
    {
        Keys.Wipe();
        NameKeys.Wipe();
    }

    // One password object per worker thread and key mode: it only ever
    // starts from given key sets, so it needs no password.
    static TEncryption& ThreadEncryption(int mode)
    {
        thread_local std::unique_ptr<TEncryption> enc;
        if (!enc || enc->KeyMode() != mode) enc = std::make_unique<TEncryption>(QByteArray(), mode, 0x1000);
        return *enc;
    }

    void Run(uint8_t* data, size_t length) noexcept
    {
        try {
            TEncryption& enc = ThreadEncryption(Mode);
            if (NameWanted) {
                TMemoryStream out;
                QByteArray plain = NamePlain;
                if (enc.WriteHeader(out, NameKeys)) {
                    enc.EncryptBlock(plain.data(), static_cast<uint32_t>(plain.size()));
                    out.WriteBuffer(plain.constData(), plain.size());
                    if (enc.WriteTrailer(out)) {
                        EncName = out.Data();
                        NameOk = true;
                    }
                }
            }
            TMemoryStream head;
            TMemoryStream tail;
            Ok = enc.WriteHeader(head, Keys);
            if (Ok && length > 0) enc.EncryptBlock(data, static_cast<uint32_t>(length));
            if (Ok) Ok = enc.WriteTrailer(tail);
            if (Ok) {
                Header = head.Data();
                Trailer = tail.Data();
            } else {
                Error = enc.LastErrorMessage();
            }
        } catch (const std::exception& e) {
            Ok = false;
            Error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            Ok = false;
        }
        Keys.Wipe();
        NameKeys.Wipe();
    }
};

}  // namespace corvasta::zip_write_parts

namespace corvasta {

// An entry added ahead: read, being deflated, waiting for its turn.
struct TZipWrite::TAheadEntry {
    int Id = 0;
    QString FileName;
    QString Key;         // FileName as the archive's list of names has it
    QByteArray Name;     // the entry name as stored
    bool Utf8 = false;
    uint32_t Time = 0;
    FILETIME ModTime = 0;  // the same, UTC, for the extra record of its time
    uint16_t Attr = 0x20;
    uint16_t UnixMode = 0;
    bool Compress = false;
    int64_t USize = 0;
    uint32_t Crc = 0;
    QByteArray Data;                        // the file's bytes (stored entries)
    std::shared_ptr<TDeflateChunk> Chunk;   // the file's bytes being deflated
    std::shared_ptr<zip_write_parts::TAheadCrypt> Crypt;     // keys and, once done, the encryption's parts
    // Failed before its turn (reading the source): what AddFile would raise.
    int32_t Code = 0;
    QString Message;
    QString SysErrorMsg;

    int64_t Memory() const { return USize; }
    void Drop()
    {
        if (Chunk) Chunk->Cancelled.store(true);
    }
};

}  // namespace corvasta
