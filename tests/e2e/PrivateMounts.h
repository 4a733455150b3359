#pragma once

// The program run with data folders that are private mounts (a small tmpfs, a read-only bind) in a user and mount
// namespace of its own (`unshare -rm`), so that tests need no privileges.

#include <filesystem>
#include <string>
#include <vector>

#include "support/ServerProcess.h"
#include "support/TempDir.h"

namespace ov::test {

inline const std::filesystem::path& shell() {
    static const std::filesystem::path sh = "/bin/sh";
    return sh;
}

/// Runs the program inside a user and mount namespace of its own after `script` (sh) has prepared its mounts.
/// SIGTERM to the wrapper reaches the program; once the program has ended, `after` runs (still inside) and the
/// wrapper ends with the program's status.
inline std::vector<std::string> inNamespace(const std::string& script, const std::string& after = "true") {
    return {findProgram("unshare").string(),
            "-rm",
            shell().string(),
            "-c",
            "set -e; " + script + "; set +e; \"$@\" & p=$!; trap 'kill -TERM $p' TERM; wait $p; rc=$?; " +
                "if [ $rc -gt 128 ]; then wait $p; rc=$?; fi; " + after + "; exit $rc",
            "wrapper"};
}

/// Whether this system lets an unprivileged user make such a namespace and mount a tmpfs in it.
inline bool namespacesAllowed() {
    const std::filesystem::path unshare = findProgram("unshare");
    if (unshare.empty()) return false;
    TempDir dir;
    ChildProcess probe;
    if (!probe.start({unshare.string(), "-rm", shell().string(), "-c",
                      "mount -t tmpfs -o size=64k tmpfs " + dir.path().string()},
                     {}, dir / "probe.log"))
        return false;
    return probe.wait() == 0;
}

/// `p` in single quotes, for the scripts above.
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace ov::test
