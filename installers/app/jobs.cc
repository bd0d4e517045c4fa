#include "jobs.h"

#include <utility>

#include "app.h"
#include "job_lock.h"
#include "paths.h"
#include "runner.h"
#include "selection.h"
#include "temp_dir.h"
#include "user_folders.h"

namespace velmora {
namespace {

constexpr std::string_view embeddedFolder = "payload";
constexpr std::string_view marker = "payload/manifest.xml";
constexpr std::string_view skipped = "README.md";

std::string onlyEntry(const std::vector<std::string>& ids) { return "VELMORA_ONLY=" + joinIDs(ids); }

// Checks HOME and takes the job's lock on it: nothing is staged or run
// before both are done. Then, as the one job of this home, removes what
// killed runs left in the temporary folder.
error admit(jobLock& lock) {
  const std::string h = home();
  if (h.empty()) return noHome;
  if (!h.starts_with('/')) return relativeHome + h;
  if (error e = lock.take(h)) return e;
  removeDeadTemps();
  return std::nullopt;
}

}  // namespace

error writeNewFile(const std::string& path, std::string_view data) {
  return createFile(path, data, 0644, false);
}

payloadFolder payloadFolder::borrowed(std::string path) {
  payloadFolder f;
  f.borrowed_ = std::move(path);
  return f;
}

payloadFolder payloadFolder::owned(std::string path, fd lock) {
  payloadFolder f;
  f.owned_ = tempFolder(std::move(path), std::move(lock));
  return f;
}

bool hasPayload(const embeddedFS& fs) {
  return fs.exists(marker) || !envOr("VELMORA_PAYLOAD").empty();
}

payloadResult payload(const embeddedFS& fs, const fileWriter& write) {
  // The user's own folder: used as it is, whatever it holds or whether it exists.
  if (std::string own = envOr("VELMORA_PAYLOAD"); !own.empty()) {
    return {payloadFolder::borrowed(std::move(own)), std::nullopt};
  }
  if (!hasPayload(fs)) return {};

  tempResult made = tempDir();
  if (made.err) return {{}, made.err};
  // Owned from here on: every early return below removes it with what it holds.
  payloadFolder dir = payloadFolder::owned(std::move(made.path), std::move(made.lock));

  embeddedFS::listing list = fs.readDir(embeddedFolder);
  if (list.err) return {{}, list.err};
  for (const auto& entry : list.entries) {
    if (entry.dir || entry.name == skipped) continue;
    embeddedFS::content file = fs.readFile(std::string(embeddedFolder) + "/" + entry.name);
    if (file.err) return {{}, file.err};
    if (error e = write(join(dir.path(), entry.name), file.data)) return {{}, e};
  }
  return {std::move(dir), std::nullopt};
}

error doInstall(app& a, const std::string& mode, const std::vector<std::string>& ids,
                const embeddedFS& fs, const fileWriter& write) {
  selection chosen = known(ids, false);
  if (chosen.err) return chosen.err;
  jobLock lock;  // released after every folder of the job is gone
  if (error e = admit(lock)) return e;

  payloadResult staged = payload(fs, write);
  if (staged.err) return staged.err;
  // staged.folder removes a staged copy when this function returns, on every
  // path below, after runScript has removed its own folder.
  const std::string& dir = staged.folder.path();

  std::vector<std::string> env{"VELMORA_UI=1", onlyEntry(chosen.ids)};
  if (mode == "offline") {
    if (dir.empty()) return noPayload;
    env.push_back("VELMORA_SRC=" + dir);
  } else if (!dir.empty()) {
    env.push_back("VELMORA_FALLBACK=" + dir);
  }
  return runScript(a, "mac.sh", mode == "online", env, {lock.descriptor(), {staged.folder.lock()}});
}

error doUninstall(app& a, const std::vector<std::string>& ids) {
  selection chosen = known(ids, true);
  if (chosen.err) return chosen.err;
  jobLock lock;
  if (error e = admit(lock)) return e;
  return runScript(a, "mac-uninstall.sh", false, {"VELMORA_UI=1", onlyEntry(chosen.ids)},
                   {lock.descriptor(), {}});
}

}  // namespace velmora
