#include "evaluation/packed_heads.hpp"

#include <algorithm>
#include <bit>

namespace gep {

void PackedHeads::grow() {
    std::vector<Entry> entries(std::max<std::size_t>(1024, 2 * entries_.size()));
    entries_.swap(entries);
    shift_ = 64 - std::countr_zero(entries_.size());
    size_ = 0;
    for (const Entry& entry : entries) {
        if (entry.key != 0) (*this)[entry.key] = entry.value;
    }
}

void PackedHeads::clear() {
    std::fill(entries_.begin(), entries_.end(), Entry{});
    size_ = 0;
}

}  // namespace gep
