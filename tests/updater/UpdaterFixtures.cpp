/*
 * Gives the updater tests a disposable home, plain file access and a way to run other programs to
 * their end. UseHome redirects the user's folders below a root, usually a TempFolder, which
 * deletes its tree when it goes. Python scripts and the zip patching are built on RunProgram, so a
 * failure there comes back as an exit status.
 */
#include "UpdaterFixtures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace updater_test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "trelm-updater-XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so afterwards the pattern is the
  // real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Errors are collected and dropped, because an exception from a destructor would end the test
  // program.
  std::error_code ec;
  // Read-only files and folders of the tests come away too.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void UseHome(const std::string& root) {
  const std::pair<const char*, const char*> vars[] = {
      {"HOME", "home"}, {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"}};
  for (auto [name, sub] : vars) {
    // With the root /tmp/x, XDG_DATA_HOME becomes /tmp/x/data. The variables hold for the whole
    // process and for the programs it starts.
    std::string folder = root + "/" + sub;
    fs::create_directories(folder);
    setenv(name, folder.c_str(), 1);
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at and not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

int RunProgram(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder changes in the child alone; the test keeps its own. Standard output is discarded,
  // while error output still shows.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 stands both for a program that did not start and for one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPython(const std::string& script, const std::vector<std::string>& args) {
  TempFolder folder;
  WriteFile(folder / "script.py", script);
  std::vector<std::string> argv = {"python3", folder / "script.py"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, folder.path());
}

void PatchUncompressedSize(const std::string& zipPath, const std::string& name, uint32_t size) {
  // The size stands twice in a zip, in the local header and in the central directory. Both get the
  // same number, so they agree with each other and not with the data. Every entry with the given
  // name is changed.
  int rc = RunPython(R"(
import struct, sys
path, name, size = sys.argv[1], sys.argv[2].encode(), int(sys.argv[3])
data = bytearray(open(path, 'rb').read())
def patch(sig, size_at, name_len_at, header):
    pos = 0
    while True:
        pos = data.find(sig, pos)
        if pos < 0: return
        n = struct.unpack_from('<H', data, pos + name_len_at)[0]
        if data[pos + header:pos + header + n] == name:
            struct.pack_into('<I', data, pos + size_at, size)
        pos += 4
patch(b'PK\x03\x04', 22, 26, 30)
patch(b'PK\x01\x02', 24, 28, 46)
open(path, 'wb').write(data)
)",
                     {zipPath, name, std::to_string(size)});
  if (rc != 0) throw std::runtime_error("patch failed");
}

}  // namespace updater_test
