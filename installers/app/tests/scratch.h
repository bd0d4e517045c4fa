#pragma once
// Test helpers shared by the tests: a scratch folder, a scoped environment
// variable, a scratch HOME and TMPDIR with the program's variables cleared, and
// a tree of entries built from short texts.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::testkit {

namespace fs = std::filesystem;

/// A scratch folder in TMPDIR (or /tmp), removed with everything in it, even
/// where a test took its permissions away.
struct scratch {
  std::string path;
  explicit scratch(const std::string& prefix = "velmora-test") {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = tmpl;
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  ~scratch() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

/// Sets (or, with no value, unsets) an environment variable for one test and
/// puts the old value back.
struct envVar {
  std::string name;
  std::optional<std::string> old;
  envVar(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  envVar(const envVar&) = delete;
  envVar& operator=(const envVar&) = delete;
  ~envVar() {
    if (old) ::setenv(name.c_str(), old->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
};

/// Makes path the working folder for one test and puts the old one back.
struct workingDir {
  fs::path old = fs::current_path();
  explicit workingDir(const std::string& path) { fs::current_path(path); }
  workingDir(const workingDir&) = delete;
  workingDir& operator=(const workingDir&) = delete;
  ~workingDir() {
    std::error_code ec;
    fs::current_path(old, ec);
  }
};

/// A test's own HOME and TMPDIR: the folders homeName ("home" unless a test
/// needs a path with other characters in it) and "tmp" of a scratch folder,
/// every variable that steers the program or its requests (VELMORA_*, the
/// proxies) unset, and whatever the test sets with set(). The variables are
/// put back, the last set first, and the folder removed when it goes.
struct scratchEnv {
  scratch root;
  std::string home;
  std::string tmp = root / "tmp";

  explicit scratchEnv(const std::string& homeName = "home") : home(root / homeName) {
    fs::create_directory(home);
    fs::create_directory(tmp);
    set("HOME", home);
    set("TMPDIR", tmp);
    for (const char* v : {"VELMORA_AUTORUN", "VELMORA_DEBUG", "VELMORA_FALLBACK", "VELMORA_LANG",
                          "VELMORA_LIFELINE", "VELMORA_ONLY", "VELMORA_PAYLOAD", "VELMORA_SCRIPT",
                          "VELMORA_SCRIPTS", "VELMORA_SRC", "VELMORA_TEST", "VELMORA_UI", "HTTP_PROXY",
                          "http_proxy", "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy", "ALL_PROXY",
                          "all_proxy"}) {
      set(v, std::nullopt);
    }
  }
  scratchEnv(const scratchEnv&) = delete;
  scratchEnv& operator=(const scratchEnv&) = delete;
  ~scratchEnv() {
    while (!vars_.empty()) vars_.pop_back();
  }

  /// Sets (or, with no value, unsets) name until the end of the test.
  void set(const std::string& name, const std::optional<std::string>& value) { vars_.emplace_back(name, value); }

 private:
  std::list<envVar> vars_;
};

/// Writes text as the file path, runnable by its owner only.
inline void writeExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

/// Builds entries below root: "a/b/" a folder, "a/b" an empty file, "a -> t" a
/// symbolic link to t; missing parents are made.
inline void build(const std::string& root, const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    const size_t arrow = e.find(" -> ");
    const fs::path p = root + "/" + e.substr(0, arrow);
    fs::create_directories(p.parent_path());
    if (arrow != std::string::npos) fs::create_symlink(e.substr(arrow + 4), p);
    else if (e.ends_with('/')) fs::create_directories(p);
    else std::ofstream(p.string()).close();
  }
}

}  // namespace velmora::testkit
