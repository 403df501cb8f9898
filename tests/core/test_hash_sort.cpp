#include "core/hash_sort.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace {

struct Key
{
    quint32 hash;
    int position;
    bool operator==(const Key& o) const { return hash == o.hash && position == o.position; }
};

} // namespace

/// Keys of hashes sort as a comparison sort orders them, however their hashes spread.
class TestHashSort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void same_order_as_a_comparison_sort_data();
    void same_order_as_a_comparison_sort();
};

void TestHashSort::same_order_as_a_comparison_sort_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("mask");  // the hash bits kept: fewer bits, more equal hashes
    QTest::addColumn<quint32>("fixed"); // bits set in every hash

    // A short range is left to a comparison sort; a longer one is dealt into buckets a byte at a
    // time, as deep as its hashes differ.
    QTest::newRow("short list") << 50 << 0xffffffffu << 0u;
    QTest::newRow("spread hashes") << 100000 << 0xffffffffu << 0u;
    QTest::newRow("many keys per hash") << 100000 << 0x000003ffu << 0u;
    QTest::newRow("top three bytes equal") << 20000 << 0x000000ffu << 0xabcd1200u;
    QTest::newRow("top byte only") << 20000 << 0xff000000u << 0u;
    QTest::newRow("one hash for all") << 5000 << 0u << 0x12345678u;
}

void TestHashSort::same_order_as_a_comparison_sort()
{
    QFETCH(int, count);
    QFETCH(quint32, mask);
    QFETCH(quint32, fixed);
    QRandomGenerator random(20241217);
    std::vector<Key> keys;
    keys.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        // Positions out of order, as a list's candidates are where some were left out.
        keys.push_back({(random.generate() & mask) | fixed, count - i});
    }
    std::vector<Key> expected = keys;
    std::sort(expected.begin(), expected.end(),
              [](const Key& a, const Key& b) { return a.hash != b.hash ? a.hash < b.hash : a.position < b.position; });
    hash_sort::sort_by_hash(keys, [](const Key& k) { return k.position; });
    QCOMPARE(keys.size(), expected.size());
    QVERIFY(keys == expected);
}

QTEST_GUILESS_MAIN(TestHashSort)
#include "test_hash_sort.moc"
