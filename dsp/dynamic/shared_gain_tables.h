#pragma once
// Gain tables filled once per process and read by every later gain computer with the same
// settings, so that creating one, or rebuilding its table for a curve the process has
// filled before, neither recomputes nor copies an identical table.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vexa {

/// A table is kept under a key that holds everything its fill reads: the table's size and
/// resolution and the curve settings (compared bit for bit). A kept table is therefore
/// what a fill would write, entry for entry.
///
/// Off the audio path only (constructors and rebuild jobs): both calls take a lock, and
/// `keep` allocates. A kept table lives while the store or a gain computer holds it.
template <typename DataType, std::size_t Settings>
class SharedGainTables
{
public:
  struct Key
  {
    std::uint64_t size;
    std::uint64_t resolution;
    std::array<DataType, Settings> settings;

    bool operator==(const Key& other) const noexcept
    {
      if (size != other.size || resolution != other.resolution) {
        return false;
      }
      for (std::size_t k = 0; k < Settings; ++k) {
        if (std::bit_cast<std::uint64_t>(static_cast<double>(settings[k])) !=
            std::bit_cast<std::uint64_t>(static_cast<double>(other.settings[k]))) {
          return false;
        }
      }
      return true;
    }
  };

  // The plug-in's tables are 2 MiB each: at most 16 MiB per process, besides tables that
  // gain computers still use after the store gave them up.
  static constexpr std::size_t kLimit = 8;

  /// The table kept for `key` (key.size entries, never written again); null when none is.
  /// Gain computers read it in place of a table of their own.
  static std::shared_ptr<const DataType[]> find(const Key& key)
  {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Entry& e : s.entries) {
      if (e.key == key) {
        e.used = ++s.clock;
        return e.table;
      }
    }
    return nullptr;
  }

  /// Keeps a copy of `table` (key.size entries) for `key`, unless one is kept already; a
  /// full store gives up the table used least recently (its users keep it alive).
  static void keep(const Key& key, const DataType* table)
  {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::any_of(s.entries.begin(), s.entries.end(), [&](const Entry& e) { return e.key == key; })) {
      return;
    }
    std::shared_ptr<DataType[]> kept(new DataType[static_cast<std::size_t>(key.size)]);
    std::copy(table, table + key.size, kept.get());
    Entry* slot = nullptr;
    if (s.entries.size() < kLimit) {
      slot = &s.entries.emplace_back();
    } else {
      slot = &*std::min_element(s.entries.begin(), s.entries.end(),
                                [](const Entry& a, const Entry& b) { return a.used < b.used; });
    }
    *slot = Entry{key, std::move(kept), ++s.clock};
  }

private:
  struct Entry
  {
    Key key{};
    std::shared_ptr<const DataType[]> table;
    std::uint64_t used = 0;  // the store's clock when last kept or found
  };
  struct Store
  {
    std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t clock = 0;
  };
  static Store& store()
  {
    static Store s;
    return s;
  }
};

}  // namespace Vexa
