// End-to-end tests of the installation: the tree that cmake --install puts
// under a prefix, and the contents and fields of the .deb and .tar.gz
// packages that CPack makes from this build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

// Runs a shell command line in the root folder; its standard output comes
// back, its standard error goes to the test's.
RunOutput shell(const std::string& command) {
  // The command reaches the shell as one argument, so the shell does the word splitting, the
  // redirections and the && chains. Callers must therefore quote each path they build in, and a
  // relative path would resolve against "/".
  return run_binary("/bin/sh", "/", {"-c", command});
}

// Single quotes keep spaces, $ and * literal for the shell. The text must not hold a single quote
// itself, since that would end the quoting early.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Only the exit status counts: command -v gives 0 when the shell finds the tool, and the path it
// prints is dropped. The name goes in unquoted, so it must be one plain word.
bool have_tool(const std::string& tool) {
  return shell("command -v " + tool + " >/dev/null").exit_status == 0;
}

// A newline at the very end adds no empty line: "a\nb\n" gives {"a", "b"}, and an empty text gives
// no lines. make_package counts files by this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Takes its list by value, so a constant such as kInstallTree can be passed and keeps its own
// order. Sorting both sides makes a comparison independent of the order in which a tool lists
// entries.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Makes the packages of one generator into folder; returns the path of the
// one package file it made, or "" after a failure of the test.
std::string make_package(const std::string& generator, const std::string& folder) {
  // CPack takes its settings from the configuration in the build folder, while -B sends the
  // package to the caller's temporary folder.
  const RunOutput made =
      shell(quoted(FVSORT_CPACK) + " --config " +
            quoted(std::string(FVSORT_BUILD_DIR) + "/CPackConfig.cmake") + " -G " +
            generator + " -B " + quoted(folder));
  // An ASSERT cannot stand in a function that returns a value, so a failure is only recorded here
  // and the function goes on. The "" it then returns lets the caller's own ASSERT end the test.
  EXPECT_EQ(made.exit_status, 0) << made.output;
  // The depth limit leaves out anything CPack puts in subfolders while it works. The doubled
  // backslashes reach the shell as \( and \), which hands the parentheses to find instead of
  // opening a subshell.
  const RunOutput found =
      shell("find " + quoted(folder) +
            " -maxdepth 1 -type f \\( -name '*.deb' -o -name '*.tar.gz' \\)");
  const std::vector<std::string> files = lines_of(found.output);
  EXPECT_EQ(files.size(), 1u) << found.output;
  return files.size() == 1 ? files[0] : "";
}

// The tree of an installation below its prefix.
const std::vector<std::string> kInstallTree = {
    "bin/",
    "bin/fvsort",
    "lib/",
    "lib/systemd/",
    "lib/systemd/system/",
    "lib/systemd/system/fvsort-failure@.service",
    "lib/systemd/system/fvsort.service",
    "lib/systemd/system/fvsort.timer",
    "lib/sysusers.d/",
    "lib/sysusers.d/fvsort.conf",
    "lib/tmpfiles.d/",
    "lib/tmpfiles.d/fvsort.conf",
    "share/",
    "share/doc/",
    "share/doc/fvsort/",
    "share/doc/fvsort/CHANGELOG.md",
    "share/doc/fvsort/LICENSE",
    "share/doc/fvsort/Param.txt",
    "share/doc/fvsort/README.md",
    "share/doc/fvsort/examples/",
    "share/doc/fvsort/examples/cron/",
    "share/doc/fvsort/examples/cron/fvsort",
    "share/doc/fvsort/examples/systemd/",
    "share/doc/fvsort/examples/systemd/fvsort-failure@.service",
    "share/doc/fvsort/examples/systemd/fvsort.service",
    "share/doc/fvsort/examples/systemd/fvsort.sysusers",
    "share/doc/fvsort/examples/systemd/fvsort.timer",
    "share/doc/fvsort/examples/systemd/fvsort.tmpfiles",
    "share/man/",
    "share/man/man1/",
    "share/man/man1/fvsort.1",
};

