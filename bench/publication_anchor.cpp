// The least work that gives a batch's message files durably, the yardstick
// of bench/publication_bench: read each source whole, write each invoice with one
// call into a new file, move the source into the archive, one syncfs.
// Usage: publication_anchor <source folder> <invoice folder> <archive folder>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string read_whole(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  struct stat status;
  if (::fstat(fd, &status) == 0) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string sources = std::string(argv[1]) + "/";
  const std::string invoices = std::string(argv[2]) + "/";
  const std::string archive = std::string(argv[3]) + "/";
  std::vector<std::string> names;
  if (DIR* listing = ::opendir(argv[1])) {
    while (const dirent* entry = ::readdir(listing)) {
      if (entry->d_name[0] != '.' && entry->d_type == DT_REG)
        names.push_back(entry->d_name);
    }
    ::closedir(listing);
  }
  long number = 0;
  std::string file;
  for (const std::string& name : names) {
    const std::string bytes = read_whole(sources + name);
    for (std::size_t at = 0;;) {
      const std::size_t root = bytes.find("<Finvoice", at);
      if (root == std::string::npos) break;
      // The root's own name (Finvoice, Finvoiceack or FinvoiceReceiverInfo)
      // gives its end tag.
      const std::size_t name_end = bytes.find_first_of(" \t\r\n/>", root + 1);
      if (name_end == std::string::npos) break;
      const std::string end_tag =
          "</" + bytes.substr(root + 1, name_end - root - 1) + ">";
      const std::size_t end = bytes.find(end_tag, root);
      if (end == std::string::npos) break;
      const std::size_t declaration = bytes.rfind("<?xml", root);
      const std::size_t first = declaration == std::string::npos ? root : declaration;
      file.assign(bytes, first, end + end_tag.size() - first).append("\r\n");
      const std::string path = invoices + std::to_string(number++) + ".xml";
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 ||
          ::write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
        return 1;
      }
      ::close(fd);
      at = end + end_tag.size();
    }
    if (::renameat2(AT_FDCWD, (sources + name).c_str(), AT_FDCWD,
                    (archive + name).c_str(), RENAME_NOREPLACE) != 0) {
      return 1;
    }
  }
  const int folder = ::open(argv[2], O_RDONLY | O_DIRECTORY);
  if (folder < 0 || ::syncfs(folder) != 0) return 1;
  ::close(folder);
  return 0;
}
