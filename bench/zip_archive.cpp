// Whole-archive runs of the zip writer and reader, timed by
// bench/zip_ratios.py against Info-ZIP zip and unzip.
//
//   bench_zip_archive --make-tree=DIR [--mib=1024]   writes the mixed tree
//   bench_zip_archive --make-small=DIR [--files=20000]  many small files
//   bench_zip_archive --write=ARCHIVE --tree=DIR [--password=PW]
//                                    deflate (default level); AES-256 with PW
//   bench_zip_archive --test=ARCHIVE                  reads every entry back
//   bench_zip_archive --encrypt-copy=FILE --out=COPY --password=PW [--one-thread]
//                                    the ".enc" copy a backup run makes
// --one-thread: AES keys and data only on the writing thread, for comparison.
// Each run prints its wall time in seconds on one line.
#include "engine/file_copy_worker.h"
#include "engine/zip_read.h"
#include "engine/zip_write.h"
#include "foundation/file_search.h"
#include "foundation/stream.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace corvasta;

namespace {

// The copy buffer a backup run hands the workers.
constexpr int CopyBufferSize = 1 << 20;

// Counts and discards.
class NullStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    // Claims the full count as written, so a caller that checks for short writes carries on as if
    // the data had been stored.
    int64_t Write(const void*, int64_t count) override
    {
        size_ += count;
        return count;
    }
    // Ignores both arguments and answers the byte count: nothing is kept, so the end of the data
    // is also the one position there is.
    int64_t Seek(int64_t, TSeekOrigin) override { return size_; }
    int64_t Size() override { return size_; }

private:
    int64_t size_ = 0;
};

// A deterministic tree: many small text and record files, some medium
// ones, a few large ones; a quarter of the bytes random (as already
// compressed content is), the rest text that deflates to about a third.
void MakeTree(const QString& dir, int64_t mib)
{
    // With the seed fixed, the same mib gives the same tree on every run. The draws are reduced
    // with % because the results of the standard distributions differ between library
    // implementations.
    std::mt19937_64 rng(20240611);
    const char* words[] = {"backup", "archive", "segment", "restore", "volume", "entry", "folder", "verify",
                           "the", "of", "and", "copy", "time", "file", "2024-06-11", "12:00:00", "size", "name"};
    // A shift by 20 turns MiB into bytes: 1024 becomes 1,073,741,824.
    const int64_t total = mib << 20;
    int64_t written = 0;
    int n = 0;
    while (written < total) {
        // Of every hundred files in a row, numbers 0 to 84 are small (2,000 to 121,999 bytes), 85
        // to 98 medium (512 KiB to just under 2.5 MiB) and 99 large (20 MiB to just under 40 MiB).
        // The first large file is therefore n = 99, which a very small mib may not reach.
        const int kind = n % 100;
        int64_t size = kind < 85 ? 2000 + static_cast<int64_t>(rng() % 120000)
                                 : (kind < 99 ? (512 << 10) + static_cast<int64_t>(rng() % (2 << 20))
                                              : (20 << 20) + static_cast<int64_t>(rng() % (20 << 20)));
        // Cuts the last file down to what is left, so the sizes add up to the total exactly and
        // the loop ends.
        size = std::min(size, total - written);
        // 7 and 23 share no factor, so the pairs repeat only after 161 files: n = 30 goes to
        // d2/e7, and so does n = 191. mkpath accepts a folder that is already there, and n in the
        // file name keeps names unique.
        const QString sub = dir + QStringLiteral("/d%1/e%2").arg(n % 7).arg(n % 23);
        QDir().mkpath(sub);
        QFile f(sub + QStringLiteral("/f%1.%2").arg(n).arg(n % 4 == 3 ? QStringLiteral("bin") : QStringLiteral("txt")));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        std::string buffer;
        buffer.reserve(static_cast<size_t>(size));
        // The same test chose the suffix above, so .bin files hold random bytes and .txt files
        // hold words.
        if (n % 4 == 3) {
            while (static_cast<int64_t>(buffer.size()) < size) buffer.push_back(static_cast<char>(rng()));
        } else {
            while (static_cast<int64_t>(buffer.size()) < size) {
                buffer += words[rng() % (sizeof words / sizeof *words)];
                buffer += (rng() % 11 == 0) ? '\n' : ' ';
                if (rng() % 50 == 0) buffer += std::to_string(rng() % 100000);
            }
            // The loop adds whole words and may run past the size; the cut brings the file back to
            // the length counted in written.
            buffer.resize(static_cast<size_t>(size));
        }
        f.write(buffer.data(), static_cast<qint64>(buffer.size()));
        written += size;
        ++n;
    }
    std::printf("%d files, %lld bytes\n", n, static_cast<long long>(written));
}

