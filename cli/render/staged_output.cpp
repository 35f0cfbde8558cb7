#include "cli/render/staged_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vexa::render {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
  struct stat sa
  {};
  struct stat sb
  {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
    return false;
  }
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::filesystem::path through_links(const std::filesystem::path& path)
{
  std::filesystem::path at = path;
  // A bound on the chain, as the kernel has (ELOOP): a loop ends as the last link.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(at, ec)) {
      break;
    }
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec) {
      break;
    }
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at;
}

StagedOutput::StagedOutput(const std::filesystem::path& given) : shown(given), final_path(through_links(given))
{
  const std::filesystem::path& target = final_path;
  // mkstemp creates the file with mode 0600: it gets the mode of the file it replaces,
  // else what a plain create would give.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat existing
  {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (::access(target.c_str(), W_OK) != 0 || (existing.st_mode & 0222) == 0) {
      throw std::runtime_error("cannot write " + shown.string() + ": it is read-only, so it is not replaced");
    }
    mode = existing.st_mode & 07777;
  }

  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string leaf = ".";
  leaf += target.filename().string();
  leaf += ".XXXXXX";
  create(dir / leaf, mode);
}

StagedOutput::StagedOutput(const Spool& spool) : shown(spool.shown)
{
  create(spool.directory / ".vexa-render-spool.XXXXXX", 0600);
}

void StagedOutput::create(const std::filesystem::path& path_pattern, mode_t mode)
{
  const std::string pattern = path_pattern.string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const InterruptsHeld held;
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throw std::runtime_error("cannot write " + shown.string() + ": " + std::strerror(errno));
  }
  try {
    temp = name.data();
    cleanup = std::make_unique<InterruptCleanup>(temp);
  } catch (...) {
    // No destructor runs for a constructor that throws: the file goes here.
    ::unlink(name.data());
    ::close(fd);
    throw;
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

StagedOutput::~StagedOutput()
{
  if (!committed && !temp.empty()) {
    ::unlink(temp.c_str());
  }
  // `cleanup` goes after the file: an interrupt in between finds no file to remove.
}

void StagedOutput::commit()
{
  if (final_path.empty()) {
    throw std::logic_error("a spool has no target to commit to");
  }
  if (::rename(temp.c_str(), final_path.c_str()) != 0) {
    throw std::runtime_error("cannot write " + shown.string() + ": " + std::strerror(errno));
  }
  committed = true;
  cleanup.reset();
}

}  // namespace Vexa::render
