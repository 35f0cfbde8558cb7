#pragma once

// Writing a result file so that a failure never leaves a half-written or clobbered file:
// the data goes to a temporary file beside the target, which is renamed over the target
// only when complete.

#include "cli/render/interrupt_cleanup.h"

#include <filesystem>
#include <memory>

#include <sys/types.h>

namespace Vexa::render {

/// True when `a` and `b` name the same existing file (same device and inode, so hard
/// links, symbolic links and other spellings of the path count as the same file).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

/// The file a write to `path` lands in: `path` itself, or for a symbolic link the file
/// at the end of its chain of links (which need not exist yet).
std::filesystem::path through_links(const std::filesystem::path& path);

/// A temporary file ".NAME.XXXXXX" in the target's directory, created at
/// construction with the mode of the file it will replace, else 0666 less the umask like
/// an ordinary new file. commit() renames it over the target; without a commit the
/// destructor removes it, and so does an interrupt (see interrupt_cleanup.h).
/// Throws std::runtime_error "cannot write TARGET: REASON" when the directory does not
/// exist or is not writable, when TARGET exists and is read-only (no write permission for
/// the user, or no write bit at all: like cp, a file the user cannot write is not
/// replaced), or when the rename fails. A target that is a symbolic link is written
/// through: the file it leads to is replaced (atomically, by the same rename) and the link
/// stays. Messages name the target as given, never the temporary file.
class StagedOutput
{
public:
  explicit StagedOutput(const std::filesystem::path& target);
  /// A spool: a private temporary file ".vexa-render-spool.XXXXXX" (mode 0600) in
  /// `directory`, for data that is copied elsewhere once complete. No fixed name is
  /// looked at or followed, so nobody else's file or link in a shared directory (/tmp)
  /// can redirect or refuse it. It has no target: commit() must not be called; the
  /// destructor (or an interrupt) removes it. `shown` names it in messages.
  struct Spool
  {
    std::filesystem::path directory;
    std::filesystem::path shown;
  };
  explicit StagedOutput(const Spool& spool);
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;
  ~StagedOutput();

  /// Where to write the data until commit().
  const std::filesystem::path& temporary() const noexcept { return temp; }
  const std::filesystem::path& target() const noexcept { return shown; }
  void commit();

private:
  void create(const std::filesystem::path& pattern, mode_t mode);

  std::filesystem::path shown;       // the target as given
  std::filesystem::path final_path;  // the file replaced: the target through its links
  std::filesystem::path temp;
  std::unique_ptr<InterruptCleanup> cleanup;
  bool committed = false;
};

}  // namespace Vexa::render
