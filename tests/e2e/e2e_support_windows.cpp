// Starting a binary on Windows, through CreateProcess, with standard output
// captured through a pipe.
#include <windows.h>

#include <cstdio>
#include <string>

#include "e2e/e2e_support.h"

namespace fvsort::test {
namespace {

// One word of a command line, quoted so that the C run-time's argument
// parser gives it back as it stands.
void append_quoted(std::string* line, const std::string& word) {
  if (!line->empty()) line->push_back(' ');
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    line->append(word);
    return;
  }
  line->push_back('"');
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line->append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(2 * backslashes, '\\');
  line->push_back('"');
}

}  // namespace

RunOutput run_binary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& args, const RunOptions& options) {
  std::string line;
  for (const std::string& word : options.wrapper) append_quoted(&line, word);
  append_quoted(&line, binary);
  for (const std::string& word : args) append_quoted(&line, word);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {-1, "pipe failed"};
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  // A file as input shares its position with the child, which shows how
  // much the run read of it.
  HANDLE input = nullptr;
  if (options.input == Input::Text) {
    char folder_name[MAX_PATH], file_name[MAX_PATH];
    GetTempPathA(MAX_PATH, folder_name);
    GetTempFileNameA(folder_name, "fvi", 0, file_name);
    input = CreateFileA(file_name, GENERIC_READ | GENERIC_WRITE, 0, &inherit,
                        CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD put = 0;
    WriteFile(input, options.text.data(), static_cast<DWORD>(options.text.size()), &put,
              nullptr);
    SetFilePointer(input, 0, nullptr, FILE_BEGIN);
  } else if (options.input == Input::Empty) {
    input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
  }
  // Standard error goes to a file of its own, read once the run has ended.
  char error_folder[MAX_PATH], error_name[MAX_PATH];
  GetTempPathA(MAX_PATH, error_folder);
  GetTempFileNameA(error_folder, "fve", 0, error_name);
  HANDLE error_output = CreateFileA(error_name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (error_output == INVALID_HANDLE_VALUE) error_output = nullptr;

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;  // none at all with Input::Closed
  startup.hStdOutput = write_end;
  startup.hStdError = error_output;
  PROCESS_INFORMATION process = {};
  // Wine now and then refuses to start a process on a loaded machine; a
  // start that failed did nothing, so it is tried again.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(500);
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             folder.c_str(), &startup, &process);
  }
  const DWORD start_error = started ? 0 : GetLastError();
  CloseHandle(write_end);
  RunOutput result{-1, std::string()};
  if (!started) {
    if (error_output != nullptr) CloseHandle(error_output);
    CloseHandle(read_end);
    if (input != nullptr) CloseHandle(input);
    result.output = "CreateProcess failed, error " + std::to_string(start_error);
    return result;
  }
  char block[4096];
  DWORD got = 0;
  while (ReadFile(read_end, block, sizeof block, &got, nullptr) && got > 0) {
    result.output.append(block, got);
  }
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  result.exit_status = static_cast<int>(status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (options.input == Input::Text) {
    LARGE_INTEGER zero = {}, position = {};
    SetFilePointerEx(input, zero, &position, FILE_CURRENT);
    result.input_read = static_cast<long>(position.QuadPart);
  }
  if (input != nullptr) CloseHandle(input);
  if (error_output != nullptr) {
    SetFilePointer(error_output, 0, nullptr, FILE_BEGIN);
    while (ReadFile(error_output, block, sizeof block, &got, nullptr) && got > 0) {
      result.error.append(block, got);
    }
    CloseHandle(error_output);
  }
  return result;
}

// Permission bits do not exist here; nothing is run as another user.
bool running_as_root() { return false; }

std::vector<std::string> as_nobody() { return {}; }

}  // namespace fvsort::test
