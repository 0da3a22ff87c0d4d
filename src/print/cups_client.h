#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrel {

// How long the program waits for the print server: to connect, and for each
// answer. A server that accepts connections and never answers must not hold
// a run for longer.
inline constexpr int cupsPatienceSeconds = 30;

// The CUPS destination that `name` stands for ("queue" or "queue/instance";
// empty: the user's default destination). None when the server does not
// answer in time or knows no such destination.
std::optional<std::string> findCupsDestination(const std::string& name);

// Whether the destination's queue is stopped (paused) while it still takes
// jobs: they wait there until it is resumed. False when the server cannot tell.
bool cupsDestinationPaused(const std::string& name);

// Sends the PDF file `path` to the queue of `destination` as one job named
// `title`, with the given job options ("media", "copies", ...). True when the
// server accepted the job.
bool submitCupsJob(const std::string& destination, const std::string& path, const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& options);

}  // namespace vrel
