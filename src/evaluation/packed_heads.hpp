// The result cache's map for keys that are too many for a table: open addressing with linear
// probing, kept at most half full.
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gep {

// Result numbers by packed key; 0 is no key.
class PackedHeads {
  public:
    // The result remembered for `key`, or a new entry of -1 to be set. Inline: it is asked once
    // for every gene looked up.
    std::int32_t& operator[](std::uint64_t key) {
        if (2 * (size_ + 1) > entries_.size()) grow();
        const std::size_t mask = entries_.size() - 1;
        std::size_t i = place(key);
        while (entries_[i].key != key) {
            if (entries_[i].key == 0) {
                entries_[i] = {key, -1};
                ++size_;
                break;
            }
            i = (i + 1) & mask;
        }
        return entries_[i].value;
    }
    // Asks memory for the place where `key` is looked for first.
    void prefetch(std::uint64_t key) const {
        if (!entries_.empty())
            _mm_prefetch(reinterpret_cast<const char*>(&entries_[place(key)]), _MM_HINT_T0);
    }
    std::size_t size() const { return size_; }
    // Room for `keys` keys at once, the most the map is let hold: it never grows on the way.
    void reserve(std::size_t keys);
    void clear();

  private:
    struct Entry {
        std::uint64_t key = 0;  // 0: empty
        std::int32_t value = -1;
    };
    std::size_t place(std::uint64_t key) const {
        // Fibonacci hashing: the product's high bits spread keys that differ in few codes.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> shift_);
    }
    void grow();
    void grow(std::size_t count);
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
    int shift_ = 64;
};

}  // namespace gep
