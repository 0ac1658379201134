/*
 * Passes file paths to a running window over a Unix stream socket. hand_over_arguments checks and
 * completes the command line's paths, make_block packs them into equal-sized records, make_request
 * puts the message number and length in front, and send_request delivers the bytes and waits for a
 * one-byte answer. read_block is the receiving counterpart of make_block and relies on the same
 * header and NUL padding. Failures are reported as false or an empty list, not as messages.
 */
#include "converter/ui/handover.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ui::handover {

namespace {

void put_u32(std::string& out, std::uint32_t value) {
    // Lowest byte first, whatever the machine's own order: 1027 (0x403) is written as 03 04 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(std::string_view data, std::size_t at) {
    std::uint32_t value = 0;
    // Starts from the highest byte. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended over the rest. The caller must make sure that four bytes exist at `at`.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    return value;
}

// Owns the socket, so that each early return in send_request closes it.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string socket_path() {
    const std::string name(window_class);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && is_directory(runtime)) {
        std::string path = std::string(runtime) + "/" + name;
        // Strictly shorter, because sun_path must also hold the closing NUL.
        if (path.size() < sizeof(sockaddr_un{}.sun_path))
            return path;
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary && *temporary == '/' ? temporary : "/tmp";
    // The user id keeps the sockets of different users apart in a shared temporary folder.
    std::string path = folder + "/" + name + "-" + std::to_string(::getuid());
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        path = "/tmp/" + name + "-" + std::to_string(::getuid());
    return path;
}

std::string make_block(const std::vector<std::string>& paths) {
    std::vector<const std::string*> listed;
    // Starting at 1 keeps the record size above zero even for an empty list; read_block gives up
    // on a size of zero.
    std::size_t record = 1;
    for (const std::string& path : paths) {
        if (path.empty() || path.find('\0') != std::string::npos)
            continue;
        listed.push_back(&path);
        record = std::max(record, path.size() + 1);
    }
    std::string block;
    put_u32(block, static_cast<std::uint32_t>(listed.size()));
    put_u32(block, static_cast<std::uint32_t>(record));
    block.reserve(request_header_size + listed.size() * record);
    for (const std::string* path : listed) {
        block += *path;
        // Pads to the common size, which leaves at least one NUL after each path: with "/a" and
        // "/bcd" the record is 5 bytes and "/a" gets three NULs.
        block.append(record - path->size(), '\0');
    }
    return block;
}

std::vector<std::string> read_block(std::string_view block) {
    std::vector<std::string> paths;
    if (block.size() < request_header_size)
        return paths;
    const std::uint64_t count = get_u32(block, 0);
    const std::uint64_t record = get_u32(block, 4);
    if (record == 0)
        return paths;
    // The count in the header is only an upper limit. If it says 4 records of 5 bytes but 12 bytes
    // follow, 12 / 5 = 2 records are read and the last 2 bytes are ignored.
    const std::uint64_t whole_records = (block.size() - request_header_size) / record;
    const std::uint64_t readable = std::min(count, whole_records);
    for (std::uint64_t i = 0; i < readable; ++i) {
        std::string_view text = block.substr(request_header_size + i * record, record);
        text = text.substr(0, text.find('\0'));
        if (!text.empty())
            paths.emplace_back(text);
    }
    return paths;
}

std::string make_request(std::string_view block) {
    std::string request;
    put_u32(request, request_message);
    put_u32(request, static_cast<std::uint32_t>(block.size()));
    request += block;
    return request;
}

bool send_request(std::string_view request, const std::string& socket,
                  std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket.empty() || socket.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);

    Descriptor connection{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (connection.fd < 0)
        return false;
    if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;
    // The paths go only to a window of the same user.
    ucred peer{};
    socklen_t peer_size = sizeof(peer);
    if (::getsockopt(connection.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 ||
        peer.uid != ::getuid())
        return false;

    // One deadline covers both sending and waiting for the answer, so a slow send leaves less time
    // for the reply.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto remaining = [&deadline] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Kept at zero or above because poll takes a negative timeout as "wait forever".
        return static_cast<int>(
            std::max<std::int64_t>(0, std::min<std::int64_t>(left.count(), INT_MAX)));
    };
    std::size_t sent = 0;
    while (sent < request.size()) {
        pollfd ready{connection.fd, POLLOUT, 0};
        if (::poll(&ready, 1, remaining()) <= 0)
            return false;
        // MSG_NOSIGNAL turns a window that closes its end into an error return instead of a
        // SIGPIPE, which would by default end this program. A send may take only part of the data,
        // hence the loop.
        const ssize_t written =
            ::send(connection.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(written);
    }
    for (;;) {
        pollfd ready{connection.fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, remaining());
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        char answer = 0;
        const ssize_t got = ::recv(connection.fd, &answer, 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // The value of the byte does not matter. Zero means the window closed the connection
        // without answering, which counts as failure.
        return got == 1;
    }
}

bool hand_over_arguments(int argc, char** argv, const std::string& socket) {
    if (argc < 2)
        return false;
    std::string working_directory;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (argument.empty() || argument.front() == '-')
            return false;
        struct stat info {};
        // A single unsuitable argument calls off the whole hand-over before anything is sent, so
        // the files are never split between two windows.
        if (::stat(argument.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            return false;
        if (argument.front() == '/') {
            paths.push_back(argument);
            continue;
        }
        // Looked up once, at the first relative path, and reused for later ones.
        if (working_directory.empty()) {
            char* current = ::getcwd(nullptr, 0);
            if (!current)
                return false;
            working_directory = current;
            std::free(current);
        }
        std::string path = working_directory;
        if (path.back() != '/')
            path += '/';
        // In "/home/u", both "a.png" and "./a.png" become "/home/u/a.png"; a leading "../" stays
        // in the path as it is.
        path += argument.compare(0, 2, "./") == 0 ? argument.substr(2) : argument;
        paths.push_back(std::move(path));
    }
    return send_request(make_request(make_block(paths)), socket);
}

} // namespace ui::handover
