#ifndef KESTRUNE_TESTS_TREE_FIXTURE_H
#define KESTRUNE_TESTS_TREE_FIXTURE_H

// Small helpers that build file trees in a temporary folder and take byte-exact pictures of them.

#include "core/models.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDirIterator>
#endif

namespace tree_fixture {

/// Points the undo journal and the trash at a data folder inside `home`, so that runs under test
/// never touch the user's own, and quiets the engine's line per item.
inline void use_data_home(const QTemporaryDir& home)
{
    QLoggingCategory::setFilterRules(QStringLiteral("src.core.rename_engine.info=false"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
}

inline bool write_file(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Builds a tree from entries "dir/", "path=content" and "link@target" (a hard link to target).
inline bool build(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        const int at = entry.indexOf(QLatin1Char('@'));
        if (entry.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(root + QLatin1Char('/') + entry)) {
                return false;
            }
        } else if (at > 0) {
#ifndef Q_OS_UNIX
            return false; // hard links are made only where the tests that need them run
#else
            const QByteArray link = QFile::encodeName(root + QLatin1Char('/') + entry.left(at));
            const QByteArray target = QFile::encodeName(root + QLatin1Char('/') + entry.mid(at + 1));
            if (::link(target.constData(), link.constData()) != 0) {
                return false;
            }
#endif
        } else if (!write_file(root + QLatin1Char('/') + entry.left(eq),
                               eq < 0 ? QByteArray() : entry.mid(eq + 1).toUtf8())) {
            return false;
        }
    }
    return true;
}

/// Every entry below `dir` by its relative byte path: "D" for a folder, "F" plus the content for a
/// file, "L" plus the link text for a symbolic link.
inline void snapshot_into(const QByteArray& dir, const QByteArray& prefix, QMap<QByteArray, QByteArray>& out)
{
#ifndef Q_OS_UNIX
    // Names here are always text; symbolic links are not made by these tests.
    QDirIterator it(QFile::decodeName(dir), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray name = QFile::encodeName(it.fileName());
        const QByteArray rel = prefix.isEmpty() ? name : prefix + '/' + name;
        if (it.fileInfo().isDir()) {
            out.insert(rel, "D");
            snapshot_into(QFile::encodeName(path), rel, out);
        } else {
            out.insert(rel, "F" + read_file(path));
        }
    }
#else
    DIR* d = ::opendir(dir.constData());
    if (!d) {
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray path = dir + '/' + name;
        const QByteArray rel = prefix.isEmpty() ? name : prefix + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            out.insert(rel, "D");
            snapshot_into(path, rel, out);
        } else if (S_ISLNK(st.st_mode)) {
            QByteArray text(4096, '\0');
            const ssize_t n = ::readlink(path.constData(), text.data(), size_t(text.size()));
            out.insert(rel, "L" + text.left(int(n < 0 ? 0 : n)));
        } else {
            QByteArray content;
            FILE* f = ::fopen(path.constData(), "rb");
            if (f) {
                char buffer[4096];
                size_t n;
                while ((n = ::fread(buffer, 1, sizeof buffer, f)) > 0) {
                    content.append(buffer, int(n));
                }
                ::fclose(f);
            }
            out.insert(rel, "F" + content);
        }
    }
    ::closedir(d);
#endif
}

inline QMap<QByteArray, QByteArray> snapshot(const QString& root)
{
    QMap<QByteArray, QByteArray> out;
    snapshot_into(QFile::encodeName(root), QByteArray(), out);
    return out;
}

/// The tree in the notation of build(), as sorted lines: "dir/" and "path=content".
inline QStringList listing(const QString& root)
{
    QStringList lines;
    const auto snap = snapshot(root);
    for (auto it = snap.cbegin(); it != snap.cend(); ++it) {
        const QString path = QFile::decodeName(it.key());
        if (it.value() == "D") {
            lines.append(path + QLatin1Char('/'));
        } else {
            lines.append(path + QLatin1Char('=') + QString::fromUtf8(it.value().mid(1)));
        }
    }
    lines.sort();
    return lines;
}

inline QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

/// An item for the entry at `path` (a folder when the path is one) that is to get `new_name`, as
/// when the user typed the name into the table.
/// An item for the entry at `path`, named `new_name`; its path kept as folder and name, as a scan
/// keeps it, or (`in_parts` false) as one text, as an item added by path is kept.
inline FileItem item_for(const QString& path, const QString& new_name, bool in_parts = true)
{
    const QFileInfo info(path);
    const bool dir = info.isDir() && !info.isSymLink();
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const bool split = in_parts && slash >= 0 && slash + 1 < path.size();
    const ItemPath kept = split ? ItemPath(path.left(slash + 1), path.mid(slash + 1)) : ItemPath(path);
    FileItem item(kept, info.fileName(), new_name, 0, QDateTime(), QDateTime(), QDateTime(), true, ItemStatus::Pending,
                  dir);
    item.name_edited = true;
    return item;
}

} // namespace tree_fixture

#endif
