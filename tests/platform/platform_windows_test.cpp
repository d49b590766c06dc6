// Tests of what only the Windows platform layer does: the hidden temporaries
// that killed runs leave are removed by the next run that writes there.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

// A process of this test's own, started suspended: it runs until ended.
struct ChildProcess {
  PROCESS_INFORMATION info = {};
  bool start() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    char command[] = "cmd.exe /c exit 0";
    return CreateProcessA(nullptr, command, nullptr, nullptr, FALSE,
                          CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                          &info) != 0;
  }
  // Ends it; its id stays taken while the handle stays open.
  void end() {
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  ~ChildProcess() {
    if (info.hProcess == nullptr) return;
    end();
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
};

std::string temporary_of(DWORD id, int number) {
  return "~fvsort-" + std::to_string(id) + "-" + std::to_string(number) + ".tmp";
}

TEST(PendingFiles, HiddenTemporariesOfEndedProcessesAreRemovedBeforeTheFirstOne) {
  reset_faults();
  TempFolder folder;
  ChildProcess ended, running;
  ASSERT_TRUE(ended.start());
  ASSERT_TRUE(running.start());
  ended.end();
  struct {
    std::string name;
    bool kept;
  } const cases[] = {
      {temporary_of(ended.info.dwProcessId, 3), false},
      {temporary_of(4294967292u, 7), false},  // an id no process has
      {temporary_of(GetCurrentProcessId(), 999999), true},
      {temporary_of(running.info.dwProcessId, 1), true},
      {temporary_of(4294967292u, 7) + ".keep", true},
  };
  for (const auto& c : cases) {
    const std::string path = folder / c.name;
    test::write_bytes(path, "x");
    // As the layer leaves its own temporaries: hidden.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN)) << c.name;
  }
  PendingFile pending;
  ASSERT_TRUE(create_pending_file((folder.path() + "\\").c_str(), &pending));
  discard_pending_file(&pending);
  for (const auto& c : cases) {
    EXPECT_EQ(test::exists(folder / c.name), c.kept) << c.name;
  }
  // Only the first pending file of the run in a folder looks for them.
  test::write_bytes(folder / cases[1].name, "x");
  ASSERT_TRUE(create_pending_file((folder.path() + "\\").c_str(), &pending));
  discard_pending_file(&pending);
  EXPECT_TRUE(test::exists(folder / cases[1].name));
  reset_faults();
}

}  // namespace
}  // namespace fvsort