// The comparison with kInstallTree is exact, so an extra file fails just as a lacking one does. A
// newly installed file has to be added to that list, which the tar test reads too.
TEST(InstallTest, InstallPutsTheProgramTheManualPageAndTheDocumentsUnderThePrefix) {
  TempFolder prefix;
  // cmake --install copies what is already built, and --prefix overrides the prefix chosen at
  // configuration, so nothing outside the temporary folder is needed as a target.
  const RunOutput installed =
      shell(quoted(FVSORT_CMAKE) + " --install " + quoted(FVSORT_BUILD_DIR) +
            " --prefix " + quoted(prefix.path()));
  ASSERT_EQ(installed.exit_status, 0) << installed.output;
  EXPECT_EQ(list_tree(prefix.path()), sorted(kInstallTree));

  const RunOutput version = run_binary(prefix / "bin/fvsort", prefix.path(), {"-V"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, std::string("fvsort ") + FVSORT_VERSION + "\n");

  // Each pair names a file below the prefix and the file it must equal byte for byte.
  const struct {
    std::string installed;
    std::string original;
  } copies[] = {
      {"share/man/man1/fvsort.1", FVSORT_MAN_PAGE},
      {"share/doc/fvsort/Param.txt",
       std::string(FVSORT_SOURCE_DIR) + "/examples/demo/Param.txt"},
      {"share/doc/fvsort/LICENSE", std::string(FVSORT_SOURCE_DIR) + "/LICENSE"},
      {"share/doc/fvsort/examples/systemd/fvsort.timer",
       std::string(FVSORT_SOURCE_DIR) + "/examples/systemd/fvsort.timer"},
  };
  for (const auto& copy : copies) {
    EXPECT_EQ(read_bytes(prefix / copy.installed), read_bytes(copy.original))
        << copy.installed;
  }

  // Whatever the umask of the build: the program runs for everyone, the
  // documents are read-only for all but their owner.
  for (const std::string& entry : kInstallTree) {
    // lstat does not follow a link in the last place of a path, so a link installed instead of a
    // file would show its own mode and fail the check below.
    struct stat status {};
    ASSERT_EQ(lstat((prefix / entry).c_str(), &status), 0) << entry;
    // Folders end in '/' in the list. They share the program's mode because a folder needs its
    // execute bit to be entered.
    const bool runs = entry.back() == '/' || entry == "bin/fvsort";
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a mode such as
    // 04755 fails too.
    EXPECT_EQ(status.st_mode & 07777, runs ? 0755u : 0644u) << entry;
  }
}

TEST(InstallTest, DebianPackageHasItsFieldsAndDebianLayout) {
  // dpkg-shlibdeps is what CPack uses to work out the Depends field, and gzip reads the compressed
  // documents below. Without one of the tools the test is skipped, not failed.
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "gzip"}) {
    if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  TempFolder folder;
  const std::string deb = make_package("DEB", folder.path());
  ASSERT_FALSE(deb.empty());

  // The output ends in a newline, so the uses below cut it there: "amd64\n" becomes "amd64", and
  // the file name ends in "_amd64.deb".
  const std::string architecture = shell("dpkg --print-architecture").output;
  EXPECT_EQ(deb, folder / (std::string("fvsort_") + FVSORT_VERSION + "_" +
                           architecture.substr(0, architecture.find('\n')) + ".deb"));
  const struct {
    std::string field;
    // Containment suits values that vary or go on: "<" only asks that the maintainer has an
    // address part, and the newline and space after the description's first line ask for a longer
    // text below it. Depends stands twice because one field must name both libraries.
    std::string value_part;  // the field's value contains it
  } fields[] = {
      {"Package", "fvsort"},
      {"Version", FVSORT_VERSION},
      {"Architecture", architecture.substr(0, architecture.find('\n'))},
      {"Maintainer", "<"},
      {"Section", "utils"},
      {"Priority", "optional"},
      {"Description", "split and file Finvoice e-invoicing material\n "},
      // Worked out from the shared libraries the program links.
      {"Depends", "libc6 (>= "},
      {"Depends", "libstdc++6"},
  };
  for (const auto& f : fields) {
    const RunOutput value = shell("dpkg-deb -f " + quoted(deb) + " " + f.field);
    EXPECT_EQ(value.exit_status, 0) << f.field;
    EXPECT_NE(value.output.find(f.value_part), std::string::npos)
        << f.field << ": " << value.output;
  }
  // The loop above would accept a longer version that merely contains the right one, so here the
  // whole output is compared.
  EXPECT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Version").output,
            std::string(FVSORT_VERSION) + "\n");

  // dpkg-deb -c: mode, owner, size, date, time, path.
  const RunOutput listing = shell("dpkg-deb -c " + quoted(deb));
  ASSERT_EQ(listing.exit_status, 0);
  std::vector<std::string> paths;
  for (const std::string& line : lines_of(listing.output)) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    // Splitting at white space gives the path as the sixth word. A path with a space would be cut
    // short, but the list below has none.
    words >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << path;
    // This check is silent if the program is not listed at all; the comparison of all paths
    // catches that.
    if (path == "./usr/bin/fvsort") {
      EXPECT_EQ(mode, "-rwxr-xr-x");
    }
    paths.push_back(path);
  }
  EXPECT_EQ(sorted(paths),
            sorted({
                "./usr/",
                "./usr/bin/",
                "./usr/bin/fvsort",
                "./usr/lib/",
                "./usr/lib/systemd/",
                "./usr/lib/systemd/system/",
                "./usr/lib/systemd/system/fvsort-failure@.service",
                "./usr/lib/systemd/system/fvsort.service",
                "./usr/lib/systemd/system/fvsort.timer",
                "./usr/lib/sysusers.d/",
                "./usr/lib/sysusers.d/fvsort.conf",
                "./usr/lib/tmpfiles.d/",
                "./usr/lib/tmpfiles.d/fvsort.conf",
                "./usr/share/",
                "./usr/share/doc/",
                "./usr/share/doc/fvsort/",
                "./usr/share/doc/fvsort/CHANGELOG.md",
                "./usr/share/doc/fvsort/Param.txt",
                "./usr/share/doc/fvsort/README.md",
                "./usr/share/doc/fvsort/changelog.gz",
                "./usr/share/doc/fvsort/copyright",
                "./usr/share/doc/fvsort/examples/",
                "./usr/share/doc/fvsort/examples/cron/",
                "./usr/share/doc/fvsort/examples/cron/fvsort",
                "./usr/share/doc/fvsort/examples/systemd/",
                "./usr/share/doc/fvsort/examples/systemd/fvsort-failure@.service",
                "./usr/share/doc/fvsort/examples/systemd/fvsort.service",
                "./usr/share/doc/fvsort/examples/systemd/fvsort.sysusers",
                "./usr/share/doc/fvsort/examples/systemd/fvsort.timer",
                "./usr/share/doc/fvsort/examples/systemd/fvsort.tmpfiles",
                "./usr/share/man/",
                "./usr/share/man/man1/",
                "./usr/share/man/man1/fvsort.1.gz",
            }));

  // dpkg-deb -x only unpacks the files into this folder. Nothing is installed on the system, and
  // no package scripts run.
  const std::string tree = folder / "tree";
  ASSERT_EQ(shell("dpkg-deb -x " + quoted(deb) + " " + quoted(tree)).exit_status, 0);
  const struct {
    std::string name;
    std::string command;
    std::string expected;  // the output begins with it
  } contents[] = {
      {"manual page", "gzip -dc " + quoted(tree + "/usr/share/man/man1/fvsort.1.gz"),
       read_bytes(FVSORT_MAN_PAGE)},
      {"changelog in Debian's format",
       "gzip -dc " + quoted(tree + "/usr/share/doc/fvsort/changelog.gz"),
       std::string("fvsort (") + FVSORT_VERSION + ") unstable; urgency=medium\n"},
      {"copyright in Debian's format",
       "cat " + quoted(tree + "/usr/share/doc/fvsort/copyright"),
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"},
      {"program", quoted(tree + "/usr/bin/fvsort") + " --version",
       std::string("fvsort ") + FVSORT_VERSION + "\n"},
  };
  for (const auto& c : contents) {
    const RunOutput shown = shell(c.command);
    EXPECT_EQ(shown.exit_status, 0) << c.name;
    // An output shorter than the expected text compares unequal, so an empty output fails here as
    // well.
    EXPECT_TRUE(shown.output.compare(0, c.expected.size(), c.expected) == 0)
        << c.name << ": " << shown.output.substr(0, 200);
  }
  // Compressed as gzip -9n does: the header holds no file name (flag bit 3)
  // and a zero time stamp (bytes 4 to 7), so that the package is the same
  // from one build to the next.
  for (const char* file :
       {"/usr/share/man/man1/fvsort.1.gz", "/usr/share/doc/fvsort/changelog.gz"}) {
    const std::string bytes = read_bytes(tree + file);
    // Ten bytes is the fixed length of a gzip header. The ASSERT keeps the reads at offsets 3 and
    // 4 inside the string.
    ASSERT_GE(bytes.size(), 10u) << file;
    EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b") << file;
    EXPECT_EQ(bytes[3] & 0x08, 0) << file;
    // The count and character form is needed because a literal of null characters would convert to
    // an empty string.
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << file;
  }
}

