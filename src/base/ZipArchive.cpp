/*
 * Packs files into a zip in one pass: sizes are summed first, then each file is streamed in blocks
 * through zlib's minizip into a temporary file, which is renamed over the target at the end. Early
 * exits go through one local lambda that closes the archive, deletes the temporary file and
 * reports the reason. Entry names taken so far are kept in a set, so later files can be given a
 * free one.
 */
#include "base/ZipArchive.h"

#include "base/FileNames.h"

#include <sys/stat.h>
#include <zip.h>

#include <ctime>
#include <fstream>
#include <set>
#include <system_error>

namespace ov {
namespace fs = std::filesystem;

namespace {

zip_fileinfo infoFor(const fs::path& file) {
    zip_fileinfo info{};
    struct stat st {};
    // A file that can't be queried gets the current time.
    const std::time_t t = ::stat(file.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_year counts from 1900, so 124 becomes 2024; the month stays zero-based, as minizip
    // expects.
    info.tmz_date = {static_cast<uInt>(local.tm_sec),  static_cast<uInt>(local.tm_min),
                     static_cast<uInt>(local.tm_hour), static_cast<uInt>(local.tm_mday),
                     static_cast<uInt>(local.tm_mon),  static_cast<uInt>(local.tm_year + 1900)};
    info.external_fa = 0100644u << 16;  // a plain file, readable by all
    return info;
}

}  // namespace

ZipStatus writeZipArchive(const fs::path& archive, const std::vector<fs::path>& files,
                          const std::function<bool(double)>& progress, std::string* errorOut) {
    // "/x/out.zip" is written as "/x/.out.zip.part"; sharing the directory lets the final rename
    // replace the target without copying.
    const fs::path temp = archive.parent_path() / ("." + archive.filename().string() + ".part");
    std::error_code ec;
    std::string error;
    zipFile zip = nullptr;
    // Set `error` before calling this: the remove overwrites `ec`, so its message must already be
    // copied. On success `errorOut` is left untouched.
    auto fail = [&](ZipStatus status) {
        if (zip) zipClose(zip, nullptr);
        fs::remove(temp, ec);
        if (errorOut) *errorOut = status == ZipStatus::Cancelled ? std::string("cancelled") : error;
        return status;
    };
    if (files.empty()) {
        error = "nothing to pack";
        return fail(ZipStatus::Failed);
    }
    std::uintmax_t total = 0, done = 0;
    for (const fs::path& f : files) {
        const auto size = fs::file_size(f, ec);
        if (ec) {
            error = f.filename().string() + ": " + ec.message();
            return fail(ZipStatus::Failed);
        }
        total += size;
    }
    fs::remove(temp, ec);
    zip = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        error = "the archive can't be created";
        return fail(ZipStatus::Failed);
    }
    std::set<std::string> used;
    std::vector<char> buffer(1 << 16);
    for (const fs::path& f : files) {
        const std::string name =
            freeName(f.filename().string(), [&](const std::string& n) { return used.count(n) > 0; });
        used.insert(name);
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            error = f.filename().string() + " can't be read";
            return fail(ZipStatus::Failed);
        }
        const zip_fileinfo info = infoFor(f);
        if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
            error = "the archive can't be written";
            return fail(ZipStatus::Failed);
        }
        // A short last read sets eof and fail but not bad, so its bytes are still written: 150000
        // bytes arrive as 65536, 65536 and 18928.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto n = in.gcount();
            if (in.bad()) {
                error = f.filename().string() + " can't be read";
                return fail(ZipStatus::Failed);
            }
            if (n > 0 && zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
                error = "the archive can't be written";
                return fail(ZipStatus::Failed);
            }
            done += static_cast<std::uintmax_t>(n);
            // When all files are empty the total is 0 and the share is 1.0. Reaching 1.0 doesn't
            // mean finished: closing and renaming still follow.
            if (progress && !progress(total ? static_cast<double>(done) / static_cast<double>(total) : 1.0))
                return fail(ZipStatus::Cancelled);
        }
        if (zipCloseFileInZip(zip) != ZIP_OK) {
            error = "the archive can't be written";
            return fail(ZipStatus::Failed);
        }
    }
    const int closed = zipClose(zip, nullptr);
    // Cleared before the result is checked, or `fail` would close the handle twice.
    zip = nullptr;
    if (closed != ZIP_OK) {
        error = "the archive can't be written";
        return fail(ZipStatus::Failed);
    }
    fs::rename(temp, archive, ec);
    if (ec) {
        error = ec.message();
        return fail(ZipStatus::Failed);
    }
    return ZipStatus::Done;
}

}  // namespace ov
