#include "print/cups_client.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vrel {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(cupsPatienceSeconds);

// Called when the server has been silent for the patience: give up.
int stopWaiting(http_t*, void*) { return 0; }

struct ConnectionCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, ConnectionCloser>;

// A connection of our own to the user's server. libcups' shared connection
// waits a minute for every answer and retries on its own; ours gives up
// once the patience is spent.
Connection connectToServer() {
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 cupsPatienceSeconds * 1000, nullptr));
    if (http) httpSetTimeout(http.get(), cupsPatienceSeconds, &stopWaiting, nullptr);
    return http;
}

// libcups bounds each wait for a byte, so a server that sends one byte now
// and then holds a call for ever. The watch bounds the whole: it shuts the
// connection down once a deadline passes without being moved on, and the
// call under way fails at once. Without a thread to watch (a process
// limit), the per-wait bound still holds.
class ConnectionWatch {
public:
    explicit ConnectionWatch(http_t* http) : http_(http) {
        try {
            thread_ = std::jthread([this] { watch(); });
        } catch (const std::system_error&) {
        }
    }

    ~ConnectionWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_one();
        thread_ = std::jthread();
    }

    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // The call under way must be done, or have moved on, within the patience.
    void restart() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            deadline_ = Clock::now() + patience;
        }
        changed_.notify_one();
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ending_) {
            if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && !ending_ &&
                Clock::now() >= deadline_)
                break;
        }
        // libcups reconnects after a failed request and asks again (a named
        // destination's look-up does): every socket it opens is shut down
        // until the call returns.
        while (!ending_) {
            const int socket = httpGetFd(http_);
            if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
            changed_.wait_for(lock, std::chrono::milliseconds(100));
        }
    }

    http_t* http_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point deadline_ = Clock::now() + patience;
    bool ending_ = false;
    std::jthread thread_;
};

// The named destination, looked up on our connection within the patience.
cups_dest_t* namedDestination(http_t* http, const std::string& queue, const std::string& instance) {
    ConnectionWatch watch(http);
    return cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(),
                            instance.empty() ? nullptr : instance.c_str());
}

// What the server says of one queue: its name as the server spells it (none
// when there is no such queue or no answer in time), and whether it is stopped.
struct QueueState {
    std::optional<std::string> name;
    bool paused = false;
};

QueueState queueState(http_t* http, const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-name", "printer-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = nullptr;
    {
        ConnectionWatch watch(http);
        response = cupsDoRequest(http, request, "/");
    }
    QueueState state;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (ipp_attribute_t* name = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            if (const char* text = ippGetString(name, 0, nullptr)) state.name = text;
        if (ipp_attribute_t* printerState = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
            state.paused = ippGetInteger(printerState, 0) == IPP_PSTATE_STOPPED;
    }
    ippDelete(response);
    return state;
}

// "queue/instance" is a client-side set of options on "queue".
std::pair<std::string, std::string> splitInstance(const std::string& name) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return {name, std::string()};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

// Sends `request` with the file at `path` as its document and returns the
// server's answer, or null. Every chunk the server takes moves the watch on.
ipp_t* sendDocument(http_t* http, ipp_t* request, const std::string& resource, const std::string& path,
                    ConnectionWatch& watch) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return nullptr;
    struct stat status {};
    if (::fstat(file, &status) != 0) {
        ::close(file);
        return nullptr;
    }
    // As libcups' own cupsDoIORequest: the request, then the document while
    // the server says to go on, then its answer.
    const size_t length = ippLength(request) + static_cast<size_t>(status.st_size);
    http_status_t sent = cupsSendRequest(http, request, resource.c_str(), length);
    std::vector<char> chunk(64 * 1024);
    while (sent == HTTP_STATUS_CONTINUE && ippGetState(request) == IPP_STATE_DATA) {
        const ssize_t got = ::read(file, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // A document cut short is no document: the connection goes unanswered.
            ::close(file);
            return nullptr;
        }
        if (got == 0) break;
        sent = cupsWriteRequestData(http, chunk.data(), static_cast<size_t>(got));
        watch.restart();
    }
    ::close(file);
    if (sent != HTTP_STATUS_CONTINUE && sent != HTTP_STATUS_OK) return nullptr;
    watch.restart();
    return cupsGetResponse(http, resource.c_str());
}

}  // namespace

std::optional<std::string> findCupsDestination(const std::string& name) {
    const Connection http = connectToServer();
    if (!http) return std::nullopt;
    const auto [queue, instance] = splitInstance(name);
    if (!queue.empty()) {
        // libcups' look-up of a named destination asks whether it is the
        // default through its own shared connection, which waits without
        // bound on a server that answers a byte now and then: the queue is
        // asked for on ours instead.
        std::optional<std::string> found = queueState(http.get(), queue).name;
        if (found && !instance.empty()) *found += "/" + instance;
        return found;
    }
    cups_dest_t* destination = namedDestination(http.get(), queue, instance);
    if (!destination) return std::nullopt;
    std::string found = destination->name;
    if (destination->instance) found += std::string("/") + destination->instance;
    cupsFreeDests(1, destination);
    return found;
}

bool cupsDestinationPaused(const std::string& name) {
    const Connection http = connectToServer();
    if (!http) return false;
    return queueState(http.get(), splitInstance(name).first).paused;
}

bool submitCupsJob(const std::string& destination, const std::string& path, const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& options) {
    const Connection http = connectToServer();
    if (!http) return false;
    const std::string queue = splitInstance(destination).first;
    const std::string resource = "/printers/" + queue;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "%s",
                     resource.c_str());

    // One Print-Job request on our connection: cupsPrintFile would look the
    // queue up again through libcups' shared connection.
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, "application/pdf");
    cups_option_t* cupsOptions = nullptr;
    int optionCount = 0;
    for (const auto& [option, value] : options)
        optionCount = cupsAddOption(option.c_str(), value.c_str(), optionCount, &cupsOptions);
    cupsEncodeOptions2(request, optionCount, cupsOptions, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, optionCount, cupsOptions, IPP_TAG_JOB);
    cupsFreeOptions(optionCount, cupsOptions);

    // The document is sent as long as the server keeps taking it (a large
    // spool on a slow link goes through); the answer must come within the
    // patience after the last byte.
    ipp_t* response = nullptr;
    {
        ConnectionWatch watch(http.get());
        response = sendDocument(http.get(), request, resource, path, watch);
    }
    ippDelete(request);
    ipp_attribute_t* job = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
    const bool accepted = cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE && job && ippGetInteger(job, 0) > 0;
    ippDelete(response);
    return accepted;
}

}  // namespace vrel
