#include "platform/core/failure_report.h"

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex g_sink_mutex;
// Shared, so that a report runs its sink outside the lock and a sink may report in turn.
std::shared_ptr<const FailureSink> g_sink;

}  // namespace

FailureSink SetFailureSink(FailureSink sink) {
  auto next = sink ? std::make_shared<const FailureSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(g_sink_mutex);
  std::shared_ptr<const FailureSink> previous = std::exchange(g_sink, std::move(next));
  return previous ? *previous : FailureSink();
}

void ReportFailure(std::string_view place, std::string_view cause) {
  std::shared_ptr<const FailureSink> sink;
  {
    std::lock_guard lock(g_sink_mutex);
    sink = g_sink;
  }
  if (!sink) return;
  try {
    (*sink)(place, cause);
  } catch (...) {
    // A log that cannot be written must not turn a reported failure into another one.
  }
}

}  // namespace platform
