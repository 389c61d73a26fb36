/*
 * Sizes and empties the map; every resize reinserts each stored key through operator[], so probing
 * and size_ follow the new power-of-two entry count.
 */
#include "evaluation/packed_heads.hpp"

#include <algorithm>
#include <bit>

namespace gep {

void PackedHeads::reserve(std::size_t keys) {
    // Kept at most half full, as operator[] checks before it adds.
    std::size_t entries = std::max<std::size_t>(1024, entries_.size());
    // For 1500 keys: 3002 exceeds 1024 and 2048, so entries stops at 4096.
    while (2 * (keys + 1) > entries)
        entries *= 2;
    if (entries > entries_.size()) grow(entries);
}

void PackedHeads::grow() {
    grow(std::max<std::size_t>(1024, 2 * entries_.size()));
}

void PackedHeads::grow(std::size_t count) {
    std::vector<Entry> entries(count);
    entries_.swap(entries);
    // Keeps the hash product's top log2(entries) bits: 4096 entries give a shift of 52.
    shift_ = 64 - std::countr_zero(entries_.size());
    // Reset because the reinsertion below counts every key again.
    size_ = 0;
    for (const Entry& entry : entries) {
        if (entry.key != 0) (*this)[entry.key] = entry.value;
    }
}

void PackedHeads::clear() {
    // Keeps the memory, so later fills do not reallocate.
    std::fill(entries_.begin(), entries_.end(), Entry{});
    size_ = 0;
}

}  // namespace gep
