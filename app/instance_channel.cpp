/*
 * Receiving side of the hand-over. A local server limited to the user accepts connections and
 * drops peers of another user. It feeds each connection's bytes to that connection's own
 * THandoverReader. Each whole message runs its handler and gets one acknowledgement byte, and a
 * malformed stream aborts the connection.
 */
#include "app/instance_channel.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "app/handover_message.h"
#include "platform/instance_socket.h"

namespace ketl {
namespace {

QString Path(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }

}  // namespace

TInstanceServer::TInstanceServer(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const std::string& socketPath) {
    // A leftover socket file is removed first, because listen fails while the address is taken.
    QLocalServer::removeServer(Path(socketPath));
    return server_->listen(Path(socketPath));
}

void TInstanceServer::Accept() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // One reader per connection keeps partial messages between readyRead calls. The lambda
        // holds it, so it lives as long as the connection.
        auto reader = std::make_shared<THandoverReader>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
            const QByteArray bytes = socket->readAll();
            reader->Feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
            while (auto message = reader->Next()) {
                if (message->Message == kShowWindowMessage) {
                    if (handlers_.ShowWindow) handlers_.ShowWindow();
                } else if (message->Param == kLinkDataTag && handlers_.LinkText) {
                    handlers_.LinkText(message->Data);
                }
                // The acknowledgement is sent even for a copy-data message of another tag or with
                // no handler set, so the sender's wait ends.
                socket->write(&kHandoverAck, 1);
            }
            // Messages before the malformed bytes were already handled and acknowledged.
            if (reader->Malformed()) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

}  // namespace ketl
