#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::handover {

// How other programs hand files to a running window. A hand-over block lists paths:
//   offset 0: N, the number of records (32-bit little-endian)
//   offset 4: S, the size of one record in bytes (32-bit little-endian)
//   offset 8 + i * S: record i, a path (UTF-8 bytes) ended by a NUL within the record.
// The block waits on the clipboard under the format "QuorvelGetFiles", and a request on the
// per-user local socket named after the window class "QuorvelMainFrame" tells the window to
// read it. A request may also carry the block itself, which leaves the user's clipboard alone
// and works without a display.
//
// A request: the message number 1027 (32-bit little-endian), the length of the block that
// follows (32-bit little-endian, 0 for "read the clipboard"), the block. The window answers
// with one byte once it has taken the files.

inline constexpr std::string_view clipboard_format = "QuorvelGetFiles";
inline constexpr std::string_view window_class = "QuorvelMainFrame";
inline constexpr std::uint32_t request_message = 1027;
inline constexpr std::size_t request_header_size = 8;
// A request whose block is larger than this is refused.
inline constexpr std::uint32_t max_block_size = 64u << 20;

// The socket: "QuorvelMainFrame" in $XDG_RUNTIME_DIR (a folder only its user may enter), or
// "QuorvelMainFrame-<uid>" in the temporary folder when that is not set.
std::string socket_path();

// A block listing `paths`, each record as long as the longest path and its NUL. Paths that
// hold a NUL cannot be listed and are left out.
std::string make_block(const std::vector<std::string>& paths);

// The paths of a block, in order. Damage costs only what it touches: a block shorter than its
// header gives nothing, records beyond the end of the data are not read, a record without its
// NUL is taken whole, empty records are skipped.
std::vector<std::string> read_block(std::string_view block);

// The request that carries `block` (empty: read the clipboard).
std::string make_request(std::string_view block);

// Sends `request` to the window listening at `socket`, if one runs and belongs to this user,
// and waits up to `timeout` for its answer. True when the window answered.
bool send_request(std::string_view request, const std::string& socket = socket_path(),
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// For a second start of the program with file arguments: when every argument names an
// existing file that is not a folder (and none looks like a switch), hands their full paths to
// a running window. False when that does not apply or no window took them, so that the
// command line goes its usual way. Starts no toolkit.
bool hand_over_arguments(int argc, char** argv, const std::string& socket = socket_path());

} // namespace ui::handover
