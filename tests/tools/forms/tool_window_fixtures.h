#pragma once
// What the verify and clean-up window tests share: the keys of a task file,
// prompts that record what a window asked, and small file trees.
#include "foundation/unicode_ini_file.h"
#include "tools/forms/tool_window_prompts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

namespace corvasta::testing {

// "Section/Key" -> value of every key of an ini file but the program's header.
inline QMap<QString, QString> IniKeys(const QString& file)
{
    TMemIniFile ini(file);
    QMap<QString, QString> keys;
    for (const QString& section : ini.ReadSections()) {
        if (section == QLatin1String("Unicode")) continue;
        for (const QString& key : ini.ReadSection(section))
            keys[section + QLatin1Char('/') + key] = ini.ReadString(section, key, QString());
    }
    return keys;
}

// The keys whose values differ, or that only one of the two holds.
inline QStringList ChangedKeys(const QMap<QString, QString>& a, const QMap<QString, QString>& b)
{
    QStringList changed;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value()) changed << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key())) changed << it.key();
    return changed;
}

inline QByteArray FileBytes(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

inline void WriteBytes(const QString& path, const QByteArray& data, int daysOld = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
    // Written out first: a write at closing would stamp the file anew.
    f.flush();
    if (daysOld > 0) {
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    }
    f.close();
}

// Prompts that answer as a test says and remember what was said.
struct TRecordedPrompts {
    QStringList Errors;
    QStringList Infos;
    QStringList Questions;
    TSaveAnswer SaveAnswer = sqCancel;
    QString FileAnswer;
    int FileAsked = 0;
    QString FolderAnswer;

    TToolPrompts Make()
    {
        TToolPrompts p = RefusingToolPrompts();
        p.Error = [this](QWidget*, const QString& t) { Errors << t; };
        p.Info = [this](QWidget*, const QString& t) { Infos << t; };
        p.SaveQuestion = [this](QWidget*, const QString& q) {
            Questions << q;
            return SaveAnswer;
        };
        p.File = [this](QWidget*, const QString&, const QString&, const QString&, bool) {
            ++FileAsked;
            return FileAnswer;
        };
        p.Folder = [this](QWidget*, const QString&, const QString&) { return FolderAnswer; };
        // The real confirmation list: a test answers it as a user would.
        p.Confirm = [](const TConfirmCall& call, TFileTransferList& list) { return ConfirmFileList(call, list); };
        return p;
    }
};

}  // namespace corvasta::testing
