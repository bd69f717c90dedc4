#pragma once
// The per-file worker of the backup run and its gzip base: a plain copy, a
// gzip copy (".gz", or ".gze" with a password object), an encrypted single
// file (".enc"), or a single-file zip, each with time stamps, attributes,
// permissions and extended attributes as the options say, and read back
// when verification is asked for. The layouts are in engine/copy_formats.h.
//
// Which extension a copy gets is the backup run's choice; these workers
// write what their options and password object say.
#include "engine/copy_thread.h"

#include <initializer_list>

namespace corvasta {

enum TCopyOption {
    coCompress,      // gzip copy, or deflate inside a single-file zip
    coZipCompress,   // single-file zip copy
    coVerify,        // write through, read the copy back
    coOverwrite,
    coStorage,
    coAltStreams,
    coPermissions,
    coAttributes,
    coTimeStamp,
    coCreationTime,
    coCheckTime,
    coNoCache,
    coResetArchive,
};

// A set of options (bit n = option n).
struct TCopyOptions {
    uint32_t Bits = 0;

    constexpr TCopyOptions() = default;
    constexpr TCopyOptions(std::initializer_list<TCopyOption> options)
    {
        for (const TCopyOption o : options) Bits |= 1u << o;
    }
    constexpr bool Contains(TCopyOption o) const { return (Bits & (1u << o)) != 0; }
    constexpr TCopyOptions& operator+=(TCopyOption o)
    {
        Bits |= 1u << o;
        return *this;
    }
    constexpr TCopyOptions& operator-=(TCopyOption o)
    {
        Bits &= ~(1u << o);
        return *this;
    }
    constexpr TCopyOptions operator+(TCopyOption o) const
    {
        TCopyOptions result = *this;
        return result += o;
    }
};

// Writes gzip copies (and, for its descendants, zip entry data).
class TGZipThread : public TCopyThread {
public:
    // AEncryption (may be null) makes the copy an encrypted one; it is used,
    // never changed in its password, and shared with its creator.
    TGZipThread(const QString& ASourceName, const QString& ADestName, std::shared_ptr<TEncryption> AEncryption,
                int ABufSize, TThreadPriority APriority = tpNormal);
    ~TGZipThread() override;

    TZCompressionLevel CompressionLevel() const { return FCompLevel; }
    void SetCompressionLevel(TZCompressionLevel level) { FCompLevel = level; }
    // The name stored in a gzip header; the source's name by default.
    const QString& Filename() const { return FName; }
    void SetFilename(const QString& name) { FName = name; }

protected:
    void Execute() override;

    EngineError GZipFile();
    // GZipFile's way for a small file without encryption, after the streams
    // are open.
    EngineError GZipSmallFile();
    EngineError WriteGzHeader(TStream& AStream, const QString& AName, uint32_t AUnixTime, int32_t AKeyMode);
    // Writes CRC and size after the data and fills in the two sizes of the
    // header (CTotal, UTotal); the stream is left after the sizes.
    EngineError WriteGzTrailer(TStream& AStream, uint32_t ACrc);
    // The data of one zip entry at sDest's position: deflated, encrypted
    // (deflated first when ACompress), or copied. CTotal := bytes written;
    // FCrc and UTotal go on from their values at the call.
    EngineError WriteEntryData(TStream& ASource, bool ACompress);
    // A single-file zip of sSource into an empty sDest.
    EngineError ZipSingleFile(bool ACompress);
    EngineError VerifyGz();
    EngineError VerifyZip();

    QString FName;
};

// The per-file worker of the backup run.
class TFileCopyWorker : public TGZipThread {
public:
    TFileCopyWorker(const QString& ASourceName, const QString& ADestName, std::shared_ptr<TEncryption> AEncryption,
                   TCopyOptions AOptions, int ABufSize, TThreadPriority APriority = tpNormal);
    ~TFileCopyWorker() override;

protected:
    void Execute() override;

    bool FZipCompress = false;
};

}  // namespace corvasta