// Small files (0.5 to 16 KiB) in folders of 100: a third random bytes, the
// rest text.
void MakeSmallFiles(const QString& dir, int files)
{
    std::mt19937_64 rng(20240612);
    int64_t written = 0;
    for (int n = 0; n < files; ++n) {
        const QString sub = dir + QStringLiteral("/d%1").arg(n / 100);
        // Relies on n rising from 0: the first file of each hundred makes the folder the other 99
        // share, so n = 200 makes d2 for files 200 to 299.
        if (n % 100 == 0) QDir().mkpath(sub);
        // Gives 512 to 16,895 bytes.
        const int64_t size = 512 + static_cast<int64_t>(rng() % (16 << 10));
        std::string buffer;
        buffer.reserve(static_cast<size_t>(size));
        if (n % 3 == 0) {
            while (static_cast<int64_t>(buffer.size()) < size) buffer.push_back(static_cast<char>(rng()));
        } else {
            while (static_cast<int64_t>(buffer.size()) < size) {
                buffer += "record ";
                buffer += std::to_string(rng() % 1000000);
                buffer += (rng() % 7 == 0) ? '\n' : ' ';
            }
            buffer.resize(static_cast<size_t>(size));
        }
        QFile f(sub + QStringLiteral("/f%1.dat").arg(n));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(buffer.data(), static_cast<qint64>(buffer.size()));
        written += size;
    }
    std::printf("%d files, %lld bytes\n", files, static_cast<long long>(written));
}

// Small files ahead (deflated on the workers while later ones are read), as
// a backup run adds them; oneAtATime: every file through AddFile.
bool oneAtATime = false;
// The --tree value. It must be set before AddTree runs, which cuts its length off the paths to get
// entry names.
QString treeBase;
// Adds up over all TakeResults calls; main turns a count above zero into exit code 1.
int failed = 0;

// Called with false after each file added ahead, so failures are reported while the walk goes on,
// and with true once the walk is over.
void TakeResults(TZipWrite& zip, bool all)
{
    for (const auto& r : zip.TakeFinished(all)) {
        if (r.Code != 0) {
            ++failed;
            std::fprintf(stderr, "entry failed: %s\n", r.SysErrorMsg.toLocal8Bit().constData());
        }
    }
}

