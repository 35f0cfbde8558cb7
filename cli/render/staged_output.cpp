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

StagedOutput::StagedOutput(const std::filesystem::path& target) : final_path(target)
{
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string leaf = ".";
  leaf += target.filename().string();
  leaf += ".XXXXXX";
  const std::string pattern = (dir / leaf).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates the file with mode 0600; widen it to what a plain create would give.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  temp = name.data();
}

StagedOutput::~StagedOutput()
{
  if (!committed && !temp.empty()) {
    ::unlink(temp.c_str());
  }
}

void StagedOutput::commit()
{
  if (::rename(temp.c_str(), final_path.c_str()) != 0) {
    throw std::runtime_error("cannot write " + final_path.string() + ": " + std::strerror(errno));
  }
  committed = true;
}

}  // namespace Vexa::render
