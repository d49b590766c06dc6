// End-to-end run in a folder where no file can be created. As root,
// permission bits stop nothing, so the run is made as the user "nobody".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

TEST(StartupPermissionsTest, FolderWhereNoFileCanBeCreated) {
  if (windows_build()) {
    // Windows folders have no permission bits: only an access control list
    // refuses new files, and Wine does not enforce those.
    GTEST_SKIP() << "no folder refuses new files under Wine";
  }
  TempFolder folder, tool;
  std::string binary;
  RunOptions options;
  // nobody may enter the folder, read the parameter file and create folders,
  // but not create a file in the folder that root owns.
  if (!prepare_ordinary_user_run(folder.path(), tool.path(), &binary, &options)) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
  }
  write_bytes(folder / "Param.txt", "ShowInfo=NO\nFinvoiceFolder=Locked\n");
  fs::create_directory(folder / "Incoming material");
  fs::permissions(folder / "Incoming material", fs::perms::all);
  fs::create_directory(folder / "Locked");
  fs::permissions(folder / "Locked", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  const RunOutput run = run_binary(binary, folder.path(), {}, options);
  EXPECT_EQ(run.exit_status, 5);
  // The log cannot be opened in that folder either, so it stays absent.
  EXPECT_EQ(run.output,
            console_bytes("Permission denied\n   Opening of test file not succeeded\n"
                          "   Locked/_T_E_S_T._X_\n"
                          "\nInvoice handling ended. Click ENTER\n"));
  EXPECT_EQ(list_tree(folder.path()),
            (std::vector<std::string>{"Incoming material/", "Incoming material/Archive/",
                                      "Locked/", "Param.txt"}));
}

}  // namespace
}  // namespace fvsort::test
