#pragma once

#include <QByteArray>
#include <QObject>

#include <string>

class QLocalServer;
class QLocalSocket;

namespace ui {

// The window's end of the hand-over (see handover.hpp): listens on the per-user socket and
// reads requests without ever blocking the window. Only connections of the same user are
// served; a request with another message number, a block above the size limit or a
// connection that stays silent for ten seconds is dropped.
class HandoverServer final : public QObject {
    Q_OBJECT

public:
    explicit HandoverServer(QObject* parent = nullptr);
    ~HandoverServer() override;

    // Listens at `socket`. A socket left behind by a window that is gone is replaced; one that
    // a running window answers on is left to it (false).
    bool listen(const std::string& socket);
    bool is_listening() const;

signals:
    // A request carried a block.
    void block_received(const QByteArray& block);
    // A request asked to read the clipboard.
    void trigger_received();

private:
    void on_new_connection();
    void on_ready_read(QLocalSocket* socket);

    QLocalServer* server_ = nullptr;
    std::string path_;
};

} // namespace ui
