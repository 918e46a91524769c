#pragma once
#include <cstdint>
#include <string>

namespace commserver {

// Statuses of the stand-in's own.
inline constexpr uint32_t kStatusNotServed = 250;        // an entry point this server does not serve
inline constexpr uint32_t kStatusBadArgument = 25;       // a null or malformed argument
inline constexpr uint32_t kStatusUnknownConnection = 251;
inline constexpr uint32_t kStatusNotInitialised = 252;

// The text of a DTL status (every code the layer may print has one).
std::string ErrorText(uint32_t code);

}  // namespace commserver
