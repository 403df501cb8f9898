/*
 * Checks RenameEngine on random, seeded batches. RandomTree writes a tree of up to two folder
 * levels below a root, records each entry by its relative path, and turns a random subset into a
 * Batch of FileItems with new names. Each run previews the batch, keeps a copy of the previewed
 * items, executes it, and compares the tree's snapshot with the result that relocate or subtree
 * predicts from the items that succeeded. Undo must then bring the snapshot back to its starting
 * state. in_place renames inside the tree, and as_copies copies into a target folder already
 * holding unrelated entries with the same names.
 */
#include "core/rename_engine.h"
#include "core/tree_fixture.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// Random batches over small trees: whatever mix of free names, chains, swaps, cycles, duplicate
// targets, folders with their contents and unrelated clashing entries a batch holds, every entry ends
// up exactly once under its planned or its old name, nothing else changes, and undo restores the
// starting tree byte for byte.

namespace {

using Snapshot = QMap<QByteArray, QByteArray>;

// The new-name pool joins these with the folder names, so a file may be planned to take a folder's
// name and the other way round.
const QStringList& file_names()
{
    static const QStringList names = {QStringLiteral("a.txt"), QStringLiteral("b.txt"),     QStringLiteral("c.txt"),
                                      QStringLiteral("d.txt"), QStringLiteral("照片1.jpg"), QStringLiteral("照片2.jpg"),
                                      QStringLiteral("说明"),  QStringLiteral("x")};
    return names;
}

const QStringList& folder_names()
{
    static const QStringList names = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("相册")};
    return names;
}

// items and relative are parallel lists: index i of each describes the same entry.
struct Batch
{
    FileItemList items;
    QStringList relative; // original path of each item below the root
};

// Keys everything by its path relative to the root, with the empty string standing for the root
// itself; entries_ lists every file and folder, dirs_ every folder, and children_ the direct
// entries of each folder.
class RandomTree
{
public:
    RandomTree(QRandomGenerator& rng, const QString& root) : rng_(rng), root_(root) {}

    // Depth 2 gives the root and at most two levels of folders below it; folders at the deepest
    // level get files only.
    void build() { fill(QString(), 2); }

    /// A random batch over the entries: some keep names, some take free, held or shared names, and
    /// a few groups in one folder get each other's names in a cycle.
    Batch batch()
    {
        QStringList pool = file_names() + folder_names();
        QMap<QString, QString> new_names;
        for (const QString& entry : entries_) {
            // About six entries in ten get a random pool name, which may be their current name, a
            // sibling's name, or a name another entry also receives.
            if (rng_.bounded(10) < 6) {
                new_names[entry] = pool[int(rng_.bounded(pool.size()))];
            }
        }
        // Zero to two cycles, each in a randomly chosen folder, which may be the root.
        for (int cycles = int(rng_.bounded(3)); cycles > 0; --cycles) {
            const QString dir = dirs_[int(rng_.bounded(dirs_.size()))];
            QStringList members = children_.value(dir);
            if (members.size() < 2) {
                continue;
            }
            std::shuffle(members.begin(), members.end(), rng_);
            // Takes two to four members, never more than the folder has: with two children
            // bounded(1) is 0, so exactly two are taken, and with five bounded(3) adds 0 to 2.
            members = members.mid(0, 2 + int(rng_.bounded(std::min(3, int(members.size()) - 1))));
            for (int i = 0; i < members.size(); ++i) {
                // Each member takes the next one's name and the last takes the first's, so two
                // members swap; this overrides any random name given above.
                new_names[members[i]] = name_of(members[(i + 1) % members.size()]);
            }
        }
        QStringList order = new_names.keys();
        // new_names.keys() come back sorted, so the order is shuffled so that parents and children
        // reach the engine in no fixed order.
        std::shuffle(order.begin(), order.end(), rng_);
        Batch batch;
        for (const QString& rel : order) {
            FileItem item = tree_fixture::item_for(root_ + QLatin1Char('/') + rel, new_names[rel]);
            // About one item in ten is left unselected.
            item.selected = rng_.bounded(10) != 0;
            batch.items.append(item);
            batch.relative.append(rel);
        }
        return batch;
    }

