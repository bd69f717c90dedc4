#pragma once
// A task folder of the test's own: the program's TaskFolder points into a
// temporary folder while the test runs and is given back after it, and
// files are written there by name.
#include "foundation/program_vocabulary.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvasta::testing {

class TaskFolderFixture {
protected:
    // TaskFolder := the temporary folder, or its subfolder sub, with a
    // trailing "/"; for SetUp.
    void UseTaskFolder(const QString& sub = QString())
    {
        ASSERT_TRUE(dir_.isValid());
        if (!swapped_) savedFolder_ = TaskFolder;
        swapped_ = true;
        TaskFolder = dir_.path() + QLatin1Char('/') + (sub.isEmpty() ? QString() : sub + QLatin1Char('/'));
        ASSERT_TRUE(QDir().mkpath(TaskFolder));
    }
    ~TaskFolderFixture()
    {
        if (swapped_) TaskFolder = savedFolder_;
    }

    // Writes data to name below the temporary folder (its folders made);
    // the full name.
    QString Put(const QString& name, const QByteArray& data = QByteArray()) const
    {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(data);
        return path;
    }

    QTemporaryDir dir_;

private:
    QString savedFolder_;
    bool swapped_ = false;
};

}  // namespace corvasta::testing
