#pragma once
// The first start of the program listens on the instance socket for later starts of the same
// user (which hand over through HandOverToRunningInstance).

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace ketl {

// Listens for later starts; each message is handled on the main thread and acknowledged after.
class TInstanceServer : public QObject {
public:
    struct Handlers {
        std::function<void()> ShowWindow;                    // message 2503
        std::function<void(const std::string&)> LinkText;  // copy-data tag 2504: the whole text
    };
    explicit TInstanceServer(Handlers handlers, QObject* parent = nullptr);
    ~TInstanceServer() override;

    // Takes over socketPath: a socket left there by an instance that no longer answers is removed.
    // Call only while holding the instance lock and after nobody answered there. False when the
    // socket cannot be made (the program then runs without receiving hand-overs).
    bool Listen(const std::string& socketPath);

private:
    void Accept();

    Handlers handlers_;
    QLocalServer* server_;
};

}  // namespace ketl
