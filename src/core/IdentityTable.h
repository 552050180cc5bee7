#pragma once
// IdentityTable: file identities noted once each, with a value, found through one flat array of slots.

#include "platform/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace core {

// File identities, each noted once with a value, for a walk that remembers
// every folder it has met. The identities are kept in the order they came, in
// blocks that never move, and an array of slots finds them: a slot holds an
// entry's number and 32 bits of its hash. A look-up reads adjacent slots
// from the hash's home slot on (linear probing, the array at most half full)
// and reads an entry only where those bits match, so an identity not in the
// table costs a few slots in one or two cache lines, and one in it one entry
// more; nothing is allocated per identity. Identities are the same as
// FileIdentity's == says; the hash mixes device and inode only, which that
// always compares, so identities that == may take for one share a probe run,
// and a look-up finds the first of them noted. Nothing is ever taken out.
template <typename Value> class IdentityTable {
public:
    // The value noted for `id`, and true when it was not in the table and is
    // noted now, with `value`.
    std::pair<Value &, bool> insert(const platform::FileIdentity &id, Value value)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const std::uint32_t tag = hashOf(id);
        std::size_t at = home(tag);
        for (; slots_[at].entry != 0; at = (at + 1) & mask()) {
            if (slots_[at].tag == tag) {
                Entry &found = entry(slots_[at].entry - 1);
                if (found.id == id)
                    return {found.value, false};
            }
        }
        if (count_ % kBlockEntries == 0)
            blocks_.push_back(std::make_unique<Entry[]>(kBlockEntries));
        Entry &added = entry(count_);
        added.id = id;
        added.value = std::move(value);
        slots_[at] = {tag, static_cast<std::uint32_t>(++count_)};
        return {added.value, true};
    }

    // The value noted for `id`, or none.
    Value *find(const platform::FileIdentity &id)
    {
        if (count_ == 0)
            return nullptr;
        const std::uint32_t tag = hashOf(id);
        for (std::size_t at = home(tag); slots_[at].entry != 0; at = (at + 1) & mask()) {
            if (slots_[at].tag == tag) {
                Entry &found = entry(slots_[at].entry - 1);
                if (found.id == id)
                    return &found.value;
            }
        }
        return nullptr;
    }

    std::size_t size() const { return count_; }

private:
    struct Entry {
        platform::FileIdentity id;
        [[no_unique_address]] Value value{};
    };
    // Entry number + 1 (0: an empty slot) and the hash's high bits.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };
    // 2,048 entries a block: little left unused, and few blocks.
    static constexpr std::size_t kBlockEntries = 2048;
    static constexpr std::size_t kFirstSlots = 64;

    // Device and inode mixed so that every bit of either moves about half
    // the bits of the result (the finaliser of SplitMix64), as the home slot
    // comes from the top bits and inode numbers differ in their low ones.
    static std::uint32_t hashOf(const platform::FileIdentity &id)
    {
        std::uint64_t x = id.inode ^ (id.device * 0x9E3779B97F4A7C15u);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
        return static_cast<std::uint32_t>((x ^ (x >> 31)) >> 32);
    }

    // The home slot comes from the tag's top bits, so that the array doubles
    // without reading a single entry.
    std::size_t home(std::uint32_t tag) const { return static_cast<std::size_t>(tag) >> shift_; }
    std::size_t mask() const { return slots_.size() - 1; }
    Entry &entry(std::size_t index) { return blocks_[index / kBlockEntries][index % kBlockEntries]; }

    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        const std::size_t size = old.empty() ? kFirstSlots : old.size() * 2;
        slots_.assign(size, Slot{});
        shift_ = 32;
        for (std::size_t bits = size; bits > 1; bits /= 2)
            --shift_;
        // Slot by slot from an empty one (the array is at most half full), so
        // that no run is taken in two parts: of identities that share a run,
        // the first noted stays first.
        std::size_t empty = 0;
        while (empty < old.size() && old[empty].entry != 0)
            ++empty;
        for (std::size_t step = 1; step <= old.size(); ++step) {
            const Slot &slot = old[(empty + step) % old.size()];
            if (slot.entry == 0)
                continue;
            std::size_t at = home(slot.tag);
            while (slots_[at].entry != 0)
                at = (at + 1) & mask();
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    unsigned shift_ = 32;
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
};

} // namespace core
