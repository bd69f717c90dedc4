// The least a program built on Qt Core can take: an application object and
// one file read through QFile, linked as the program links Qt Core. Its
// peak memory is the floor the program's own peak is held against.
//
//   bench_qt_core_floor FILE
//       reads FILE and prints its size; exit 1 when it cannot be read
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(file.errorString()));
        return 1;
    }
    const QByteArray data = file.readAll();
    std::printf("%lld\n", static_cast<long long>(data.size()));
    return 0;
}
