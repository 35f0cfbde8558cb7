#pragma once
// Gain tables filled once per process and copied by later constructions with the same
// settings, so that creating a gain computer does not recompute an identical table.

#include <algorithm>
#include <array>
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
/// For construction only: both calls take a lock and `keep` allocates; never call them
/// from the audio path. At most kLimit tables are kept, for the life of the process.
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

  static constexpr std::size_t kLimit = 4;

  /// Copies the table kept for `key` into `table` (key.size entries); false when none is.
  static bool copy(const Key& key, DataType* table)
  {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Entry& e : s.entries) {
      if (e.key == key) {
        std::copy(e.table.get(), e.table.get() + key.size, table);
        return true;
      }
    }
    return false;
  }

  /// Keeps a copy of `table` (key.size entries) for `key`, unless one is kept already or
  /// the store is full.
  static void keep(const Key& key, const DataType* table)
  {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.entries.size() >= kLimit ||
        std::any_of(s.entries.begin(), s.entries.end(), [&](const Entry& e) { return e.key == key; })) {
      return;
    }
    std::unique_ptr<DataType[]> kept(new DataType[static_cast<std::size_t>(key.size)]);
    std::copy(table, table + key.size, kept.get());
    s.entries.push_back(Entry{key, std::move(kept)});
  }

private:
  struct Entry
  {
    Key key;
    std::unique_ptr<DataType[]> table;
  };
  struct Store
  {
    std::mutex mutex;
    std::vector<Entry> entries;
  };
  static Store& store()
  {
    static Store s;
    return s;
  }
};

}  // namespace Vexa
