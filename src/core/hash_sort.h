#ifndef KESTRUNE_CORE_HASH_SORT_H
#define KESTRUNE_CORE_HASH_SORT_H

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace hash_sort {

namespace detail {

/// Deals the keys of [first, last) into 256 buckets by the byte of their hashes at `shift`, in
/// place, and goes on in each bucket with the next byte; a short range, or one whose hashes are all
/// equal, is left to a comparison sort.
template <typename Key, typename Before> void sort_range(Key* first, Key* last, int shift, const Before& before)
{
    const std::size_t size = std::size_t(last - first);
    if (size <= 64 || shift < 0) {
        std::sort(first, last, before);
        return;
    }
    const auto bucket_of = [shift](const Key& k) { return std::size_t((quint32(k.hash) >> shift) & 0xffu); };
    std::size_t start[257] = {};
    for (const Key* k = first; k != last; ++k) {
        ++start[bucket_of(*k) + 1];
    }
    for (std::size_t b = 0; b < 256; ++b) {
        start[b + 1] += start[b];
    }
    std::size_t next[256];
    std::copy(start, start + 256, next);
    for (std::size_t b = 0; b < 256; ++b) {
        // A key taken from the unfilled part of a bucket goes to its own bucket, and the key it
        // displaces there is carried on, until one belongs to this bucket.
        while (next[b] < start[b + 1]) {
            Key k = first[next[b]];
            for (std::size_t home = bucket_of(k); home != b; home = bucket_of(k)) {
                std::swap(k, first[next[home]++]);
            }
            first[next[b]++] = k;
        }
    }
    for (std::size_t b = 0; b < 256; ++b) {
        if (start[b + 1] - start[b] > 1) {
            sort_range(first + start[b], first + start[b + 1], shift - 8, before);
        }
    }
}

} // namespace detail

/// Sorts keys by their 32-bit `hash` member and then by `second(key)`, which no two keys share: the
/// order std::sort gives with that comparison, with no second array. The keys are dealt into
/// buckets a byte of their hashes at a time, which takes a few passes over a long list where a
/// comparison sort takes about log2(n) of them.
template <typename Key, typename Second> void sort_by_hash(std::vector<Key>& keys, Second second)
{
    const auto before = [second](const Key& a, const Key& b) {
        return a.hash != b.hash ? a.hash < b.hash : second(a) < second(b);
    };
    detail::sort_range(keys.data(), keys.data() + keys.size(), 24, before);
}

} // namespace hash_sort

#endif
