#pragma once
// Takes the addresses the program hands the desktop's opener, in place of
// a browser: QDesktopServices::setUrlHandler(scheme, &recorder, "Open").
// A QObject shared by several test programs: each lists this header among
// its sources (tests/CMakeLists.txt) so that moc sees it.
#include <QList>
#include <QObject>
#include <QUrl>

namespace corvasta::testing {

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& url) { Urls << url; }
};

}  // namespace corvasta::testing