    /// Some entries of the file names in `dir`, with contents of their own.
    void fill_unrelated(const QString& dir)
    {
        // Each name, folder names included, is written as a file with a one-in-four chance, with a
        // random content prefix so it differs from any source file.
        for (const QString& name : file_names() + folder_names()) {
            if (rng_.bounded(4) == 0) {
                tree_fixture::write_file(dir + QLatin1Char('/') + name, "外-" + QByteArray::number(rng_.generate()));
            }
        }
    }

private:
    // For a top-level entry lastIndexOf returns -1, so the whole path is returned.
    static QString name_of(const QString& rel) { return rel.mid(rel.lastIndexOf(QLatin1Char('/')) + 1); }

    void fill(const QString& dir, int depth)
    {
        // The folder is recorded before any of its entries, so a recursive call adds its own
        // folder to dirs_ first.
        dirs_.append(dir);
        const QString prefix = dir.isEmpty() ? QString() : dir + QLatin1Char('/');
        for (const QString& name : file_names()) {
            if (rng_.bounded(3) == 0) {
                continue;
            }
            // serial_ makes every file's content unique, so a swap or a misplaced file changes the
            // snapshot instead of passing unnoticed.
            tree_fixture::write_file(root_ + QLatin1Char('/') + prefix + name, "内容-" + QByteArray::number(++serial_) +
                                                                                   '-' +
                                                                                   QByteArray::number(rng_.generate()));
            add(dir, prefix + name);
        }
        if (depth == 0) {
            return;
        }
        for (const QString& name : folder_names()) {
            // Each folder name is created with a one-in-two chance and filled one level shallower.
            if (rng_.bounded(2) == 0) {
                QDir().mkpath(root_ + QLatin1Char('/') + prefix + name);
                add(dir, prefix + name);
                fill(prefix + name, depth - 1);
            }
        }
    }

    void add(const QString& dir, const QString& rel)
    {
        entries_.append(rel);
        children_[dir].append(rel);
    }

    // A reference: the caller's generator must outlive the tree, and every draw advances the
    // caller's seeded sequence.
    QRandomGenerator& rng_;
    QString root_;
    QStringList entries_;
    QStringList dirs_;
    QHash<QString, QStringList> children_;
    int serial_ = 0;
};

/// Where each entry of `before` ends up when the items named in `moved` (relative path to new
/// name) were renamed in place: an entry moves with every renamed folder above it.
Snapshot relocate(const Snapshot& before, const QHash<QString, QString>& moved)
{
    // Each prefix of the old path is looked up under its original name, so one lookup per level
    // applies every rename above an entry: with moved {"甲": "乙", "甲/a.txt": "b.txt"}, "甲/a.txt"
    // becomes "乙/b.txt".
    Snapshot after;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QStringList parts = QFile::decodeName(it.key()).split(QLatin1Char('/'));
        QStringList renamed;
        QString original;
        for (const QString& part : parts) {
            original = original.isEmpty() ? part : original + QLatin1Char('/') + part;
            renamed.append(moved.value(original, part));
        }
        // Snapshot keys are byte arrays, so the new path is encoded back the same way it was
        // decoded.
        after.insert(QFile::encodeName(renamed.join(QLatin1Char('/'))), it.value());
    }
    return after;
}

/// The entries of `tree` at `rel` and below, moved under `name`.
Snapshot subtree(const Snapshot& tree, const QString& rel, const QString& name)
{
    Snapshot out;
    const QByteArray key = QFile::encodeName(rel);
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (it.key() == key) {
            out.insert(QFile::encodeName(name), it.value());
        } else if (it.key().startsWith(key + '/')) {
            out.insert(QFile::encodeName(name) + it.key().mid(key.size()), it.value());
        }
    }
    return out;
}

