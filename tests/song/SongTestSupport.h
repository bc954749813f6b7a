#pragma once

#include <libopenmpt/libopenmpt.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// A module loaded by libopenmpt with everything it says kept in Log.
struct TLoaded {
  std::ostringstream Log;
  std::unique_ptr<openmpt::module> Module;
  explicit TLoaded(const std::vector<uint8_t>& bytes) : Module(std::make_unique<openmpt::module>(bytes, Log)) {}
};
