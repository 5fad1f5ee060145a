// Runs a call that is expected to stop the run and hands back the stop it raised.
#pragma once

#include <optional>
#include <utility>

#include "run/error_stop.h"

namespace vavaz::transport::testing {

template <typename Call>
std::optional<run::StopRequest> CaughtStop(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const run::StopRequest& stop) {
    return stop;
  }
  return std::nullopt;
}

}  // namespace vavaz::transport::testing