// Depth first: a folder's own entry is added before its contents, and its search stays open while
// the subfolders are walked.
void AddTree(TZipWrite& zip, const QString& dir)
{
    TSearchRec sr;
    SysError err = FindFirst(dir + QStringLiteral("/*"), faAnyFile, sr);
    while (err == ERROR_SUCCESS) {
        const QString path = dir + QLatin1Char('/') + sr.Name;
        if (sr.Attr & faDirectory) {
            zip.AddDir(path + QLatin1Char('/'));
            AddTree(zip, path);
        } else if (!oneAtATime && zip.AheadApplies(sr.Size)) {
            // The extra 1 skips the slash this function puts after dir: with the tree /data/t,
            // /data/t/d1/e1/f1.txt becomes d1/e1/f1.txt.
            zip.AddFileAhead(path, path.mid(treeBase.size() + 1), sr.FindData, true);
            TakeResults(zip, false);
        } else {
            zip.AddFile(path, true);
        }
        err = FindNext(sr);
    }
    FindClose(sr);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString makeTree, makeSmall, write, tree, test, encryptCopy, out;
    QByteArray password;
    int64_t mib = 1024;
    int files = 20000;
    bool oneThread = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Each number passed to mid is the length of the prefix just matched, 12 for
        // "--make-tree=", and must change with it. An argument that matches nothing is passed
        // over.
        if (a.startsWith(QLatin1String("--make-tree="))) makeTree = a.mid(12);
        else if (a.startsWith(QLatin1String("--mib="))) mib = a.mid(6).toLongLong();
        else if (a.startsWith(QLatin1String("--write="))) write = a.mid(8);
        else if (a.startsWith(QLatin1String("--tree="))) tree = a.mid(7);
        else if (a.startsWith(QLatin1String("--test="))) test = a.mid(7);
        else if (a.startsWith(QLatin1String("--make-small="))) makeSmall = a.mid(13);
        else if (a.startsWith(QLatin1String("--files="))) files = a.mid(8).toInt();
        else if (a.startsWith(QLatin1String("--password="))) password = a.mid(11).toUtf8();
        else if (a.startsWith(QLatin1String("--encrypt-copy="))) encryptCopy = a.mid(15);
        else if (a.startsWith(QLatin1String("--out="))) out = a.mid(6);
        else if (a == QLatin1String("--one-thread")) oneThread = true;
        else if (a == QLatin1String("--one-at-a-time")) oneAtATime = true;
    }
    try {
        // Started before any password object or archive is made, so their setup counts in the
        // time. The two make runs return before it is printed.
        QElapsedTimer timer;
        timer.start();
        if (!makeTree.isEmpty()) {
            MakeTree(makeTree, mib);
            return 0;
        }
        if (!makeSmall.isEmpty()) {
            MakeSmallFiles(makeSmall, files);
            return 0;
        }
        if (!encryptCopy.isEmpty()) {
            // Clears the copy of an earlier run; a missing file is no error here.
            QFile::remove(out);
            auto enc = std::make_shared<TEncryption>(password, 3, CopyBufferSize);
            // Has to come before Start, as the worker uses this object for the copy.
            if (oneThread) enc->SetParallel(-1);
            TFileCopyWorker worker(encryptCopy, out, enc, {coTimeStamp, coAttributes}, CopyBufferSize);
            worker.Start();
            worker.WaitUntilDone();
            // Read after WaitUntilDone, when the result is final.
            if (worker.ErrorCode() != 0) {
                std::fprintf(stderr, "copy failed: %s\n", worker.SysErrorMsg().toLocal8Bit().constData());
                return 1;
            }
        } else if (!write.isEmpty()) {
            TZipWrite zip(write, tree, password, password.isEmpty() ? 0 : 3, CopyBufferSize);
            // The object can be null, as when there is no password to encrypt with. The setting is
            // made before the first entry, so it holds for the whole archive.
            if (oneThread && zip.Encryption()) zip.Encryption()->SetKeysAhead(-1);
            treeBase = tree;
            AddTree(zip, tree);
            // Collects the results still outstanding before the directory is written.
            TakeResults(zip, true);
            zip.WriteDirectory();
            if (failed != 0) return 1;
        } else if (!test.isEmpty()) {
            // Opened with an empty password and mode 0, so --password plays no part in this run.
            TZipRead zip(test, QByteArray(), 0, CopyBufferSize);
            zip.ReadDirectory();
            int64_t bytes = 0;
            // Hides the outer files, which holds the --files value; this one counts the entries
            // read.
            int files = 0;
            for (int i = 0; i < zip.Count(); ++i) {
                if (zip.Entry(i).IsDir) continue;
                NullStream sink;
                // False means the name was not found; an EZipError goes to the handler below. The
                // sink is new for each entry, so its size is that entry's length.
                if (!zip.ExtractToStream(zip.Filename(i), sink)) {
                    std::fprintf(stderr, "entry %d not found\n", i);
                    return 1;
                }
                bytes += sink.Size();
                ++files;
            }
            // Goes to stderr, leaving the seconds alone on stdout.
            std::fprintf(stderr, "%d files, %lld bytes\n", files, static_cast<long long>(bytes));
        } else {
            std::fprintf(stderr, "usage: see the head of bench/zip_archive.cpp\n");
            return 2;
        }
        // The worker, writer or reader went out of scope with its branch, so its clean-up is timed
        // too. 1,234,567,890 ns prints as 1.235.
        std::printf("%.3f\n", static_cast<double>(timer.nsecsElapsed()) / 1e9);
    } catch (const EZipError& e) {
        std::fprintf(stderr, "%s: %s\n", e.what(), e.SysErrorMsg.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
