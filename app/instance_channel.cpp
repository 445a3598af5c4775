#include "app/instance_channel.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "app/handover_message.h"
#include "platform/instance_socket.h"

namespace ketl {
namespace {

// A running instance answers at once; one that does not answer within these has hung or died.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kAckTimeoutMs = 10000;

QString Path(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }

bool SendAndWait(QLocalSocket& socket, const HandoverMessage& message) {
    const std::string bytes = EncodeHandoverMessage(message);
    if (socket.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) return false;
    if (!socket.waitForBytesWritten(kAckTimeoutMs) && socket.bytesToWrite() > 0) return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAckTimeoutMs)) return false;
    }
    char ack = 0;
    return socket.read(&ack, 1) == 1 && ack == kHandoverAck;
}

}  // namespace

TInstanceServer::TInstanceServer(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const std::string& socketPath) {
    QLocalServer::removeServer(Path(socketPath));
    return server_->listen(Path(socketPath));
}

void TInstanceServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
                socket->write(&kHandoverAck, 1);
            }
            if (reader->Malformed()) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

HandOverResult HandOverToRunningInstance(const std::string& socketPath, const std::string& text) {
    QLocalSocket socket;
    socket.connectToServer(Path(socketPath));
    if (!socket.waitForConnected(kConnectTimeoutMs)) return HandOverResult::NoInstance;
    if (!SendAndWait(socket, {kShowWindowMessage, 1, ""})) return HandOverResult::Failed;
    if (!text.empty() && text.size() <= kMaxHandoverText && !SendAndWait(socket, {kCopyDataMessage, kLinkDataTag, text})) return HandOverResult::Failed;
    socket.disconnectFromServer();
    return HandOverResult::Delivered;
}

}  // namespace ketl