TEST(InstallTest, TarPackageHoldsTheInstallTreeInOneFolder) {
  if (!have_tool("tar")) GTEST_SKIP() << "tar is not installed";
  TempFolder folder;
  const std::string archive = make_package("TGZ", folder.path());
  ASSERT_FALSE(archive.empty());
  // The archive is named after its single top folder, so the same text serves for the file name
  // and for the prefix of each entry.
  const std::string top = std::string("fvsort-") + FVSORT_VERSION + "-Linux";
  EXPECT_EQ(archive, folder / (top + ".tar.gz"));

  const RunOutput listing = shell("tar -tzf " + quoted(archive));
  ASSERT_EQ(listing.exit_status, 0);
  std::vector<std::string> expected;
  // For example, "bin/fvsort" is expected as top + "/bin/fvsort". Taking the entries from
  // kInstallTree ties the archive to what the install test checks.
  for (const std::string& entry : kInstallTree) expected.push_back(top + "/" + entry);
  std::vector<std::string> entries = lines_of(listing.output);
  // Some tar versions list the top folder itself, others do not.
  entries.erase(std::remove(entries.begin(), entries.end(), top + "/"), entries.end());
  EXPECT_EQ(sorted(entries), sorted(expected));
}

}  // namespace
}  // namespace fvsort::test
