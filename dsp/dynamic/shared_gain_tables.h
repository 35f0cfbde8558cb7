#pragma once
// Gain tables filled once per process and copied by later fills with the same settings, so
// that creating a gain computer, or rebuilding its table for a curve the process has
// filled before, does not recompute an identical table.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Vexa {

/// A table is kept under a key that holds everything its fill reads: the table's size and
/// resolution and the curve settings (compared bit for bit). A copy of a kept table is
/// therefore what a fill would write, entry for entry.
///
/// Off the audio path only (constructors and rebuild jobs): both calls take a lock, and
/// `keep` allocates until kLimit tables are kept; afterwards it reuses the memory of the
/// table used least recently. The tables live as long as the process.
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

  // The plug-in's tables are 2 MiB each: at most 16 MiB per process.
  static constexpr std::size_t kLimit = 8;

  /// Copies the table kept for `key` into `table` (key.size entries); false when none is.
  /// Each entry is written as a relaxed atomic store, as a fill writes it, so the copy may
  /// go into a table that a rebuild job owns.
  static bool copy(const Key& key, DataType* table)
  {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Entry& e : s.entries) {
      if (e.key == key) {
        e.used = ++s.clock;
        const DataType* from = e.table.get();
        for (std::uint64_t j = 0; j < key.size; ++j) {
          std::atomic_ref<DataType>(table[j]).store(from[j], std::memory_order_relaxed);
        }
        return true;
      }
    }
    return false;
  }

  /// Keeps a copy of `table` (key.size entries) for `key`, unless one is kept already; a
  /// full store gives up the table used least recently.
  static void keep(const Key& key, const DataType* table)
  {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (std::any_of(s.entries.begin(), s.entries.end(), [&](const Entry& e) { return e.key == key; })) {
      return;
    }
    Entry* kept = nullptr;
    if (s.entries.size() < kLimit) {
      kept = &s.entries.emplace_back();
    } else {
      kept = &*std::min_element(s.entries.begin(), s.entries.end(),
                                [](const Entry& a, const Entry& b) { return a.used < b.used; });
    }
    if (!kept->table || kept->key.size != key.size) {
      kept->table.reset(new DataType[static_cast<std::size_t>(key.size)]);
    }
    kept->key = key;
    kept->used = ++s.clock;
    std::copy(table, table + key.size, kept->table.get());
  }

private:
  struct Entry
  {
    Key key{};
    std::unique_ptr<DataType[]> table;
    std::uint64_t used = 0;  // the store's clock when last kept or copied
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
