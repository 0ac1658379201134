/*
 * Accepts local socket connections, gathers a request that may arrive in pieces and turns it into
 * one of two signals. listen claims the path, on_new_connection admits peers and starts their time
 * limit, and on_ready_read keeps unfinished bytes in a property of the socket until the request is
 * complete. A complete request is answered with one byte and the connection is closed, so a
 * connection carries one request.
 */
#include "converter/ui/handover_server.hpp"

#include "converter/ui/handover.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <sys/socket.h>
#include <unistd.h>

namespace ui {

namespace {

constexpr int silence_limit_ms = 10000;
constexpr const char* buffer_property = "handover_buffer";

// Least significant byte first: the bytes 2C 01 00 00 give 0x012C, which is 300. The caller makes
// sure that at + 4 bytes are there.
std::uint32_t get_u32(const QByteArray& data, int at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    return value;
}

bool same_user(const QLocalSocket* socket) {
    // The kernel fills this in, so the peer cannot state its own user; a failed query counts as
    // another user.
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

} // namespace

HandoverServer::HandoverServer(QObject* parent) : QObject(parent) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &HandoverServer::on_new_connection);
}

HandoverServer::~HandoverServer() {
    if (server_->isListening())
        server_->close(); // removes the socket file
}

bool HandoverServer::is_listening() const { return server_->isListening(); }

bool HandoverServer::listen(const std::string& socket) {
    if (server_->isListening())
        return true;
    path_ = socket;
    const QString name = QString::fromLocal8Bit(socket.c_str());
    // Listening replaces whatever file stands at the path, so a window that answers there is
    // asked first and left alone; a file nobody answers on is a leftover.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void HandoverServer::on_new_connection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!same_user(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { on_ready_read(socket); });
        // Counts from acceptance and is not restarted by data. The socket is the context object,
        // so its deletion cancels the timer.
        QTimer::singleShot(silence_limit_ms, socket, [socket] { socket->abort(); });
        // Bytes that came before readyRead was connected would otherwise wait for the next signal.
        on_ready_read(socket);
    }
}

void HandoverServer::on_ready_read(QLocalSocket* socket) {
    QByteArray buffer = socket->property(buffer_property).toByteArray();
    buffer += socket->readAll();
    if (buffer.size() < static_cast<qsizetype>(handover::request_header_size)) {
        socket->setProperty(buffer_property, buffer);
        return;
    }
    const std::uint32_t message = get_u32(buffer, 0);
    const std::uint32_t length = get_u32(buffer, 4);
    // Checked once the header is in, before a block of that length is collected.
    if (message != handover::request_message || length > handover::max_block_size) {
        socket->abort();
        return;
    }
    const qsizetype wanted = static_cast<qsizetype>(handover::request_header_size) + length;
    if (buffer.size() < wanted) {
        socket->setProperty(buffer_property, buffer);
        return;
    }
    socket->setProperty(buffer_property, QByteArray());
    // Cut off before the signals, so bytes arriving while a slot runs cannot start a second pass.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    if (length == 0)
        emit trigger_received();
    else
        emit block_received(
            buffer.mid(static_cast<qsizetype>(handover::request_header_size), length));
    socket->write("\1", 1);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace ui
