#pragma once

// Everything of the program that talks through Qt Network lives in a module of its own that is
// loaded on first use: the update check's HTTP requests and the single-instance channel. A start
// then maps none of Qt Network's libraries (and theirs: Kerberos, GSSAPI, proxy configuration)
// before its window is drawn. The module is built with the program, by the same compiler
// against the same Qt, so it speaks C++.

#include <QByteArray>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "LibraryAsyncRequest.h"

class QLocalServer;
class QObject;

namespace tandemic {

// The single-instance channel's listener: each whole message, and what went wrong, on the GUI
// thread.
struct TInstanceListener {
    // Larger messages are dropped unread and said through OnLog.
    qsizetype MaxMessageBytes = 0;
    // Whether a socket that is in the way may be taken for a left-over of this user's.
    std::function<bool()> MayReplace;
    std::function<void(const QByteArray& message)> OnMessage;
    std::function<void(const std::string& line)> OnLog;
};

class INetworkModule {
public:
    // One HTTP GET, answered through its OnDone on the GUI thread.
    virtual void StartRequest(const std::string& url, TRequestDoneEvent onDone,
                              TRequestProgressEvent onProgress, bool asText,
                              const TRequestOptions& options) const = 0;
    virtual int RunningRequestCount() const = 0;

    // Listens at path (a left-over socket of this user's there is replaced); the server is a
    // child of parent. Null when it cannot listen, with the reason in why.
    virtual QLocalServer* Listen(const QString& path, const QString& objectName,
                                 TInstanceListener listener, QObject* parent,
                                 std::string& why) const = 0;
    // Hands message to the program listening at path, or through a connection already made to
    // it (connected >= 0: its descriptor is taken over). False when none took it.
    virtual bool Send(const QString& path, int connected, const QByteArray& message,
                      int timeoutMs) const = 0;

protected:
    ~INetworkModule() = default;
};

// The module, loaded at the first call; null when it cannot be loaded, with the reason in why
// (also written to standard error, once).
const INetworkModule* NetworkModule(std::string* why = nullptr);
// The module when it is already loaded, else null: asking loads nothing.
const INetworkModule* LoadedNetworkModule();
// The file the first use loads, instead of the one installed with the program (tests).
void UseNetworkModuleFile(const std::string& file);
// Where the program looks for the module: beside the executable (a build), then in its library
// folder (an installation), for the executable in programFolder (ending in "/").
std::vector<std::string> NetworkModuleCandidates(const std::string& programFolder);

// The name of the module's entry point: const INetworkModule* (void).
inline constexpr const char* kNetworkModuleEntry = "tandemic_network_module";
// The module's file name.
inline constexpr const char* kNetworkModuleFile = "tandemic-network.so";

}  // namespace tandemic
