#pragma once
// The link between starts of the program of one user: the first start listens on the instance
// socket; a later start hands its command-line text to it and ends.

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

enum class HandOverResult {
    NoInstance,  // nobody listens: this start becomes the instance
    Delivered,   // the running instance handled the messages
    Failed,      // an instance answered the connection but not the messages in time
};

// Sends the show-window message and, when text is not empty, the text as copy-data with tag 2504;
// waits for the acknowledgement of each. A text longer than a hand-over may carry is not sent.
HandOverResult HandOverToRunningInstance(const std::string& socketPath, const std::string& text);

}  // namespace ketl
