#include "print/cups_client.h"

#include <cups/cups.h>

#include <memory>
#include <string>

namespace vrel {

namespace {

// Called when an answer has not come within the patience: give up.
int stopWaiting(http_t*, void*)
{
    return 0;
}

struct ConnectionCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, ConnectionCloser>;

// A connection of our own to the user's server. libcups' shared connection
// waits a minute for every answer and retries on its own; ours gives up
// once the patience is spent.
Connection connectToServer()
{
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 cupsPatienceSeconds * 1000, nullptr));
    if (http)
        httpSetTimeout(http.get(), cupsPatienceSeconds, &stopWaiting, nullptr);
    return http;
}

// "queue/instance" is a client-side set of options on "queue".
std::pair<std::string, std::string> splitInstance(const std::string& name)
{
    const size_t slash = name.find('/');
    if (slash == std::string::npos)
        return {name, std::string()};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

}  // namespace

std::optional<std::string> findCupsDestination(const std::string& name)
{
    const Connection http = connectToServer();
    if (!http)
        return std::nullopt;
    const auto [queue, instance] = splitInstance(name);
    cups_dest_t* destination = cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(),
                                                 instance.empty() ? nullptr : instance.c_str());
    if (!destination)
        return std::nullopt;
    std::string found = destination->name;
    if (destination->instance)
        found += std::string("/") + destination->instance;
    cupsFreeDests(1, destination);
    return found;
}

bool cupsDestinationPaused(const std::string& name)
{
    const Connection http = connectToServer();
    if (!http)
        return false;
    const auto [queue, instance] = splitInstance(name);
    cups_dest_t* destination = cupsGetNamedDest(http.get(), queue.empty() ? nullptr : queue.c_str(),
                                                 instance.empty() ? nullptr : instance.c_str());
    if (!destination)
        return false;
    const char* state = cupsGetOption("printer-state", destination->num_options, destination->options);
    const bool paused = state && std::string(state) == std::to_string(IPP_PSTATE_STOPPED);
    cupsFreeDests(1, destination);
    return paused;
}

bool submitCupsJob(const std::string& destination, const std::string& path, const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& options)
{
    const Connection http = connectToServer();
    if (!http)
        return false;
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

    // cupsDoFileRequest frees the request.
    ipp_t* response = cupsDoFileRequest(http.get(), request, resource.c_str(), path.c_str());
    ipp_attribute_t* job = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
    const bool accepted = cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE && job && ippGetInteger(job, 0) > 0;
    ippDelete(response);
    return accepted;
}

}  // namespace vrel
