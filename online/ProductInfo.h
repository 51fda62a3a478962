/*
 * The product's name, version and build number, shared by the online code.
 */
#pragma once

namespace tavrin::online
{
inline constexpr const char* productName = "MIRRA-46";
inline constexpr const char* productVersion = "1.0.1";
inline constexpr int productBuild = 22;
} // namespace tavrin::online