// One line per item, showing unselected marking, old relative path, new name, status and message,
// printed with the seed when a check fails.
QString describe(const Batch& batch)
{
    QStringList lines;
    for (int i = 0; i < batch.items.size(); ++i) {
        lines.append(QStringLiteral("%1%2 > %3 : %4 %5")
                         .arg(batch.items[i].selected ? QString() : QStringLiteral("(未勾选) "), batch.relative[i],
                              batch.items[i].new_name, status_key(batch.items[i].status),
                              batch.items[i].error_message()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestBatchProperty : public QObject
{
    Q_OBJECT

    QTemporaryDir data_home_;

private Q_SLOTS:
    // Hands data_home_, which lives as long as the test object, to tree_fixture::use_data_home
    // before any test runs.
    void initTestCase() { tree_fixture::use_data_home(data_home_); }

    void in_place_data()
    {
        QTest::addColumn<quint32>("first_seed");
        QTest::addColumn<int>("runs");
        // Each row runs consecutive seeds, here 1 to 60 and 9001 to 9060, so a failing seed
        // printed in the context can be rerun alone.
        QTest::newRow("种子 1 起 60 批") << 1u << 60;
        QTest::newRow("种子 9001 起 60 批") << 9001u << 60;
    }

    void in_place()
    {
        QFETCH(quint32, first_seed);
        QFETCH(int, runs);
        for (quint32 seed = first_seed; seed < first_seed + quint32(runs); ++seed) {
            // A fresh temporary folder per seed keeps runs independent of each other.
            QTemporaryDir dir;
            const QString root = dir.filePath(QStringLiteral("树"));
            QRandomGenerator rng(seed);
            RandomTree tree(rng, root);
            tree.build();
            Batch batch = tree.batch();
            const Snapshot before = tree_fixture::snapshot(root);

            RenameEngine engine;
            engine.preview_rename(batch.items);
            // Copied before execute_rename changes the items, so each result can be checked
            // against what the preview foretold.
            const FileItemList previewed = batch.items;
            const RenameResult result = engine.execute_rename(batch.items);
            const QString context = QStringLiteral("seed %1\n").arg(seed) + describe(batch);

            QHash<QString, QString> moved;
            QSet<QString> targets;
            int candidates = 0;
            for (int i = 0; i < batch.items.size(); ++i) {
                const FileItem& item = batch.items[i];
                const FileItem& preview = previewed[i];
                if (item.status == ItemStatus::Success) {
                    moved.insert(batch.relative[i], item.new_name);
                }
                // Unselected, unchanged or already failing items are no candidates, and the run
                // must leave their status as the preview set it.
                if (!preview.selected || !preview.has_change() || preview.status == ItemStatus::Error) {
                    QVERIFY2(item.status == preview.status, qPrintable(context));
                    continue;
                }
                ++candidates;
                // Equal new names in one folder never reach the run, and the preview foretells every skip.
                const QString path = preview.get_full_new_path();
                // The folder part of the path plus the lower-cased name, so "A.txt" and "a.txt" in
                // one folder give the same key.
                const QString key = path.left(path.size() - preview.new_name.size()) + preview.new_name.toLower();
                QVERIFY2(!targets.contains(key), qPrintable(context));
                targets.insert(key);
                const bool foretold = preview.problem == ItemProblem::TargetExists;
                const bool skipped = item.problem == ItemProblem::Skipped;
                // An item is skipped exactly when its preview reported TargetExists.
                QVERIFY2(skipped == foretold, qPrintable(context));
            }
            QVERIFY2(result.error == 0, qPrintable(context));
            QCOMPARE(result.total, candidates);
            // Every candidate is counted once, as a success, an error or a skip.
            QCOMPARE(result.success + result.error + result.skip, result.total);
            QCOMPARE(result.success, moved.size());
            // The whole tree must match relocate's prediction, so nothing other than the
            // successful renames may have changed.
            QVERIFY2(tree_fixture::snapshot(root) == relocate(before, moved), qPrintable(context));

            const UndoResult undo = engine.undo_last_batch();
            QVERIFY2(undo.error == 0, qPrintable(context));
            // Undo must restore the starting tree byte for byte.
            QVERIFY2(tree_fixture::snapshot(root) == before, qPrintable(context));
        }
    }

    void as_copies_data()
    {
        QTest::addColumn<quint32>("first_seed");
        QTest::addColumn<int>("runs");
        QTest::newRow("种子 1 起 40 批") << 1u << 40;
        QTest::newRow("种子 7001 起 40 批") << 7001u << 40;
    }

    void as_copies()
    {
        QFETCH(quint32, first_seed);
        QFETCH(int, runs);
        for (quint32 seed = first_seed; seed < first_seed + quint32(runs); ++seed) {
            QTemporaryDir dir;
            const QString root = dir.filePath(QStringLiteral("树"));
            const QString target = dir.filePath(QStringLiteral("目标"));
            QRandomGenerator rng(seed);
            RandomTree tree(rng, root);
            tree.build();
            QDir().mkpath(target);
            // The target starts with unrelated entries that may carry the same names as planned
            // copies.
            tree.fill_unrelated(target);
            Batch batch = tree.batch();
            const Snapshot sources = tree_fixture::snapshot(root);
            const Snapshot target_before = tree_fixture::snapshot(target);

            RenameEngine engine;
            // The destination is set before the preview, so the preview judges clashes against the
            // target folder.
            engine.destination = RunDestination::copy_to(target);
            engine.preview_rename(batch.items);
            const FileItemList previewed = batch.items;
            const RenameResult result = engine.execute_rename_to_directory(batch.items, target);
            const QString context = QStringLiteral("seed %1\n").arg(seed) + describe(batch);

            // Expected contents start from the target as it was, since nothing in it may be
            // replaced.
            Snapshot expected = target_before;
            QSet<QString> taken;
            int candidates = 0;
            for (int i = 0; i < batch.items.size(); ++i) {
                const FileItem& item = batch.items[i];
                const FileItem& preview = previewed[i];
                if (!preview.selected || !preview.has_change() || preview.status == ItemStatus::Error) {
                    continue;
                }
                ++candidates;
                // Copies land side by side: no two candidates share a new name, whatever its case.
                QVERIFY2(!taken.contains(item.new_name.toLower()), qPrintable(context));
                taken.insert(item.new_name.toLower());
                // Only top-level target entries have a key equal to a bare name, so this checks
                // the name exactly, with its case, against the target folder's direct entries.
                const bool clash = target_before.contains(QFile::encodeName(item.new_name));
                // A copy is a Warning exactly when its name already exists in the target.
                QVERIFY2((item.status == ItemStatus::Warning) == clash, qPrintable(context));
                if (item.status == ItemStatus::Success) {
                    // A successful copy adds the source entry and everything below it under the
                    // new name.
                    const Snapshot copy = subtree(sources, batch.relative[i], item.new_name);
                    for (auto it = copy.cbegin(); it != copy.cend(); ++it) {
                        expected.insert(it.key(), it.value());
                    }
                }
            }
            QVERIFY2(result.error == 0, qPrintable(context));
            QCOMPARE(result.total, candidates);
            // With no errors, every candidate is either copied or skipped.
            QCOMPARE(result.success + result.skip, result.total);
            QVERIFY2(tree_fixture::snapshot(target) == expected, qPrintable(context));
            // Copying must leave the source tree untouched.
            QVERIFY2(tree_fixture::snapshot(root) == sources, qPrintable(context));

            const UndoResult undo = engine.undo_last_batch();
            QCOMPARE(undo.error, 0);
            // Undo must remove each copy that was made, and only those.
            QCOMPARE(undo.success, result.success);
            QVERIFY2(tree_fixture::snapshot(target) == target_before, qPrintable(context));
            QVERIFY2(tree_fixture::snapshot(root) == sources, qPrintable(context));
        }
    }
};

QTEST_GUILESS_MAIN(TestBatchProperty)
#include "test_batch_property.moc"
